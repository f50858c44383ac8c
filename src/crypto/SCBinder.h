#pragma once

#include "crypto/P11Lib.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <map>
#include <utility>

// The ATR-to-driver table: "knowns_atr" files with one card per line,
// "ATR:driver:OS". Lines with the same ATR keep their file order. Short-lived,
// owned by its caller.
class SCBinder : public QObject
{
    Q_OBJECT

public:
    explicit SCBinder(QObject *parent = nullptr);

    // The table shipped with the installation, then the one in the signer home.
    void loadDefaults();
    void loadDefaults(const QString &path);

    std::pair<QString, p11lib> readLine(const QStringList &fields) const;
    OS readOS(const QString &token) const;
    QStringList findLibs(const QString &atr, OS os) const;

    // "knowns_atr" beside the executable, unless a test named another folder.
    static QString installationTablePath();
    static void setInstallationFolderForTests(const QString &folder);

private:
    std::multimap<QString, p11lib> m_table;
};

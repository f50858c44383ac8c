#pragma once

#include "FakeUtils.h"
#include "SQLiteConnector.h"
#include "TestHome.h"

#include <QPair>
#include <QString>
#include <QStringList>

class Config;

// A fresh HOME with the signer's database opened in it and, unless told
// otherwise, the settings singleton created over it. Dialogs go to a recording
// FakeUtils. Everything is dropped again when the object goes away.
class FreshDatabase
{
public:
    enum class Start { WithConfig, DatabaseOnly, Nothing };

    explicit FreshDatabase(Start start = Start::WithConfig);
    ~FreshDatabase();
    FreshDatabase(const FreshDatabase &) = delete;
    FreshDatabase &operator=(const FreshDatabase &) = delete;

    // Opens (or creates) the database as start-up does; the first-run result.
    bool open();
    // Creates the settings singleton, or drops it and reads the table again.
    Config *startConfig();
    Config *config() const;

    QString homePath() const { return m_home.path(); }
    QString signerHome() const { return m_home.path() + "/.signer-ozm"; }
    QString databasePath() const { return signerHome() + "/signer-ozm.db"; }
    bool firstRun() const { return m_firstRun; }
    SQLiteConnector &connector() { return m_connector; }
    FakeUtils &utils() { return m_utils; }

    // Rows of the configuration table in insertion order.
    static QList<QPair<QString, QString>> configurationRows();
    // Values stored under one key, in insertion order.
    static QStringList valuesOf(const QString &key);
    // Whether any row of the configuration table holds the text, under any key.
    static bool tableHolds(const QString &text);

private:
    TestHome m_home;
    FakeUtils m_utils;
    SQLiteConnector m_connector;
    bool m_firstRun = false;
};

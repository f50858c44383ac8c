/*
 * Turns each slot call into one text, the slot's name and then its arguments after colons, so that
 * a test can compare the order and values of the answers with a plain list.
 */
#pragma once

#include <QObject>
#include <QStringList>

// Records every answer a dialog delivers, one text per call.
class Receiver : public QObject
{
    Q_OBJECT

public:
    QStringList calls;

public slots:
    void password(QString text, bool biometry)
    {
        // Both texts go in with one arg() call, so a %2 inside a typed password stays as typed.
        // The password abc with biometry gives "password:abc:true".
        calls << QStringLiteral("password:%1:%2")
                     .arg(text, biometry ? QStringLiteral("true") : QStringLiteral("false"));
    }
    void passwordOnly(QString text) { calls << QStringLiteral("passwordOnly:%1").arg(text); }
    void accept() { calls << QStringLiteral("accept"); }
    void reject() { calls << QStringLiteral("reject"); }
    void tryAgain() { calls << QStringLiteral("tryAgain"); }
    void closeConnection() { calls << QStringLiteral("closeConnection"); }
    void selectCert(int index) { calls << QStringLiteral("selectCert:%1").arg(index); }
    void cancelSelection() { calls << QStringLiteral("cancelSelection"); }
    void chosen(QString serial) { calls << QStringLiteral("chosen:%1").arg(serial); }
    void importChosen(int index, QString serial)
    {
        calls << QStringLiteral("importChosen:%1:%2").arg(index).arg(serial);
    }
    void done(QString url) { calls << QStringLiteral("done:%1").arg(url); }
    void forcedClose() { calls << QStringLiteral("forcedClose"); }
};

/*
 * Stands in for the code behind a pop-up: the slots turn their calls into short texts in one
 * shared list, so a test can compare answers and their order.
 */
#pragma once

#include <QObject>
#include <QStringList>

// Records every answer a pop-up delivers, in order, one text per call.
class PopupReceiver : public QObject
{
    Q_OBJECT

public:
    QStringList calls;

public slots:
    // The text "abc" with biometry gives "password:abc:true". Both values are filled in by one arg
    // call, so a "%2" inside the password is kept.
    void password(QString text, bool biometry)
    {
        calls << QStringLiteral("password:%1:%2")
                     .arg(text, biometry ? QStringLiteral("true") : QStringLiteral("false"));
    }
    void accept() { calls << QStringLiteral("accept"); }
    void reject() { calls << QStringLiteral("reject"); }
    void tryAgain() { calls << QStringLiteral("tryAgain"); }
    void closeConnection() { calls << QStringLiteral("closeConnection"); }
    void selectCert(int index) { calls << QStringLiteral("selectCert:%1").arg(index); }
    void cancelSelection() { calls << QStringLiteral("cancelSelection"); }
    void chosen(QString serial) { calls << QStringLiteral("chosen:%1").arg(serial); }
    void receiveOauthUri(QString url) { calls << QStringLiteral("done:%1").arg(url); }
    void webClosed() { calls << QStringLiteral("webClosed"); }
};

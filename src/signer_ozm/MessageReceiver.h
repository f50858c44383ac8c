#pragma once

// signer-ozm only: its link router.

#include <QByteArray>
#include <QObject>
#include <QString>

class SignatureController;

// Routes the link that a later launch hands over: a message of exactly the
// program path and one word reaches the signing controller's link entry,
// which checks it as it checks the first launch's link. Anything else is
// ignored; nothing of a link's query reaches the log.
class MessageReceiver : public QObject
{
    Q_OBJECT

public:
    MessageReceiver(SignatureController *controller, QObject *parent = nullptr);

    // Whether a link from outside may be used at all: a well-formed "ozm" URL
    // with a host, no user part or fragment, and no control character in its
    // decoded query. The one check of every link, whichever way it came.
    static bool acceptsLink(const QString &link);

public slots:
    void receivedMessage(quint32 instanceId, QByteArray message);

private:
    SignatureController *m_controller;
};

#pragma once

// signer-ozm only: its link router.

#include <QByteArray>
#include <QObject>
#include <QString>

class SignatureController;

// Routes the link that a later launch hands over: a message of exactly the
// program path and one "ozm" link reaches the signing controller's link
// entry. Anything else is ignored. The message is untrusted: a word that is
// not a well-formed "ozm" URL, or whose decoded query holds a control
// character, is refused; nothing of a link's query reaches the log.
class MessageReceiver : public QObject
{
    Q_OBJECT

public:
    MessageReceiver(SignatureController *controller, QObject *parent = nullptr);

    // Whether the word is a link this router hands on.
    static bool acceptsLink(const QByteArray &word);

public slots:
    void receivedMessage(quint32 instanceId, QByteArray message);

private:
    SignatureController *m_controller;
};

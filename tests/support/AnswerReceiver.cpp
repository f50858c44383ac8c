/*
 * Turns a dialog's answers into text that a test can compare. Whatever is delivered to a slot is
 * appended to one shared list, as the slot's answer name followed by its arguments after colons,
 * so the list shows both what was answered and in which order. Nothing here clears the list, so
 * answers pile up for as long as the object lives.
 */
#include "AnswerReceiver.h"

void AnswerReceiver::password(QString text, bool biometry)
{
    // Both values go into one arg() call, which fills the places in a single pass, so a password
    // holding "%2" is recorded as typed.
    calls << QStringLiteral("password:%1:%2")
                 .arg(text, biometry ? QStringLiteral("true") : QStringLiteral("false"));
}

void AnswerReceiver::passwordOnly(QString text)
{
    calls << QStringLiteral("passwordOnly:%1").arg(text);
}

void AnswerReceiver::accept()
{
    calls << QStringLiteral("accept");
}
void AnswerReceiver::reject()
{
    calls << QStringLiteral("reject");
}
void AnswerReceiver::tryAgain()
{
    calls << QStringLiteral("tryAgain");
}
void AnswerReceiver::closeConnection()
{
    calls << QStringLiteral("closeConnection");
}
void AnswerReceiver::selectCert(int index)
{
    calls << QStringLiteral("selectCert:%1").arg(index);
}
void AnswerReceiver::cancelSelection()
{
    calls << QStringLiteral("cancelSelection");
}
void AnswerReceiver::chosen(QString serial)
{
    calls << QStringLiteral("chosen:%1").arg(serial);
}

void AnswerReceiver::importChosen(int index, QString serial)
{
    calls << QStringLiteral("importChosen:%1:%2").arg(index).arg(serial);
}

// The web view's two receivers name the same answer differently.
void AnswerReceiver::done(QString url)
{
    calls << QStringLiteral("done:%1").arg(url);
}
void AnswerReceiver::receiveOauthUri(QString url)
{
    calls << QStringLiteral("done:%1").arg(url);
}
void AnswerReceiver::forcedClose()
{
    calls << QStringLiteral("forcedClose");
}
void AnswerReceiver::webClosed()
{
    calls << QStringLiteral("webClosed");
}

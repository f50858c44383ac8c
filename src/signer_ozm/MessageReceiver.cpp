/*
 * Checks links from outside and passes a later launch's link to the signing controller.
 * acceptsLink() judges a link alone; receivedMessage() just splits the message and leaves that
 * judgement to urlSelected().
 */
#include "signer_ozm/MessageReceiver.h"

#include "base/ControlCharacters.h"
#include "signer_ozm/SignatureController.h"

#include <QDebug>
#include <QList>
#include <QUrl>

MessageReceiver::MessageReceiver(SignatureController *controller, QObject *parent)
    : QObject(parent), m_controller(controller)
{
}

bool MessageReceiver::acceptsLink(const QString &link)
{
    // Case matters here: QUrl would lower "OZM" to "ozm", but this test has already refused it.
    if (!link.startsWith(QLatin1String("ozm://")))
        return false;
    const QUrl url(link, QUrl::StrictMode);
    return url.isValid() && url.scheme() == QLatin1String("ozm") && !url.host().isEmpty()
           && url.userInfo().isEmpty() && !url.hasFragment()
           && !hasControlCharacters(url.query(QUrl::FullyDecoded));
}

void MessageReceiver::receivedMessage(quint32 instanceId, QByteArray message)
{
    qDebug().noquote() << "Received message from instance: " + QString::number(instanceId);
    const QList<QByteArray> words = message.split(' ');
    qDebug().noquote() << "Message Text: " + QString::number(words.size());
    // Two spaces in a row give an empty third word, so such a message is ignored.
    if (words.size() != 2)
        return;
    if (m_controller)
        m_controller->urlSelected(QString::fromLatin1(words.at(1)), false, QString());
}

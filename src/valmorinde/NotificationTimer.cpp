/*
 * Polls the server for notifications by connecting a repeating QTimer to an OzmClient, both
 * children of this object.
 */
#include "valmorinde/NotificationTimer.h"

#include "webclient/OzmClient.h"

#include <QTimer>

NotificationTimer::NotificationTimer(QString host, int intervalMs, QObject *parent)
    : QObject(parent), m_client(new OzmClient(std::move(host), this)), m_timer(new QTimer(this))
{
    m_timer->setInterval(intervalMs);
    connect(m_timer, &QTimer::timeout, m_client, &OzmClient::getNotification);
}

NotificationTimer::~NotificationTimer() = default;

void NotificationTimer::start()
{
    // The timer first fires after a full interval, so the first fetch is made directly.
    m_client->getNotification();
    m_timer->start();
}

void NotificationTimer::stop()
{
    m_timer->stop();
}

int NotificationTimer::interval() const
{
    return m_timer->interval();
}

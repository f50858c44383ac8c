#pragma once

#include <QObject>
#include <QString>

class OzmClient;
class QTimer;

// Fetches the server's notifications at start and then periodically, on a
// client of its own that lives as long as this object.
class NotificationTimer : public QObject
{
    Q_OBJECT

public:
    static constexpr int HOURLY_MS = 3600000;

    explicit NotificationTimer(QString host = QString(), int intervalMs = HOURLY_MS,
                               QObject *parent = nullptr);
    ~NotificationTimer() override;

    // Fetches at once, then every interval.
    void start();
    void stop();
    OzmClient *client() const { return m_client; }
    int interval() const;

private:
    OzmClient *m_client = nullptr;
    QTimer *m_timer = nullptr;
};

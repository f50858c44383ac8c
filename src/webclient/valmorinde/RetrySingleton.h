#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

// The last local document and certificate, through which a local signing is
// started again from outside the controller (credit retry, unavailable key).
// One per process, created on first use. GUI thread only.
class RetrySingleton : public QObject
{
    Q_OBJECT

public:
    static RetrySingleton *getInstance();

    QUrl url() const { return m_url; }
    void setUrl(const QUrl &url) { m_url = url; }
    QString serial() const { return m_serial; }
    void setSerial(const QString &serial) { m_serial = serial; }
    // The signing controller, called by its slot "signLocalDoc(QUrl, bool)".
    // Null until main sets it, or after the controller is gone.
    QObject *controller() const { return m_controller.data(); }
    void setController(QObject *controller) { m_controller = controller; }

private:
    RetrySingleton() = default;

    QUrl m_url;
    QString m_serial;
    QPointer<QObject> m_controller;
};

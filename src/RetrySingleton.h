#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

class SignatureController;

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
    // Null until main sets it, or after the controller is gone.
    SignatureController *controller() const;
    void setController(SignatureController *controller);

private:
    RetrySingleton() = default;

    QUrl m_url;
    QString m_serial;
    QPointer<SignatureController> m_controller;
};

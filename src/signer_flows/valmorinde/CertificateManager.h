#pragma once

#include "dao/CertificateDAO.h"

#include <QObject>
#include <QString>

#include <openssl/types.h>

// Makes sure the user can unlock one certificate for a gateway session and
// opens its private key later. Passwords and PINs never reach the log.
class CertificateManager : public QObject
{
    Q_OBJECT

public:
    CertificateManager(CertificateDAO certificate, QString title, QObject *parent = nullptr);
    ~CertificateManager() override;

    const CertificateDAO &certificate() const { return m_certificate; }
    QString title() const { return m_title; }

    // The key, owned by the caller, or null.
    virtual EVP_PKEY *loadPkey(QString password) = 0;

    // The text a password dialog answers with when the user gives up.
    static inline const QString rejected = QStringLiteral("rejectedButton");

public slots:
    virtual void authenticate() = 0;
    virtual void loadPassword(QString pass) = 0;

signals:
    void certificatePassword(QString pass);
    void wrongPassword();
    void cancel();

protected:
    CertificateDAO m_certificate;
    QString m_title;
};

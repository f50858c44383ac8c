#pragma once

#include <QString>

// Thrown by value; code 1 means a wrong password.
class PasswordError
{
public:
    PasswordError(unsigned long code, const QString &message) : m_message(message), m_code(code) {}

    QString getErrorMessage() const { return m_message; }
    unsigned long getErrorCode() const { return m_code; }

private:
    QString m_message;
    unsigned long m_code;
};

// Thrown as a pointer to a heap object by the certificate choice of a gateway session.
class CertificateError
{
public:
    explicit CertificateError(const QString &message) : m_message(message) {}

    QString getErrorMessage() const { return m_message; }

private:
    QString m_message;
};

#pragma once

#include <QString>

#include <openssl/err.h>

// A failure of the PKCS#11 layer or of the PC/SC scan, thrown and caught by
// value. The code is the PC/SC result, -1 for exhausted memory and 0 for the
// token failures; getOpensslLastError carries OpenSSL's code.
class P11Error
{
public:
    P11Error(unsigned long code, const QString &message) : m_message(message), m_code(code) {}

    QString getErrorMessage() const { return m_message; }
    unsigned long getErrorCode() const { return m_code; }

    // The newest queued OpenSSL error, left in the queue; code 0 and a null
    // message when the queue is empty.
    static P11Error getOpensslLastError()
    {
        const unsigned long code = ERR_peek_last_error();
        if (code == 0)
            return P11Error(0, QString());
        char text[256] = {};
        ERR_error_string_n(code, text, sizeof text);
        return P11Error(code, QString::fromLatin1(text));
    }

private:
    QString m_message;
    unsigned long m_code;
};

// A failure its catcher passes over without telling the user.
class P11SilentError : public P11Error
{
public:
    using P11Error::P11Error;
};

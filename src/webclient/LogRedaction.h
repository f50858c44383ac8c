#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

// Log-safe forms of what the server client handles: signing codes, bearer
// tokens and links carry credentials and never reach the log themselves.
class LogRedaction
{
public:
    // A short, stable digest that tells requests apart without the code.
    static QString codeDigest(const QString &code);
    // A reply or request body: credential fields masked, link queries cut;
    // a body that is not JSON is described by its size only.
    static QString body(const QByteArray &body);
    // A URL without its query and fragment.
    static QString url(const QUrl &url);
};

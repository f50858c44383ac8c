#pragma once

#include <QByteArray>
#include <QJsonObject>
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
    // The same for an object already parsed: the line body() gives for its
    // compact JSON, without writing and parsing it again.
    static QString object(const QJsonObject &object);
    // A URL without its query and fragment.
    static QString url(const QUrl &url);
    // Text from the other side (ids, names, details) as one log-safe line:
    // backslash, control, format and separator characters escaped, cut to
    // limit characters with the count of what was left out.
    static QString remote(const QString &text, int limit = 200);

    static constexpr int bodyLimit = 4096;
};

/*
 * Turns replies, objects, links and foreign text into strings fit for a log line. JSON is first
 * copied with its credential fields masked and the queries of its links cut, then written
 * compactly, escaped to one line and cut to bodyLimit. Plain text skips the masking and is only
 * cut and escaped. Both ways share cut() and escapedLine(), but in opposite order.
 */
#include "webclient/LogRedaction.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

namespace {

// Names must be in lower case here: the lookup lowers the key of the object first, so an entry
// with a capital would never match.
const QSet<QString> &secretKeys()
{
    static const QSet<QString> keys{
        "access_token",  "refresh_token", "id_token",      "token",    "code", "password",
        "code_verifier", "client_secret", "authorization", "otp_seed", "seed"};
    return keys;
}

QString withoutQuery(const QString &text)
{
    const qsizetype query = text.indexOf(QLatin1Char('?'));
    if (!text.contains(QLatin1String("://")) || query < 0)
        return text;
    return text.left(query) + QLatin1String("?<...>");
}

// Declared ahead because objects and values call each other down the nesting.
QJsonValue redacted(const QJsonValue &value);

QJsonObject redactedObject(const QJsonObject &object)
{
    QJsonObject copy;
    for (auto it = object.begin(); it != object.end(); ++it) {
        // A matching key hides its value whatever the type, so a nested object or array under it
        // is not descended into.
        if (secretKeys().contains(it.key().toLower()))
            copy.insert(it.key(), QStringLiteral("<oculto>"));
        else
            copy.insert(it.key(), redacted(it.value()));
    }
    return copy;
}

QJsonValue redacted(const QJsonValue &value)
{
    if (value.isObject())
        return redactedObject(value.toObject());
    if (value.isArray()) {
        QJsonArray array;
        for (const QJsonValue &item : value.toArray())
            array.append(redacted(item));
        return array;
    }
    if (value.isString())
        return withoutQuery(value.toString());
    return value;
}

bool needsEscape(QChar c)
{
    switch (c.category()) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    default:
        return c == QLatin1Char('\\');
    }
}

QString escaped(QChar c)
{
    switch (c.unicode()) {
    case '\n':
        return QStringLiteral("\\n");
    case '\r':
        return QStringLiteral("\\r");
    case '\t':
        return QStringLiteral("\\t");
    case '\\':
        return QStringLiteral("\\\\");
    default:
        return QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
    }
}

QString cut(const QString &text, qsizetype limit)
{
    if (text.size() <= limit)
        return text;
    // The cut must not split a surrogate pair. For 250 characters and a limit of 200 the result is
    // 200 characters and "…(+50)"; if the 200th is a high surrogate, 199 stay and the marker says
    // +51. The marker comes on top of the limit.
    qsizetype kept = limit;
    if (kept > 0 && text.at(kept - 1).isHighSurrogate())
        --kept;
    return text.left(kept) + QStringLiteral("…(+%1)").arg(text.size() - kept);
}

// Text with every character that could break or forge a log line escaped:
// controls, format characters, separators and lone surrogates, and
// backslashes unless the text is JSON already (compact JSON escapes C0
// controls, quotes and backslashes, but leaves DEL, C1 controls and the rest).
QString escapedLine(const QString &text, bool json)
{
    QString line;
    line.reserve(text.size() + 8);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const bool pair =
            c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate();
        if (pair) {
            line += c;
            line += text.at(++i);
        } else {
            // In JSON text a backslash already starts an escape; doubling it would change what the
            // line says.
            const bool escape = needsEscape(c) && !(json && c == QLatin1Char('\\'));
            line += escape ? escaped(c) : QString(c);
        }
    }
    return line;
}

QString oneLineJson(const QJsonDocument &document)
{
    return escapedLine(QString::fromUtf8(document.toJson(QJsonDocument::Compact)), true);
}

} // namespace

QString LogRedaction::remote(const QString &text, int limit)
{
    // Cutting first makes the count refer to the original characters and keeps an escape from
    // being split. The escaped line can therefore be longer than limit.
    return escapedLine(cut(text, limit), false);
}

QString LogRedaction::codeDigest(const QString &code)
{
    if (code.isEmpty())
        return QStringLiteral("<vazio>");
    const QByteArray digest = QCryptographicHash::hash(code.toUtf8(), QCryptographicHash::Sha256);
    // Twelve hex digits are the first six bytes of the hash: enough to match log lines, not a
    // unique key.
    return QStringLiteral("sha256:") + QString::fromLatin1(digest.toHex().left(12));
}

QString LogRedaction::body(const QByteArray &body)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || document.isNull())
        return QStringLiteral("<%1 bytes, não JSON>").arg(body.size());
    if (document.isArray())
        return cut(oneLineJson(QJsonDocument(redacted(document.array()).toArray())), bodyLimit);
    return object(document.object());
}

QString LogRedaction::object(const QJsonObject &object)
{
    // Masking comes before the cut, so the cut cannot hide a key from it. A line that was cut is
    // no longer valid JSON.
    return cut(oneLineJson(QJsonDocument(redactedObject(object))), bodyLimit);
}

QString LogRedaction::url(const QUrl &url)
{
    return url.toString(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo);
}

#include "LogRedaction.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

namespace {

const QSet<QString> &secretKeys()
{
    static const QSet<QString> keys{"access_token", "refresh_token", "id_token", "token", "code",
                                    "password", "code_verifier", "client_secret", "authorization"};
    return keys;
}

QString withoutQuery(const QString &text)
{
    const qsizetype query = text.indexOf(QLatin1Char('?'));
    if (!text.contains(QLatin1String("://")) || query < 0)
        return text;
    return text.left(query) + QLatin1String("?<...>");
}

QJsonValue redacted(const QJsonValue &value);

QJsonObject redactedObject(const QJsonObject &object)
{
    QJsonObject copy;
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (secretKeys().contains(it.key().toLower()) && !it.value().isObject() && !it.value().isArray())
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

} // namespace

QString LogRedaction::codeDigest(const QString &code)
{
    if (code.isEmpty())
        return QStringLiteral("<vazio>");
    const QByteArray digest = QCryptographicHash::hash(code.toUtf8(), QCryptographicHash::Sha256);
    return QStringLiteral("sha256:") + QString::fromLatin1(digest.toHex().left(12));
}

QString LogRedaction::body(const QByteArray &body)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || document.isNull())
        return QStringLiteral("<%1 bytes, não JSON>").arg(body.size());
    if (document.isArray())
        return QString::fromUtf8(QJsonDocument(redacted(document.array()).toArray()).toJson(QJsonDocument::Compact));
    return QString::fromUtf8(QJsonDocument(redactedObject(document.object())).toJson(QJsonDocument::Compact));
}

QString LogRedaction::url(const QUrl &url)
{
    return url.toString(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo);
}

/*
 * Turns one text frame into typed fields in a single pass, so callers test flags instead of
 * inspecting JSON.
 */
#include "gateway/GatewayMessage.h"

#include <QJsonDocument>

GatewayMessage GatewayMessage::parse(const QString &text, qint64 maximumBytes)
{
    GatewayMessage message;
    if (text.size() > maximumBytes) {
        message.tooLarge = true;
        return message;
    }
    // Malformed JSON or a top-level array gives an empty object, and the fields below then read as
    // absent.
    message.object = QJsonDocument::fromJson(text.toUtf8()).object();
    // Tells an empty id from a missing one.
    message.hasRequestId = message.object.value(QLatin1String("request_id")).isString();
    message.requestId = message.text("request_id");
    message.isRequest = message.object.value(QLatin1String("request")).isString();
    message.request = message.text("request");
    message.a3Only = message.text("restriction") == QLatin1String("noa1");
    return message;
}

QString GatewayMessage::text(const char *key) const
{
    const QJsonValue value = object.value(QLatin1String(key));
    return value.isString() ? value.toString() : QString();
}

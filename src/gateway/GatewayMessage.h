#pragma once

#include <QJsonObject>
#include <QString>

// One text message from the gateway, read strictly: a message above the
// size bound is not parsed at all, and a field of the wrong type reads as
// absent. A message that names a "request" is a request of the other side;
// one without is a reply to one of the client's own requests.
struct GatewayMessage
{
    bool tooLarge = false;
    QJsonObject object; // the whole message; empty when it is not a JSON object
    bool hasRequestId = false;
    QString requestId;
    bool isRequest = false;
    QString request;     // the request's name, e.g. "/signature"
    bool a3Only = false; // "restriction": "noa1"

    static GatewayMessage parse(const QString &text, qint64 maximumBytes);

    // A text field of the message, or empty when missing or not a string.
    QString text(const char *key) const;
};

#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QMetaType>
#include <QPair>

// What the fake does with one request: answer (after an optional delay),
// never answer, or drop the connection.
struct HttpFakeReply
{
    enum class Mode { Answer, NoAnswer, Drop };

    Mode mode = Mode::Answer;
    int status = 200;
    QByteArray reason; // empty: the usual phrase of the status
    QByteArray contentType = "application/json";
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;
    int delayMs = 0;

    static HttpFakeReply json(int status, const QJsonObject &object);
    static HttpFakeReply raw(int status, const QByteArray &body,
                             const QByteArray &contentType = "text/plain");
    static HttpFakeReply noAnswer();
    static HttpFakeReply drop();

    HttpFakeReply delayed(int ms) const;
};

Q_DECLARE_METATYPE(HttpFakeReply)

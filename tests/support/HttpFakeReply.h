#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QMetaType>
#include <QPair>

// What the fake does with one request: answer (after an optional delay),
// never answer, drop the connection, or stream a body of filler made as the
// client takes it (so a huge body costs the test no memory).
struct HttpFakeReply
{
    enum class Mode { Answer, NoAnswer, Drop, Stream };

    Mode mode = Mode::Answer;
    int status = 200;
    QByteArray reason; // empty: the usual phrase of the status
    QByteArray contentType = "application/json";
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;
    int delayMs = 0;
    qint64 streamBytes = 0;
    bool announceLength = true; // false: no Content-Length, the close ends the body
    qint64 announcedBytes = -1; // above the body's size: the connection closes mid-body

    static HttpFakeReply json(int status, const QJsonObject &object);
    static HttpFakeReply raw(int status, const QByteArray &body,
                             const QByteArray &contentType = "text/plain");
    static HttpFakeReply noAnswer();
    static HttpFakeReply drop();
    static HttpFakeReply stream(qint64 bytes, bool announceLength,
                                const QByteArray &contentType = "application/json");

    HttpFakeReply delayed(int ms) const;
    // The same answer cut short: its head announces this many body bytes,
    // then the connection closes after the body it has.
    HttpFakeReply cutShort(qint64 announcedBytes) const;
};

Q_DECLARE_METATYPE(HttpFakeReply)

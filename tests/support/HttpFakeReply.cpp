/*
 * Builds descriptions of replies and touches no socket. Each factory starts from the default reply
 * and changes only what its kind needs, while delayed and cutShort return altered copies, so they
 * can be chained and a base reply reused.
 */
#include "HttpFakeReply.h"

#include <QJsonDocument>

HttpFakeReply HttpFakeReply::json(int status, const QJsonObject &object)
{
    HttpFakeReply reply;
    reply.status = status;
    reply.body = QJsonDocument(object).toJson(QJsonDocument::Compact);
    return reply;
}

HttpFakeReply HttpFakeReply::raw(int status, const QByteArray &body, const QByteArray &contentType)
{
    HttpFakeReply reply;
    reply.status = status;
    reply.body = body;
    reply.contentType = contentType;
    return reply;
}

HttpFakeReply HttpFakeReply::noAnswer()
{
    HttpFakeReply reply;
    reply.mode = Mode::NoAnswer;
    return reply;
}

HttpFakeReply HttpFakeReply::drop()
{
    HttpFakeReply reply;
    reply.mode = Mode::Drop;
    return reply;
}

HttpFakeReply HttpFakeReply::stream(qint64 bytes, bool announceLength,
                                    const QByteArray &contentType)
{
    HttpFakeReply reply;
    reply.mode = Mode::Stream;
    // Only the count is kept; the server makes the filler while sending.
    reply.streamBytes = bytes;
    reply.announceLength = announceLength;
    reply.contentType = contentType;
    return reply;
}

HttpFakeReply HttpFakeReply::delayed(int ms) const
{
    HttpFakeReply copy = *this;
    copy.delayMs = ms;
    return copy;
}

HttpFakeReply HttpFakeReply::cutShort(qint64 announcedBytes) const
{
    HttpFakeReply copy = *this;
    // The server announces the larger of this number and the body's size, so a value at or below
    // that size changes nothing.
    copy.announcedBytes = announcedBytes;
    return copy;
}

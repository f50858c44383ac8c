#pragma once

#include "HttpFakeRequest.h"

// Reads HTTP/1.1 requests out of a connection's byte stream: request line,
// headers, a body by Content-Length or chunked coding, then the form,
// query and multipart items of the body.
class HttpFakeParser
{
public:
    enum class Result { Incomplete, Complete, Malformed };

    // On Complete, the request's bytes are removed from the buffer.
    static Result take(QByteArray &buffer, HttpFakeRequest &request);

    static HttpFakeItems parseUrlEncoded(const QByteArray &text);
    static QList<HttpFakePart> parseMultipart(const QByteArray &contentType,
                                              const QByteArray &body);
    // Reads a parameter of a header value such as `form-data; name="file"`;
    // a quoted value may hold backslash-escaped characters.
    static bool headerParameter(const QByteArray &value, const QByteArray &name, QString &out);

private:
    static bool parseHead(const QByteArray &head, HttpFakeRequest &request);
    static Result takeChunked(const QByteArray &buffer, qsizetype start, QByteArray &body,
                              qsizetype &end);
    static void parseBodyItems(HttpFakeRequest &request);
};

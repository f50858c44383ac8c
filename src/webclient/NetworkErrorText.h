#pragma once

#include <QString>

class QNetworkReply;

// What the user reads about a failed exchange with the server: Portuguese,
// by kind of failure. The transport's own (English) text goes to the log.
namespace NetworkErrorText {

// Never empty: a reply without a transport error that the caller still
// refuses reads as an unexpected answer.
QString forUser(QNetworkReply *reply);
// Whether the head said success but the body did not arrive whole: the
// connection broke or the transfer timed out after the status line.
bool cutShort(const QNetworkReply *reply);
// One log line: the error code, the address without query, Qt's own text.
QString forLog(QNetworkReply *reply);

} // namespace NetworkErrorText

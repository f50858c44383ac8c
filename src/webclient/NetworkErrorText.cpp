/*
 * Sorts a finished reply into one of a few fixed messages for the user and builds the matching log
 * line. forUser() goes from the most specific cause to the most general: body too large, body cut
 * short, transport error, proxy, HTTP status. It relies on cutShort(), which can also be asked
 * alone, and leaves the reply's body unread.
 */
#include "webclient/NetworkErrorText.h"

#include "webclient/LogRedaction.h"
#include "webclient/ReplyBodyLimit.h"

#include <QNetworkReply>

namespace {

const QString kNoConnection = QStringLiteral(
    "Não foi possível conectar ao servidor. Verifique a sua conexão com a internet e tente "
    "novamente.");
const QString kTimeOut =
    QStringLiteral("O servidor demorou demais para responder. Tente novamente mais tarde.");
const QString kInsecure =
    QStringLiteral("Não foi possível estabelecer uma conexão segura com o servidor.");
const QString kProxy = QStringLiteral(
    "Não foi possível conectar pelo servidor de proxy. Verifique as configurações de proxy.");
const QString kServerError = QStringLiteral("O servidor não pôde atender ao pedido (erro %1).");
const QString kUnexpected = QStringLiteral("Resposta inesperada do servidor.");
const QString kTooLarge = QStringLiteral("A resposta do servidor passa do tamanho aceito.");
const QString kIncomplete =
    QStringLiteral("A resposta do servidor chegou incompleta. Tente novamente.");

// Relies on Qt numbering its proxy errors in one block, with these two at its ends.
bool isProxyError(QNetworkReply::NetworkError error)
{
    return error >= QNetworkReply::ProxyConnectionRefusedError
           && error <= QNetworkReply::UnknownProxyError;
}

} // namespace

QString NetworkErrorText::forUser(QNetworkReply *reply)
{
    if (ReplyBodyLimit::exceeded(reply))
        return kTooLarge;
    const QNetworkReply::NetworkError error = reply->error();
    // Qt reports its own transfer timeout as a cancelled operation, so both codes count as a
    // time-out. They are set apart before the cutShort() test, which would otherwise call a
    // time-out after a 200 head an incomplete answer.
    const bool timedOut =
        error == QNetworkReply::TimeoutError || error == QNetworkReply::OperationCanceledError;
    if (!timedOut && cutShort(reply))
        return kIncomplete;
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
        return kNoConnection;
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError:
        return kTimeOut;
    case QNetworkReply::SslHandshakeFailedError:
        return kInsecure;
    default:
        break;
    }
    if (isProxyError(error))
        return kProxy;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Without an HTTP answer the status is 0. A 503 reads "(erro 503)", while a 200 that the
    // caller refuses reads as unexpected.
    return status >= 400 ? kServerError.arg(status) : kUnexpected;
}

bool NetworkErrorText::cutShort(const QNetworkReply *reply)
{
    // Qt turns only statuses of 400 and above into errors of their own.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    return reply->error() != QNetworkReply::NoError && status >= 200 && status <= 299;
}

QString NetworkErrorText::forLog(QNetworkReply *reply)
{
    // Qt's text repeats the whole address, query included: only the safe form is kept.
    QString text = reply->errorString();
    // Has to run before remote() cuts the text: a shortened address would no longer match and its
    // query would stay.
    text.replace(reply->url().toString(), LogRedaction::url(reply->url()));
    // The last two values go in with a single arg() call, so a "%20" or "%3" inside the address is
    // not taken for a place marker.
    return QStringLiteral("Network error %1 at %2: %3")
        .arg(int(reply->error()))
        .arg(LogRedaction::url(reply->url()), LogRedaction::remote(text));
}

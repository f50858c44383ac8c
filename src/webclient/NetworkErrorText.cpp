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
    return status >= 400 ? kServerError.arg(status) : kUnexpected;
}

QString NetworkErrorText::forLog(QNetworkReply *reply)
{
    // Qt's text repeats the whole address, query included: only the safe form is kept.
    QString text = reply->errorString();
    text.replace(reply->url().toString(), LogRedaction::url(reply->url()));
    return QStringLiteral("Network error %1 at %2: %3")
        .arg(int(reply->error()))
        .arg(LogRedaction::url(reply->url()), LogRedaction::remote(text));
}

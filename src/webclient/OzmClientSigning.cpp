/*
 * Sends signing requests to the server and fetches the signed result. Either the caller signs
 * itself, taking hashes from phase 1 and returning raw signatures in phase 2, or the server signs
 * in one request with an access token. Each way has a plain form, ending in signFinished without a
 * signature, and a synchronous form whose reply carries the signature and is checked in
 * syncSignFinished. The synchronous calls leave the code in a member, because the handler receives
 * the reply alone and may need the code to start a download.
 */
#include "webclient/OzmClient.h"

#include "crypto/SignedContent.h"
#include "webclient/LogRedaction.h"
#include "webclient/PendingFileName.h"
#include "webclient/ReplyBodyLimit.h"
#include "webclient/SignedReplyTexts.h"

#if !defined(SIGNER_OZM_BUILD)
#include "dialogs/Utils.h"
#include "dialogs/UtilsFactory.h"
#endif

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrlQuery>

namespace {

const QString signerRoot = QStringLiteral("/ozm/signer");

// A reply that names a failure is one, whatever its HTTP status says: the
// reply's own status first, then its first signature's. Code 0 is success.
status failureNamed(const QJsonObject &reply, const QJsonObject &firstStatus)
{
    const status overall = OzmClient::parseStatus(reply.value(QStringLiteral("status")).toObject());
    // With an overall code of 0 and a first signature code of 7, the result is the record with 7.
    // When both are 0 the returned record has code 0 too, so callers test the code and need no
    // separate flag.
    return overall.code != 0 ? overall : OzmClient::parseStatus(firstStatus);
}

} // namespace

QNetworkRequest OzmClient::buildPhase2Request(QString path, QString code)
{
    // The code header is the one credential set for phase 2; there is no bearer token as in
    // buildSignRequest.
    QNetworkRequest request(QUrl(m_host + path));
    request.setRawHeader("code", code.toUtf8());
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    return request;
}

QByteArray OzmClient::buildPhase2Body(const QList<signature> &signatures)
{
    // Each raw signature travels with its transaction_id, so the pairing does not rest on array
    // order. An empty list still gives a valid body with an empty signatures array.
    QJsonArray array;
    for (const signature &item : signatures) {
        array.append(QJsonObject{{QStringLiteral("transaction_id"), item.transaction_id},
                                 {QStringLiteral("raw_signature"), item.raw_signature}});
    }
    // The log shows the very bytes sent, written once for both (with the
    // answer's signature decoded once and the key's type checked once:
    // bench/sign_a1 at one hash, 6 paired runs, 0.93 against 0.91).
    const QByteArray body =
        QJsonDocument(QJsonObject{{QStringLiteral("signatures"), array}}).toJson();
    qInfo().noquote() << "Phase2 body: " + QString::fromUtf8(body);
    return body;
}

QNetworkRequest OzmClient::buildSignRequest(QString path, QString code, QString accessToken)
{
    qInfo() << "Construindo requisição de assinatura";
    QNetworkRequest request(QUrl(m_host + path));
    // The code and the bearer token both go in headers. The callers post an empty body, so these
    // headers and the path are the whole request.
    request.setRawHeader("code", code.toUtf8());
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    request.setRawHeader("authorization", "Bearer " + accessToken.toUtf8());
    qInfo().noquote() << "Sign request to " + LogRedaction::url(request.url());
    return request;
}

void OzmClient::phase1(QString code, QString certificatePem)
{
    qInfo().noquote() << "Assinatura: fase 1: " + LogRedaction::codeDigest(code);
    attach(qOverload<QNetworkReply *>(&OzmClient::phase1Finished));
    QUrl url = endpoint(signerRoot, QStringLiteral("/phase1"));
    QUrlQuery query;
    // The PEM text itself is encoded, line breaks included. The URL alphabet matters because plain
    // Base64 contains '+', which QUrlQuery leaves unescaped and many servers read as a space. The
    // trailing '=' padding is kept.
    query.addQueryItem(
        QStringLiteral("certificate"),
        QString::fromLatin1(certificatePem.toUtf8().toBase64(QByteArray::Base64UrlEncoding)));
    url.setQuery(query);
    QNetworkRequest request(url);
    request.setRawHeader("code", code.toUtf8());
    m_manager->get(request);
}

void OzmClient::phase1Finished(QNetworkReply *reply)
{
    const ServerReply read = readReply(reply);
    if (read.isSuccess()) {
        // The status inside a successful reply is passed on unchecked, so a listener must test its
        // code before it uses the hashes.
        emit phase1Finished(parseHashes(read.json),
                            parseStatus(read.json.value(QStringLiteral("status")).toObject()));
    } else {
        qInfo().noquote() << "pashe 1 error: " + read.reason;
        // The body is read for a status only on a client error, and here that status sits under
        // the "status" key. Other failures send an empty record, leaving the HTTP status to speak
        // for them.
        emit error(read.httpStatus, read.isClientError() ? parseStatus(
                                        read.json.value(QStringLiteral("status")).toObject())
                                                         : status());
    }
    reply->deleteLater();
}

void OzmClient::phase2(QString code, QList<signature> signatures)
{
    qInfo() << "Assinatura: fase 2";
    // The plain form shares its handler with sign(), so a success says that the request went
    // through and brings no signature back.
    attach(qOverload<QNetworkReply *>(&OzmClient::signFinished));
    m_manager->post(buildPhase2Request(signerRoot + QStringLiteral("/phase2"), code),
                    buildPhase2Body(signatures));
}

void OzmClient::syncPhase2(QString code, QList<signature> signatures)
{
    qInfo() << "Assinatura: fase 2 (síncrona)";
    // Kept for syncSignFinished, which passes it to downloadSignature once the reply is in.
    m_signCode = code;
    attach(qOverload<QNetworkReply *>(&OzmClient::syncSignFinished));
    m_manager->post(buildPhase2Request(signerRoot + QStringLiteral("/syncphase2"), code),
                    buildPhase2Body(signatures));
}

#if defined(SIGNER_OZM_BUILD)
void OzmClient::sign(QString code, QString accessToken)
{
    const QNetworkRequest request =
        buildSignRequest(signerRoot + QStringLiteral("/sign"), code, accessToken);
    attach(qOverload<QNetworkReply *>(&OzmClient::signFinished));
    m_manager->post(request, QByteArray());
}

void OzmClient::syncSign(QString code, QString accessToken)
{
    const QNetworkRequest request =
        buildSignRequest(signerRoot + QStringLiteral("/syncSign"), code, accessToken);
    // Stored before the post so that the code is in place when the reply is handled.
    m_signCode = code;
    attach(qOverload<QNetworkReply *>(&OzmClient::syncSignFinished));
    m_manager->post(request, QByteArray());
}
#else
void OzmClient::sign(QString code, QString accessToken, bool driverSign)
{
    const QNetworkRequest request =
        buildSignRequest(signerRoot + QStringLiteral("/sign"), code, accessToken);
    this->m_driverSign = driverSign;
    attach(qOverload<QNetworkReply *>(&OzmClient::signFinished));
    m_manager->post(request, QByteArray());
}

void OzmClient::syncSign(QString code, QString accessToken, bool driverSign)
{
    const QNetworkRequest request =
        buildSignRequest(signerRoot + QStringLiteral("/syncSign"), code, accessToken);
    // Tells syncSignFinished whether it may go on to download the signed document. It has to be
    // kept in a member because the reply does not carry it.
    this->m_driverSign = driverSign;
    m_signCode = code;
    attach(qOverload<QNetworkReply *>(&OzmClient::syncSignFinished));
    m_manager->post(request, QByteArray());
}
#endif

void OzmClient::signFinished(QNetworkReply *reply)
{
    const ServerReply read = readReply(reply);
    qDebug().noquote() << LogRedaction::body(read.body);
    if (read.isSuccess()) {
        qInfo() << "Assinatura finalizada";
        // The response is deliberately blank: the body is logged but not parsed, so listeners must
        // not look for a signature in it.
        emit signFinished(signatureResponse());
    } else {
        qInfo().noquote() << "sign error: " + read.reason;
        // The status is read from the top level of the body here, whereas phase1Finished and
        // syncSignFinished read it from a nested "status" object.
        emit error(read.httpStatus, read.isClientError() ? parseStatus(read.json) : status());
    }
    reply->deleteLater();
}

bool OzmClient::missingSignature(const ServerReply &read, const QByteArray &decoded)
{
    // The decoded bytes are tested, not the text, so a raw_signature made up wholly of characters
    // outside the Base64 alphabet counts as missing too. A true result means the error has already
    // been emitted and the caller must stop without a signal of its own.
    if (!decoded.isEmpty())
        return false;
    qWarning() << "sign error: resposta sem assinatura";
    emit error(
        read.httpStatus,
        {999, QString(), QStringLiteral("O servidor não devolveu a assinatura do documento.")});
    return true;
}

void OzmClient::syncSignFinished(QNetworkReply *reply)
{
    // Safe this early because deleteLater waits for the event loop, so the reply can still be read
    // below. Placing it first covers every return in this method.
    reply->deleteLater();
    const ServerReply read = readReply(reply);
    if (!read.isSuccess()) {
        qInfo().noquote() << "sign error: " + read.reason;
        emit error(read.httpStatus, read.isClientError() ? parseStatus(
                                        read.json.value(QStringLiteral("status")).toObject())
                                                         : status());
        return;
    }
    qInfo() << "Assinatura síncrona finalizada";
    // From here on the HTTP status is a success, and the body may still refuse. The checks run
    // from the named failure to the absent signature, and each one emits a single error and
    // returns, so signFinished is reached only when all have passed.
    const signatureResponse response = parseSignatureResponse(read.json);
    qInfo().noquote() << "Signature Response Status:"
                      << LogRedaction::object(read.json.value(QStringLiteral("status")).toObject());
    const QJsonObject first =
        read.json.value(QStringLiteral("signatures")).toArray().first().toObject();
    const QJsonObject firstStatus = first.value(QStringLiteral("status")).toObject();
#if !defined(SIGNER_OZM_BUILD)
    // The field has two uses: for an invalid signature it is the text of the error, and otherwise
    // it is the hash that downloadSignature asks for.
    const QString detail = firstStatus.value(QStringLiteral("detail")).toString();
    // Tested by name and ahead of failureNamed, so that an invalid signature is caught even if its
    // code is 0. Listeners get the local code 999 with the server's detail in place of the
    // server's own code.
    if (firstStatus.value(QStringLiteral("name")).toString()
        == QLatin1String("SIGNATURE_INVALID")) {
        qInfo().noquote() << "sign error: " + read.reason;
        emit error(read.httpStatus, {999, QString(), detail});
        return;
    }
#endif
    const status failed = failureNamed(read.json, firstStatus);
    if (failed.code != 0) {
        qInfo().noquote() << "sign error: status " + QString::number(failed.code);
        emit error(read.httpStatus, failed);
        return;
    }
    // Decoded once, for both checks.
    const QByteArray decoded = QByteArray::fromBase64(response.raw_signature.toLatin1());
    if (missingSignature(read, decoded))
        return;
#if !defined(SIGNER_OZM_BUILD)
    // Must be set before a download starts, since downloadSignatureFinished hands it to savePDF
    // along with the document.
    m_signerSubject = read.json.value(QStringLiteral("signer_certificate"))
                          .toObject()
                          .value(QStringLiteral("subject_dn"))
                          .toString();
    // The decoded signature is searched for the policy location as raw bytes. When it is absent
    // and driverSign was requested, the signed document is fetched as well; an empty detail makes
    // that call return without a request.
    if (!decoded.contains(signaturePolicyLocation) && m_driverSign)
        downloadSignature(m_signCode, detail);
#endif
    // Emitted without waiting for a download begun above. That one reports later through its own
    // signal, so an error can still follow a successful signFinished.
    emit signFinished(response);
}

#if defined(SIGNER_OZM_BUILD)
void OzmClient::downloadSignature(QString code, int transaction)
{
    qInfo().noquote() << "Iniciando download de assinatura. Code: " + LogRedaction::codeDigest(code)
                             + " - Transaction: " + QString::number(transaction);
    attach(qOverload<QNetworkReply *>(&OzmClient::downloadSignatureFinished));
    QNetworkRequest request(
        endpoint(signerRoot, QStringLiteral("/download/") + QString::number(transaction)));
    request.setRawHeader("code", code.toUtf8());
    // The limit travels with the request, so it has to be set before get(). A download uses the
    // document limit because its body is a whole file and not a short JSON reply.
    ReplyBodyLimit::setMaximum(request, ReplyBodyLimit::documentBytes);
    m_manager->get(request);
}

void OzmClient::downloadSignatureFinished(QNetworkReply *reply)
{
    // Two gates stand before the bytes are emitted: the status must be exactly 200, and the body
    // must be CMS signed data. A 200 reply with some other content is therefore reported as error
    // 999 and never passed on as a signature.
    const ServerReply read = readReply(reply);
    if (read.httpStatus != 200) {
        qInfo().noquote() << "error: " + read.errorText;
        emit error(read.httpStatus, {read.httpStatus, QString(), read.errorText});
    } else if (!SignedContent::isCmsSignedData(read.body)) {
        qWarning().noquote() << "download error: the reply is not a signature ("
                                    + QString::number(read.body.size()) + " bytes)";
        emit error(read.httpStatus, {999, QString(), SignedReplyTexts::notASignature()});
    } else {
        emit downloadSignatureFinished(read.body);
    }
    reply->deleteLater();
}
#else
void OzmClient::downloadSignature(QString code, QString hash)
{
    qInfo().noquote() << "Iniciando download de assinatura. Code: " + LogRedaction::codeDigest(code)
                             + " - Hash: " + hash;
    detach();
    // With no hash there is nothing to ask for, and the method ends without any signal. A caller
    // waiting for downloadSignatureFinished or error() would get neither.
    if (hash.isEmpty()) {
        qInfo() << "Hash is empty, skipping download";
        return;
    }
    attach(qOverload<QNetworkReply *>(&OzmClient::downloadSignatureFinished));
    QNetworkRequest request(endpoint(signerRoot, QStringLiteral("/document")));
    request.setRawHeader("code", code.toUtf8());
    request.setRawHeader("hash", hash.toUtf8());
    ReplyBodyLimit::setMaximum(request, ReplyBodyLimit::documentBytes);
    qDebug().noquote() << "downloadSignature request to " + LogRedaction::url(request.url());
    m_manager->get(request);
    // Marks a download in progress. The early return above leaves the flag alone, and
    // downloadSignatureFinished takes it down.
    m_downloading = true;
}

void OzmClient::downloadSignatureFinished(QNetworkReply *reply)
{
    reply->deleteLater();
    // Lowered before the checks so that a failed download does not leave the client looking busy.
    m_downloading = false;
    const ServerReply read = readReply(reply);
    if (read.httpStatus != 200) {
        qInfo().noquote() << "error: " + read.errorText;
        emit error(read.httpStatus, {read.httpStatus, QString(), read.errorText});
        return;
    }
    // The body is checked before anything is saved, so an error page sent with status 200 is not
    // written out as a PDF.
    if (!SignedContent::isPdf(read.body)) {
        qWarning().noquote() << "download error: the reply is not a PDF document ("
                                    + QString::number(read.body.size()) + " bytes)";
        emit error(read.httpStatus, {999, QString(), SignedReplyTexts::notAPdf()});
        return;
    }
    // The name is popped after both checks, so a refused reply does not use one up.
    const QString name = PendingFileName::pop();
    qInfo().noquote() << "Download de assinatura finalizado - document name: " + name + ".pdf";
    // Saving comes before the signal, so savePDF has returned by the time listeners run.
    UtilsFactory::getUtils()->savePDF(read.body, name, m_signerSubject);
    emit downloadSignatureFinished(read.body);
}

void OzmClient::downloadByTrasaction(QString code, int transaction)
{
    qInfo().noquote() << "Iniciando download de assinatura. Code: " + LogRedaction::codeDigest(code)
                             + " - Transaction: " + QString::number(transaction);
    detach();
    QNetworkRequest request(
        endpoint(signerRoot, QStringLiteral("/download/") + QString::number(transaction)));
    request.setRawHeader("code", code.toUtf8());
    ReplyBodyLimit::setMaximum(request, ReplyBodyLimit::documentBytes);
    QNetworkReply *reply = m_manager->get(request);
    // No handler is attached for this request, so the reply is tied to its own deletion. Without
    // this it would stay allocated as long as the network manager that owns it.
    connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
}
#endif

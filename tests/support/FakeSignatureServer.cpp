/*
 * Answers a signing client's HTTP calls from memory. In the usual path a client token is issued,
 * an upload is filed under it, and prepare_signer turns that upload into a transaction and returns
 * a link; phase1 then issues hashes and phase2 verifies the signatures over them. The cloud route
 * marks a transaction signed without those two phases. The bearer token ties the calls together up
 * to prepare_signer, the transaction code after it. Downloads need a signed transaction unless the
 * test has set its own reply.
 */
#include "FakeSignatureServer.h"

#include "CmsFactory.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QUrlQuery>

namespace {

const QString signerRoot = QStringLiteral("/ozm/signer");
const QString applicationRoot = QStringLiteral("/ozm/restful/application");

HttpFakeReply failure(int httpStatus, const QString &name, const QString &detail)
{
    const QJsonObject status{{"code", httpStatus}, {"name", name}, {"detail", detail}};
    QJsonObject body = status;
    // The three fields are sent twice, at the top level and under status, so a client can read
    // either form: a 404 has code 404 in both places.
    body.insert("status", status);
    return HttpFakeReply::json(httpStatus, body);
}

QByteArray strictBase64(const QString &text, QByteArray::Base64Options options)
{
    // By default Qt skips characters outside the alphabet; this option makes them fail the whole
    // decoding. The failure comes back as an empty array, the same as for empty input.
    auto decoded = QByteArray::fromBase64Encoding(
        text.toUtf8(), options | QByteArray::AbortOnBase64DecodingErrors);
    return decoded ? *decoded : QByteArray();
}

QString bearerToken(const HttpFakeRequest &request, const QByteArray &header)
{
    const QByteArray value = request.header(header);
    // The scheme is matched with its exact case and one space, 7 characters in all. Another scheme
    // gives an empty string, which cloudSign() takes as a missing token.
    return value.startsWith("Bearer ") ? QString::fromUtf8(value.mid(7)) : QString();
}

} // namespace

QByteArray FakeSignatureServer::policyLocation()
{
    return "politicas.icpbrasil.gov.br/PA_AD_RB_v2_2.der";
}

QByteArray FakeSignatureServer::signedDocument(const QByteArray &document)
{
    // The original bytes stay intact as a prefix and the added line is a PDF comment, so a test
    // can work out the expected download from its own document.
    return document + "\n% signed by the fake signature server\n";
}

QByteArray FakeSignatureServer::envelopedDocument(const QByteArray &document)
{
    return CmsFactory::signedData(document, policyLocation(), false);
}

FakeSignatureServer::FakeSignatureServer(QObject *parent) : QObject(parent)
{
    // Set in the constructor, so the handler is in place before listen() opens the port.
    m_http.setHandler([this](const HttpFakeRequest &request) { return route(request); });
}

bool FakeSignatureServer::listen(quint16 port)
{
    return m_http.listen(port);
}

QString FakeSignatureServer::newCode()
{
    // The counter keeps codes distinct and the random part is zero-padded to 16 hexadecimal
    // digits: with the counter at 4 the code starts with code5x. clientToken() advances the same
    // counter, and phase1() builds its transaction ids from it.
    return QStringLiteral("code%1x%2")
        .arg(++m_counter)
        .arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'));
}

HttpFakeReply FakeSignatureServer::route(const HttpFakeRequest &request)
{
    const QString &path = request.path;
    const bool post = request.method == "POST";
    // The two delegates are asked before the routes below, so a path they claim never reaches
    // those.
    if (m_cloud.handles(request))
        return m_cloud.route(request);
    if (m_otp.handles(request))
        return m_otp.route(request);
    if (post && path == signerRoot + "/client_token_app")
        return clientToken(request);
    if (post && path == applicationRoot + "/oauth/client_token")
        return clientToken(request);
    if (post && path == applicationRoot + "/oauth/document")
        return upload(request);
    // The presence of the token header decides between 200 and 401; its value is not compared with
    // the issued tokens.
    if (post && path == QLatin1String("/ozm/maintenance/upload_log"))
        return HttpFakeReply::json(request.hasHeader("token") ? 200 : 401, QJsonObject());
    if (post && path == signerRoot + "/document/upload")
        return upload(request);
    if (post && path == applicationRoot + "/oauth/prepare_signer")
        return prepareSigner(request);
    if (request.method == "GET" && path == signerRoot + "/phase1")
        return phase1(request);
    // The plain and synchronous paths share a handler, and the path's ending selects the form of
    // the answer.
    if (post && (path == signerRoot + "/phase2" || path == signerRoot + "/syncphase2"))
        return phase2(request, path.endsWith("/syncphase2"));
    if (post && (path == signerRoot + "/sign" || path == signerRoot + "/syncSign"))
        return cloudSign(request, path.endsWith("/syncSign"));
    if (request.method == "GET" && path == signerRoot + "/document")
        return document(request);
    if (request.method == "GET" && path.startsWith(signerRoot + "/download/"))
        return download(request);
    if (request.method == "GET" && path == signerRoot + "/notification")
        return HttpFakeReply::json(200, QJsonObject{{"notifications", m_notifications}});
    if (post && path == signerRoot + "/request_credit")
        return requestCredit(request);
    // A known path with the wrong method ends here too. The path is repeated in the detail, so a
    // failing test shows which URL was asked for.
    return failure(404, "NOT_FOUND", "Rota desconhecida: " + path);
}

HttpFakeReply FakeSignatureServer::requestCredit(const HttpFakeRequest &request)
{
    // Recorded before the refusal, so a test also sees the requests that were turned down.
    m_creditIdentifiers.append(request.form("identifier"));
    if (m_creditRefused)
        return failure(403, "CREDIT_REFUSED", "Créditos não liberados");
    return HttpFakeReply::json(200, QJsonObject{{"identifier", request.form("identifier")}});
}

bool FakeSignatureServer::authorized(const HttpFakeRequest &request) const
{
    // Membership in the issued tokens is the whole test; the expires_in sent by clientToken()
    // plays no part in it.
    return m_tokens.contains(bearerToken(request, "Authorization"));
}

HttpFakeReply FakeSignatureServer::clientToken(const HttpFakeRequest &request)
{
    if (request.form("grant_type") != "client_credentials")
        return failure(400, "INVALID_GRANT", "grant_type inválido");
    // Numbers come from the counter shared with newCode(), so tokens are distinct but not
    // necessarily consecutive.
    const QString token = QStringLiteral("client-token-%1").arg(++m_counter);
    m_tokens.append(token);
    return HttpFakeReply::json(
        200, {{"access_token", token}, {"token_type", "Bearer"}, {"expires_in", 300}});
}

HttpFakeReply FakeSignatureServer::upload(const HttpFakeRequest &request)
{
    if (!authorized(request))
        return failure(401, "UNAUTHORIZED", "Token inválido");
    // Exactly one part is accepted, named file and sent with a file name; an additional form field
    // makes the upload fail.
    if (request.parts.size() != 1 || request.parts.first().name != "file"
        || !request.parts.first().hasFileName)
        return failure(400, "INVALID_DOCUMENT", "Parte \"file\" ausente");
    const QByteArray document = request.parts.first().body;
    // Filed under the token, so a second upload with the same token replaces the first until
    // prepareSigner() collects it.
    m_uploads.insert(bearerToken(request, "Authorization"), document);
    // Ordinary padded Base64, 44 characters for a SHA-256. addTransaction() encodes its own hash
    // the same way, and document() compares that text with a header.
    const QString hash = QString::fromLatin1(
        QCryptographicHash::hash(document, QCryptographicHash::Sha256).toBase64());
    return HttpFakeReply::json(200, {{"document_hash", hash}});
}

HttpFakeReply FakeSignatureServer::prepareSigner(const HttpFakeRequest &request)
{
    if (!authorized(request))
        return failure(401, "UNAUTHORIZED", "Token inválido");
    const QJsonObject body = request.json();
    const QJsonArray hashes = body.value("hashes").toArray();
    // On an empty array first() gives an undefined value, so the hash becomes empty and the check
    // below answers 400.
    const QString hash = hashes.first().toObject().value("hash").toString();
    QString standard = body.value("signature_standard").toString();
    const QString signer = body.value("signer").toString();
    if (hashes.size() != 1 || hash.isEmpty() || signer.isEmpty())
        return failure(400, "INVALID_REQUEST", "Pedido de preparação incompleto");
    const QString token = bearerToken(request, "Authorization");
    // signer-ozm names no standard: it always uploads the document first.
    if (!body.contains("signature_standard") && m_uploads.contains(token))
        standard = QStringLiteral("PADES");
    // With neither a standard nor an upload the text is still empty and is refused here, as is a
    // standard explicitly sent empty.
    if (standard != "CADES" && standard != "PADES")
        return failure(400, "INVALID_STANDARD", "Padrão desconhecido: " + standard);
    if (standard == "PADES" && !m_uploads.contains(token))
        return failure(400, "DOCUMENT_NOT_FOUND", "Documento não enviado");
    // take() removes the upload, so it serves one transaction and another PADES preparation needs
    // a new one. For CADES without an upload it yields an empty array, which addTransaction()
    // accepts.
    const QString code = addTransaction(standard, hash, m_uploads.take(token));
    // addTransaction() has no signer parameter, so the stored entry is completed through the code
    // it returned.
    m_transactions[code].signer = signer;
    QUrlQuery query;
    query.addQueryItem("code", code);
    query.addQueryItem("identifier", signer);
    query.addQueryItem("url", baseUrl());
    query.addQueryItem("company", m_company);
    const QString link = "ozm://" + m_linkHost + "/sign?" + query.toString(QUrl::FullyEncoded);
    return HttpFakeReply::json(200, {{"registered_link", link}});
}

QString FakeSignatureServer::addTransaction(const QString &standard, const QString &documentHash,
                                            const QByteArray &document)
{
    Transaction transaction;
    transaction.code = newCode();
    transaction.standard = standard;
    transaction.documentHash = documentHash;
    transaction.document = document;
    // documentHash is what the requester stated, while serverDocumentHash is computed from the
    // uploaded bytes. It stays empty without a document, and document() then has nothing to serve.
    if (!document.isEmpty())
        transaction.serverDocumentHash = QString::fromLatin1(
            QCryptographicHash::hash(document, QCryptographicHash::Sha256).toBase64());
    m_transactions.insert(transaction.code, transaction);
    m_lastCode = transaction.code;
    return transaction.code;
}

HttpFakeReply FakeSignatureServer::phase1(const HttpFakeRequest &request)
{
    const QString code = QString::fromUtf8(request.header("code"));
    // Tested first because operator[] below would insert an empty transaction for an unknown code.
    if (!m_transactions.contains(code))
        return failure(404, "TRANSACTION_NOT_FOUND", "Código desconhecido");
    // A reference, not a copy: the certificate and digests set here must still be in the stored
    // transaction when phase2() reads them.
    Transaction &transaction = m_transactions[code];
    const QByteArray pem =
        strictBase64(request.query("certificate"), QByteArray::Base64UrlEncoding);
    if (!transaction.certificate.load(pem))
        return failure(400, "INVALID_CERTIFICATE", "Certificado inválido");
    // A repeated call starts afresh, so digests issued by an earlier one can no longer be matched.
    transaction.hashes.clear();
    transaction.digests.clear();
    QJsonArray hashes;
    for (int i = 0; i < m_hashesPerTransaction; ++i) {
        // Including the code and the index makes the digests differ between transactions and
        // between hashes: for document hash H and code C, the second one covers the text H:C:1.
        const QByteArray toSign =
            (transaction.documentHash + ':' + code + ':' + QString::number(i)).toUtf8();
        // With the counter at 7 and two hashes the transaction ids are 7000 and 7001, while id and
        // alias count from 1. The ids are the decimal text of an int, which lets signedElement()
        // also send them as a number.
        const QJsonObject hash{
            {"id", QString::number(i + 1)},
            {"alias", QStringLiteral("documento-%1").arg(i + 1)},
            {"hash", QString::fromLatin1(
                         QCryptographicHash::hash(toSign, QCryptographicHash::Sha256).toBase64())},
            {"transaction_id", QString::number(1000 * m_counter + i)},
            {"document_hash", transaction.documentHash}};
        transaction.hashes.append(hash);
        // Stored decoded, as the 32 raw bytes that verify() is given, and under the transaction_id
        // by which phase2() looks them up.
        transaction.digests.insert(
            hash.value("transaction_id").toString(),
            QByteArray::fromBase64(hash.value("hash").toString().toLatin1()));
        hashes.append(hash);
    }
    return HttpFakeReply::json(
        200, {{"status", QJsonObject{{"code", 0}, {"name", "SUCCESS"}, {"detail", ""}}},
              {"hashes", hashes}});
}

QByteArray FakeSignatureServer::requestResult(const Transaction &transaction,
                                              const QByteArray &signedContent)
{
    // PADES needs no CMS, because signedElement() returns the raw signature for that standard.
    return transaction.standard == "PADES"
               ? QByteArray()
               : CmsFactory::signedData(signedContent, policyLocation(), true);
}

QJsonObject FakeSignatureServer::signedElement(const Transaction &transaction,
                                               const QString &transactionId,
                                               const QByteArray &rawSignature,
                                               const QByteArray &cms) const
{
    const bool pades = transaction.standard == "PADES";
    // The raw_signature field thus holds the client's own signature for PADES and the CMS for
    // CADES. For PADES the status detail carries the server's document hash, the value document()
    // expects in its hash header.
    const QByteArray result = pades ? rawSignature : cms;
    return {
        {"transaction_id", transactionId},
        {"transaction", transactionId.toInt()},
        {"raw_signature", QString::fromLatin1(result.toBase64())},
        {"status", QJsonObject{{"code", 0},
                               {"name", "SIGNATURE_VALID"},
                               {"detail", pades ? transaction.serverDocumentHash : QString()}}}};
}

QJsonObject FakeSignatureServer::syncReply(const Transaction &transaction,
                                           const QJsonArray &signatures) const
{
    const QJsonObject certificate{{"subject_dn", transaction.certificate.subjectDn()},
                                  {"issuer_dn", transaction.certificate.issuerDn()},
                                  {"serial_number", transaction.certificate.serialNumber()}};
    return {{"status", QJsonObject{{"code", 0}, {"name", "SUCCESS"}, {"detail", ""}}},
            {"signatures", signatures},
            {"signer_certificate", certificate}};
}

HttpFakeReply FakeSignatureServer::phase2(const HttpFakeRequest &request, bool synchronous)
{
    const QString code = QString::fromUtf8(request.header("code"));
    if (!m_transactions.contains(code))
        return failure(404, "TRANSACTION_NOT_FOUND", "Código desconhecido");
    Transaction &transaction = m_transactions[code];
    const QJsonArray received = request.json().value("signatures").toArray();
    // A body that is not an object and a missing or empty list get the same answer, so the loop
    // below has at least one entry.
    if (!request.isJsonObject() || received.isEmpty())
        return failure(400, "INVALID_REQUEST", "Nenhuma assinatura recebida");
    // One CMS for the whole request, as the real server signs a request at
    // once; the raw signatures are still checked one by one.
    const QByteArray cms = synchronous ? requestResult(transaction, code.toUtf8()) : QByteArray();
    QJsonArray signatures;
    QString invalid;
    // A bad signature does not end the loop: the rest are still checked and recorded, and invalid
    // keeps the message of the last bad one.
    for (const QJsonValue &value : received) {
        const QString id = value.toObject().value("transaction_id").toString();
        const QByteArray raw = strictBase64(value.toObject().value("raw_signature").toString(),
                                            QByteArray::Base64Encoding);
        // value() gives an empty digest for an id that phase1() did not issue; the outcome is
        // recorded in m_checks like the others.
        const QByteArray digest = transaction.digests.value(id);
        const bool valid = transaction.certificate.verify(digest, raw);
        m_checks.append({code, id, valid});
        QJsonObject element = signedElement(transaction, id, raw, cms);
        if (!valid) {
            invalid = "Assinatura inválida para a transação " + id;
            element["status"] =
                QJsonObject{{"code", 999}, {"name", "SIGNATURE_INVALID"}, {"detail", invalid}};
        }
        signatures.append(element);
    }
    // The plain form refuses the whole request with 400, whereas the synchronous form answers 200
    // with a status per signature. Neither sets signedOk.
    if (!invalid.isEmpty() && !synchronous)
        return failure(400, "SIGNATURE_INVALID", invalid);
    if (!invalid.isEmpty()) {
        // Clients judge a synchronous answer by its first signature.
        QJsonArray ordered;
        // Bad elements go to the front one at a time, which reverses their order: good A, bad B,
        // good C, bad D become D, B, A, C.
        for (const QJsonValue &element : std::as_const(signatures)) {
            if (element.toObject().value("status").toObject().value("name") == "SIGNATURE_INVALID")
                ordered.prepend(element);
            else
                ordered.append(element);
        }
        return HttpFakeReply::json(200, syncReply(transaction, ordered));
    }
    // Reached when none of the received signatures was invalid; from here on document() and
    // download() can serve this transaction.
    transaction.signedOk = true;
    if (!synchronous)
        return HttpFakeReply::json(200,
                                   {{"status", QJsonObject{{"code", 0}, {"name", "SUCCESS"}}}});
    return HttpFakeReply::json(200, syncReply(transaction, signatures));
}

HttpFakeReply FakeSignatureServer::cloudSign(const HttpFakeRequest &request, bool synchronous)
{
    const QString code = QString::fromUtf8(request.header("code"));
    if (!m_transactions.contains(code))
        return failure(404, "TRANSACTION_NOT_FOUND", "Código desconhecido");
    // A missing token and one the cloud fake refuses both give 401, and the detail text tells them
    // apart.
    if (bearerToken(request, "authorization").isEmpty())
        return failure(401, "UNAUTHORIZED", "Token do PSC ausente");
    if (m_cloud.refusesSignToken(bearerToken(request, "authorization")))
        return failure(401, "UNAUTHORIZED", "Token do PSC inválido");
    // Recorded after both token checks, so a refused token leaves no entry; signing the same code
    // again replaces the earlier one.
    m_cloudSignTokens.insert(code, bearerToken(request, "authorization"));
    Transaction &transaction = m_transactions[code];
    // No signature is verified on this path, since the client sends a token in place of
    // signatures.
    transaction.signedOk = true;
    if (!synchronous)
        return HttpFakeReply::json(200,
                                   {{"status", QJsonObject{{"code", 0}, {"name", "SUCCESS"}}}});
    // The answer has a single element with fixed content: the literal text for PADES, a CMS over
    // that text for CADES. With the counter at 7 its transaction id is 7000.
    const QJsonArray signatures{signedElement(transaction, QString::number(1000 * m_counter),
                                              "cloud-signature",
                                              requestResult(transaction, "cloud-signature"))};
    return HttpFakeReply::json(200, syncReply(transaction, signatures));
}

HttpFakeReply FakeSignatureServer::document(const HttpFakeRequest &request)
{
    const QString code = QString::fromUtf8(request.header("code"));
    const QString hash = QString::fromUtf8(request.header("hash"));
    // Comes before the lookups, so the test's reply is sent even for an unknown or unsigned
    // transaction.
    if (m_downloadReply)
        return *m_downloadReply;
    // value() leaves the table untouched for an unknown code and gives a default transaction in
    // its place.
    const Transaction transaction = m_transactions.value(code);
    // The empty server hash is tested separately because an empty hash header would otherwise
    // equal it.
    if (!transaction.signedOk || transaction.serverDocumentHash.isEmpty()
        || transaction.serverDocumentHash != hash)
        return failure(404, "DOCUMENT_NOT_FOUND", "Documento assinado não encontrado");
    return HttpFakeReply::raw(200, signedDocument(transaction.document), "application/pdf");
}

HttpFakeReply FakeSignatureServer::download(const HttpFakeRequest &request)
{
    if (m_downloadReply)
        return *m_downloadReply;
    // The code header alone selects the transaction; neither the rest of the path after /download/
    // nor a hash header is looked at.
    const Transaction transaction = m_transactions.value(QString::fromUtf8(request.header("code")));
    if (!transaction.signedOk)
        return failure(404, "DOCUMENT_NOT_FOUND", "Documento assinado não encontrado");
    // The document is wrapped in a CMS instead of having a line appended. If nothing was uploaded,
    // the envelope is built over empty content.
    return HttpFakeReply::raw(200, envelopedDocument(transaction.document),
                              "application/pkcs7-mime");
}

/*
 * Tests the fake signature server itself by sending it real HTTP requests. get() and post() send
 * one request and block in wait(), which turns the reply into an Answer. The first tests cover how
 * requests are recorded and how scripted replies replace the built-in routes. The others walk the
 * signing road: a transaction code is obtained, phase1() trades it and a certificate for hashes,
 * phase2Body() signs these locally, and the server checks the signatures. Each test has its own
 * server and network manager, while the two signing identities are shared by the whole run.
 */
#include "CertFactory.h"
#include "FakeSignatureServer.h"
#include "HttpFakeParser.h"
#include "Wait.h"

#include "crypto/RSAEncryption.h"

#include <QCryptographicHash>
#include <QHttpMultiPart>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>
#include <QUrlQuery>

#include <memory>

namespace {

// A plain copy of what a reply held, so that it can be used after the reply is gone. A body that
// is not a JSON object makes json() return an empty object, and lookups in it then give default
// values that fail the comparison instead of crashing.
struct Answer
{
    // Stays 0 when the connection ended before any HTTP status arrived.
    int status = 0;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QByteArray body;
    QJsonObject json() const { return QJsonDocument::fromJson(body).object(); }
};

// The digest is handed over as the Base64 text the server sent, without decoding it here; the
// signature comes back through the last argument.
QString signDigest(const TestIdentity &identity, const QString &base64Digest)
{
    QString signature;
    RSAEncryption().private_encrypt(base64Digest, identity.key(), signature);
    return signature;
}

} // namespace

// Qt Test calls init() before and cleanup() after each test slot, so no test can count on
// requests, scripts or transactions left by an earlier one.
class TestFakeSignatureServer : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void recordsQueryFormAndHeadersInOrder();
    void recordsMultipartParts();
    void parsesQuotedFileNames();
    void scriptedReplyOverridesRoute();
    void scriptOnceGoesFirst();
    void delayedReply();
    void noAnswerEndsByClientTimeout();
    void dropEndsTheConnection();
    void unknownRouteIs404();

    void cadesRoadVerifiesSignatures();
    void wrongKeyIsSignatureInvalid();
    void plainPhase2RejectsInvalidSignature();
    void padesRoadServesSignedDocument();
    void phase1NeedsKnownCodeAndCertificate();
    void prepareNeedsIssuedToken();

private:
    Answer wait(QNetworkReply *reply);
    Answer get(const QString &path, const QList<QPair<QByteArray, QByteArray>> &headers = {},
               const QUrlQuery &query = {});
    Answer post(const QString &path, const QByteArray &body, const QByteArray &contentType,
                const QList<QPair<QByteArray, QByteArray>> &headers = {});
    QJsonArray phase1(const QString &code, const TestIdentity &key);
    QByteArray phase2Body(const QJsonArray &hashes, const TestIdentity &key);
    QString clientToken();

    std::unique_ptr<FakeSignatureServer> m_server;
    std::unique_ptr<QNetworkAccessManager> m_manager;
    // Both identities are made by the first init() and kept until the process ends; cleanup()
    // leaves them alone.
    static inline TestIdentity *s_key = nullptr;
    static inline TestIdentity *s_otherKey = nullptr;
};

void TestFakeSignatureServer::init()
{
    // The second identity needs a key that differs from the first one's: the tests for invalid
    // signatures rely on its signatures failing against the certificate of s_key.
    if (!s_key) {
        s_key = new TestIdentity();
        CertSpec other;
        other.commonName = QStringLiteral("Outra Pessoa");
        other.freshKey = true;
        other.rsaBits = 1024;
        s_otherKey = new TestIdentity(other);
    }
    m_server = std::make_unique<FakeSignatureServer>();
    // A failed check in init() makes Qt Test skip the test itself, so no test runs without a
    // listening server.
    QVERIFY(m_server->listen());
    m_manager = std::make_unique<QNetworkAccessManager>();
}

void TestFakeSignatureServer::cleanup()
{
    // The manager goes first because it owns its replies; any still open are destroyed while the
    // server is there.
    m_manager.reset();
    m_server.reset();
}

// Blocks until the reply has finished, for at most 5 seconds, and then copies out its result. When
// the time runs out the reply is read as it stands, so a call without any response shows up as
// status 0 in the caller's comparison.
Answer TestFakeSignatureServer::wait(QNetworkReply *reply)
{
    waitUntil([reply] { return reply->isFinished(); }, 5000);
    Answer answer;
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    answer.error = reply->error();
    answer.body = reply->readAll();
    // Deletion is deferred to the event loop, and everything the caller needs has been copied by
    // now. A multipart body parented to the reply goes with it.
    reply->deleteLater();
    return answer;
}

Answer TestFakeSignatureServer::get(const QString &path,
                                    const QList<QPair<QByteArray, QByteArray>> &headers,
                                    const QUrlQuery &query)
{
    QUrl url(m_server->baseUrl() + path);
    // This replaces any query already in the URL, even when the argument is empty, so a query
    // written into path would be lost.
    url.setQuery(query);
    QNetworkRequest request(url);
    for (const auto &header : headers)
        request.setRawHeader(header.first, header.second);
    return wait(m_manager->get(request));
}

// Sends the body as given: the caller encodes it and names the content type that fits.
Answer TestFakeSignatureServer::post(const QString &path, const QByteArray &body,
                                     const QByteArray &contentType,
                                     const QList<QPair<QByteArray, QByteArray>> &headers)
{
    QNetworkRequest request(QUrl(m_server->baseUrl() + path));
    request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
    for (const auto &header : headers)
        request.setRawHeader(header.first, header.second);
    return wait(m_manager->post(request, body));
}

// Fetches a token from the server's own route. A missing field turns into an empty string, so
// callers check for that before using the token.
QString TestFakeSignatureServer::clientToken()
{
    return post("/ozm/signer/client_token_app", "grant_type=client_credentials&psc=VIDAAS",
                "application/x-www-form-urlencoded")
        .json()
        .value("access_token")
        .toString();
}

// Runs the first signing step for a transaction: the code travels as a header, the certificate as
// a query item. An error answer has no hashes and gives an empty array.
QJsonArray TestFakeSignatureServer::phase1(const QString &code, const TestIdentity &key)
{
    QUrlQuery query;
    // The URL alphabet of Base64 avoids the plus sign, which form-style decoding would turn into a
    // space.
    query.addQueryItem("certificate",
                       QString::fromLatin1(key.certPem().toBase64(QByteArray::Base64UrlEncoding)));
    const Answer answer = get("/ozm/signer/phase1", {{"code", code.toUtf8()}}, query);
    return answer.json().value("hashes").toArray();
}

// Signs each hash with the given key and pairs the signature with the transaction_id it came with.
// Passing another key than the one used in phase1() gives a well-formed body with invalid
// signatures, which the rejection test uses.
QByteArray TestFakeSignatureServer::phase2Body(const QJsonArray &hashes, const TestIdentity &key)
{
    QJsonArray signatures;
    for (const QJsonValue &hash : hashes) {
        signatures.append(QJsonObject{
            {"transaction_id", hash.toObject().value("transaction_id")},
            {"raw_signature", signDigest(key, hash.toObject().value("hash").toString())}});
    }
    return QJsonDocument(QJsonObject{{"signatures", signatures}}).toJson();
}

void TestFakeSignatureServer::recordsQueryFormAndHeadersInOrder()
{
    // "b" is added before "a" to show that the order sent is kept, not sorted, and the value "x=y"
    // shows that only the first equals sign splits an item.
    QUrlQuery query;
    query.addQueryItem("b", "2");
    query.addQueryItem("a", "x=y");
    get("/some/path", {{"code", "abc"}, {"X-Other", "1"}}, query);
    // The form covers three decoding cases: %C3%A1 is the UTF-8 form of one accented letter, the
    // plus sign stands for a space, and "x=" must stay as an item with an empty value.
    post("/form", "z=1&y=%C3%A1+b&x=", "application/x-www-form-urlencoded",
         {{"Authorization", "Bearer t"}});

    const QList<HttpFakeRequest> requests = m_server->http().requests();
    QCOMPARE(requests.size(), 2);
    QCOMPARE(requests[0].method, QByteArray("GET"));
    QCOMPARE(requests[0].path, QString("/some/path"));
    QCOMPARE(requests[0].queryItems, (HttpFakeItems{{"b", "2"}, {"a", "x=y"}}));
    // Sent as "code" and asked for as "CODE": header names are compared without regard to case.
    QCOMPARE(requests[0].header("CODE"), QByteArray("abc"));
    QCOMPARE(requests[1].method, QByteArray("POST"));
    QCOMPARE(requests[1].formItems,
             (HttpFakeItems{{"z", "1"}, {"y", QString::fromUtf8("á b")}, {"x", ""}}));
    QCOMPARE(requests[1].header("authorization"), QByteArray("Bearer t"));
    // The raw body is kept undecoded next to the parsed items.
    QCOMPARE(requests[1].body, QByteArray("z=1&y=%C3%A1+b&x="));
}

void TestFakeSignatureServer::recordsMultipartParts()
{
    auto *multiPart = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    QHttpPart part;
    part.setHeader(QNetworkRequest::ContentDispositionHeader,
                   R"(form-data; name="file"; filename="doc.pdf")");
    // The content has a line that starts like a boundary, so the parser must match the whole
    // boundary and not just the two dashes. It also ends in a line break of its own, which must
    // not be dropped together with the one that precedes the closing boundary.
    part.setBody("%PDF-1.4\r\n--not a boundary\r\n");
    multiPart->append(part);
    QNetworkRequest request(QUrl(m_server->baseUrl() + "/upload"));
    QNetworkReply *reply = m_manager->post(request, multiPart);
    // The manager does not take ownership of the multipart, which must live as long as the reply
    // reads from it. As a child of the reply it is freed when wait() disposes of that.
    multiPart->setParent(reply);
    wait(reply);

    const HttpFakeRequest recorded = m_server->http().lastRequest();
    QCOMPARE(recorded.parts.size(), 1);
    QCOMPARE(recorded.parts[0].name, QString("file"));
    QVERIFY(recorded.parts[0].hasFileName);
    QCOMPARE(recorded.parts[0].fileName, QString("doc.pdf"));
    QCOMPARE(recorded.parts[0].contentDisposition,
             QByteArray(R"(form-data; name="file"; filename="doc.pdf")"));
    QCOMPARE(recorded.parts[0].body, QByteArray("%PDF-1.4\r\n--not a boundary\r\n"));
}

void TestFakeSignatureServer::parsesQuotedFileNames()
{
    QString value;
    // The quoted name holds an escaped quote and a semicolon; ending the value at either would cut
    // it short. The backslash itself is removed.
    QVERIFY(HttpFakeParser::headerParameter(R"(form-data; name="file"; filename="a\"b;c.pdf")",
                                            "filename", value));
    QCOMPARE(value, QString(R"(a"b;c.pdf)"));
    QVERIFY(HttpFakeParser::headerParameter("form-data; name=plain", "name", value));
    QCOMPARE(value, QString("plain"));
    // An absent parameter is reported through the return value.
    QVERIFY(!HttpFakeParser::headerParameter("form-data; name=\"file\"", "filename", value));
}

void TestFakeSignatureServer::scriptedReplyOverridesRoute()
{
    // A scripted reply stands for every matching request, as the second call shows, until
    // clearScripts() brings the built-in route back.
    m_server->http().script("POST", "/ozm/signer/client_token_app",
                            HttpFakeReply::raw(502, "<html>bad gateway</html>", "text/html"));
    const Answer first = post("/ozm/signer/client_token_app", "grant_type=client_credentials",
                              "application/x-www-form-urlencoded");
    QCOMPARE(first.status, 502);
    QCOMPARE(first.body, QByteArray("<html>bad gateway</html>"));
    const Answer second = post("/ozm/signer/client_token_app", "grant_type=client_credentials",
                               "application/x-www-form-urlencoded");
    QCOMPARE(second.status, 502);
    m_server->http().clearScripts();
    QCOMPARE(post("/ozm/signer/client_token_app", "grant_type=client_credentials",
                  "application/x-www-form-urlencoded")
                 .status,
             200);
}

void TestFakeSignatureServer::scriptOnceGoesFirst()
{
    m_server->http().script("GET", "/x", HttpFakeReply::raw(201, "always"));
    // Added after the standing script, yet served before it and used up by one request: the first
    // call gets 409, the next 201.
    m_server->http().scriptOnce("GET", "/x", HttpFakeReply::raw(409, "once"));
    QCOMPARE(get("/x").status, 409);
    QCOMPARE(get("/x").status, 201);
}

void TestFakeSignatureServer::delayedReply()
{
    m_server->http().script("GET", "/slow", HttpFakeReply::raw(200, "late").delayed(150));
    QElapsedTimer timer;
    timer.start();
    const Answer answer = get("/slow");
    // The clock starts before the request, so it covers the whole 150 ms delay; the bound of 140
    // leaves 10 ms for timer rounding.
    QVERIFY(timer.elapsed() >= 140);
    QCOMPARE(answer.body, QByteArray("late"));
}

void TestFakeSignatureServer::noAnswerEndsByClientTimeout()
{
    m_server->http().script("GET", "/never", HttpFakeReply::noAnswer());
    QNetworkRequest request(QUrl(m_server->baseUrl() + "/never"));
    // get() sets no time-out, so the request is built here. 200 ms is far below the 5 seconds of
    // wait(), which makes the client end the call itself.
    request.setTransferTimeout(200);
    const Answer answer = wait(m_manager->get(request));
    QCOMPARE(answer.status, 0);
    // Qt reports an expired transfer time-out as a cancelled operation. The single recorded
    // request shows that the server did receive it.
    QCOMPARE(answer.error, QNetworkReply::OperationCanceledError);
    QCOMPARE(m_server->http().requestCount(), 1);
}

void TestFakeSignatureServer::dropEndsTheConnection()
{
    m_server->http().script("GET", "/drop", HttpFakeReply::drop());
    const Answer answer = get("/drop");
    QCOMPARE(answer.status, 0);
    QVERIFY(answer.error != QNetworkReply::NoError);
    // The network manager may send a request again when the connection closes before any answer,
    // so the count is checked as a range.
    QVERIFY(m_server->http().requestCount() >= 1);
    QVERIFY(m_server->http().requestCount() <= 3);
}

void TestFakeSignatureServer::unknownRouteIs404()
{
    const Answer answer = get("/nothing/here");
    QCOMPARE(answer.status, 404);
    // Here the code is nested under "status", while the refusal in prepareNeedsIssuedToken() has
    // it at the top level.
    QCOMPARE(answer.json().value("status").toObject().value("code").toInt(), 404);
}

void TestFakeSignatureServer::cadesRoadVerifiesSignatures()
{
    m_server->setHashesPerTransaction(3);
    const QString code = m_server->addTransaction("CADES", "ZG9jdW1lbnQ=");
    const QJsonArray hashes = phase1(code, *s_key);
    QCOMPARE(hashes.size(), 3);
    // document_hash repeats what the transaction was added with. The value to sign is the separate
    // "hash" field, which must decode to 32 bytes, the length of a SHA-256 digest.
    QCOMPARE(hashes[0].toObject().value("document_hash").toString(), QString("ZG9jdW1lbnQ="));
    QCOMPARE(
        QByteArray::fromBase64(hashes[1].toObject().value("hash").toString().toLatin1()).size(),
        32);

    const Answer answer = post("/ozm/signer/syncphase2", phase2Body(hashes, *s_key),
                               "application/json", {{"code", code.toUtf8()}});
    QCOMPARE(answer.status, 200);
    const QJsonArray signatures = answer.json().value("signatures").toArray();
    QCOMPARE(signatures.size(), 3);
    const QJsonObject first = signatures[0].toObject();
    QCOMPARE(first.value("status").toObject().value("name").toString(), QString("SIGNATURE_VALID"));
    // A CADES signature carries the policy location; the PADES test expects it to be absent.
    QVERIFY(QByteArray::fromBase64(first.value("raw_signature").toString().toLatin1())
                .contains(FakeSignatureServer::policyLocation()));
    QVERIFY(answer.json()
                .value("signer_certificate")
                .toObject()
                .value("subject_dn")
                .toString()
                .contains("FULANO DE TAL"));
    // The server keeps one check per signature, so three hashes give three entries.
    QCOMPARE(m_server->checks().size(), 3);
    for (const auto &check : m_server->checks())
        QVERIFY(check.valid);
}

// Signs the first hash with the right key and the second with the other one. The synchronous call
// still answers 200, and the failure has to be read from the status inside each entry.
void TestFakeSignatureServer::wrongKeyIsSignatureInvalid()
{
    m_server->setHashesPerTransaction(2);
    const QString code = m_server->addTransaction("CADES", "aGFzaA==");
    const QJsonArray hashes = phase1(code, *s_key);
    QJsonArray signatures;
    signatures.append(QJsonObject{
        {"transaction_id", hashes[0].toObject().value("transaction_id")},
        {"raw_signature", signDigest(*s_key, hashes[0].toObject().value("hash").toString())}});
    signatures.append(QJsonObject{
        {"transaction_id", hashes[1].toObject().value("transaction_id")},
        {"raw_signature", signDigest(*s_otherKey, hashes[1].toObject().value("hash").toString())}});
    const Answer answer = post("/ozm/signer/syncphase2",
                               QJsonDocument(QJsonObject{{"signatures", signatures}}).toJson(),
                               "application/json", {{"code", code.toUtf8()}});
    QCOMPARE(answer.status, 200);
    // The first entry is reported invalid although its own check passed: one bad signature fails
    // the transaction as a whole, which is also why signedOk stays false.
    const QJsonObject first = answer.json().value("signatures").toArray().first().toObject();
    QCOMPARE(first.value("status").toObject().value("name").toString(),
             QString("SIGNATURE_INVALID"));
    QCOMPARE(m_server->checks().size(), 2);
    QVERIFY(m_server->checks()[0].valid);
    QVERIFY(!m_server->checks()[1].valid);
    QVERIFY(!m_server->transaction(code).signedOk);
}

// Unlike the synchronous route, this one answers 400 for a bad signature. The refusal does not use
// up the transaction: the same code and hashes, signed with the right key, are accepted
// afterwards.
void TestFakeSignatureServer::plainPhase2RejectsInvalidSignature()
{
    const QString code = m_server->addTransaction("CADES", "aGFzaA==");
    const QJsonArray hashes = phase1(code, *s_key);
    const Answer bad = post("/ozm/signer/phase2", phase2Body(hashes, *s_otherKey),
                            "application/json", {{"code", code.toUtf8()}});
    QCOMPARE(bad.status, 400);
    QCOMPARE(bad.json().value("name").toString(), QString("SIGNATURE_INVALID"));
    const Answer good = post("/ozm/signer/phase2", phase2Body(hashes, *s_key), "application/json",
                             {{"code", code.toUtf8()}});
    QCOMPARE(good.status, 200);
    QVERIFY(m_server->transaction(code).signedOk);
}

// Follows a document through upload, preparation, signing and download. The token is needed for
// the first two steps; from then on the transaction code identifies the request.
void TestFakeSignatureServer::padesRoadServesSignedDocument()
{
    const QString token = clientToken();
    QVERIFY(!token.isEmpty());
    const QByteArray pdf = "%PDF-1.7 fake document";
    auto *multiPart = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    QHttpPart part;
    part.setHeader(QNetworkRequest::ContentDispositionHeader,
                   R"(form-data; name="file"; filename="a.pdf")");
    part.setBody(pdf);
    multiPart->append(part);
    QNetworkRequest uploadRequest(QUrl(m_server->baseUrl() + "/ozm/signer/document/upload"));
    uploadRequest.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    QNetworkReply *reply = m_manager->post(uploadRequest, multiPart);
    multiPart->setParent(reply);
    const Answer uploaded = wait(reply);
    QCOMPARE(uploaded.status, 200);
    // The server names the document by the Base64 SHA-256 of the uploaded bytes, and the download
    // further down asks for it by this value.
    const QString documentHash = uploaded.json().value("document_hash").toString();
    QCOMPARE(
        documentHash,
        QString::fromLatin1(QCryptographicHash::hash(pdf, QCryptographicHash::Sha256).toBase64()));

    // The hash given here is not that of the uploaded file, yet the signing answer is expected to
    // name the uploaded one: its documentHash comes back as the status detail.
    const QJsonObject prepare{{"hashes", QJsonArray{QJsonObject{{"hash", "b3JpZ2luYWw="}}}},
                              {"signature_standard", "PADES"},
                              {"signer", "52998224725"},
                              {"callback_uri", "."},
                              {"detached", "true"}};
    const Answer prepared =
        post("/ozm/restful/application/oauth/prepare_signer", QJsonDocument(prepare).toJson(),
             "application/json", {{"Authorization", "Bearer " + token.toUtf8()}});
    QCOMPARE(prepared.status, 200);
    const QUrl link(prepared.json().value("registered_link").toString());
    QCOMPARE(link.scheme(), QString("ozm"));
    // Full decoding restores percent-encoded characters, so that the code equals lastCode() and
    // can be sent as a header value.
    const QString code = QUrlQuery(link).queryItemValue("code", QUrl::FullyDecoded);
    QCOMPARE(code, m_server->lastCode());

    const QJsonArray hashes = phase1(code, *s_key);
    const Answer signedAnswer = post("/ozm/signer/syncphase2", phase2Body(hashes, *s_key),
                                     "application/json", {{"code", code.toUtf8()}});
    const QJsonObject first = signedAnswer.json().value("signatures").toArray().first().toObject();
    QCOMPARE(first.value("status").toObject().value("detail").toString(), documentHash);
    QVERIFY(!QByteArray::fromBase64(first.value("raw_signature").toString().toLatin1())
                 .contains(FakeSignatureServer::policyLocation()));

    const Answer document =
        get("/ozm/signer/document", {{"code", code.toUtf8()}, {"hash", documentHash.toUtf8()}});
    QCOMPARE(document.status, 200);
    QCOMPARE(document.body, FakeSignatureServer::signedDocument(pdf));
    // A valid code is not enough: the hash must belong to the document too.
    QCOMPARE(get("/ozm/signer/document", {{"code", code.toUtf8()}, {"hash", "other"}}).status, 404);
}

void TestFakeSignatureServer::phase1NeedsKnownCodeAndCertificate()
{
    // No certificate is sent at all, so the 404 shows that an unknown code is refused before the
    // certificate is looked at.
    QCOMPARE(get("/ozm/signer/phase1", {{"code", "unknown"}}).status, 404);
    const QString code = m_server->addTransaction("CADES", "aGFzaA==");
    QUrlQuery query;
    query.addQueryItem("certificate", "bm90IGEgY2VydGlmaWNhdGU=");
    // The code is known this time, which leaves the certificate as the cause of the 400.
    const Answer answer = get("/ozm/signer/phase1", {{"code", code.toUtf8()}}, query);
    QCOMPARE(answer.status, 400);
    QCOMPARE(answer.json().value("status").toObject().value("name").toString(),
             QString("INVALID_CERTIFICATE"));
}

void TestFakeSignatureServer::prepareNeedsIssuedToken()
{
    // No token has been issued by this server instance, and the body is an empty object: the 401
    // shows that the token is judged before the missing fields.
    const Answer answer = post("/ozm/restful/application/oauth/prepare_signer", "{}",
                               "application/json", {{"Authorization", "Bearer forged"}});
    QCOMPARE(answer.status, 401);
    QCOMPARE(answer.json().value("code").toInt(), 401);
}

// The guiless variant starts only a core application, which is enough for the event loop and the
// network classes.
QTEST_GUILESS_MAIN(TestFakeSignatureServer)
#include "tst_fake_signature_server.moc"

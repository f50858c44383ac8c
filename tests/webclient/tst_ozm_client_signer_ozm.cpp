/*
 * Checks the client calls in the form signer-ozm uses, one request at a time. A test scripts the
 * fake server's reply for a method and path, sets up a spy, makes the call, waits for a signal and
 * then inspects both the signal's values and the request that was received. The script has to be
 * in place before the call, and the spy before the wait. Every test starts with a new fixture, so
 * request counts begin at zero, while the configuration and the client credentials are shared by
 * the whole process.
 */
#include "CmsFactory.h"
#include "ServerFixture.h"
#include "Wait.h"
#include "webclient/SignedReplyTexts.h"

#include "Config.h"
#include "FakeSignatureServer.h"
#include "FreshDatabase.h"
#include "LogCapture.h"
#include "signer_build_settings.h"
#include "webclient/signer_ozm/ClientCredentials.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QScopeGuard>
#include <QTemporaryDir>

// The calls as signer-ozm makes them.
class TestOzmClientSignerOzm : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void clientTokenRequest();
    void clientTokenHasNoOutdatedCase();
    void uploadGoesToDocumentAndDoesNotAnnounce();
    void prepareSignerSendsThreeFields();
    void signRequest();
    void syncReplyOnlyParses();
    void syncReplyWithFailedStatusFails();
    void syncReplyWithoutSignatureFails();
    void downloadByTransaction();
    void hostFollowsTheSetting();
    void clientCredentialsNeverReachTheLog();

private:
    std::unique_ptr<ServerFixture> m_serverRig;
};

void TestOzmClientSignerOzm::init()
{
    // Replacing the fixture for each test drops the scripted replies and recorded requests of the
    // one before, on which the request counts below rely.
    m_serverRig = std::make_unique<ServerFixture>();
    QVERIFY(m_serverRig->startWithClient());
}

void TestOzmClientSignerOzm::cleanup()
{
    m_serverRig.reset();
}

void TestOzmClientSignerOzm::clientTokenRequest()
{
    m_serverRig->http().script("POST", "/ozm/restful/application/oauth/client_token",
                               HttpFakeReply::json(200, {{"access_token", "tk"}}));
    QSignalSpy token(m_serverRig->client.get(),
                     qOverload<QString>(&OzmClient::getClientTokenFinished));
    m_serverRig->client->getClientToken();
    QVERIFY(waitForAny({&token}));
    QCOMPARE(token.first().at(0).toString(), QString("tk"));
    const HttpFakeRequest request = m_serverRig->http().lastRequest();
    QCOMPARE(request.path, QString("/ozm/restful/application/oauth/client_token"));
    QCOMPARE(request.header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
    // The items are compared as a list, so their order counts as well. The extra parentheses keep
    // the commas inside the braces from splitting the macro's arguments.
    QCOMPARE(request.formItems, (HttpFakeItems{{"grant_type", "client_credentials"},
                                               {"client_id", SIGNER_OZM_CLIENT_ID},
                                               {"client_secret", SIGNER_OZM_CLIENT_SECRET}}));
}

void TestOzmClientSignerOzm::clientTokenHasNoOutdatedCase()
{
    m_serverRig->http().script("POST", "/ozm/restful/application/oauth/client_token",
                               HttpFakeReply::json(426, {}));
    QSignalSpy errors(m_serverRig->client.get(), &OzmClient::error);
    m_serverRig->client->getClientToken();
    QVERIFY(waitForAny({&errors}));
    QCOMPARE(errors.first().at(0).toInt(), 426);
    const auto record = errors.first().at(1).value<Status>();
    // The scripted body is empty, so the 426 in the record can only come from the HTTP status.
    QCOMPARE(record.code, 426);
    // In this build 426 is an ordinary error, so the user must not be shown the text about an
    // outdated version.
    QVERIFY(record.detail != OzmClient::outdatedVersionText);
}

void TestOzmClientSignerOzm::uploadGoesToDocumentAndDoesNotAnnounce()
{
    QTemporaryDir dir;
    QFile file(dir.path() + "/a.pdf");
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("%PDF");
    // Closing flushes the four bytes to disk; the client opens the file by its path and would
    // otherwise risk reading it empty.
    file.close();
    m_serverRig->http().script("POST", "/ozm/restful/application/oauth/document",
                               HttpFakeReply::json(200, {{"document_hash", "ZGg="}}));
    QSignalSpy uploaded(m_serverRig->client.get(),
                        qOverload<QString>(&OzmClient::uploadDocumentFinished));
    m_serverRig->client->uploadDocument("tok", QUrl::fromLocalFile(file.fileName()));
    QVERIFY(waitForAny({&uploaded}));
    QCOMPARE(uploaded.first().at(0).toString(), QString("ZGg="));
    // An announcement would follow the upload signal, so the count is only conclusive after some
    // waiting. One request in all means that the caller has to call prepareSigner itself.
    QVERIFY(nothingHappensWithin(30, [this] { return m_serverRig->http().requestCount() > 1; }));
    QCOMPARE(m_serverRig->http().requestCount(), 1);
    const HttpFakeRequest request = m_serverRig->http().lastRequest();
    QCOMPARE(request.header("Authorization"), QByteArray("Bearer tok"));
    QCOMPARE(request.parts.size(), 1);
    QCOMPARE(request.parts[0].fileName, QString("a.pdf"));
    QCOMPARE(request.parts[0].body, QByteArray("%PDF"));
}

void TestOzmClientSignerOzm::prepareSignerSendsThreeFields()
{
    m_serverRig->http().script("POST", "/ozm/restful/application/oauth/prepare_signer",
                               HttpFakeReply::json(200, {{"registered_link", "ozm://h/s?code=1"}}));
    QSignalSpy prepared(m_serverRig->client.get(),
                        qOverload<QString>(&OzmClient::prepareSignerFinished));
    m_serverRig->client->prepareSigner("tok", "52998224725", "aGFzaA==");
    QVERIFY(waitForAny({&prepared}));
    // QJsonObject keeps its keys sorted, so the order written here does not matter. The comparison
    // is byte for byte, though, so the client must send indented JSON with exactly these three
    // members.
    const QJsonObject expected{{"hashes", QJsonArray{QJsonObject{{"hash", "aGFzaA=="}}}},
                               {"signer", "52998224725"},
                               {"callback_uri", "."}};
    QCOMPARE(m_serverRig->http().lastRequest().body,
             QJsonDocument(expected).toJson(QJsonDocument::Indented));
}

void TestOzmClientSignerOzm::signRequest()
{
    QSignalSpy signedSpy(m_serverRig->client.get(),
                         qOverload<SignatureResponse>(&OzmClient::signFinished));
    m_serverRig->http().script("POST", "/ozm/signer/sign", HttpFakeReply::json(200, {}));
    m_serverRig->client->sign("c", "psc");
    QVERIFY(waitForAny({&signedSpy}));
    QCOMPARE(m_serverRig->http().lastRequest().header("authorization"), QByteArray("Bearer psc"));
    // The reply has no status member, so the record keeps its default of -1; an empty status
    // object would have been parsed as 0. The signal is sent all the same, and code -1 does not
    // count as a failure here.
    QCOMPARE(signedSpy.first().at(0).value<SignatureResponse>().status.code, -1);
}

void TestOzmClientSignerOzm::syncReplyOnlyParses()
{
    // No test of the signature's status name and no download here.
    const QJsonObject body{
        {"status", QJsonObject{{"code", 0}}},
        {"signatures", QJsonArray{QJsonObject{{"raw_signature", "cmF3"},
                                              {"transaction", 9},
                                              {"status", QJsonObject{{"name", "SIGNATURE_INVALID"},
                                                                     {"detail", "h"}}}}}}};
    m_serverRig->http().script("POST", "/ozm/signer/syncSign", HttpFakeReply::json(200, body));
    QSignalSpy signedSpy(m_serverRig->client.get(),
                         qOverload<SignatureResponse>(&OzmClient::signFinished));
    // Only the top-level status decides. It has code 0, so signFinished is sent with transaction
    // 9, although the status inside the signature names a failure.
    m_serverRig->client->syncSign("c", "psc");
    QVERIFY(waitForAny({&signedSpy}));
    QVERIFY(nothingHappensWithin(30, [this] { return m_serverRig->http().requestCount() > 1; }));
    QCOMPARE(m_serverRig->http().requestCount(), 1);
    const auto response = signedSpy.first().at(0).value<SignatureResponse>();
    QCOMPARE(response.transaction, 9);
    QCOMPARE(response.status.code, 0);
}

void TestOzmClientSignerOzm::syncReplyWithFailedStatusFails()
{
    // A 200 reply whose status names a failure is a failure.
    const QJsonObject body{
        {"status", QJsonObject{{"code", 1}, {"name", "FALHA"}, {"detail", "d"}}},
        {"signatures", QJsonArray{QJsonObject{{"raw_signature", "cmF3"}, {"transaction", 9}}}}};
    m_serverRig->http().script("POST", "/ozm/signer/syncSign", HttpFakeReply::json(200, body));
    QSignalSpy signedSpy(m_serverRig->client.get(),
                         qOverload<SignatureResponse>(&OzmClient::signFinished));
    QSignalSpy errors(m_serverRig->client.get(), &OzmClient::error);
    m_serverRig->client->syncSign("c", "psc");
    // Waiting for either signal ends the test quickly if the client wrongly reports success,
    // instead of letting it run into the timeout.
    QVERIFY(waitForAny({&signedSpy, &errors}));
    // The reply does carry a complete signature, yet it must not be delivered: the failed status
    // outweighs it, and its code and name reach the error record unchanged.
    QCOMPARE(signedSpy.size(), 0);
    QCOMPARE(errors.first().at(1).value<Status>().code, 1);
    QCOMPARE(errors.first().at(1).value<Status>().name, QStringLiteral("FALHA"));
}

// An empty status object parses as code 0, so the status alone would pass. It is the missing
// signature that makes the call fail, and since the reply contains no code, the 999 is the
// client's own.
void TestOzmClientSignerOzm::syncReplyWithoutSignatureFails()
{
    m_serverRig->http().script("POST", "/ozm/signer/syncphase2",
                               HttpFakeReply::json(200, {{"status", QJsonObject()}}));
    QSignalSpy errors(m_serverRig->client.get(), &OzmClient::error);
    m_serverRig->client->syncPhase2("c", {});
    QVERIFY(waitForAny({&errors}));
    QCOMPARE(errors.first().at(1).value<Status>().code, 999);
}

void TestOzmClientSignerOzm::downloadByTransaction()
{
    const QByteArray signature = CmsFactory::signedData("documento", QByteArray(), false);
    m_serverRig->http().script("GET", "/ozm/signer/download/7", HttpFakeReply::raw(200, signature));
    QSignalSpy downloaded(m_serverRig->client.get(),
                          qOverload<QByteArray>(&OzmClient::downloadSignatureFinished));
    m_serverRig->client->downloadSignature("c-7", 7);
    QVERIFY(waitForAny({&downloaded}));
    QCOMPARE(downloaded.first().at(0).toByteArray(), signature);
    // The transaction number goes into the path, while the code travels in a header of its own.
    QCOMPARE(m_serverRig->http().lastRequest().header("code"), QByteArray("c-7"));
    // The bytes are only handed on through the signal; saving them is left to the receiver.
    QCOMPARE(m_serverRig->utils().count("saveFile"), 0);

    m_serverRig->http().script("GET", "/ozm/signer/download/8", HttpFakeReply::raw(404, "no"));
    // Set up only after the successful download, so it counts the errors of the two calls that
    // follow.
    QSignalSpy errors(m_serverRig->client.get(), &OzmClient::error);
    m_serverRig->client->downloadSignature("c-8", 8);
    QVERIFY(waitForAny({&errors}));
    QCOMPARE(errors.first().at(1).value<Status>().code, 404);

    // A 200 whose body is no signature is refused, not handed on.
    m_serverRig->http().script("GET", "/ozm/signer/download/9",
                               HttpFakeReply::raw(200, "signed bytes"));
    m_serverRig->client->downloadSignature("c-9", 9);
    // The spy already holds the 404, so waiting for any entry would end at once; the wait has to
    // be for the second one.
    TRY_COMPARE(errors.size(), 2);
    QCOMPARE(errors.last().at(1).value<Status>().detail, SignedReplyTexts::notASignature());
    // Still the single download from the first call, so neither failed reply was delivered as a
    // signature.
    QCOMPARE(downloaded.size(), 1);
}

// A new server address takes effect without a restart; a client made for a
// request's own server stays with it.
void TestOzmClientSignerOzm::hostFollowsTheSetting()
{
    FakeSignatureServer moved;
    QVERIFY(moved.listen());
    // Both clients are built while the setting names the first server, and the setting changes
    // only afterwards. Built later, they could not show whether the address is read at
    // construction or at each use.
    Config::getInstance()->setHost(m_serverRig->server->baseUrl());
    OzmClient client;
    OzmClient requestClient(m_serverRig->server->baseUrl());
    Config::getInstance()->setHost(moved.baseUrl());
    QCOMPARE(client.getHost(), moved.baseUrl());
    QCOMPARE(requestClient.getHost(), m_serverRig->server->baseUrl());

    moved.http().script("POST", "/ozm/restful/application/oauth/client_token",
                        HttpFakeReply::json(200, {{"access_token", "tk"}}));
    QSignalSpy token(&client, qOverload<QString>(&OzmClient::getClientTokenFinished));
    client.getClientToken();
    QVERIFY(waitForAny({&token}));
    QCOMPARE(moved.http().requestCount(), 1);
    // Reading getHost is not enough, so a real request has to arrive at the new server and none at
    // the old one.
    QCOMPARE(m_serverRig->http().requestCount(), 0);
}

// The client identifier and secret go to the server and nowhere else.
void TestOzmClientSignerOzm::clientCredentialsNeverReachTheLog()
{
    const ClientCredentials credentials{QStringLiteral("11222333000181"),
                                        QStringLiteral("segredo-da-aplicacao-7Q")};
    ClientCredentials::replace(credentials);
    // The credentials are shared by the whole process, and a failing check returns early, so the
    // guard puts the build's values back on every way out.
    const auto restore =
        qScopeGuard([] { ClientCredentials::replace(ClientCredentials::fromBuild()); });
    // Capturing starts before the first request, so everything logged about the two calls below is
    // searched.
    LogCapture log;
    m_serverRig->http().script("POST", "/ozm/restful/application/oauth/client_token",
                               HttpFakeReply::json(200, {{"access_token", "tk"}}));
    // A refusal takes the client through its error path, where a careless message could repeat the
    // request, so the log is searched for that case as well as for success.
    m_serverRig->http().script("POST", "/ozm/restful/application/oauth/pwd_authorize",
                               HttpFakeReply::json(401, {{"error", "invalid_client"}}));
    QSignalSpy token(m_serverRig->client.get(),
                     qOverload<QString>(&OzmClient::getClientTokenFinished));
    m_serverRig->client->getClientToken();
    QVERIFY(waitForAny({&token}));
    QCOMPARE(m_serverRig->http().lastRequest().form("client_id"), credentials.id);
    QCOMPARE(m_serverRig->http().lastRequest().form("client_secret"), credentials.secret);
    QSignalSpy errors(m_serverRig->client.get(), &OzmClient::error);
    m_serverRig->client->pwdAuthorize("52998224725", "123456", PscEnum(0), 300, ScopeEnum(2));
    QVERIFY(waitForAny({&errors}));
    // This call sends its credentials as JSON, whereas the token request sent them as form fields,
    // so both ways of writing them are covered.
    const QJsonObject grant =
        QJsonDocument::fromJson(m_serverRig->http().lastRequest().body).object();
    QCOMPARE(grant.value("client_id").toString(), credentials.id);
    QCOMPARE(grant.value("client_secret").toString(), credentials.secret);

    const QString logged = log.lines().join(QLatin1Char('\n'));
    // An empty log would make the search below pass without proving anything.
    QVERIFY(!logged.isEmpty());
    for (const QString &secret : {credentials.id, credentials.secret})
        QVERIFY2(!logged.contains(secret), qPrintable(secret));
    // The stored configuration is searched too, because a credential saved there would outlive the
    // run.
    for (const auto &row : FreshDatabase::configurationRows()) {
        QVERIFY(!row.second.contains(credentials.id));
        QVERIFY(!row.second.contains(credentials.secret));
    }
}

QTEST_GUILESS_MAIN(TestOzmClientSignerOzm)
#include "tst_ozm_client_signer_ozm.moc"

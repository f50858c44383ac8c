/*
 * Drives an OzmClient against a local fake HTTP server and checks both directions: the requests it
 * sends, and the signals, saved files and log lines that follow from scripted replies. Each test
 * scripts a route if it needs a given answer, attaches signal spies, makes the call, waits, and
 * then inspects the recorded request or the signal arguments. Spies and scripts have to be in
 * place before the call, since replies arrive through the event loop while the test waits. Where
 * something must not happen, a short quiet period follows the first signal before the counts are
 * compared. The fixture is rebuilt for each test, so request counts start from zero.
 */
#include "LogCapture.h"
#include "ServerFixture.h"
#include "Wait.h"
#include "webclient/SignedReplyTexts.h"

#include "Config.h"
#include "webclient/PendingFileName.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

namespace {

using Items = HttpFakeItems;

const QByteArray certificateText = "abcd"; // Base64 "YWJjZA==" ends in "="

// Expected request bodies are compared byte for byte with this form, so a change in the client's
// JSON layout fails the tests even if the data is equal. The order in which a test lists its keys
// does not matter, because QJsonObject keeps them sorted.
QByteArray indented(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

// Two entries rather than one, so that the request tests also see that each id stays with its own
// signature and that their order survives.
QList<signature> twoSignatures()
{
    return {{"t1", "c2lnMQ=="}, {"t2", "c2lnMg=="}};
}

// Builds a reply that is successful at the top level, while the status inside its single signature
// is up to the caller. The two must not be confused: statusName and detail go to the inner one,
// which carries no code here. raw is given as plain bytes and encoded to Base64 here, so callers
// can put readable text into it, and an empty raw gives an empty field.
QJsonObject syncBody(const QString &statusName, const QString &detail, const QByteArray &raw)
{
    return {{"status", QJsonObject{{"code", 0}, {"name", "SUCCESS"}, {"detail", ""}}},
            {"signatures", QJsonArray{QJsonObject{
                               {"transaction_id", "t1"},
                               {"transaction", 41},
                               {"raw_signature", QString::fromLatin1(raw.toBase64())},
                               {"status", QJsonObject{{"name", statusName}, {"detail", detail}}}}}},
            {"signer_certificate", QJsonObject{{"subject_dn", "CN=Fulano"}}}};
}

} // namespace

// QtTest runs the private slots as tests, except init and cleanup, which it runs around each test
// and around each data row. A slot ending in _data fills the table for the slot of the same name
// without the suffix, so the two must be renamed together. The helpers stay outside the slots
// section, or QtTest would treat them as tests.
class TestOzmClientCalls : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void phase1Request();
    void phase1RepliesParseHashes();
    void phase2Request_data();
    void phase2Request();
    void signRequest_data();
    void signRequest();
    void clientTokenRequest_data();
    void clientTokenRequest();
    void uploadRequestNamesFileByBaseName();
    void uploadOfPdfAnnouncesOriginalHash();
    void uploadOfOtherStandardDoesNotAnnounce();
    void uploadOfMissingFileFails();
    void prepareSignerRequest_data();
    void prepareSignerRequest();
    void downloadRequestSavesPdf();
    void downloadWithEmptyHashSendsNothing();
    void downloadOfEmptyBodyIsRefused();
    void downloadByTransactionRequest();

    void syncReplyDownloadsWithoutPolicy();
    void syncReplyWithPolicyDoesNotDownload();
    void syncPhase2LogsWhatItSendsAndTheStatusMasked_data();
    void syncPhase2LogsWhatItSendsAndTheStatusMasked();
    void cloudSyncWithoutDriverSignDoesNotDownload();
    void failedDownloadComesAfterSignFinished();

    void errorTable_data();
    void errorTable();

    void followsHostSetting();
    void networkFailuresReadInPortuguese_data();
    void networkFailuresReadInPortuguese();
    void secondCallTakesFirstReply();
    void reasonPhraseReachesTheLogEscaped_data();
    void reasonPhraseReachesTheLogEscaped();

private:
    void call(const QString &name);
    QString writeDocument(const QString &name, const QByteArray &content);

    // Owns the fake server and the client under test; both are reached through it, so pointers
    // taken from it are good only until cleanup.
    std::unique_ptr<ServerFixture> m_serverRig;
    // Holds the documents that the upload tests write, and removes them when it is reset.
    std::unique_ptr<QTemporaryDir> m_dir;
};

// If the check in here fails, QtTest skips the test body, which is why the tests use the client
// without looking for null.
void TestOzmClientCalls::init()
{
    m_serverRig = std::make_unique<ServerFixture>();
    QVERIFY(m_serverRig->startWithClient());
    m_dir = std::make_unique<QTemporaryDir>();
    // The pending name is reached through static functions and so outlives the fixture. Taking it
    // out here keeps a name set by one test from turning up in the next test's savePDF call.
    PendingFileName::pop();
}

// The client goes before the directory, so nothing of it is left that could still be using a
// document when the files are deleted.
void TestOzmClientCalls::cleanup()
{
    m_serverRig.reset();
    m_dir.reset();
}

// Creates no folders: a name with a subfolder needs that folder made first, as
// uploadRequestNamesFileByBaseName does. The file is closed when the function returns, so the
// content is written out before the caller hands the path to the client.
QString TestOzmClientCalls::writeDocument(const QString &name, const QByteArray &content)
{
    const QString path = m_dir->path() + "/" + name;
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(content);
    return path;
}

// Lets the data tables choose a client method by name. The arguments are fixed and valid, so the
// outcome of a row depends on the scripted reply alone. A new name needs a branch here and, for
// errorTable, an entry in its route map too. QFAIL leaves only this helper, not the test that
// called it, so after an unknown name the caller still goes on to its wait.
void TestOzmClientCalls::call(const QString &name)
{
    OzmClient *client = m_serverRig->client.get();
    if (name == "phase1")
        client->phase1("code-1", QString::fromLatin1(certificateText));
    else if (name == "phase2")
        client->phase2("code-1", twoSignatures());
    else if (name == "syncPhase2")
        client->syncPhase2("code-1", twoSignatures());
    else if (name == "sign")
        client->sign("code-1", "psc-token", true);
    else if (name == "syncSign")
        client->syncSign("code-1", "psc-token", true);
    else if (name == "getClientToken")
        client->getClientToken("VIDAAS");
    else if (name == "uploadDocument")
        client->uploadDocument("tok", QUrl::fromLocalFile(writeDocument("a.pdf", "%PDF")),
                               "52998224725", "aGFzaA==", CADES);
    else if (name == "prepareSigner")
        client->prepareSigner("tok", "52998224725", "aGFzaA==", CADES);
    else if (name == "downloadSignature")
        client->downloadSignature("code-1", "ZG9j");
    else if (name == "getAmountCredits")
        client->getAmountCredits("52998224725");
    else if (name == "releaseCredit")
        client->releaseCredit();
    else
        QFAIL(qPrintable("unknown call " + name));
}

// The route is left unscripted and the test waits for the error that ends the call, because only
// the request matters here. The same approach serves phase2Request and signRequest.
void TestOzmClientCalls::phase1Request()
{
    QSignalSpy errors(m_serverRig->client.get(), &OzmClient::error);
    m_serverRig->client->phase1("the-code", QString::fromLatin1(certificateText));
    QVERIFY(waitForAny({&errors}));
    const HttpFakeRequest request = m_serverRig->http().lastRequest();
    QCOMPARE(request.method, QByteArray("GET"));
    QCOMPARE(request.path, QString("/ozm/signer/phase1"));
    // The caller passes the certificate as plain text and the client does the Base64 step. The
    // trailing equals signs must survive the trip through the query string.
    QCOMPARE(request.queryItems, (Items{{"certificate", "YWJjZA=="}}));
    QCOMPARE(request.header("code"), QByteArray("the-code"));
    // The certificate travels in the query and the code in a header, which leaves nothing for the
    // body.
    QVERIFY(request.body.isEmpty());
}

// Covers a reply with status 201, which phase1 takes as success, and the copying of each JSON
// field into Hash and Status.
void TestOzmClientCalls::phase1RepliesParseHashes()
{
    const QJsonObject body{{"status", QJsonObject{{"code", 2}, {"name", "OK"}, {"detail", "d"}}},
                           {"hashes", QJsonArray{QJsonObject{{"id", "1"},
                                                             {"alias", "a"},
                                                             {"hash", "aGFzaA=="},
                                                             {"transaction_id", "t1"},
                                                             {"document_hash", "ZG9j"}},
                                                 QJsonObject{{"id", "2"}}}}};
    m_serverRig->http().script("GET", "/ozm/signer/phase1", HttpFakeReply::json(201, body));
    QSignalSpy done(m_serverRig->client.get(),
                    qOverload<QList<Hash>, Status>(&OzmClient::phase1Finished));
    m_serverRig->client->phase1("c", "pem");
    QVERIFY(waitForAny({&done}));
    const auto hashes = done.first().at(0).value<QList<Hash>>();
    const auto record = done.first().at(1).value<Status>();
    QCOMPARE(hashes.size(), 2);
    QCOMPARE(hashes[0].id, QString("1"));
    QCOMPARE(hashes[0].alias, QString("a"));
    QCOMPARE(hashes[0].hash, QString("aGFzaA=="));
    QCOMPARE(hashes[0].transaction_id, QString("t1"));
    QCOMPARE(hashes[0].document_hash, QString("ZG9j"));
    // The second entry has only an id. A missing field must come out as an empty string, and the
    // entry must still be counted rather than dropped.
    QVERIFY(hashes[1].hash.isEmpty());
    QCOMPARE(record.code, 2);
    QCOMPARE(record.name, QString("OK"));
    QCOMPARE(record.detail, QString("d"));
}

// Both variants send the same request apart from the path, so one test body serves the two rows.
void TestOzmClientCalls::phase2Request_data()
{
    QTest::addColumn<bool>("synchronous");
    QTest::addColumn<QString>("path");
    QTest::newRow("plain") << false << "/ozm/signer/phase2";
    QTest::newRow("synchronous") << true << "/ozm/signer/syncphase2";
}

void TestOzmClientCalls::phase2Request()
{
    QFETCH(bool, synchronous);
    QFETCH(QString, path);
    QSignalSpy errors(m_serverRig->client.get(), &OzmClient::error);
    if (synchronous)
        m_serverRig->client->syncPhase2("c-2", twoSignatures());
    else
        m_serverRig->client->phase2("c-2", twoSignatures());
    QVERIFY(waitForAny({&errors}));
    const HttpFakeRequest request = m_serverRig->http().lastRequest();
    QCOMPARE(request.method, QByteArray("POST"));
    QCOMPARE(request.path, path);
    // The code goes in a header only; nothing of the call may show up in the URL.
    QVERIFY(request.queryItems.isEmpty());
    QCOMPARE(request.header("code"), QByteArray("c-2"));
    QCOMPARE(request.header("Content-Type"), QByteArray("application/json"));
    // Only the id and the raw signature of each entry are sent, in the order they were given. An
    // extra key in the client's JSON would break the comparison below.
    const QJsonObject expected{
        {"signatures",
         QJsonArray{QJsonObject{{"transaction_id", "t1"}, {"raw_signature", "c2lnMQ=="}},
                    QJsonObject{{"transaction_id", "t2"}, {"raw_signature", "c2lnMg=="}}}}};
    QCOMPARE(request.body, indented(expected));
}

// The spelling of the second path differs from the phase 2 one: syncSign has a capital S,
// syncphase2 has none. The comparison of paths is case-sensitive.
void TestOzmClientCalls::signRequest_data()
{
    QTest::addColumn<bool>("synchronous");
    QTest::addColumn<QString>("path");
    QTest::newRow("plain") << false << "/ozm/signer/sign";
    QTest::newRow("synchronous") << true << "/ozm/signer/syncSign";
}

void TestOzmClientCalls::signRequest()
{
    QFETCH(bool, synchronous);
    QFETCH(QString, path);
    QSignalSpy errors(m_serverRig->client.get(), &OzmClient::error);
    if (synchronous)
        m_serverRig->client->syncSign("c-3", "psc-token", false);
    else
        m_serverRig->client->sign("c-3", "psc-token", false);
    QVERIFY(waitForAny({&errors}));
    const HttpFakeRequest request = m_serverRig->http().lastRequest();
    QCOMPARE(request.method, QByteArray("POST"));
    QCOMPARE(request.path, path);
    QCOMPARE(request.header("code"), QByteArray("c-3"));
    // The token argument is given bare, and the client puts the Bearer prefix in front of it.
    QCOMPARE(request.header("authorization"), QByteArray("Bearer psc-token"));
    QCOMPARE(request.header("Content-Type"), QByteArray("application/json"));
    // There is nothing to send in the body, yet the JSON content type is still expected on the
    // request.
    QVERIFY(request.body.isEmpty());
}

// One provider name is replaced on its way out: SERPROID is sent as NEOID. The lower-case row
// shows that the match is exact, since serproid goes out unchanged, and the last row checks that
// characters with a meaning in form data arrive as typed.
void TestOzmClientCalls::clientTokenRequest_data()
{
    QTest::addColumn<QString>("psc");
    QTest::addColumn<QString>("sent");
    QTest::newRow("serproid") << "SERPROID"
                              << "NEOID";
    QTest::newRow("serproid lower") << "serproid"
                                    << "serproid";
    QTest::newRow("own provider") << "VALMORINDE_SIGNER"
                                  << "VALMORINDE_SIGNER";
    QTest::newRow("reserved characters") << "a+b&c=d/é"
                                         << "a+b&c=d/é";
}

void TestOzmClientCalls::clientTokenRequest()
{
    QFETCH(QString, psc);
    QFETCH(QString, sent);
    QSignalSpy token(m_serverRig->client.get(),
                     qOverload<QString>(&OzmClient::getClientTokenFinished));
    m_serverRig->client->getClientToken(psc);
    QVERIFY(waitForAny({&token}));
    // No reply is scripted, so the fake server issues a token by itself. Comparing with the last
    // one it issued proves that the signal carries the server's value.
    QCOMPARE(token.first().at(0).toString(), m_serverRig->server->issuedTokens().constLast());
    const HttpFakeRequest request = m_serverRig->http().lastRequest();
    QCOMPARE(request.method, QByteArray("POST"));
    QCOMPARE(request.path, QString("/ozm/signer/client_token_app"));
    QCOMPARE(request.header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
    // These are the items after the server has decoded them, so they show that the values survive
    // but not how they were encoded. The two checks after this one look at the raw body for that.
    QCOMPARE(request.formItems, (Items{{"grant_type", "client_credentials"},
                                       {"signerVersion", "1.9.16"},
                                       {"client_id", ""},
                                       {"client_secret", ""},
                                       {"psc", sent}}));
    // In form encoding a bare plus sign stands for a space, so a plus in the provider name has to
    // be sent percent-encoded. The second half of the condition lets rows without a plus in their
    // value pass.
    QVERIFY(!request.body.contains('+') || !sent.contains('+'));
    QVERIFY(!request.body.contains('/'));
}

// Uses a folder with a telling name and a file name with quotes in it, to check both what is sent
// and what is kept back.
void TestOzmClientCalls::uploadRequestNamesFileByBaseName()
{
    // writeDocument cannot create the folder, and without it the file would not exist and the
    // upload would fail before a request was made.
    QDir(m_dir->path()).mkpath("pasta secreta");
    const QString path = writeDocument("pasta secreta/nota \"fiscal\".pdf", "%PDF-1.7 body");
    QSignalSpy uploaded(m_serverRig->client.get(),
                        qOverload<QString>(&OzmClient::uploadDocumentFinished));
    QSignalSpy errors(m_serverRig->client.get(), &OzmClient::error);
    m_serverRig->client->uploadDocument("tok-up", QUrl::fromLocalFile(path), "52998224725",
                                        "aGFzaA==", CADES);
    // Either signal will do: the request has already been recorded by then, and how the upload
    // ends is not the subject here.
    QVERIFY(waitForAny({&uploaded, &errors}));
    const HttpFakeRequest request =
        m_serverRig->http().requestsTo("/ozm/signer/document/upload").first();
    QCOMPARE(request.method, QByteArray("POST"));
    QCOMPARE(request.header("Accept"), QByteArray("application/json"));
    QCOMPARE(request.header("Authorization"), QByteArray("Bearer tok-up"));
    QVERIFY(request.header("Content-Type").startsWith("multipart/form-data"));
    QCOMPARE(request.parts.size(), 1);
    // Quotes inside the name are escaped with a backslash, as otherwise the first one would end
    // the filename value early. The parsed name below must have them back without the backslashes.
    QCOMPARE(request.parts[0].contentDisposition,
             QByteArray("form-data; name=\"file\"; filename=\"nota \\\"fiscal\\\".pdf\""));
    QCOMPARE(request.parts[0].fileName, QString("nota \"fiscal\".pdf"));
    QCOMPARE(request.parts[0].body, QByteArray("%PDF-1.7 body"));
    // Only the base name may leave the machine. The whole body is searched, so the folder would be
    // noticed in any part of it.
    QVERIFY(!request.body.contains("pasta secreta"));
}

// With PADES, a finished upload is followed by a prepare_signer request that the client makes on
// its own. Two different hashes are used on purpose, so that it shows which one goes where.
void TestOzmClientCalls::uploadOfPdfAnnouncesOriginalHash()
{
    m_serverRig->server->issuedTokens();
    m_serverRig->http().script("POST", "/ozm/signer/document/upload",
                               HttpFakeReply::json(200, {{"document_hash", "c2VydmVy"}}));
    m_serverRig->http().script(
        "POST", "/ozm/restful/application/oauth/prepare_signer",
        HttpFakeReply::json(200, {{"registered_link", "ozm://h/sign?code=xyz"}}));
    QSignalSpy uploaded(m_serverRig->client.get(),
                        qOverload<QString>(&OzmClient::uploadDocumentFinished));
    QSignalSpy prepared(m_serverRig->client.get(),
                        qOverload<QString>(&OzmClient::prepareSignerFinished));
    m_serverRig->client->uploadDocument("tok", QUrl::fromLocalFile(writeDocument("a.pdf", "%PDF")),
                                        "52998224725", "b3JpZ2luYWw=", PADES);
    // Waiting for the second signal covers the first one as well, since the announcement starts
    // only after the upload has been answered.
    QVERIFY(waitForAny({&prepared}));
    QCOMPARE(uploaded.size(), 1);
    // The upload signal reports the hash that the server returned, while the announcement further
    // down carries the one that the caller passed in.
    QCOMPARE(uploaded.first().at(0).toString(), QString("c2VydmVy"));
    QCOMPARE(prepared.first().at(0).toString(), QString("ozm://h/sign?code=xyz"));
    const HttpFakeRequest announce = m_serverRig->http().lastRequest();
    QCOMPARE(announce.json().value("signature_standard").toString(), QString("PADES"));
    QCOMPARE(announce.json().value("hashes").toArray().first().toObject().value("hash").toString(),
             QString("b3JpZ2luYWw="));
    // The announcement reuses the token given to uploadDocument; no second token is asked for.
    QCOMPARE(announce.header("Authorization"), QByteArray("Bearer tok"));
}

// The counterpart with CADES: the upload succeeds, and it must also be the last request.
void TestOzmClientCalls::uploadOfOtherStandardDoesNotAnnounce()
{
    m_serverRig->http().script("POST", "/ozm/signer/document/upload",
                               HttpFakeReply::json(200, {{"document_hash", "x"}}));
    QSignalSpy uploaded(m_serverRig->client.get(),
                        qOverload<QString>(&OzmClient::uploadDocumentFinished));
    m_serverRig->client->uploadDocument("tok", QUrl::fromLocalFile(writeDocument("a.txt", "text")),
                                        "1", "aA==", CADES);
    QVERIFY(waitForAny({&uploaded}));
    // Right after the signal the count would be 1 even if a second request were about to leave, so
    // the test gives it 50 ms to show itself.
    QVERIFY(nothingHappensWithin(50, [this] { return m_serverRig->http().requestCount() > 1; }));
    QCOMPARE(m_serverRig->http().requestCount(), 1);
}

void TestOzmClientCalls::uploadOfMissingFileFails()
{
    QSignalSpy errors(m_serverRig->client.get(), &OzmClient::error);
    m_serverRig->client->uploadDocument("tok", QUrl::fromLocalFile(m_dir->path() + "/missing.pdf"),
                                        "1", "aA==", PADES);
    // The error must not be emitted from inside uploadDocument. A caller may connect or update its
    // state just after the call, so the signal comes later, through the event loop.
    QCOMPARE(errors.size(), 0);
    QVERIFY(waitForAny({&errors}));
    // No HTTP exchange took place, hence the code 0, and the request count below confirms that the
    // server was never contacted.
    QCOMPARE(errors.first().at(0).toInt(), 0);
    QVERIFY(errors.first().at(1).value<Status>().detail.startsWith(
        "Não foi possível abrir o documento"));
    QCOMPARE(m_serverRig->http().requestCount(), 0);
}

// The last row casts a number with no name of its own to the enum, to pin the text sent for a
// value the client does not know.
void TestOzmClientCalls::prepareSignerRequest_data()
{
    QTest::addColumn<int>("standard");
    QTest::addColumn<QString>("name");
    QTest::newRow("cades") << int(CADES) << "CADES";
    QTest::newRow("pades") << int(PADES) << "PADES";
    QTest::newRow("unknown") << 3 << "Unknown";
}

void TestOzmClientCalls::prepareSignerRequest()
{
    QFETCH(int, standard);
    QFETCH(QString, name);
    m_serverRig->http().script(
        "POST", "/ozm/restful/application/oauth/prepare_signer",
        HttpFakeReply::json(200, {{"registered_link", "ozm://h/sign?code=k"}}));
    QSignalSpy prepared(m_serverRig->client.get(),
                        qOverload<QString>(&OzmClient::prepareSignerFinished));
    m_serverRig->client->prepareSigner("tok-p", "11222333000181",
                                       "aGFzaA==", SignatureStandard(standard));
    QVERIFY(waitForAny({&prepared}));
    const HttpFakeRequest request = m_serverRig->http().lastRequest();
    QCOMPARE(request.method, QByteArray("POST"));
    QCOMPARE(request.path, QString("/ozm/restful/application/oauth/prepare_signer"));
    QCOMPARE(request.header("Accept"), QByteArray("application/json"));
    QCOMPARE(request.header("Authorization"), QByteArray("Bearer tok-p"));
    QCOMPARE(request.header("Content-Type"), QByteArray("application/json"));
    // The values that do not come from the arguments, callback_uri and detached, are pinned here
    // as well, because the body is compared as a whole.
    const QJsonObject expected{{"hashes", QJsonArray{QJsonObject{{"hash", "aGFzaA=="}}}},
                               {"signature_standard", name},
                               {"signer", "11222333000181"},
                               {"callback_uri", "."},
                               {"detached", "true"}};
    QCOMPARE(request.body, indented(expected));
    // The flag is the string "true" and not a JSON boolean. Turning it into a real boolean would
    // change what the server receives.
    QVERIFY(request.json().value("detached").isString());
}

// Follows the signed document from the reply to the signal and to savePDF, both of which must get
// the same bytes.
void TestOzmClientCalls::downloadRequestSavesPdf()
{
    m_serverRig->http().script("GET", "/ozm/signer/document",
                               HttpFakeReply::raw(200, "%PDF-1.7 signed", "application/pdf"));
    // The name is set before the call because the client picks it up by itself when it saves;
    // downloadSignature has no parameter for it.
    PendingFileName::set("contrato");
    QSignalSpy downloaded(m_serverRig->client.get(),
                          qOverload<QByteArray>(&OzmClient::downloadSignatureFinished));
    m_serverRig->client->downloadSignature("c-d", "ZG9j");
    QVERIFY(waitForAny({&downloaded}));
    const HttpFakeRequest request = m_serverRig->http().lastRequest();
    QCOMPARE(request.method, QByteArray("GET"));
    QCOMPARE(request.path, QString("/ozm/signer/document"));
    QCOMPARE(request.header("code"), QByteArray("c-d"));
    QCOMPARE(request.header("hash"), QByteArray("ZG9j"));
    QCOMPARE(downloaded.first().at(0).toByteArray(), QByteArray("%PDF-1.7 signed"));
    const FakeUtils::Call save = m_serverRig->utils().last("savePDF");
    QCOMPARE(save.arguments.value(0).toByteArray(), QByteArray("%PDF-1.7 signed"));
    QCOMPARE(save.arguments.value(1).toString(), QString("contrato"));
    // Saving uses the name up. If it stayed, the next download would be saved under the name of
    // this document.
    QVERIFY(PendingFileName::pop().isEmpty());
}

// An empty hash ends the call silently, with no request, no success and no error. Code that waits
// for one of these signals after such a call would wait for nothing.
void TestOzmClientCalls::downloadWithEmptyHashSendsNothing()
{
    QSignalSpy downloaded(m_serverRig->client.get(),
                          qOverload<QByteArray>(&OzmClient::downloadSignatureFinished));
    QSignalSpy errors(m_serverRig->client.get(), &OzmClient::error);
    m_serverRig->client->downloadSignature("c", "");
    QVERIFY(nothingHappensWithin(50, [&] {
        return m_serverRig->http().requestCount() > 0 || downloaded.size() + errors.size() > 0;
    }));
    QCOMPARE(m_serverRig->http().requestCount(), 0);
    QCOMPARE(downloaded.size() + errors.size(), 0);
}

void TestOzmClientCalls::downloadOfEmptyBodyIsRefused()
{
    // A 200 without a PDF in it is a failure: nothing to save.
    m_serverRig->http().script("GET", "/ozm/signer/document",
                               HttpFakeReply::raw(200, "", "application/pdf"));
    QSignalSpy downloaded(m_serverRig->client.get(),
                          qOverload<QByteArray>(&OzmClient::downloadSignatureFinished));
    QSignalSpy errors(m_serverRig->client.get(), &OzmClient::error);
    m_serverRig->client->downloadSignature("c", "h");
    // Waiting for both signals makes a wrong success show up at once in the next check, rather
    // than as a wait that runs out.
    QVERIFY(waitForAny({&downloaded, &errors}));
    QCOMPARE(downloaded.size(), 0);
    QCOMPARE(errors.first().at(1).value<Status>().detail, SignedReplyTexts::notAPdf());
    QCOMPARE(m_serverRig->utils().count("savePDF"), 0);
}

// The transaction number becomes the last segment of the path, while the code still goes in its
// header.
void TestOzmClientCalls::downloadByTransactionRequest()
{
    QSignalSpy errors(m_serverRig->client.get(), &OzmClient::error);
    // Waits for the arrival of the request at the server instead of a client signal, since the
    // point is what is sent and that no error comes after it.
    QSignalSpy requests(&m_serverRig->http(), &HttpFakeServer::requestReceived);
    m_serverRig->client->downloadByTrasaction("c-t", 42);
    QVERIFY(waitForAny({&requests}));
    QVERIFY(nothingHappensWithin(50, [&errors] { return !errors.isEmpty(); }));
    const HttpFakeRequest request = m_serverRig->http().lastRequest();
    QCOMPARE(request.method, QByteArray("GET"));
    QCOMPARE(request.path, QString("/ozm/signer/download/42"));
    QCOMPARE(request.header("code"), QByteArray("c-t"));
    QCOMPARE(errors.size(), 0);
}

// A chain of two requests: the signature reply has no policy location in its raw signature, so the
// client goes on to fetch the document by itself. It takes the hash from the detail of the
// signature's status and the code from the original call.
void TestOzmClientCalls::syncReplyDownloadsWithoutPolicy()
{
    m_serverRig->http().script(
        "POST", "/ozm/signer/syncphase2",
        HttpFakeReply::json(200, syncBody("SIGNATURE_VALID", "ZG9jLWhhc2g=", "raw-pkcs1")));
    m_serverRig->http().script("GET", "/ozm/signer/document",
                               HttpFakeReply::raw(200, "%PDF-1.7 signed"));
    PendingFileName::set("doc");
    QSignalSpy signedSpy(m_serverRig->client.get(),
                         qOverload<SignatureResponse>(&OzmClient::signFinished));
    QSignalSpy downloaded(m_serverRig->client.get(),
                          qOverload<QByteArray>(&OzmClient::downloadSignatureFinished));
    m_serverRig->client->syncPhase2("sync-code", twoSignatures());
    QVERIFY(waitForAny({&downloaded}));
    // The signature is reported once, and that has happened by the time the download is done.
    QCOMPARE(signedSpy.size(), 1);
    const auto response = signedSpy.first().at(0).value<SignatureResponse>();
    QCOMPARE(response.transaction, 41);
    // raw_signature is handed on still in Base64, so a receiver has to decode it before use.
    QCOMPARE(QByteArray::fromBase64(response.raw_signature.toLatin1()), QByteArray("raw-pkcs1"));
    const HttpFakeRequest download = m_serverRig->http().lastRequest();
    QCOMPARE(download.path, QString("/ozm/signer/document"));
    QCOMPARE(download.header("code"), QByteArray("sync-code"));
    // This is the detail text given to syncBody above. For this reply the field holds the
    // document's hash and not a message.
    QCOMPARE(download.header("hash"), QByteArray("ZG9jLWhhc2g="));
    const FakeUtils::Call save = m_serverRig->utils().last("savePDF");
    QCOMPARE(save.arguments.value(1).toString(), QString("doc"));
    // The third argument of savePDF is the subject of the signer certificate from the signature
    // reply, so it must be kept until the download has finished.
    QCOMPARE(save.arguments.value(2).toString(), QString("CN=Fulano"));
}

// With the policy location inside the raw signature the chain stops after the first request. The
// location sits between other bytes, so it has to be searched for in the decoded data rather than
// compared as a whole.
void TestOzmClientCalls::syncReplyWithPolicyDoesNotDownload()
{
    m_serverRig->http().script(
        "POST", "/ozm/signer/syncphase2",
        HttpFakeReply::json(200, syncBody("signature_invalid", "h",
                                          "cms " + OzmClient::signaturePolicyLocation + " end")));
    QSignalSpy signedSpy(m_serverRig->client.get(),
                         qOverload<SignatureResponse>(&OzmClient::signFinished));
    m_serverRig->client->syncPhase2("c", twoSignatures());
    QVERIFY(waitForAny({&signedSpy}));
    QVERIFY(nothingHappensWithin(50, [this] { return m_serverRig->http().requestCount() > 1; }));
    QCOMPARE(m_serverRig->http().requestCount(), 1);
}

// Each row gives a status object and the exact text expected in the log. Keys come out sorted by
// name and the JSON is compact, whatever order the row lists them in.
void TestOzmClientCalls::syncPhase2LogsWhatItSendsAndTheStatusMasked_data()
{
    QTest::addColumn<QJsonObject>("status");
    QTest::addColumn<QString>("logged");
    // The key "code" is masked even when it holds a plain number, so the expected text cannot show
    // the 0.
    QTest::newRow("success") << QJsonObject{{"code", 0}, {"name", "SUCCESS"}, {"detail", ""}}
                             << R"({"code":"<oculto>","detail":"","name":"SUCCESS"})";
    // Masking goes by key, ignores case and reaches nested objects: Password inside extra is
    // hidden, while its neighbour n stays readable. In a link, the part after the question mark is
    // cut, because a token may hide there under a key that looks harmless.
    QTest::newRow("credential fields and a link")
        << QJsonObject{{"name", "OK"},
                       {"access_token", "s3cr3t"},
                       {"detail", "https://x.example/a?token=s3cr3t"},
                       {"extra", QJsonObject{{"Password", "s3cr3t"}, {"n", 1.5}}}}
        << R"({"access_token":"<oculto>","detail":"https://x.example/a?<...>",)"
           R"("extra":{"Password":"<oculto>","n":1.5},"name":"OK"})";
    // Escape, carriage return and the control character U+0085 must come out as visible escapes,
    // and the backslash doubled. The literal is split before B because B is a hex digit and would
    // otherwise be read as part of the \x85 escape.
    QTest::newRow("controls") << QJsonObject{{"name", QString::fromUtf8("A\x1b[2J\r\xc2\x85"
                                                                        "B\\")}}
                              << R"({"name":"A\u001b[2J\r\u0085B\\"})";
    // Works out the cut at 4096 characters. The opening {"detail":" takes 11 of them, which leaves
    // room for 4085 letters. The full text would be 11 + 5000 + 2 = 5013 characters, so 5013 -
    // 4096 = 917 are reported as left out after the ellipsis.
    QTest::newRow("too long") << QJsonObject{{"detail", QString(5000, QLatin1Char('d'))}}
                              << R"({"detail":")" + QString(4096 - 11, QLatin1Char('d'))
                                     + QString::fromUtf8("\xe2\x80\xa6(+917)");
}

// The log shows the phase 2 body as sent and the answer's status with its
// credentials masked, escaped on one line.
void TestOzmClientCalls::syncPhase2LogsWhatItSendsAndTheStatusMasked()
{
    QFETCH(QJsonObject, status);
    QFETCH(QString, logged);
    // The policy location keeps the client from starting a download, so the last request the
    // server saw is still the signing one when its body is read below.
    const QByteArray cms = "cms " + OzmClient::signaturePolicyLocation + " end";
    const QJsonObject body{
        {"status", status},
        {"signatures",
         QJsonArray{QJsonObject{{"transaction", 41},
                                {"raw_signature", QString::fromLatin1(cms.toBase64())},
                                {"status", QJsonObject{{"name", "SIGNATURE_VALID"}}}}}}};
    m_serverRig->http().script("POST", "/ozm/signer/syncphase2", HttpFakeReply::json(200, body));
    QSignalSpy signedSpy(m_serverRig->client.get(),
                         qOverload<SignatureResponse>(&OzmClient::signFinished));
    QSignalSpy errors(m_serverRig->client.get(), &OzmClient::error);
    LogCapture log;
    // The quote in the first id makes the JSON escape it, so the logged body is compared in a case
    // where escaping matters.
    m_serverRig->client->syncPhase2("c", {{"t\"1", "c2lnMQ=="}, {"t2", "c2lnMg=="}});
    QVERIFY(waitForAny({&signedSpy, &errors}));
    const QStringList messages = log.messages();
    const QByteArray sent = m_serverRig->http().lastRequest().body;
    // QStringList::contains compares whole entries. The message must therefore match from start to
    // end, and a prefix or something added would fail, as in the status check that follows.
    QVERIFY2(messages.contains("Phase2 body: " + QString::fromUtf8(sent)),
             qPrintable(messages.join('\n')));
    QVERIFY2(messages.contains("Signature Response Status: " + logged),
             qPrintable(messages.join('\n')));
}

// The raw signature has no policy location, which would lead to a download after syncPhase2. Here
// the false in the last argument of syncSign prevents it.
void TestOzmClientCalls::cloudSyncWithoutDriverSignDoesNotDownload()
{
    m_serverRig->http().script("POST", "/ozm/signer/syncSign",
                               HttpFakeReply::json(200, syncBody("SIGNATURE_VALID", "h", "raw")));
    QSignalSpy signedSpy(m_serverRig->client.get(),
                         qOverload<SignatureResponse>(&OzmClient::signFinished));
    m_serverRig->client->syncSign("c", "psc", false);
    QVERIFY(waitForAny({&signedSpy}));
    QVERIFY(nothingHappensWithin(50, [this] { return m_serverRig->http().requestCount() > 1; }));
    QCOMPARE(m_serverRig->http().requestCount(), 1);
}

// With true as the last argument the download does start, and its failure must not take back the
// signature that was already reported. A receiver has to expect an error after signFinished.
void TestOzmClientCalls::failedDownloadComesAfterSignFinished()
{
    m_serverRig->http().script("POST", "/ozm/signer/syncSign",
                               HttpFakeReply::json(200, syncBody("SIGNATURE_VALID", "h", "raw")));
    m_serverRig->http().script("GET", "/ozm/signer/document", HttpFakeReply::json(404, {}));
    QSignalSpy signedSpy(m_serverRig->client.get(),
                         qOverload<SignatureResponse>(&OzmClient::signFinished));
    QSignalSpy errors(m_serverRig->client.get(), &OzmClient::error);
    m_serverRig->client->syncSign("c", "psc", true);
    QVERIFY(waitForAny({&errors}));
    QCOMPARE(signedSpy.size(), 1);
    QCOMPARE(errors.first().at(0).toInt(), 404);
    const auto record = errors.first().at(1).value<Status>();
    // For a failed download the HTTP status is also used as the record's code. The reply body is
    // an empty object, so the non-empty detail has to come from the client's side.
    QCOMPARE(record.code, 404);
    QVERIFY(record.name.isEmpty());
    QVERIFY(!record.detail.isEmpty());
    QCOMPARE(m_serverRig->utils().count("savePDF"), 0);
}

// Pins how each call turns a reply into a result. httpCode is the first argument of the error
// signal, and code, name and detail belong to the Status that comes with it. For rows that succeed
// these four columns are not compared. The calls differ in where they look for the error, so a row
// must not be adapted from one call to another without checking.
void TestOzmClientCalls::errorTable_data()
{
    QTest::addColumn<QString>("call");
    QTest::addColumn<HttpFakeReply>("reply");
    QTest::addColumn<bool>("succeeds");
    QTest::addColumn<int>("httpCode");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("detail"); // "*": the network layer's error text, not empty

    // The same kind of record in two places: nested under "status" here, at the top level in the
    // next object. Their values differ, so a row shows which place was read.
    const QJsonObject statusBody{
        {"status", QJsonObject{{"code", 5}, {"name", "N"}, {"detail", "D"}}}};
    const QJsonObject topBody{{"code", 7}, {"name", "T"}, {"detail", "E"}};
    const auto json = [](int status, const QJsonObject &body) {
        return HttpFakeReply::json(status, body);
    };
    const auto raw = [](int status, const QByteArray &body) {
        return HttpFakeReply::raw(status, body);
    };
    const QString outdated = OzmClient::outdatedVersionText;
    const QString missing = QStringLiteral("O servidor não devolveu a assinatura do documento.");

    QTest::newRow("phase1 201") << "phase1" << json(201, {{"hashes", QJsonArray()}}) << true << 0
                                << 0 << ""
                                << "";
    QTest::newRow("phase1 404 status")
        << "phase1" << json(404, statusBody) << false << 404 << 5 << "N"
        << "D";
    // phase1 reads only the nested record. With the fields at the top level it finds nothing, and
    // the code falls back to 0.
    QTest::newRow("phase1 404 top level")
        << "phase1" << json(404, topBody) << false << 404 << 0 << ""
        << "";
    QTest::newRow("phase1 400 html") << "phase1" << raw(400, "<html>") << false << 400 << 0 << ""
                                     << "";
    // From phase1 a 500 gives -1 even though the body holds a readable status, so the body is not
    // used here. Code 0 means that a client error was answered without a usable record, and -1 is
    // also what a lost connection gives.
    QTest::newRow("phase1 500") << "phase1" << json(500, statusBody) << false << 500 << -1 << ""
                                << "";
    QTest::newRow("phase1 time-out")
        << "phase1" << HttpFakeReply::noAnswer() << false << 0 << -1 << ""
        << "";
    QTest::newRow("phase1 dropped") << "phase1" << HttpFakeReply::drop() << false << 0 << -1 << ""
                                    << "";

    // The plain phase2 call does not judge a 200 by its body: a status with code 5 is still a
    // success. errorTable checks the status that such a success carries.
    QTest::newRow("phase2 200 any body")
        << "phase2" << json(200, statusBody) << true << 0 << -1 << ""
        << "";
    QTest::newRow("phase2 204") << "phase2" << raw(204, "") << true << 0 << -1 << ""
                                << "";
    // Unlike phase1, phase2 and sign read the record from the top level of the body.
    QTest::newRow("phase2 422 top level")
        << "phase2" << json(422, topBody) << false << 422 << 7 << "T"
        << "E";
    QTest::newRow("phase2 400 empty") << "phase2" << raw(400, "") << false << 400 << 0 << ""
                                      << "";
    QTest::newRow("phase2 503") << "phase2" << json(503, topBody) << false << 503 << -1 << ""
                                << "";
    QTest::newRow("phase2 time-out")
        << "phase2" << HttpFakeReply::noAnswer() << false << 0 << -1 << ""
        << "";
    QTest::newRow("sign 401 top level") << "sign" << json(401, topBody) << false << 401 << 7 << "T"
                                        << "E";

    // An HTTP 200 can still be an error for the synchronous calls. The signature's own status
    // decides here, and its detail becomes the message under the code 999.
    QTest::newRow("syncPhase2 invalid")
        << "syncPhase2" << json(200, syncBody("SIGNATURE_INVALID", "ruim", "raw")) << false << 200
        << 999 << ""
        << "ruim";
    // The reply also lacks signatures, but the failed status wins over the text about a missing
    // signature, so the server's own explanation is kept.
    QTest::newRow("syncPhase2 200 failed status")
        << "syncPhase2" << json(200, statusBody) << false << 200 << 5 << "N"
        << "D";
    // Starts from a good reply and replaces only its signatures, which leaves a successful
    // top-level status. The failure in the signature must be found in spite of it.
    QJsonObject failedFirst = syncBody("OK", "", "raw");
    failedFirst["signatures"] = QJsonArray{
        QJsonObject{{"raw_signature", "cmF3"},
                    {"status", QJsonObject{{"code", 711}, {"name", "F"}, {"detail", "G"}}}}};
    QTest::newRow("syncPhase2 200 failed signature")
        << "syncPhase2" << json(200, failedFirst) << false << 200 << 711 << "F"
        << "G";
    // With no signatures, with an empty raw signature and with a body that is not JSON, the result
    // is the same: code 999 and the fixed text, as there is nothing that could be passed on.
    QTest::newRow("syncPhase2 no signatures")
        << "syncPhase2" << json(200, {{"status", QJsonObject{{"code", 0}}}}) << false << 200 << 999
        << "" << missing;
    QTest::newRow("syncPhase2 empty raw") << "syncPhase2" << json(200, syncBody("OK", "", ""))
                                          << false << 200 << 999 << "" << missing;
    QTest::newRow("syncPhase2 not json")
        << "syncPhase2" << raw(200, "signed!") << false << 200 << 999 << "" << missing;
    QTest::newRow("syncPhase2 409 status")
        << "syncPhase2" << json(409, statusBody) << false << 409 << 5 << "N"
        << "D";
    // For a client error the synchronous call reads the nested record, as phase1 does, so this
    // body gives 0 where phase2 would give 7.
    QTest::newRow("syncPhase2 409 top level")
        << "syncPhase2" << json(409, topBody) << false << 409 << 0 << ""
        << "";
    QTest::newRow("syncPhase2 502") << "syncPhase2" << raw(502, "bad") << false << 502 << -1 << ""
                                    << "";
    QTest::newRow("syncSign invalid")
        << "syncSign" << json(200, syncBody("SIGNATURE_INVALID", "x", "r")) << false << 200 << 999
        << ""
        << "x";
    QTest::newRow("syncPhase2 dropped")
        << "syncPhase2" << HttpFakeReply::drop() << false << 0 << -1 << ""
        << "";

    // Only 200 will do for a token. A 201 is an error even with a token in its body, and the HTTP
    // status is repeated as the record's code.
    QTest::newRow("token 201") << "getClientToken" << json(201, {{"access_token", "t"}}) << false
                               << 201 << 201 << ""
                               << "*";
    // 426 has a text of its own that asks nothing of the reply: the record in the body, with its
    // code 7, is ignored.
    QTest::newRow("token 426") << "getClientToken" << json(426, topBody) << false << 426 << 426
                               << "" << outdated;
    QTest::newRow("token 500") << "getClientToken" << raw(500, "x") << false << 500 << 500 << ""
                               << "*";
    QTest::newRow("token time-out")
        << "getClientToken" << HttpFakeReply::noAnswer() << false << 0 << 0 << ""
        << "*";

    QTest::newRow("upload 400 top level")
        << "uploadDocument" << json(400, topBody) << false << 400 << 7 << "T"
        << "E";
    // An upload answered with 201 is an error too, and its body is still read for the record at
    // the top level.
    QTest::newRow("upload 201") << "uploadDocument" << json(201, topBody) << false << 201 << 7
                                << "T"
                                << "E";
    // For an upload, a server error without a JSON body gives code 0, where phase1, phase2 and the
    // synchronous calls give -1.
    QTest::newRow("upload 500 html")
        << "uploadDocument" << raw(500, "<html>") << false << 500 << 0 << ""
        << "";
    QTest::newRow("upload time-out")
        << "uploadDocument" << HttpFakeReply::noAnswer() << false << 0 << 0 << ""
        << "";

    QTest::newRow("prepare 400 empty body")
        << "prepareSigner" << raw(400, "") << false << 400 << 0 << ""
        << "";
    QTest::newRow("prepare 404 top level")
        << "prepareSigner" << json(404, topBody) << false << 404 << 7 << "T"
        << "E";
    // The 50 ms delay checks that a late answer within the time limit is still a success.
    QTest::newRow("prepare 200 slow")
        << "prepareSigner" << json(200, {{"registered_link", "ozm://h/s?code=1"}}).delayed(50)
        << true << 0 << 0 << ""
        << "";
    QTest::newRow("prepare dropped")
        << "prepareSigner" << HttpFakeReply::drop() << false << 0 << 0 << ""
        << "";

    // A download needs a 200 and a PDF. This row has the PDF marker but the wrong status, and the
    // next two have the right status without a PDF.
    QTest::newRow("download 201") << "downloadSignature" << raw(201, "%PDF") << false << 201 << 201
                                  << ""
                                  << "*";
    QTest::newRow("download 200 empty") << "downloadSignature" << raw(200, "") << false << 200
                                        << 999 << "" << SignedReplyTexts::notAPdf();
    QTest::newRow("download 200 html") << "downloadSignature" << raw(200, "<html>erro</html>")
                                       << false << 200 << 999 << "" << SignedReplyTexts::notAPdf();
    // The nested record with code 5 is ignored for downloads; the HTTP status becomes the code.
    QTest::newRow("download 404") << "downloadSignature" << json(404, statusBody) << false << 404
                                  << 404 << ""
                                  << "*";
    QTest::newRow("download time-out")
        << "downloadSignature" << HttpFakeReply::noAnswer() << false << 0 << 0 << ""
        << "*";
}

// Runs one row: scripts the route, makes the call, and checks that exactly one signal comes out
// and that it is the expected one.
void TestOzmClientCalls::errorTable()
{
    QFETCH(QString, call);
    QFETCH(HttpFakeReply, reply);
    QFETCH(bool, succeeds);
    // Maps each call name to the method and path to script, separated by one space for the split
    // below. A call that is used in the table but absent here would leave route without its second
    // element.
    static const QHash<QString, QString> paths{
        {"phase1", "GET /ozm/signer/phase1"},
        {"phase2", "POST /ozm/signer/phase2"},
        {"sign", "POST /ozm/signer/sign"},
        {"syncPhase2", "POST /ozm/signer/syncphase2"},
        {"syncSign", "POST /ozm/signer/syncSign"},
        {"getClientToken", "POST /ozm/signer/client_token_app"},
        {"uploadDocument", "POST /ozm/signer/document/upload"},
        {"prepareSigner", "POST /ozm/restful/application/oauth/prepare_signer"},
        {"downloadSignature", "GET /ozm/signer/document"}};
    const QStringList route = paths.value(call).split(' ');
    m_serverRig->http().script(route[0].toLatin1(), route[1], reply);

    OzmClient *client = m_serverRig->client.get();
    // Spies on the finish signal of each call in the table, not just the one under test, so that a
    // signal from the wrong call is noticed.
    QSignalSpy errors(client, &OzmClient::error);
    QSignalSpy phase1Done(client, qOverload<QList<Hash>, Status>(&OzmClient::phase1Finished));
    QSignalSpy signDone(client, qOverload<SignatureResponse>(&OzmClient::signFinished));
    QSignalSpy tokenDone(client, qOverload<QString>(&OzmClient::getClientTokenFinished));
    QSignalSpy uploadDone(client, qOverload<QString>(&OzmClient::uploadDocumentFinished));
    QSignalSpy prepareDone(client, qOverload<QString>(&OzmClient::prepareSignerFinished));
    QSignalSpy downloadDone(client, qOverload<QByteArray>(&OzmClient::downloadSignatureFinished));
    QElapsedTimer timer;
    timer.start();
    // The local variable from QFETCH hides the method of the same name, hence the explicit this.
    this->call(call);
    QVERIFY(waitForAny(
        {&errors, &phase1Done, &signDone, &tokenDone, &uploadDone, &prepareDone, &downloadDone}));
    // The rows without an answer depend on the client's transfer timeout. This bound makes sure
    // that the timeout ends them and keeps the table quick.
    QVERIFY(timer.elapsed() < 3000);
    // One outcome, and nothing more after it.
    QVERIFY(nothingHappensWithin(20, [&] {
        return errors.size() + phase1Done.size() + signDone.size() + tokenDone.size()
                   + uploadDone.size() + prepareDone.size() + downloadDone.size()
               > 1;
    }));
    if (succeeds) {
        QCOMPARE(errors.size(), 0);
        // The scripted 200 body has a status with code 5, yet the response must carry -1: plain
        // phase2 does not take its status from the reply.
        if (call == "phase2") {
            QCOMPARE(signDone.size(), 1);
            QCOMPARE(signDone.first().at(0).value<SignatureResponse>().status.code, -1);
        }
        return;
    }
    QCOMPARE(errors.size(), 1);
    QCOMPARE(phase1Done.size() + signDone.size() + tokenDone.size() + uploadDone.size()
                 + prepareDone.size() + downloadDone.size(),
             0);
    const auto record = errors.first().at(1).value<Status>();
    // QTEST compares with the column named in its second argument, for the current row, so these
    // three values need no QFETCH.
    QTEST(errors.first().at(0).toInt(), "httpCode");
    QTEST(record.code, "code");
    QTEST(record.name, "name");
    // Fetched by hand because of the "*" marker, which asks only for some text; QTEST could do
    // nothing but compare for equality.
    QFETCH(QString, detail);
    if (detail == "*")
        QVERIFY(!record.detail.isEmpty());
    else
        QCOMPARE(record.detail, detail);
}

// Includes the two credit calls, which errorTable does not cover. The route is part of the row, so
// no map is needed here.
void TestOzmClientCalls::reasonPhraseReachesTheLogEscaped_data()
{
    QTest::addColumn<QString>("call");
    QTest::addColumn<QString>("route");
    QTest::newRow("phase1") << "phase1"
                            << "GET /ozm/signer/phase1";
    QTest::newRow("sign") << "sign"
                          << "POST /ozm/signer/sign";
    QTest::newRow("syncSign") << "syncSign"
                              << "POST /ozm/signer/syncSign";
    QTest::newRow("credits") << "getAmountCredits"
                             << "POST /ozm/signer/amount_credit";
    QTest::newRow("credit release") << "releaseCredit"
                                    << "POST /ozm/signer/request_credit";
}

// A reason phrase may carry terminal escapes and carriage returns: the log
// gets them escaped, on the one line of their message.
void TestOzmClientCalls::reasonPhraseReachesTheLogEscaped()
{
    QFETCH(QString, call);
    QFETCH(QString, route);
    HttpFakeReply reply = HttpFakeReply::raw(500, "falha");
    // Holds an escape sequence that clears a terminal and a carriage return that would let the
    // rest of the text overwrite the start of the line.
    reply.reason = "Falha\x1b[2J\rForjada";
    const QStringList parts = route.split(' ');
    m_serverRig->http().script(parts[0].toLatin1(), parts[1], reply);
    QSignalSpy errors(m_serverRig->client.get(), &OzmClient::error);
    LogCapture log;
    this->call(call);
    TRY_COMPARE(errors.size(), 1);
    // Joined with line feeds only, so a carriage return found below can come only from a message
    // itself.
    const QString all = log.messages().join(QLatin1Char('\n'));
    // The doubled backslashes stand for single ones: the log must contain the escapes as readable
    // text. The two checks after this one make sure that the raw characters are not there as well.
    QVERIFY2(all.contains(QLatin1String("Falha\\u001b[2J\\rForjada")), qPrintable(all));
    QVERIFY(!all.contains(QChar(0x1b)));
    QVERIFY(!all.contains(QLatin1Char('\r')));
}

// Gives the exact texts for three kinds of failure that errorTable marks with "*" for the token
// call. The last one has the HTTP status inserted, so 500 appears in the sentence.
void TestOzmClientCalls::networkFailuresReadInPortuguese_data()
{
    QTest::addColumn<HttpFakeReply>("reply");
    QTest::addColumn<QString>("text");
    QTest::newRow("time-out")
        << HttpFakeReply::noAnswer()
        << "O servidor demorou demais para responder. Tente novamente mais tarde.";
    QTest::newRow("dropped")
        << HttpFakeReply::drop()
        << "Não foi possível conectar ao servidor. Verifique a sua conexão com a "
           "internet e tente novamente.";
    QTest::newRow("server error") << HttpFakeReply::raw(500, "x")
                                  << "O servidor não pôde atender ao pedido (erro 500).";
}

// What the user reads is Portuguese; Qt's own text goes to the log only.
void TestOzmClientCalls::networkFailuresReadInPortuguese()
{
    QFETCH(HttpFakeReply, reply);
    QFETCH(QString, text);
    m_serverRig->http().script("POST", "/ozm/signer/client_token_app", reply);
    LogCapture log;
    QSignalSpy errors(m_serverRig->client.get(), &OzmClient::error);
    m_serverRig->client->getClientToken("VIDAAS");
    TRY_COMPARE(errors.size(), 1);
    QCOMPARE(errors.first().at(1).value<Status>().detail, text);
    // The technical message must not vanish along with the translation, since the log is where a
    // maintainer would look for it.
    QVERIFY2(log.contains(QStringLiteral("Network error ")), qPrintable(log.lines().join('\n')));
}

// The host is read from the shared Config at each call and not stored when the client is created.
// Two servers show it: the same client reaches the first one, and after the setting changes, the
// second.
void TestOzmClientCalls::followsHostSetting()
{
    FakeSignatureServer other;
    QVERIFY(other.listen());
    Config::getInstance()->setHost(m_serverRig->server->baseUrl());
    OzmClient client;
    // This client is not the one from the fixture, so it needs the short time limit set by hand.
    client.setTransferTimeout(ServerFixture::clientTimeoutMs);
    QCOMPARE(client.getHost(), m_serverRig->server->baseUrl());
    QSignalSpy errors(&client, &OzmClient::error);
    client.phase1("c", "p");
    QVERIFY(waitForAny({&errors}));
    QCOMPARE(m_serverRig->http().requestCount(), 1);

    Config::getInstance()->setHost(other.baseUrl());
    // Without this the spy would still hold the first error and the next wait would end at once,
    // before the second request had arrived.
    errors.clear();
    client.phase1("c", "p");
    QVERIFY(waitForAny({&errors}));
    QCOMPARE(other.http().requestCount(), 1);
    // Still 1: the second call went to the new host alone. The fixture's client, created before
    // the change, must report the new host as well.
    QCOMPARE(m_serverRig->http().requestCount(), 1);
    QCOMPARE(m_serverRig->client->getHost(), other.baseUrl());
}

// Pins what happens when two calls overlap. The token route never answers, so the reply to phase1,
// 30 ms later, is the only one that comes in, and it is the later call's signal that fires.
// Callers therefore have to wait for one call to end before they start the next.
void TestOzmClientCalls::secondCallTakesFirstReply()
{
    m_serverRig->http().script("GET", "/ozm/signer/phase1",
                               HttpFakeReply::json(200, {{"hashes", QJsonArray()}}).delayed(30));
    m_serverRig->http().script("POST", "/ozm/signer/client_token_app", HttpFakeReply::noAnswer());
    QSignalSpy phase1Done(m_serverRig->client.get(),
                          qOverload<QList<Hash>, Status>(&OzmClient::phase1Finished));
    QSignalSpy tokenDone(m_serverRig->client.get(),
                         qOverload<QString>(&OzmClient::getClientTokenFinished));
    m_serverRig->client->phase1("c", "p");
    m_serverRig->client->getClientToken("VIDAAS");
    QVERIFY(waitForAny({&tokenDone}));
    QCOMPARE(phase1Done.size(), 0);
}

// Runs the tests with a QCoreApplication, which gives the network code its event loop without
// needing a display. The moc file is included after the class because the class is declared in a
// source file and the generated code needs to see its declaration.
QTEST_GUILESS_MAIN(TestOzmClientCalls)
#include "tst_ozm_client_calls.moc"

/*
 * Drives the client through whole signatures against a fake server: fetch a token, announce a
 * document hash, send the certificate in phase 1, sign the returned hashes locally and hand the
 * signatures back in phase 2. Small helpers wrap single steps and return an empty value when the
 * awaited signal does not come, which the calling test then detects. The transaction code taken
 * from the registered link ties the steps together, so they have to run in this order. Each test
 * gets a new log capture, server and identity, while the temporary directory lasts as long as the
 * test object.
 */
#include "CertFactory.h"
#include "LogCapture.h"
#include "ServerFixture.h"
#include "Wait.h"

#include "crypto/RSAEncryption.h"
#include "webclient/PendingFileName.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QUrlQuery>

// Both signing roads at the level of the server calls, against the fake
// server, which checks every signature with the certificate sent in phase 1.
class TestOzmClientRoads : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void cadesRoad();
    void padesRoad();
    void foreignKeyIsRefusedByTheServer();

private:
    QString clientToken();
    QString codeOf(const QString &registeredLink);
    QList<Hash> phase1(const QString &code, const TestIdentity &identity);
    QList<signature> signAll(const QList<Hash> &hashes, EVP_PKEY *key);
    QString writeDocument(const QString &name, const QByteArray &content);
    void verifyNoSecretsLogged(const QStringList &secrets);

    std::unique_ptr<LogCapture> m_log;
    std::unique_ptr<ServerFixture> m_serverRig;
    std::unique_ptr<TestIdentity> m_identity;
    QTemporaryDir m_dir;
};

void TestOzmClientRoads::init()
{
    // Capturing starts before the server and client exist, so that lines logged while they start
    // are covered too. If a check in here fails, Qt Test skips the test function.
    m_log = std::make_unique<LogCapture>(false);
    m_serverRig = std::make_unique<ServerFixture>();
    QVERIFY(m_serverRig->startWithClient());
    m_identity = std::make_unique<TestIdentity>();
    QVERIFY(m_identity->isValid());
}

void TestOzmClientRoads::cleanup()
{
    // The server and client go first, so that whatever they log while shutting down still meets a
    // live capture.
    m_serverRig.reset();
    m_log.reset();
}

// The file is flushed and closed when the QFile goes out of scope, so the content is on disk by
// the time the caller uses the returned path.
QString TestOzmClientRoads::writeDocument(const QString &name, const QByteArray &content)
{
    QFile file(m_dir.path() + "/" + name);
    file.open(QIODevice::WriteOnly);
    file.write(content);
    return file.fileName();
}

// The spy is set up before the call so that the signal cannot be missed. QVERIFY cannot be used in
// a function that returns a value, so a missing signal is reported as an empty token for the
// caller to check.
QString TestOzmClientRoads::clientToken()
{
    QSignalSpy token(m_serverRig->client.get(),
                     qOverload<QString>(&OzmClient::getClientTokenFinished));
    m_serverRig->client->getClientToken("VIDAAS");
    waitForAny({&token});
    return token.isEmpty() ? QString() : token.first().at(0).toString();
}

// The value is fully decoded because the server is asked for its transaction by the plain code,
// not by a percent-encoded form.
QString TestOzmClientRoads::codeOf(const QString &registeredLink)
{
    return QUrlQuery(QUrl(registeredLink)).queryItemValue("code", QUrl::FullyDecoded);
}

QList<Hash> TestOzmClientRoads::phase1(const QString &code, const TestIdentity &identity)
{
    QSignalSpy done(m_serverRig->client.get(),
                    qOverload<QList<Hash>, Status>(&OzmClient::phase1Finished));
    m_serverRig->client->phase1(code, QString::fromLatin1(identity.certPem()));
    waitForAny({&done});
    return done.isEmpty() ? QList<Hash>() : done.first().at(0).value<QList<Hash>>();
}

// A hash that cannot be signed is left out, so the result may be shorter than the input; both
// roads compare its size for that reason. Each signature carries the transaction_id of its hash.
QList<signature> TestOzmClientRoads::signAll(const QList<Hash> &hashes, EVP_PKEY *key)
{
    RSAEncryption rsa;
    QList<signature> signatures;
    for (const Hash &hash : hashes) {
        QString raw;
        if (rsa.private_encrypt(hash.hash, key, raw) == 0)
            signatures.append({hash.transaction_id, raw});
    }
    return signatures;
}

void TestOzmClientRoads::verifyNoSecretsLogged(const QStringList &secrets)
{
    const QStringList lines = m_log->lines();
    // Without this, an empty capture would pass the search below without having proved anything.
    QVERIFY(!lines.isEmpty());
    for (const QString &line : lines) {
        for (const QString &secret : secrets)
            QVERIFY2(!line.contains(secret), qPrintable("logged a secret: " + line));
    }
}

void TestOzmClientRoads::cadesRoad()
{
    // Two hashes make the client handle a list: phase 1 must return 2, 2 signatures go back, and
    // the server must record 2 checks.
    m_serverRig->server->setHashesPerTransaction(2);
    const QByteArray content = "conteúdo de um documento qualquer";
    const QString hash = QString::fromLatin1(
        QCryptographicHash::hash(content, QCryptographicHash::Sha256).toBase64());

    const QString token = clientToken();
    QVERIFY(!token.isEmpty());

    QSignalSpy prepared(m_serverRig->client.get(),
                        qOverload<QString>(&OzmClient::prepareSignerFinished));
    m_serverRig->client->prepareSigner(token, "52998224725", hash, CADES);
    QVERIFY(waitForAny({&prepared}));
    const QString link = prepared.first().at(0).toString();
    const QString code = codeOf(link);
    QVERIFY(m_serverRig->server->hasTransaction(code));
    QCOMPARE(m_serverRig->server->transaction(code).documentHash, hash);

    const QList<Hash> hashes = phase1(code, *m_identity);
    QCOMPARE(hashes.size(), 2);
    const QList<signature> signatures = signAll(hashes, m_identity->key());
    QCOMPARE(signatures.size(), 2);

    QSignalSpy signedSpy(m_serverRig->client.get(),
                         qOverload<SignatureResponse>(&OzmClient::signFinished));
    QSignalSpy errors(m_serverRig->client.get(), &OzmClient::error);
    m_serverRig->client->syncPhase2(code, signatures);
    QVERIFY(waitForAny({&signedSpy, &errors}));
    // An error could still follow the success signal, so the test keeps watching for a while
    // before it counts the errors.
    QVERIFY(nothingHappensWithin(30, [&errors] { return !errors.isEmpty(); }));
    QCOMPARE(errors.size(), 0);
    const auto response = signedSpy.first().at(0).value<SignatureResponse>();
    QVERIFY(QByteArray::fromBase64(response.raw_signature.toLatin1())
                .contains(OzmClient::signaturePolicyLocation));
    QCOMPARE(m_serverRig->server->checks().size(), 2);
    for (const auto &check : m_serverRig->server->checks())
        QVERIFY(check.valid);
    // On this road the document stays with the caller: only its hash is sent, nothing is fetched
    // back and no PDF is saved.
    QCOMPARE(m_serverRig->http().requestsTo("/ozm/signer/document").size(), 0);
    QCOMPARE(m_serverRig->utils().count("savePDF"), 0);

    verifyNoSecretsLogged({token, code, QUrl(link).query()});
    QVERIFY(m_log->messages().contains("Client token recuperado"));
}

void TestOzmClientRoads::padesRoad()
{
    const QByteArray pdf = "%PDF-1.7\n1 0 obj <<>> endobj\n%%EOF\n";
    const QString path = writeDocument("contrato.pdf", pdf);
    const QString originalHash =
        QString::fromLatin1(QCryptographicHash::hash(pdf, QCryptographicHash::Sha256).toBase64());

    const QString token = clientToken();
    QVERIFY(!token.isEmpty());
    // Has to be set before the signature ends, because the client passes this name to savePDF
    // together with the downloaded document.
    PendingFileName::set("contrato");

    QSignalSpy uploaded(m_serverRig->client.get(),
                        qOverload<QString>(&OzmClient::uploadDocumentFinished));
    QSignalSpy prepared(m_serverRig->client.get(),
                        qOverload<QString>(&OzmClient::prepareSignerFinished));
    m_serverRig->client->uploadDocument(token, QUrl::fromLocalFile(path), "52998224725",
                                        originalHash, PADES);
    // The test never calls prepareSigner here. The client announces the document by itself after
    // the upload, so waiting for that signal covers both steps.
    QVERIFY(waitForAny({&prepared}));
    QCOMPARE(uploaded.size(), 1);
    const QString link = prepared.first().at(0).toString();
    const QString code = codeOf(link);
    const HttpFakeRequest announce =
        m_serverRig->http().requestsTo("/ozm/restful/application/oauth/prepare_signer").first();
    QCOMPARE(announce.json().value("hashes").toArray().first().toObject().value("hash").toString(),
             originalHash);
    QCOMPARE(m_serverRig->server->transaction(code).document, pdf);

    const QList<signature> signatures = signAll(phase1(code, *m_identity), m_identity->key());
    QCOMPARE(signatures.size(), 1);

    QSignalSpy signedSpy(m_serverRig->client.get(),
                         qOverload<SignatureResponse>(&OzmClient::signFinished));
    QSignalSpy downloaded(m_serverRig->client.get(),
                          qOverload<QByteArray>(&OzmClient::downloadSignatureFinished));
    QSignalSpy errors(m_serverRig->client.get(), &OzmClient::error);
    m_serverRig->client->syncPhase2(code, signatures);
    // Waits for the download and not for signFinished, since on this road the client goes on to
    // fetch the signed document by itself once phase 2 has succeeded.
    QVERIFY(waitForAny({&downloaded, &errors}));
    QCOMPARE(errors.size(), 0);
    QCOMPARE(signedSpy.size(), 1);
    QVERIFY(m_serverRig->server->checks().constFirst().valid);
    QCOMPARE(downloaded.first().at(0).toByteArray(), FakeSignatureServer::signedDocument(pdf));
    const FakeUtils::Call save = m_serverRig->utils().last("savePDF");
    QCOMPARE(save.arguments.value(0).toByteArray(), FakeSignatureServer::signedDocument(pdf));
    QCOMPARE(save.arguments.value(1).toString(), QString("contrato"));
    QVERIFY(save.arguments.value(2).toString().contains("FULANO DE TAL"));

    verifyNoSecretsLogged({token, code, QUrl(link).query(), m_dir.path()});
}

// Phase 1 registers the certificate of m_identity, but the hashes are signed with the key of
// another identity, so the signature cannot match the certificate the server holds.
void TestOzmClientRoads::foreignKeyIsRefusedByTheServer()
{
    const QString code = m_serverRig->server->addTransaction("CADES", "aGFzaA==");
    CertSpec otherKey;
    otherKey.freshKey = true;
    otherKey.rsaBits = 1024;
    const TestIdentity other(otherKey);
    const QList<signature> signatures = signAll(phase1(code, *m_identity), other.key());
    QSignalSpy signedSpy(m_serverRig->client.get(),
                         qOverload<SignatureResponse>(&OzmClient::signFinished));
    QSignalSpy errors(m_serverRig->client.get(), &OzmClient::error);
    m_serverRig->client->syncPhase2(code, signatures);
    QVERIFY(waitForAny({&signedSpy, &errors}));
    QCOMPARE(signedSpy.size(), 0);
    // The first argument is 200 even though signing failed. The refusal is found in the status
    // record, here code 999, so a handler that looked only at the first number would take this for
    // a success.
    QCOMPARE(errors.first().at(0).toInt(), 200);
    const auto record = errors.first().at(1).value<Status>();
    QCOMPARE(record.code, 999);
    QVERIFY(record.detail.startsWith("Assinatura inválida"));
    QVERIFY(!m_serverRig->server->checks().constFirst().valid);
}

QTEST_GUILESS_MAIN(TestOzmClientRoads)
#include "tst_ozm_client_roads.moc"

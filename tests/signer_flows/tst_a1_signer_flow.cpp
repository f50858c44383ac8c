/*
 * Drives the A1 signing flow from start to end against a fake signature server, with scripted
 * passwords, dialog answers and, in some tests, a scripted keychain. A test queues its answers,
 * builds a flow with newFlow and then either waits in runToEnd for a success or failure signal or,
 * where the flow ends in a dialog alone, starts it directly and polls the recorded dialogs. What
 * it then checks are the signals, the dialog arguments, the requests the server received and the
 * signatures it verified. The fixture, the stored certificate and the two signal spies are shared
 * members, renewed for each test. Answers, cached keys and keychains must be set up before the
 * flow starts.
 */
#include "FlowFixture.h"
#include "LogCapture.h"
#include "ScriptedKeychain.h"
#include "Wait.h"

#include "base/Clock.h"
#include "dao/valmorinde/KeychainSigner.h"
#include "signer_flows/A1SignerFlow.h"
#include "signer_flows/ServerErrorText.h"

#include <QJsonArray>
#include <QSignalSpy>

// The A1 flow against the fake server: where the key comes from, the
// password dialogs, the key cache and how signing failures end the request.
class A1SignerFlowTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void masterPasswordSignsAndServerVerifiesEverySignature();
    void keySources_data();
    void keySources();
    void wrongMasterPasswordAsksAgainOnTryAgain();
    void resetFromTheWrongPasswordDialog();
    void cacheKeepsTheKeyForTheConfiguredMinutes();
    void zeroMinutesCachesNothing();
    void unreadableCertificateEndsWithoutDialog();
    void failedHashSignatureStopsTheRequest();
    void keychainKeyUnavailableStopsBeforePhase2();
    void keychainWinsOverTheCache();
    void keychainIdentityFoundOncePerRequest();
    void keychainSigningFailureStopsWithItsDialog();
    void retryWithOneValidCertificateDoesNothing();
    void secretsNeverReachTheLog();

private:
    std::unique_ptr<A1SignerFlow> newFlow(const QString &code);
    bool runToEnd(A1SignerFlow &flow, const CertificateDAO &cert);

    // Holds the server, database and fake dialogs for one test. Destroying it also drops the
    // cached keys of its identities and resets the test clock.
    std::unique_ptr<FlowFixture> m_signingRig;
    CertificateDAO m_cert;
    // Both spies watch just the flow made last by newFlow, so their counts start again from zero
    // with each new flow.
    std::unique_ptr<QSignalSpy> m_signed;
    std::unique_ptr<QSignalSpy> m_failed;
};

void A1SignerFlowTest::init()
{
    m_signingRig = std::make_unique<FlowFixture>();
    // start() runs with zero cache minutes by default, so keys are not kept between flows unless a
    // test changes that. It also registers the master password, and comes before the certificate
    // is stored.
    QVERIFY(m_signingRig->start());
    m_cert = m_signingRig->storeA1();
    QVERIFY(!m_cert.serial.isEmpty());
    QCOMPARE(m_cert.type, QStringLiteral("A1"));
}

void A1SignerFlowTest::cleanup()
{
    // The installed keychain is a local variable of the test and is already gone here, so the
    // pointer must be cleared before anything else could use it.
    KeychainSigner::install(nullptr);
    m_signed.reset();
    m_failed.reset();
    m_signingRig.reset();
}

// The flow is built but not started, which lets a test attach or prepare more before startFlow.
// Calling this again replaces the spies, so counts from an earlier flow must be read first.
std::unique_ptr<A1SignerFlow> A1SignerFlowTest::newFlow(const QString &code)
{
    auto flow = std::make_unique<A1SignerFlow>(code, m_signingRig->server->baseUrl(),
                                               FlowFixture::company, true);
    m_signed = std::make_unique<QSignalSpy>(flow.get(), &SignerFlow::successfullySigned);
    m_failed = std::make_unique<QSignalSpy>(flow.get(), &SignerFlow::erroSigning);
    return flow;
}

// True means that the flow reported an end, not that it signed: callers still have to look at the
// spies. A flow that stops in a dialog without either signal makes this wait out its limit and
// return false.
bool A1SignerFlowTest::runToEnd(A1SignerFlow &flow, const CertificateDAO &cert)
{
    flow.startFlow(cert, false);
    return waitUntil([this] { return !m_signed->isEmpty() || !m_failed->isEmpty(); }, 10000);
}

void A1SignerFlowTest::masterPasswordSignsAndServerVerifiesEverySignature()
{
    // Three hashes make one request carry several signatures, so the test sees three server checks
    // but one signed signal.
    m_signingRig->server->setHashesPerTransaction(3);
    m_signingRig->utils().addPassword(FlowFixture::master);
    const QString code = m_signingRig->newCode();
    auto flow = newFlow(code);
    QVERIFY(runToEnd(*flow, m_cert));

    QCOMPARE(m_signed->size(), 1);
    QCOMPARE(m_failed->size(), 0);
    const FakeUtils::Call ask = m_signingRig->utils().last("askPasswordDialog");
    // The 1 in front is Qt's mark for a slot: the typed password goes to loadPrivateKey as its
    // string argument.
    QCOMPARE(ask.arguments.value(1).toString(), QStringLiteral("1loadPrivateKey(QString)"));
    QCOMPARE(ask.arguments.value(2).toString(), QStringLiteral("Digite a senha mestra."));
    QCOMPARE(ask.arguments.value(3).toString(), FlowFixture::company);
    QCOMPARE(m_signingRig->utils().last("showLoadingDialog").arguments,
             QVariantList({FlowFixture::company, QStringLiteral("Assinando...")}));
    // All three signatures travel in a single call to the synchronous endpoint; the other phase 2
    // endpoint must stay unused.
    QCOMPARE(m_signingRig->requestsTo("/ozm/signer/syncphase2"), 1);
    QCOMPARE(m_signingRig->requestsTo("/ozm/signer/phase2"), 0);
    QCOMPARE(m_signingRig->server->checks().size(), 3);
    for (const FakeSignatureServer::Check &check : m_signingRig->server->checks())
        QVERIFY(check.valid);
    QVERIFY(m_signingRig->server->transaction(code).signedOk);
    const SignatureResponse response = m_signed->first().at(0).value<SignatureResponse>();
    // The signature arrives as base64 text, so it is decoded before the policy location is
    // searched for in its raw bytes.
    QVERIFY(QByteArray::fromBase64(response.raw_signature.toLatin1())
                .contains(FakeSignatureServer::policyLocation()));
}

// The last two columns are the expected numbers of dialogs. They reveal which key source was used,
// since every row ends in a valid signature.
void A1SignerFlowTest::keySources_data()
{
    QTest::addColumn<bool>("cached");
    QTest::addColumn<bool>("connected");
    QTest::addColumn<QString>("connectionPassword");
    QTest::addColumn<int>("prompts");
    QTest::addColumn<int>("wrongPasswordDialogs");

    // The connection password is wrong on purpose: trying it would open the wrong password dialog,
    // so zero dialogs show that the cached key was taken first.
    QTest::newRow("cache first, even for a connected certificate")
        << true << true << "wrong" << 0 << 0;
    QTest::newRow("connected certificate's password")
        << false << true << FlowFixture::master << 0 << 0;
    // The stored connection password fails and opens one dialog, "try again" answers it, and the
    // prompt that follows gets the master password: one prompt, one wrong password dialog.
    QTest::newRow("connected with a wrong password: retry asks for the master password")
        << false << true << "wrong" << 1 << 1;
    QTest::newRow("master password prompt") << false << false << QString() << 1 << 0;
}

void A1SignerFlowTest::keySources()
{
    QFETCH(bool, cached);
    QFETCH(bool, connected);
    QFETCH(QString, connectionPassword);
    QFETCH(int, prompts);
    QFETCH(int, wrongPasswordDialogs);

    if (cached)
        TokenManager::getInstance()->createToken(m_cert.serial, m_signingRig->key(), 5);
    // A copy takes the connection flag, so the shared certificate stays as it was stored.
    CertificateDAO cert = m_cert;
    cert.connection = connected;
    CertificateTransaction::setConnectionCertificatePassword(connectionPassword);
    // The answer and the password are queued for every row, but are used only where a dialog
    // opens. The dialog counts below tell the rows apart.
    m_signingRig->utils().addWarningAnswer(FakeUtils::Answer::TryAgain);
    m_signingRig->utils().addPassword(FlowFixture::master);

    auto flow = newFlow(m_signingRig->newCode());
    QVERIFY(runToEnd(*flow, cert));
    QCOMPARE(m_signed->size(), 1);
    QCOMPARE(m_signingRig->utils().count("askPasswordDialog"), prompts);
    QCOMPARE(m_signingRig->utils().count("showWrongPasswordDialog"), wrongPasswordDialogs);
    QVERIFY(m_signingRig->server->checks().last().valid);
}

void A1SignerFlowTest::wrongMasterPasswordAsksAgainOnTryAgain()
{
    // The queue alternates between a password and the answer to the dialog it causes. Two wrong
    // passwords and one right one give three prompts and two wrong password dialogs, all inside
    // one flow that signs once.
    m_signingRig->utils().addPassword("nao-e-esta");
    m_signingRig->utils().addWarningAnswer(FakeUtils::Answer::TryAgain);
    m_signingRig->utils().addPassword("nem-esta");
    m_signingRig->utils().addWarningAnswer(FakeUtils::Answer::TryAgain);
    m_signingRig->utils().addPassword(FlowFixture::master);

    auto flow = newFlow(m_signingRig->newCode());
    QVERIFY(runToEnd(*flow, m_cert));
    QCOMPARE(m_signed->size(), 1);
    QCOMPARE(m_failed->size(), 0);
    QCOMPARE(m_signingRig->utils().count("askPasswordDialog"), 3);
    QCOMPARE(m_signingRig->utils().count("showWrongPasswordDialog"), 2);
    const FakeUtils::Call wrong = m_signingRig->utils().last("showWrongPasswordDialog");
    QCOMPARE(wrong.arguments.value(0).toString(), QStringLiteral("Senha inválida"));
    QCOMPARE(wrong.arguments.value(1).toBool(), true);
    QCOMPARE(wrong.arguments.value(2).toString(), FlowFixture::company);
    // The dialog offers two ways on: argument 4 names the slot that resets the master password and
    // argument 6 the one that asks for it again.
    QCOMPARE(wrong.arguments.value(4).toString(), QStringLiteral("1resetPasswordDialog()"));
    QVERIFY(wrong.arguments.value(5).isNull());
    QCOMPARE(wrong.arguments.value(6).toString(), QStringLiteral("1requestPassword()"));
}

void A1SignerFlowTest::resetFromTheWrongPasswordDialog()
{
    m_signingRig->utils().addPassword("errada");
    m_signingRig->utils().addWarningAnswer(FakeUtils::Answer::Accept); // wrong password: reset
    m_signingRig->utils().addWarningAnswer(FakeUtils::Answer::Accept); // confirm the reset

    auto flow = newFlow(m_signingRig->newCode());
    // Started directly because a reset ends the flow without a success or failure signal, so
    // runToEnd would only time out.
    flow->startFlow(m_cert, false);
    QTRY_VERIFY_WITH_TIMEOUT(m_signingRig->utils().count("resetMasterPassword") == 1,
                             scaledWait(10000));
    // The second message comes after the reset itself, so it needs a wait of its own before the
    // texts are read.
    QTRY_COMPARE_WITH_TIMEOUT(m_signingRig->utils().warningMessages().size(), 2, scaledWait(5000));
    const QStringList warnings = m_signingRig->utils().warningMessages();
    QCOMPARE(warnings.size(), 2);
    QVERIFY(warnings.at(0).startsWith(QStringLiteral("Reiniciar a senha mestra irá APAGAR")));
    QCOMPARE(warnings.at(1), QStringLiteral("Realize a importação dos certificados novamente."));
    QCOMPARE(m_signingRig->utils().last("showWarningDialog").arguments.value(1).toBool(), false);
    QCOMPARE(m_signed->size(), 0);
    QCOMPARE(m_failed->size(), 0);
    // The key is needed before the server is asked for hashes, so a flow that never obtains it
    // sends no phase 1 request.
    QCOMPARE(m_signingRig->requestsTo("/ozm/signer/phase1"), 0);
}

// Three flows share one cache while the test clock is moved by hand, so five minutes pass without
// waiting.
void A1SignerFlowTest::cacheKeepsTheKeyForTheConfiguredMinutes()
{
    QDateTime now = QDateTime::currentDateTime();
    Clock::setTestTime(now);
    FlowFixture::setCacheMinutes(5);

    m_signingRig->utils().addPassword(FlowFixture::master);
    auto first = newFlow(m_signingRig->newCode());
    QVERIFY(runToEnd(*first, m_cert));
    QCOMPARE(m_signingRig->utils().count("askPasswordDialog"), 1);
    first.reset();

    // 4 * 60 + 59 is 299 seconds, one short of the 300 the cache allows, so the second flow signs
    // without a new prompt.
    Clock::setTestTime(now = now.addSecs(4 * 60 + 59));
    auto second = newFlow(m_signingRig->newCode());
    QVERIFY(runToEnd(*second, m_cert));
    // Still 1 and not 2, because newFlow gave the second flow a new spy. The prompt count belongs
    // to the fixture and does add up.
    QCOMPARE(m_signed->size(), 1);
    QCOMPARE(m_signingRig->utils().count("askPasswordDialog"), 1);
    second.reset();

    // Two more seconds make 301 since the key was cached, and the third flow has to ask. It also
    // shows that using the key at 299 seconds did not extend its life.
    Clock::setTestTime(now = now.addSecs(2));
    m_signingRig->utils().addPassword(FlowFixture::master);
    auto third = newFlow(m_signingRig->newCode());
    QVERIFY(runToEnd(*third, m_cert));
    QCOMPARE(m_signed->size(), 1);
    QCOMPARE(m_signingRig->utils().count("askPasswordDialog"), 2);
}

void A1SignerFlowTest::zeroMinutesCachesNothing()
{
    m_signingRig->utils().addPassword(FlowFixture::master);
    auto first = newFlow(m_signingRig->newCode());
    QVERIFY(runToEnd(*first, m_cert));
    // The fixture starts with zero cache minutes, so the key must already be gone from the cache
    // once the flow has ended.
    QCOMPARE(TokenManager::getInstance()->getPkey(m_cert.serial), nullptr);

    m_signingRig->utils().addPassword(FlowFixture::master);
    auto second = newFlow(m_signingRig->newCode());
    QVERIFY(runToEnd(*second, m_cert));
    QCOMPARE(m_signingRig->utils().count("askPasswordDialog"), 2);
}

void A1SignerFlowTest::unreadableCertificateEndsWithoutDialog()
{
    // The PEM frame is intact, but AAAA decodes to three zero bytes, which is no certificate. The
    // right password is queued, so the failure cannot come from the key.
    CertificateDAO broken = m_cert;
    broken.certificate =
        QStringLiteral("-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n");
    m_signingRig->utils().addPassword(FlowFixture::master);
    auto flow = newFlow(m_signingRig->newCode());
    QVERIFY(runToEnd(*flow, broken));
    QCOMPARE(m_failed->size(), 1);
    QVERIFY(!m_signingRig->utils().loadingVisible());
    // Trouble with the certificate must not be shown as a wrong password, which would invite the
    // user to retry in vain.
    QCOMPARE(m_signingRig->utils().count("showWrongPasswordDialog"), 0);
    QCOMPARE(m_signingRig->requestsTo("/ozm/signer/phase1"), 0);
}

void A1SignerFlowTest::failedHashSignatureStopsTheRequest()
{
    // The second of three hashes is no SHA-256 digest, so it cannot be signed.
    const QString code = m_signingRig->newCode();
    // "curto" is 5 bytes long where a SHA-256 digest has 32. Its neighbours are real digests, so
    // signing starts well and breaks in the middle of the list.
    QJsonArray hashes;
    for (int i = 0; i < 3; ++i) {
        const QByteArray digest =
            i == 1 ? QByteArray("curto")
                   : QCryptographicHash::hash(QByteArray::number(i), QCryptographicHash::Sha256);
        hashes.append(QJsonObject{{"id", QString::number(i)},
                                  {"alias", "doc"},
                                  {"hash", QString::fromLatin1(digest.toBase64())},
                                  {"transaction_id", QString::number(10 + i)},
                                  {"document_hash", "x"}});
    }
    // The scripted answer gives the flow exactly these hashes in phase 1, in place of those the
    // fake server would make up.
    m_signingRig->http().script(
        "GET", "/ozm/signer/phase1",
        HttpFakeReply::json(200, {{"status", QJsonObject{{"code", 0}}}, {"hashes", hashes}}));
    // With the key already cached no password prompt takes part, which leaves the hash as the one
    // thing that can fail.
    TokenManager::getInstance()->createToken(m_cert.serial, m_signingRig->key(), 5);

    auto flow = newFlow(code);
    QVERIFY(runToEnd(*flow, m_cert));
    QCOMPARE(m_failed->size(), 1);
    QCOMPARE(m_signed->size(), 0);
    QVERIFY(!m_signingRig->utils().loadingVisible());
    const FakeUtils::Call warning = m_signingRig->utils().last("showWarningDialog");
    QVERIFY(warning.arguments.value(0).toString().startsWith(ServerErrorText::signingPrefix));
    QCOMPARE(warning.arguments.value(1).toBool(), true);
    QCOMPARE(warning.arguments.value(2).toString(), FlowFixture::company);
    // The failure signal alone does not rule out a request sent just after it, so the server is
    // watched a little longer. No partial set of signatures may reach it.
    QVERIFY(nothingHappensWithin(
        100, [this] { return m_signingRig->requestsTo("/ozm/signer/syncphase2") > 0; }));
    QCOMPARE(m_signingRig->requestsTo("/ozm/signer/syncphase2"), 0);
}

void A1SignerFlowTest::keychainKeyUnavailableStopsBeforePhase2()
{
    m_signingRig->server->setHashesPerTransaction(3);
    ScriptedKeychain keychain;
    keychain.stored = m_cert;
    keychain.key = m_signingRig->key();
    // One answer per hash: the first is signed with the key, the second reports the key as
    // unavailable, and the third would sign if it were ever reached.
    keychain.answers = {QString(), Config::keyUnavailableText, QString()};
    KeychainSigner::install(&keychain);

    auto flow = newFlow(m_signingRig->newCode());
    flow->startFlow(m_cert, false);
    QTRY_VERIFY_WITH_TIMEOUT(m_signingRig->utils().count("showWarningDialog") == 1,
                             scaledWait(10000));
    // Two calls for three hashes show that the loop stopped at the second. The short watch would
    // catch a third call that came late.
    QVERIFY(nothingHappensWithin(100, [&keychain] { return keychain.signCalls > 2; }));
    QCOMPARE(keychain.signCalls, 2);
    const FakeUtils::Call warning = m_signingRig->utils().last("showWarningDialog");
    QCOMPARE(warning.arguments.value(0).toString(),
             QStringLiteral("Não foi possível recuperar a chave privada do certificado escolhido. "
                            "Importe o certificado novamente."));
    QCOMPARE(warning.arguments.value(2).toString(), Config::keyUnavailableText);
    // The dialog calls back this very flow, whose callRetry slot lets the user go on. That is why
    // neither signal has been sent at this point.
    QCOMPARE(warning.arguments.value(3).value<QObject *>(), flow.get());
    QCOMPARE(warning.arguments.value(4).toString(), QStringLiteral("1callRetry()"));
    QCOMPARE(m_signingRig->utils().count("askPasswordDialog"), 0);
    QCOMPARE(m_signingRig->requestsTo("/ozm/signer/syncphase2"), 0);
    // Counts cannot be negative, so a sum of zero means that both signals stayed silent.
    QCOMPARE(m_signed->size() + m_failed->size(), 0);
}

// The keychain and the cache hold the same key, so the signature itself cannot tell which one was
// used. The count of keychain calls does.
void A1SignerFlowTest::keychainWinsOverTheCache()
{
    ScriptedKeychain keychain;
    keychain.stored = m_cert;
    keychain.key = m_signingRig->key();
    KeychainSigner::install(&keychain);
    TokenManager::getInstance()->createToken(m_cert.serial, m_signingRig->key(), 5);

    LogCapture log;
    auto flow = newFlow(m_signingRig->newCode());
    QVERIFY(runToEnd(*flow, m_cert));
    QCOMPARE(m_signed->size(), 1);
    QCOMPARE(keychain.signCalls, 1);
    // The log names the store this platform signs with.
    QVERIFY(log.contains(QStringLiteral("Signature with SO certificate - Linux NSS database")));
    QVERIFY(!log.contains(QStringLiteral("MacOS")));
}

void A1SignerFlowTest::keychainIdentityFoundOncePerRequest()
{
    m_signingRig->server->setHashesPerTransaction(4);
    ScriptedKeychain keychain;
    keychain.stored = m_cert;
    keychain.key = m_signingRig->key();
    // No answers are scripted, so each lookup in the empty list gives an empty string and the
    // keychain signs with its key.
    KeychainSigner::install(&keychain);

    auto flow = newFlow(m_signingRig->newCode());
    QVERIFY(runToEnd(*flow, m_cert));
    QCOMPARE(m_signed->size(), 1);
    QCOMPARE(keychain.signCalls, 4);
    // The identity is looked up once and reused for all four hashes. A lookup per hash would give
    // 4 here as well.
    QCOMPARE(keychain.signingWithCalls, 1);
}

void A1SignerFlowTest::keychainSigningFailureStopsWithItsDialog()
{
    ScriptedKeychain keychain;
    keychain.stored = m_cert;
    // This answer makes sign() return an empty string before it touches the key, which is why the
    // key can stay null in this test.
    keychain.answers = {QStringLiteral("<empty>")};
    KeychainSigner::install(&keychain);

    auto flow = newFlow(m_signingRig->newCode());
    flow->startFlow(m_cert, false);
    QTRY_VERIFY_WITH_TIMEOUT(m_signingRig->utils().count("showWarningDialog") == 1,
                             scaledWait(10000));
    const FakeUtils::Call warning = m_signingRig->utils().last("showWarningDialog");
    QCOMPARE(warning.arguments.value(0).toString(),
             QStringLiteral("Não foi possível concluir a assinatura digital. Se o problema "
                            "persistir, entre em contato com o administrador."));
    QCOMPARE(warning.arguments.value(2).toString(), QStringLiteral("Erro ao realizar assinatura"));
    QVERIFY(!m_signingRig->utils().loadingVisible());
    // Nothing may follow the dialog: no signatures sent to the server and neither of the two
    // signals. The watch covers events that arrive late.
    QVERIFY(nothingHappensWithin(50, [this] {
        return m_signingRig->requestsTo("/ozm/signer/syncphase2") > 0
               || m_signed->size() + m_failed->size() > 0;
    }));
    QCOMPARE(m_signingRig->requestsTo("/ozm/signer/syncphase2"), 0);
    QCOMPARE(m_signed->size() + m_failed->size(), 0);
}

void A1SignerFlowTest::retryWithOneValidCertificateDoesNothing()
{
    auto flow = newFlow(m_signingRig->newCode());
    // Cleared after the flow is built, and the request count is noted too, so whatever is recorded
    // from here on was caused by callRetry.
    m_signingRig->utils().clear();
    const int requests = m_signingRig->http().requestCount();
    flow->callRetry();
    QVERIFY(nothingHappensWithin(50, [this, requests] {
        return !m_signingRig->utils().calls().isEmpty()
               || m_signingRig->http().requestCount() != requests;
    }));
    QCOMPARE(m_signingRig->utils().calls().size(), 0);
    QCOMPARE(m_signingRig->http().requestCount(), requests);
}

void A1SignerFlowTest::secretsNeverReachTheLog()
{
    LogCapture log(false);
    // Caching is switched on so that a flow which stores its key is covered by the search as well.
    FlowFixture::setCacheMinutes(5);
    m_signingRig->utils().addPassword("senha-errada-123");
    m_signingRig->utils().addWarningAnswer(FakeUtils::Answer::TryAgain);
    m_signingRig->utils().addPassword(FlowFixture::master);
    const QString code = m_signingRig->newCode();
    auto flow = newFlow(code);
    QVERIFY(runToEnd(*flow, m_cert));
    QCOMPARE(m_signed->size(), 1);

    const QString all = log.lines().join('\n');
    // Proves that the flow's messages were captured. Without it the searches below would also pass
    // on an empty log.
    QVERIFY(all.contains(QStringLiteral("Assinando com certificado A1")));
    for (const QString &secret : {FlowFixture::master, QStringLiteral("senha-errada-123"), code})
        QVERIFY2(!all.contains(secret), qPrintable(secret));
    QVERIFY(!all.contains(QStringLiteral("PRIVATE KEY")));
    // Looks for 40 characters from inside the stored key text, starting at position 40, since key
    // data could be logged without the header the line above searches for.
    QVERIFY(!all.contains(m_cert.pkey.mid(40, 40)));
}

QTEST_MAIN(A1SignerFlowTest)
#include "tst_a1_signer_flow.moc"

#include "FlowFixture.h"
#include "LogCapture.h"
#include "ScriptedKeychain.h"

#include "base/Clock.h"
#include "dao/KeychainSigner.h"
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

    std::unique_ptr<FlowFixture> f;
    CertificateDAO m_cert;
    std::unique_ptr<QSignalSpy> m_signed;
    std::unique_ptr<QSignalSpy> m_failed;
};

void A1SignerFlowTest::init()
{
    f = std::make_unique<FlowFixture>();
    QVERIFY(f->start());
    m_cert = f->storeA1();
    QVERIFY(!m_cert.serial.isEmpty());
    QCOMPARE(m_cert.type, QStringLiteral("A1"));
}

void A1SignerFlowTest::cleanup()
{
    KeychainSigner::install(nullptr);
    m_signed.reset();
    m_failed.reset();
    f.reset();
}

std::unique_ptr<A1SignerFlow> A1SignerFlowTest::newFlow(const QString &code)
{
    auto flow =
        std::make_unique<A1SignerFlow>(code, f->server->baseUrl(), FlowFixture::company, true);
    m_signed = std::make_unique<QSignalSpy>(flow.get(), &SignerFlow::successfullySigned);
    m_failed = std::make_unique<QSignalSpy>(flow.get(), &SignerFlow::erroSigning);
    return flow;
}

bool A1SignerFlowTest::runToEnd(A1SignerFlow &flow, const CertificateDAO &cert)
{
    flow.startFlow(cert, false);
    return waitUntil([this] { return !m_signed->isEmpty() || !m_failed->isEmpty(); }, 10000);
}

void A1SignerFlowTest::masterPasswordSignsAndServerVerifiesEverySignature()
{
    f->server->setHashesPerTransaction(3);
    f->utils().addPassword(FlowFixture::master);
    const QString code = f->newCode();
    auto flow = newFlow(code);
    QVERIFY(runToEnd(*flow, m_cert));

    QCOMPARE(m_signed->size(), 1);
    QCOMPARE(m_failed->size(), 0);
    const FakeUtils::Call ask = f->utils().last("askPasswordDialog");
    QCOMPARE(ask.arguments.value(1).toString(), QStringLiteral("1loadPrivateKey(QString)"));
    QCOMPARE(ask.arguments.value(2).toString(), QStringLiteral("Digite a senha mestra."));
    QCOMPARE(ask.arguments.value(3).toString(), FlowFixture::company);
    QCOMPARE(f->utils().last("showLoadingDialog").arguments,
             QVariantList({FlowFixture::company, QStringLiteral("Assinando...")}));
    QCOMPARE(f->requestsTo("/ozm/signer/syncphase2"), 1);
    QCOMPARE(f->requestsTo("/ozm/signer/phase2"), 0);
    QCOMPARE(f->server->checks().size(), 3);
    for (const FakeSignatureServer::Check &check : f->server->checks())
        QVERIFY(check.valid);
    QVERIFY(f->server->transaction(code).signedOk);
    const SignatureResponse response = m_signed->first().at(0).value<SignatureResponse>();
    QVERIFY(QByteArray::fromBase64(response.raw_signature.toLatin1())
                .contains(FakeSignatureServer::policyLocation()));
}

void A1SignerFlowTest::keySources_data()
{
    QTest::addColumn<bool>("cached");
    QTest::addColumn<bool>("connected");
    QTest::addColumn<QString>("connectionPassword");
    QTest::addColumn<int>("prompts");
    QTest::addColumn<int>("wrongPasswordDialogs");

    QTest::newRow("cache first, even for a connected certificate")
        << true << true << "wrong" << 0 << 0;
    QTest::newRow("connected certificate's password")
        << false << true << FlowFixture::master << 0 << 0;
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
        TokenManager::getInstance()->createToken(m_cert.serial, f->key(), 5);
    CertificateDAO cert = m_cert;
    cert.connection = connected;
    CertificateTransaction::setConnectionCertificatePassword(connectionPassword);
    f->utils().addWarningAnswer(FakeUtils::Answer::TryAgain);
    f->utils().addPassword(FlowFixture::master);

    auto flow = newFlow(f->newCode());
    QVERIFY(runToEnd(*flow, cert));
    QCOMPARE(m_signed->size(), 1);
    QCOMPARE(f->utils().count("askPasswordDialog"), prompts);
    QCOMPARE(f->utils().count("showWrongPasswordDialog"), wrongPasswordDialogs);
    QVERIFY(f->server->checks().last().valid);
}

void A1SignerFlowTest::wrongMasterPasswordAsksAgainOnTryAgain()
{
    f->utils().addPassword("nao-e-esta");
    f->utils().addWarningAnswer(FakeUtils::Answer::TryAgain);
    f->utils().addPassword("nem-esta");
    f->utils().addWarningAnswer(FakeUtils::Answer::TryAgain);
    f->utils().addPassword(FlowFixture::master);

    auto flow = newFlow(f->newCode());
    QVERIFY(runToEnd(*flow, m_cert));
    QCOMPARE(m_signed->size(), 1);
    QCOMPARE(m_failed->size(), 0);
    QCOMPARE(f->utils().count("askPasswordDialog"), 3);
    QCOMPARE(f->utils().count("showWrongPasswordDialog"), 2);
    const FakeUtils::Call wrong = f->utils().last("showWrongPasswordDialog");
    QCOMPARE(wrong.arguments.value(0).toString(), QStringLiteral("Senha inválida"));
    QCOMPARE(wrong.arguments.value(1).toBool(), true);
    QCOMPARE(wrong.arguments.value(2).toString(), FlowFixture::company);
    QCOMPARE(wrong.arguments.value(4).toString(), QStringLiteral("1resetPasswordDialog()"));
    QVERIFY(wrong.arguments.value(5).isNull());
    QCOMPARE(wrong.arguments.value(6).toString(), QStringLiteral("1requestPassword()"));
}

void A1SignerFlowTest::resetFromTheWrongPasswordDialog()
{
    f->utils().addPassword("errada");
    f->utils().addWarningAnswer(FakeUtils::Answer::Accept); // wrong password: reset
    f->utils().addWarningAnswer(FakeUtils::Answer::Accept); // confirm the reset

    auto flow = newFlow(f->newCode());
    flow->startFlow(m_cert, false);
    QTRY_VERIFY_WITH_TIMEOUT(f->utils().count("resetMasterPassword") == 1, 10000);
    QTest::qWait(50);
    const QStringList warnings = f->utils().warningMessages();
    QCOMPARE(warnings.size(), 2);
    QVERIFY(warnings.at(0).startsWith(QStringLiteral("Reiniciar a senha mestra irá APAGAR")));
    QCOMPARE(warnings.at(1), QStringLiteral("Realize a importação dos certificados novamente."));
    QCOMPARE(f->utils().last("showWarningDialog").arguments.value(1).toBool(), false);
    QCOMPARE(m_signed->size(), 0);
    QCOMPARE(m_failed->size(), 0);
    QCOMPARE(f->requestsTo("/ozm/signer/phase1"), 0);
}

void A1SignerFlowTest::cacheKeepsTheKeyForTheConfiguredMinutes()
{
    QDateTime now = QDateTime::currentDateTime();
    Clock::setTestTime(now);
    FlowFixture::setCacheMinutes(5);

    f->utils().addPassword(FlowFixture::master);
    auto first = newFlow(f->newCode());
    QVERIFY(runToEnd(*first, m_cert));
    QCOMPARE(f->utils().count("askPasswordDialog"), 1);
    first.reset();

    Clock::setTestTime(now = now.addSecs(4 * 60 + 59));
    auto second = newFlow(f->newCode());
    QVERIFY(runToEnd(*second, m_cert));
    QCOMPARE(m_signed->size(), 1);
    QCOMPARE(f->utils().count("askPasswordDialog"), 1);
    second.reset();

    Clock::setTestTime(now = now.addSecs(2));
    f->utils().addPassword(FlowFixture::master);
    auto third = newFlow(f->newCode());
    QVERIFY(runToEnd(*third, m_cert));
    QCOMPARE(m_signed->size(), 1);
    QCOMPARE(f->utils().count("askPasswordDialog"), 2);
}

void A1SignerFlowTest::zeroMinutesCachesNothing()
{
    f->utils().addPassword(FlowFixture::master);
    auto first = newFlow(f->newCode());
    QVERIFY(runToEnd(*first, m_cert));
    QCOMPARE(TokenManager::getInstance()->getPkey(m_cert.serial), nullptr);

    f->utils().addPassword(FlowFixture::master);
    auto second = newFlow(f->newCode());
    QVERIFY(runToEnd(*second, m_cert));
    QCOMPARE(f->utils().count("askPasswordDialog"), 2);
}

void A1SignerFlowTest::unreadableCertificateEndsWithoutDialog()
{
    CertificateDAO broken = m_cert;
    broken.certificate =
        QStringLiteral("-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n");
    f->utils().addPassword(FlowFixture::master);
    auto flow = newFlow(f->newCode());
    QVERIFY(runToEnd(*flow, broken));
    QCOMPARE(m_failed->size(), 1);
    QVERIFY(!f->utils().loadingVisible());
    QCOMPARE(f->utils().count("showWrongPasswordDialog"), 0);
    QCOMPARE(f->requestsTo("/ozm/signer/phase1"), 0);
}

void A1SignerFlowTest::failedHashSignatureStopsTheRequest()
{
    // The second of three hashes is no SHA-256 digest, so it cannot be signed.
    const QString code = f->newCode();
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
    f->http().script(
        "GET", "/ozm/signer/phase1",
        HttpFakeReply::json(200, {{"status", QJsonObject{{"code", 0}}}, {"hashes", hashes}}));
    TokenManager::getInstance()->createToken(m_cert.serial, f->key(), 5);

    auto flow = newFlow(code);
    QVERIFY(runToEnd(*flow, m_cert));
    QCOMPARE(m_failed->size(), 1);
    QCOMPARE(m_signed->size(), 0);
    QVERIFY(!f->utils().loadingVisible());
    const FakeUtils::Call warning = f->utils().last("showWarningDialog");
    QVERIFY(warning.arguments.value(0).toString().startsWith(ServerErrorText::signingPrefix));
    QCOMPARE(warning.arguments.value(1).toBool(), true);
    QCOMPARE(warning.arguments.value(2).toString(), FlowFixture::company);
    QTest::qWait(100);
    QCOMPARE(f->requestsTo("/ozm/signer/syncphase2"), 0);
}

void A1SignerFlowTest::keychainKeyUnavailableStopsBeforePhase2()
{
    f->server->setHashesPerTransaction(3);
    ScriptedKeychain keychain;
    keychain.stored = m_cert;
    keychain.key = f->key();
    keychain.answers = {QString(), Config::keyUnavailableText, QString()};
    KeychainSigner::install(&keychain);

    auto flow = newFlow(f->newCode());
    flow->startFlow(m_cert, false);
    QTRY_VERIFY_WITH_TIMEOUT(f->utils().count("showWarningDialog") == 1, 10000);
    QTest::qWait(100);
    QCOMPARE(keychain.signCalls, 2);
    const FakeUtils::Call warning = f->utils().last("showWarningDialog");
    QCOMPARE(warning.arguments.value(0).toString(),
             QStringLiteral("Não foi possível recuperar a chave privada do certificado escolhido. "
                            "Importe o certificado novamente."));
    QCOMPARE(warning.arguments.value(2).toString(), Config::keyUnavailableText);
    QCOMPARE(warning.arguments.value(3).value<QObject *>(), flow.get());
    QCOMPARE(warning.arguments.value(4).toString(), QStringLiteral("1callRetry()"));
    QCOMPARE(f->utils().count("askPasswordDialog"), 0);
    QCOMPARE(f->requestsTo("/ozm/signer/syncphase2"), 0);
    QCOMPARE(m_signed->size() + m_failed->size(), 0);
}

void A1SignerFlowTest::keychainWinsOverTheCache()
{
    ScriptedKeychain keychain;
    keychain.stored = m_cert;
    keychain.key = f->key();
    KeychainSigner::install(&keychain);
    TokenManager::getInstance()->createToken(m_cert.serial, f->key(), 5);

    LogCapture log;
    auto flow = newFlow(f->newCode());
    QVERIFY(runToEnd(*flow, m_cert));
    QCOMPARE(m_signed->size(), 1);
    QCOMPARE(keychain.signCalls, 1);
    // The log names the store this platform signs with.
    QVERIFY(log.contains(QStringLiteral("Signature with SO certificate - Linux NSS database")));
    QVERIFY(!log.contains(QStringLiteral("MacOS")));
}

void A1SignerFlowTest::keychainIdentityFoundOncePerRequest()
{
    f->server->setHashesPerTransaction(4);
    ScriptedKeychain keychain;
    keychain.stored = m_cert;
    keychain.key = f->key();
    KeychainSigner::install(&keychain);

    auto flow = newFlow(f->newCode());
    QVERIFY(runToEnd(*flow, m_cert));
    QCOMPARE(m_signed->size(), 1);
    QCOMPARE(keychain.signCalls, 4);
    QCOMPARE(keychain.signingWithCalls, 1);
}

void A1SignerFlowTest::keychainSigningFailureStopsWithItsDialog()
{
    ScriptedKeychain keychain;
    keychain.stored = m_cert;
    keychain.answers = {QStringLiteral("<empty>")};
    KeychainSigner::install(&keychain);

    auto flow = newFlow(f->newCode());
    flow->startFlow(m_cert, false);
    QTRY_VERIFY_WITH_TIMEOUT(f->utils().count("showWarningDialog") == 1, 10000);
    const FakeUtils::Call warning = f->utils().last("showWarningDialog");
    QCOMPARE(warning.arguments.value(0).toString(),
             QStringLiteral("Não foi possível concluir a assinatura digital. Se o problema "
                            "persistir, entre em contato com o administrador."));
    QCOMPARE(warning.arguments.value(2).toString(), QStringLiteral("Erro ao realizar assinatura"));
    QVERIFY(!f->utils().loadingVisible());
    QTest::qWait(50);
    QCOMPARE(f->requestsTo("/ozm/signer/syncphase2"), 0);
    QCOMPARE(m_signed->size() + m_failed->size(), 0);
}

void A1SignerFlowTest::retryWithOneValidCertificateDoesNothing()
{
    auto flow = newFlow(f->newCode());
    f->utils().clear();
    const int requests = f->http().requestCount();
    flow->callRetry();
    QTest::qWait(50);
    QCOMPARE(f->utils().calls().size(), 0);
    QCOMPARE(f->http().requestCount(), requests);
}

void A1SignerFlowTest::secretsNeverReachTheLog()
{
    LogCapture log(false);
    FlowFixture::setCacheMinutes(5);
    f->utils().addPassword("senha-errada-123");
    f->utils().addWarningAnswer(FakeUtils::Answer::TryAgain);
    f->utils().addPassword(FlowFixture::master);
    const QString code = f->newCode();
    auto flow = newFlow(code);
    QVERIFY(runToEnd(*flow, m_cert));
    QCOMPARE(m_signed->size(), 1);

    const QString all = log.lines().join('\n');
    QVERIFY(all.contains(QStringLiteral("Assinando com certificado A1")));
    for (const QString &secret : {FlowFixture::master, QStringLiteral("senha-errada-123"), code})
        QVERIFY2(!all.contains(secret), qPrintable(secret));
    QVERIFY(!all.contains(QStringLiteral("PRIVATE KEY")));
    QVERIFY(!all.contains(m_cert.pkey.mid(40, 40)));
}

QTEST_MAIN(A1SignerFlowTest)
#include "tst_a1_signer_flow.moc"

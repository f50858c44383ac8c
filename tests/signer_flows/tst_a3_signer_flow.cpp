/*
 * Runs the card-based signing flow from start to finish, with a SoftHSM2 token as the card and the
 * fixture supplying the server and the dialog answers. Before each test, init() creates a token
 * and stores a certificate record that points at it. newFlow() then builds a flow with two fresh
 * spies, and runToEnd() starts it and waits for either spy to fire. Answers are queued before the
 * step that needs them, because the flow takes them as it runs. Logged-in tokens sit in the
 * TokenManager singleton, which outlives the flows, so cleanup() removes the entry and then
 * requires that the driver has no references left.
 */
#include "FlowFixture.h"
#include "LogCapture.h"
#include "Pkcs11Spy.h"
#include "SoftHsmToken.h"
#include "Wait.h"

#include "CertificadoModel.h"
#include "base/Clock.h"
#include "crypto/P11Core.h"
#include "crypto/P11Module.h"
#include "crypto/SmartCard.h"
#include "crypto/SmartCardReader.h"
#include "signer_flows/A3SignerFlow.h"
#include "valmorinde/SignatureController.h"
#include "webclient/valmorinde/RetrySingleton.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <libp11.h>

namespace {

// Both PINs are also searched for in the captured log, so they have to be digit strings that would
// not turn up in a log line by chance.
const QString kPin = QStringLiteral("735194");
const QString kWrongPin = QStringLiteral("862407");
const QString kAskPin = QStringLiteral("Digite a senha do token.");
const QString kWrongPinText = QStringLiteral("Senha inválida.");

// Asks libp11 for the user login (the 0) rather than the security officer's. A null reader, a
// missing slot and a failed query all count as not logged in, so a false result proves a logout
// only if the same reader gave true earlier.
bool slotLoggedIn(SmartCardReader *reader)
{
    int loggedIn = 0;
    return reader && reader->slot() && PKCS11_is_logged_in(reader->slot(), 0, &loggedIn) == 0
           && loggedIn;
}

// SoftHSM2 lists a spare uninitialised slot beside the created token, so taking the first reader
// blindly could pick the wrong one. Returns null if no card is initialised. Callers here use the
// pointer only while the core it came from is in scope.
SmartCardReader *initialisedReader(P11Core &core)
{
    for (SmartCardReader *reader : core.getSmartCardReaders()) {
        if (reader->getSmartCard() && reader->getSmartCard()->isInitialized())
            return reader;
    }
    return nullptr;
}

} // namespace

// The A3 flow against the fake server with a SoftHSM2 token as the card: the
// PIN dialogs, the key cache of logged-in tokens, the token's failures.
class A3SignerFlowTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void wrongPinThenRightPinSigns();
    void cancelAfterWrongPinLeavesTheRequestOpen();
    void cacheKeepsTheLoggedInTokenForTheConfiguredMinutes();
    void zeroMinutesAsksEveryTimeAndUnloadsTheDriver();
    void cacheHitLogsInOnceAndTheEntryLogsOut();
    void releasedEntryLogsTheTokenOut_data();
    void releasedEntryLogsTheTokenOut();
    void cachedContextWithoutTheCertificateLoadsTheDriverAgain();
    void missingDriverOrCard_data();
    void missingDriverOrCard();
    void tokenRemovedWhileCached();
    void tokenRemovedDuringThePinDialog();
    void tokenRemovedAfterPhase1();
    void cacheClearedWhileSigning();
    void controllerStartsTheA3Flow();

private:
    CertificateDAO storeA3(const TestIdentity &identity);
    std::unique_ptr<A3SignerFlow> newFlow(const QString &code);
    bool runToEnd(A3SignerFlow &flow, const CertificateDAO &cert);
    void removeToken();

    std::unique_ptr<FlowFixture> m_signingRig;
    std::unique_ptr<TestIdentity> m_identity;
    std::unique_ptr<SoftHsmToken> m_token;
    // Canonical path of the SoftHSM2 library. It is both the driver stored in the certificate
    // record and the key under which module references are counted.
    QString m_module;
    // Read back from the token in init(); storeA3() copies it, so it must be set before any record
    // is stored.
    QString m_tokenSerial;
    CertificateDAO m_cert;
    // Both spies watch only the flow that newFlow() built last, so their counts start again at
    // zero with each flow.
    std::unique_ptr<QSignalSpy> m_signed;
    std::unique_ptr<QSignalSpy> m_failed;
};

void A3SignerFlowTest::init()
{
    m_signingRig = std::make_unique<FlowFixture>();
    QVERIFY(m_signingRig->start());
    // Each signed request therefore yields three signature checks on the server, which the tests
    // count: 3 for one request, 9 for three.
    m_signingRig->server->setHashesPerTransaction(3);
    m_module = QFileInfo(QStringLiteral(SIGNER_SOFTHSM2_MODULE)).canonicalFilePath();
    CertSpec spec;
    spec.serial = QByteArray::fromHex("3A3B3C3D");
    m_identity = std::make_unique<TestIdentity>(spec);
    m_token = std::make_unique<SoftHsmToken>(m_module);
    const QString error = m_token->create(*m_identity, QStringLiteral("A3TEST"), kPin);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    {
        // The core lives only in this block. If it stayed open it would hold a reference to the
        // module, and the tests that expect a count of 0 would fail.
        P11Core core;
        QVERIFY(core.init(m_module));
        core.loadSmartCardReaders();
        SmartCardReader *reader = initialisedReader(core);
        QVERIFY(reader);
        m_tokenSerial = reader->getSmartCard()->getSerial();
    }
    QVERIFY(!m_tokenSerial.isEmpty());
    // Comes after the block above because the record needs the serial that was read there. The two
    // comparisons below also catch a failed insert, which gives back an empty record.
    m_cert = storeA3(*m_identity);
    QCOMPARE(m_cert.type, QStringLiteral("A3"));
    QCOMPARE(m_cert.token_serial, m_tokenSerial);
}

// The test function has returned by now, so its local flows and cores are gone and only the cache
// entry can still hold the driver. A failed comparison leaves this function early; the next init()
// then replaces the members that were not reset.
void A3SignerFlowTest::cleanup()
{
    m_signed.reset();
    m_failed.reset();
    // Must precede the reference count below, since a cached core keeps the module loaded. It also
    // stops a login from reaching the next test.
    TokenManager::getInstance()->deleteToken(m_cert.serial);
    // An invalid time replaces the fixed one, so a clock moved forward by one test does not carry
    // over to the next.
    Clock::setTestTime(QDateTime());
    QCOMPARE(P11Module::referencesTo(m_module), 0);
    m_signingRig.reset();
    m_token.reset();
    m_identity.reset();
}

// Stores a card record for the identity and reads it back by serial, so the flow works with what
// the database holds. The record points at the current token even if the identity's certificate is
// not on it, which the missing-certificate test relies on. A failed insert gives a default record.
CertificateDAO A3SignerFlowTest::storeA3(const TestIdentity &identity)
{
    CertificateDAO cert(identity.cert());
    cert.type = QStringLiteral("A3");
    cert.token_serial = m_tokenSerial;
    cert.token_driver = m_module;
    if (!CertificateTransaction::insertCertificate(cert))
        return CertificateDAO();
    return CertificateTransaction::getCertBySerial(cert.serial);
}

// Attaches the spies before the caller can start the flow, so a signal emitted inside startFlow()
// is recorded too. Calling it again replaces both spies: a second successful flow gives m_signed a
// size of 1, not 2. The caller owns the flow.
std::unique_ptr<A3SignerFlow> A3SignerFlowTest::newFlow(const QString &code)
{
    auto flow = std::make_unique<A3SignerFlow>(code, m_signingRig->server->baseUrl(),
                                               FlowFixture::company, true);
    m_signed = std::make_unique<QSignalSpy>(flow.get(), &SignerFlow::successfullySigned);
    m_failed = std::make_unique<QSignalSpy>(flow.get(), &SignerFlow::erroSigning);
    return flow;
}

// True means that the flow ended, not that it signed; callers look at the spies for the outcome.
// The flow must be the one newFlow() returned last, since the wait reads the member spies.
bool A3SignerFlowTest::runToEnd(A3SignerFlow &flow, const CertificateDAO &cert)
{
    flow.startFlow(cert, false);
    return waitUntil([this] { return !m_signed->isEmpty() || !m_failed->isEmpty(); }, 10000);
}

// Deletes the token directories from SoftHSM2's store, which has the effect of pulling the card
// while the module stays loaded. A failing check returns from this helper only, so the test is
// marked as failed but its body carries on.
void A3SignerFlowTest::removeToken()
{
    QDir tokens(QDir(m_token->folder()).filePath(QStringLiteral("tokens")));
    for (const QString &name : tokens.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        QVERIFY(QDir(tokens.filePath(name)).removeRecursively());
}

void A3SignerFlowTest::wrongPinThenRightPinSigns()
{
    FlowFixture::setCacheMinutes(5);
    // The three answers are used in this order: the wrong PIN, accepting the warning that follows,
    // then the right PIN in the second dialog.
    m_signingRig->utils().addPassword(kWrongPin);
    m_signingRig->utils().addWarningAnswer(FakeUtils::Answer::Accept);
    m_signingRig->utils().addPassword(kPin);
    LogCapture log;

    const QString code = m_signingRig->newCode();
    auto flow = newFlow(code);
    QVERIFY(runToEnd(*flow, m_cert));

    QCOMPARE(m_signed->size(), 1);
    QCOMPARE(m_failed->size(), 0);
    QCOMPARE(m_signingRig->utils().count("askPasswordDialog"), 2);
    const FakeUtils::Call ask = m_signingRig->utils().last("askPasswordDialog");
    // The leading 1 is what Qt's SLOT() macro puts before a signature. The dialog is given its
    // callback as text, so renaming the slot breaks the call at run time, not at compile time.
    QCOMPARE(ask.arguments.value(1).toString(), QStringLiteral("1loadPrivateKey(QString)"));
    QCOMPARE(ask.arguments.value(2).toString(), kAskPin);
    QCOMPARE(ask.arguments.value(3).toString(), FlowFixture::company);
    QCOMPARE(m_signingRig->utils().warningMessages(), QStringList{kWrongPinText});
    const FakeUtils::Call wrong = m_signingRig->utils().last("showWarningDialog");
    QCOMPARE(wrong.arguments.value(1).toBool(), true);
    QCOMPARE(wrong.arguments.value(2).toString(), FlowFixture::company);
    // Argument 4 is the slot for accepting, which asks for the PIN again. Argument 5, for
    // declining, is null, so cancelling calls nothing back.
    QCOMPARE(wrong.arguments.value(4).toString(), QStringLiteral("1openPasswordDialog()"));
    QVERIFY(wrong.arguments.value(5).isNull());

    // All three hashes travel in a single phase 2 request, hence one request but three checks.
    QCOMPARE(m_signingRig->requestsTo("/ozm/signer/syncphase2"), 1);
    QCOMPARE(m_signingRig->server->checks().size(), 3);
    for (const FakeSignatureServer::Check &check : m_signingRig->server->checks())
        QVERIFY(check.valid);
    QVERIFY(m_signingRig->server->transaction(code).signedOk);
    QVERIFY(log.contains(QStringLiteral("Senha Errada!")));
    // Neither PIN may appear in the log, whether the login failed or succeeded.
    for (const QString &line : log.lines()) {
        QVERIFY2(!line.contains(kPin), qPrintable(line));
        QVERIFY2(!line.contains(kWrongPin), qPrintable(line));
    }
}

// Declining the warning ends neither in success nor in failure: no signal is emitted and the
// server is never contacted, so the request can still be signed later.
void A3SignerFlowTest::cancelAfterWrongPinLeavesTheRequestOpen()
{
    m_signingRig->utils().addPassword(kWrongPin);
    m_signingRig->utils().addWarningAnswer(FakeUtils::Answer::Reject);
    auto flow = newFlow(m_signingRig->newCode());
    flow->startFlow(m_cert, false);
    // runToEnd() would not do here, because it waits for a signal that this path does not emit.
    // The warning is the last visible event.
    QTRY_VERIFY_WITH_TIMEOUT(m_signingRig->utils().count("showWarningDialog") == 1,
                             scaledWait(10000));
    // Keeps watching for a short while so that a late second dialog, signal or request is caught.
    // The comparisons below repeat the conditions to show the actual counts on failure.
    QVERIFY(nothingHappensWithin(50, [this] {
        return m_signingRig->utils().count("askPasswordDialog") > 1
               || m_signed->size() + m_failed->size() > 0
               || m_signingRig->requestsTo("/ozm/signer/phase1") > 0;
    }));
    QCOMPARE(m_signingRig->utils().count("askPasswordDialog"), 1);
    QCOMPARE(m_signed->size(), 0);
    QCOMPARE(m_failed->size(), 0);
    QCOMPARE(m_signingRig->requestsTo("/ozm/signer/phase1"), 0);
}

// The clock is set by hand: the entry is made at minute 0 with a life of 5, used at minute 4 and
// found expired at minute 6. The use at minute 4 does not extend it; otherwise it would last until
// minute 9 and the third flow would not ask.
void A3SignerFlowTest::cacheKeepsTheLoggedInTokenForTheConfiguredMinutes()
{
    QDateTime now = QDateTime::currentDateTime();
    Clock::setTestTime(now);
    FlowFixture::setCacheMinutes(5);

    m_signingRig->utils().addPassword(kPin);
    auto first = newFlow(m_signingRig->newCode());
    QVERIFY(runToEnd(*first, m_cert));
    QCOMPARE(m_signed->size(), 1);
    first.reset();
    QVERIFY(TokenManager::getInstance()->getP11Core(m_cert.serial));

    Clock::setTestTime(now = now.addSecs(4 * 60));
    auto second = newFlow(m_signingRig->newCode());
    QVERIFY(runToEnd(*second, m_cert));
    QCOMPARE(m_signed->size(), 1);
    // Still the first flow's dialog; the second one signed with the cached login.
    QCOMPARE(m_signingRig->utils().count("askPasswordDialog"), 1);
    second.reset();

    Clock::setTestTime(now = now.addSecs(2 * 60));
    m_signingRig->utils().addPassword(kPin);
    auto third = newFlow(m_signingRig->newCode());
    QVERIFY(runToEnd(*third, m_cert));
    QCOMPARE(m_signed->size(), 1);
    QCOMPARE(m_signingRig->utils().count("askPasswordDialog"), 2);
    // Three flows with three hashes each.
    QCOMPARE(m_signingRig->server->checks().size(), 9);
    for (const FakeSignatureServer::Check &check : m_signingRig->server->checks())
        QVERIFY(check.valid);
}

// With zero minutes nothing is kept, so the number of dialogs equals the round and the cache has
// no entry even while the finished flow still exists.
void A3SignerFlowTest::zeroMinutesAsksEveryTimeAndUnloadsTheDriver()
{
    FlowFixture::setCacheMinutes(0);
    for (int round = 1; round <= 2; ++round) {
        m_signingRig->utils().addPassword(kPin);
        auto flow = newFlow(m_signingRig->newCode());
        QVERIFY(runToEnd(*flow, m_cert));
        QCOMPARE(m_signed->size(), 1);
        QCOMPARE(m_signingRig->utils().count("askPasswordDialog"), round);
        QCOMPARE(TokenManager::getInstance()->getP11Core(m_cert.serial), nullptr);
        // The flow has to go before the count is read, because until then it may still hold the
        // driver itself.
        flow.reset();
        QCOMPARE(P11Module::referencesTo(m_module), 0);
    }
}

void A3SignerFlowTest::cacheHitLogsInOnceAndTheEntryLogsOut()
{
    // opensc's pkcs11-spy between libp11 and SoftHSM2 records every call.
    const QString spy = QFileInfo(QStringLiteral(SIGNER_PKCS11_SPY)).canonicalFilePath();
    // canonicalFilePath() gives an empty string for a file that does not exist, so this reports
    // the missing package rather than a later load error.
    QVERIFY2(!spy.isEmpty(), "pkcs11-spy.so not found: install opensc");
    const Pkcs11Spy calls(spy, m_module);
    const auto calledTimes = [&calls](const QString &function) { return calls.calls(function); };

    FlowFixture::setCacheMinutes(5);
    CertificateDAO cert = m_cert;
    // Only the copy's driver changes. The serial stays the same, so the entry can still be deleted
    // below through m_cert.
    cert.token_driver = spy;
    m_signingRig->utils().addPassword(kPin);
    // One PIN is queued for two rounds; the second has to sign from the cache.
    for (int round = 0; round < 2; ++round) {
        auto flow = newFlow(m_signingRig->newCode());
        QVERIFY(runToEnd(*flow, cert));
        QCOMPARE(m_signed->size(), 1);
    }
    QCOMPARE(m_signingRig->utils().count("askPasswordDialog"), 1);
    QCOMPARE(calledTimes(QStringLiteral("C_Login")), 1);
    // Both flows are destroyed by now and the token is still logged in: the login belongs to the
    // cache entry, not to the flow that opened it.
    QCOMPARE(calledTimes(QStringLiteral("C_Logout")), 0);
    TokenManager::getInstance()->deleteToken(m_cert.serial);
    QCOMPARE(calledTimes(QStringLiteral("C_Logout")), 1);
    // cleanup() counts references to m_module only, so the spy's own path has to be checked here.
    QCOMPARE(P11Module::referencesTo(spy), 0);
}

void A3SignerFlowTest::releasedEntryLogsTheTokenOut_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("deleteToken") << "deleteToken";
    QTest::newRow("expiry") << "expiry";
    QTest::newRow("clearTokens") << "clearTokens";
}

// Each row drops the cache entry in a different way, and each must log the token out at once, not
// merely unload the driver.
void A3SignerFlowTest::releasedEntryLogsTheTokenOut()
{
    QFETCH(QString, how);
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    QDateTime now = QDateTime::currentDateTime();
    Clock::setTestTime(now);
    FlowFixture::setCacheMinutes(5);

    // Another user of the module (the certificate lists) keeps it loaded.
    P11Core lists;
    // Without this second reference, dropping the entry would unload the module and end the login
    // anyway, and a missing logout would go unnoticed. PKCS#11 login state is shared by all
    // sessions an application has with a token, so this core's slot shows the login made by the
    // flow.
    QVERIFY(lists.init(m_module));
    lists.loadSmartCardReaders();
    SmartCardReader *listed = initialisedReader(lists);
    QVERIFY(listed);

    m_signingRig->utils().addPassword(kPin);
    auto flow = newFlow(m_signingRig->newCode());
    QVERIFY(runToEnd(*flow, m_cert));
    QCOMPARE(m_signed->size(), 1);
    flow.reset();
    QPointer<P11Core> cached = TokenManager::getInstance()->getP11Core(m_cert.serial);
    QVERIFY(cached);
    // Shows that the reader can see the login, which gives the negated check below its meaning.
    QVERIFY(slotLoggedIn(listed));

    if (how == QLatin1String("deleteToken")) {
        TokenManager::getInstance()->deleteToken(m_cert.serial);
    } else if (how == QLatin1String("expiry")) {
        // Six minutes is past the entry's five. No event loop runs in between, so the entry must
        // be gone by the time hasToken() returns.
        Clock::setTestTime(now = now.addSecs(6 * 60));
        QVERIFY(!TokenManager::getInstance()->hasToken());
    } else {
        TokenManager::getInstance()->clearTokens();
    }
    // The core must already be destroyed here; a deletion left to the event loop would not have
    // happened yet.
    QVERIFY(cached.isNull());
    QVERIFY(!slotLoggedIn(listed));
    // The remaining reference is the one held by lists.
    QCOMPARE(P11Module::referencesTo(m_module), 1);
}

// A cached core that does not lead to the certificate is dropped and the driver is loaded once
// more. As the certificate is not on the token either, the flow then ends with the not-found
// warning, before any PIN dialog or server request.
void A3SignerFlowTest::cachedContextWithoutTheCertificateLoadsTheDriverAgain()
{
    CertSpec spec;
    spec.serial = QByteArray::fromHex("0B0B0B");
    spec.freshKey = true;
    TestIdentity other(spec);
    const CertificateDAO missing = storeA3(other);
    QVERIFY(!missing.serial.isEmpty());
    QPointer<P11Core> context = new P11Core();
    QVERIFY(context->init(m_module));
    // The cache takes over the core: the test never deletes it, yet the pointer is expected to be
    // null after the flow.
    TokenManager::getInstance()->createToken(missing.serial, context.data(), 5);

    // Starts after the init() above, so the load message checked below can only come from the
    // flow.
    LogCapture log;
    auto flow = newFlow(m_signingRig->newCode());
    QVERIFY(runToEnd(*flow, missing));
    QVERIFY(context.isNull());
    QCOMPARE(TokenManager::getInstance()->getP11Core(missing.serial), nullptr);
    QVERIFY(log.contains(QStringLiteral("Initialization with lib: ") + m_module));
    QCOMPARE(m_failed->size(), 1);
    QCOMPARE(m_signingRig->utils().warningMessages(),
             QStringList{A3SignerFlow::certificateNotFoundText});
    QCOMPARE(m_signingRig->utils().count("askPasswordDialog"), 0);
    QCOMPARE(m_signingRig->requestsTo("/ozm/signer/phase1"), 0);
}

void A3SignerFlowTest::missingDriverOrCard_data()
{
    QTest::addColumn<QString>("driver");
    QTest::addColumn<QString>("tokenSerial");
    QTest::addColumn<QString>("message");

    QTest::newRow("driver not in a module folder")
        << "/tmp/libsofthsm2.so" << QString() << "Error initializing pkcs11 module:";
    QTest::newRow("unknown driver")
        << "no-such-driver" << QString() << "Error initializing pkcs11 module:";
    QTest::newRow("card not inserted")
        << QString() << "00000000DEADBEEF" << A3SignerFlow::cardNotFoundText;
    QTest::newRow("record without token serial")
        << QString() << "" << A3SignerFlow::cardNotFoundText;
}

void A3SignerFlowTest::missingDriverOrCard()
{
    QFETCH(QString, driver);
    QFETCH(QString, tokenSerial);
    QFETCH(QString, message);

    CertificateDAO cert = m_cert;
    // A null column keeps the value from m_cert, so each row spoils one field and leaves the other
    // valid. An empty text is not null and does replace the value.
    if (!driver.isNull())
        cert.token_driver = driver;
    if (!tokenSerial.isNull())
        cert.token_serial = tokenSerial;
    auto flow = newFlow(m_signingRig->newCode());
    QVERIFY(runToEnd(*flow, cert));
    QCOMPARE(m_failed->size(), 1);
    const FakeUtils::Call warning = m_signingRig->utils().last("showWarningDialog");
    // Only the beginning is compared, because the driver message goes on after the colon.
    QVERIFY2(warning.arguments.value(0).toString().startsWith(message),
             qPrintable(warning.arguments.value(0).toString()));
    QCOMPARE(warning.arguments.value(1).toBool(), true);
    QCOMPARE(warning.arguments.value(2).toString(), FlowFixture::company);
    QCOMPARE(m_signingRig->utils().count("askPasswordDialog"), 0);
    QCOMPARE(m_signingRig->requestsTo("/ozm/signer/phase1"), 0);
}

// The cache still holds a logged-in core when the card disappears, so the second flow has to
// notice that before it signs with it.
void A3SignerFlowTest::tokenRemovedWhileCached()
{
    FlowFixture::setCacheMinutes(5);
    m_signingRig->utils().addPassword(kPin);
    auto first = newFlow(m_signingRig->newCode());
    QVERIFY(runToEnd(*first, m_cert));
    QCOMPARE(m_signed->size(), 1);
    first.reset();

    removeToken();
    auto second = newFlow(m_signingRig->newCode());
    QVERIFY(runToEnd(*second, m_cert));
    QCOMPARE(m_failed->size(), 1);
    QCOMPARE(m_signed->size(), 0);
    QCOMPARE(m_signingRig->utils().warningMessages(), QStringList{A3SignerFlow::cardNotFoundText});
    QCOMPARE(m_signingRig->utils().last("showWarningDialog").arguments.value(2).toString(),
             FlowFixture::company);
    // This dialog and the phase 1 request below both belong to the first flow; the second stopped
    // before either.
    QCOMPARE(m_signingRig->utils().count("askPasswordDialog"), 1);
    QCOMPARE(m_signingRig->requestsTo("/ozm/signer/phase1"), 1);
    QVERIFY(!m_signingRig->utils().loadingVisible());
    // A card put back later is loaded and logged in afresh.
    QCOMPARE(TokenManager::getInstance()->getP11Core(m_cert.serial), nullptr);
}

// No password is queued, so the dialog stays unanswered while the card is removed.
// loadPrivateKey() is then called directly, as the dialog's callback would do, and the failure is
// expected before it returns.
void A3SignerFlowTest::tokenRemovedDuringThePinDialog()
{
    auto flow = newFlow(m_signingRig->newCode());
    flow->startFlow(m_cert, false);
    QCOMPARE(m_signingRig->utils().count("askPasswordDialog"), 1);
    removeToken();
    flow->loadPrivateKey(kPin);
    QCOMPARE(m_failed->size(), 1);
    QCOMPARE(m_signingRig->utils().warningMessages(), QStringList{A3SignerFlow::cardNotFoundText});
    QCOMPARE(m_signingRig->requestsTo("/ozm/signer/phase1"), 0);
}

void A3SignerFlowTest::tokenRemovedAfterPhase1()
{
    FlowFixture::setCacheMinutes(5);
    m_signingRig->utils().addPassword(kPin);
    auto flow = newFlow(m_signingRig->newCode());
    // Runs before the flow's own receiver, which connects when it signs.
    connect(flow->serverClient(), qOverload<QList<Hash>, Status>(&OzmClient::phase1Finished), this,
            [this] { removeToken(); });
    // Qt calls slots in the order they were connected, so the token is already gone when the flow
    // tries to sign the hashes it has just received.
    QVERIFY(runToEnd(*flow, m_cert));
    QCOMPARE(m_failed->size(), 1);
    QCOMPARE(m_signed->size(), 0);
    const QStringList warnings = m_signingRig->utils().warningMessages();
    QCOMPARE(warnings.size(), 1);
    QVERIFY(warnings.first().startsWith(QStringLiteral("Erro durante o processo de assinatura:")));
    // Signing fails locally, so nothing is sent for phase 2.
    QCOMPARE(m_signingRig->requestsTo("/ozm/signer/syncphase2"), 0);
    QVERIFY(!m_signingRig->utils().loadingVisible());
}

void A3SignerFlowTest::cacheClearedWhileSigning()
{
    // The settings screen may clear the cache while a cached login signs:
    // the token is logged out, the key stays safe to call and simply fails.
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    FlowFixture::setCacheMinutes(5);
    m_signingRig->utils().addPassword(kPin);
    auto first = newFlow(m_signingRig->newCode());
    QVERIFY(runToEnd(*first, m_cert));
    first.reset();

    auto second = newFlow(m_signingRig->newCode());
    connect(second->serverClient(), qOverload<QList<Hash>, Status>(&OzmClient::phase1Finished),
            this, [] { TokenManager::getInstance()->clearTokens(); });
    QVERIFY(runToEnd(*second, m_cert));
    QCOMPARE(m_failed->size(), 1);
    QCOMPARE(m_signingRig->utils().count("askPasswordDialog"), 1);
    // This is the first flow's request; the second has no signatures to send.
    QCOMPARE(m_signingRig->requestsTo("/ozm/signer/syncphase2"), 1);
    // The cache has let go, but the second flow still holds the core and keeps the module loaded.
    // That is why its key can still be called, and why the count falls to 0 only after the reset
    // below.
    QCOMPARE(P11Module::referencesTo(m_module), 1);
    second.reset();
    QCOMPARE(P11Module::referencesTo(m_module), 0);
}

void A3SignerFlowTest::controllerStartsTheA3Flow()
{
    CertificadoModel model;
    SignatureController controller(&model);
    // The singleton keeps a plain pointer to this local object, so it must be set back to null
    // before the function ends.
    RetrySingleton::getInstance()->setController(&controller);
    const QString code = m_signingRig->newCode();
    QUrlQuery query;
    query.addQueryItem("code", code);
    query.addQueryItem("identifier", m_cert.identifier);
    query.addQueryItem("url", m_signingRig->server->baseUrl());
    query.addQueryItem("company", "Empresa Exemplo");
    m_signingRig->utils().addPassword(kPin);
    // Full encoding keeps the characters of the nested server address and the space in the company
    // name from breaking the link's own query.
    controller.urlSelected("ozm://signer.valmorinde.com.br/sign?"
                           + query.toString(QUrl::FullyEncoded));
    // The controller creates the flow itself, so there are no spies to wait on; the success
    // message marks the end instead.
    QTRY_VERIFY_WITH_TIMEOUT(m_signingRig->utils().warningMessages().contains(
                                 QStringLiteral("Assinaturas realizadas com sucesso")),
                             scaledWait(10000));
    QCOMPARE(m_signingRig->utils().last("askPasswordDialog").arguments.value(2).toString(),
             kAskPin);
    QCOMPARE(m_signingRig->utils().last("askPasswordDialog").arguments.value(3).toString(),
             QStringLiteral("Empresa Exemplo"));
    QVERIFY(m_signingRig->server->transaction(code).signedOk);
    RetrySingleton::getInstance()->setController(nullptr);
    // Carries out pending deleteLater() calls now, so that objects merely waiting for deletion do
    // not still hold the driver when cleanup() counts references.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QTEST_MAIN(A3SignerFlowTest)
#include "tst_a3_signer_flow.moc"

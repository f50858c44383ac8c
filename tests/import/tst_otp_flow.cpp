/*
 * Plays the tokenization of a certificate against a fake signature server, from the authorisation
 * request over the web page's last address and the token exchange to the stored seed. start()
 * begins it, endPage() waits for the page and answers as the web view would, and settled() waits
 * for the closing dialog, in that order. A seed in the first reply skips both page and dialog.
 * Config is shared by all tests, so those that obtain a seed call invalidateOTP() before they
 * start again or end.
 */
#include "../cloud/CloudFixture.h"
#include "LogCapture.h"
#include "OtpTestSupport.h"
#include "Wait.h"

#include "ImportFlow.h"
#include "platform/Keychain.h"
#include "signer_build_settings.h"

#include <QJsonObject>
#include <QRegularExpression>
#include <QTest>

using namespace OtpTestSupport;

// A test data column needs a type known to Qt's meta-type system, and failures_data() has a column
// of reply bodies.
Q_DECLARE_METATYPE(QJsonObject)

// Tokenization of a certificate against the fake signature server: the
// calls and what they carry, what is stored and where, and every failure.
class OtpFlowTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void providerTyping_data();
    void providerTyping();
    void seedAtOnceStoresWithoutDialog();
    void failures_data();
    void failures();
    void unknownSerialStartsNothing();
    void invalidateWithoutOtpStillPosts();
    void secretsNeverLogged();

private:
    // Starts a tokenization as the page's "Continuar" does.
    void start(const QString &serial);
    QObject *waitForPage();
    // A failed check in here returns from this helper only; the calling test goes on with its next
    // line.
    void endPage(bool denied = false);
    bool settled();
    void expectNothingStored();

    // Declared before the flow, so the server outlives the object that talks to it.
    std::unique_ptr<CloudFixture> m_fixture;
    std::unique_ptr<ImportFlow> m_flow;
};

void OtpFlowTest::init()
{
    m_fixture = std::make_unique<CloudFixture>();
    QVERIFY(m_fixture->start());
    m_fixture->utils().setDirectAnswers(true);
    // Both models are null: tokenization has to work without any certificate list.
    m_flow = std::make_unique<ImportFlow>(nullptr, nullptr);
    // A static member, so a serial left pending by an earlier test would still be there.
    Config::pendingOtpSerial.clear();
}

// The flow goes first, while the server behind its requests still exists. QtTest calls this after
// a failed test too.
void OtpFlowTest::cleanup()
{
    m_flow.reset();
    Config::pendingOtpSerial.clear();
    m_fixture.reset();
}

// The value 100 is no sign of success, since an unknown serial returns it as well. How the
// tokenization went shows in the dialogs and in Config.
void OtpFlowTest::start(const QString &serial)
{
    // The page sets its loading state before it asks for a code. Setting it here lets the failure
    // tests prove that the flow ends it.
    Config::getInstance()->otpPageStartedLoading();
    QCOMPARE(m_flow->createOTP(serial), 100);
}

// Returns the object the flow named as receiver of the page's result, or null if no page opens
// within five seconds. An earlier page still on record would satisfy the wait at once, so a second
// run needs the record cleared first.
QObject *OtpFlowTest::waitForPage()
{
    if (!waitUntil([this] { return m_fixture->utils().count("webViewAuthorize") > 0; }, 5000))
        return nullptr;
    return m_fixture->utils().last("webViewAuthorize").arguments.value(1).value<QObject *>();
}

// The web view hands the page's last address to the receiver it was given.
void OtpFlowTest::endPage(bool denied)
{
    QObject *receiver = waitForPage();
    QVERIFY(receiver);
    const FakeOtpService &otp = m_fixture->server->otp();
    const QString finalUrl = denied ? otp.deniedUrl() : otp.finalUrl();
    const FakeUtils::Call page = m_fixture->utils().last("webViewAuthorize");
    // The leading 1 is what Qt's SLOT() macro puts before a signature. invokeMethod() below takes
    // the bare name without it.
    QCOMPARE(page.arguments.value(2).toString(), QStringLiteral("1receiveOauthUriOTP(QString)"));
    QCOMPARE(page.arguments.value(3).toString(), QStringLiteral("1windowClosed()"));
    QCOMPARE(page.arguments.value(4).toBool(), false);
    // The call returns false if the receiver has no such slot, so a renamed slot fails here and
    // not in a later timeout.
    QVERIFY(QMetaObject::invokeMethod(receiver, "receiveOauthUriOTP", Q_ARG(QString, finalUrl)));
}

// The flow is over once a dialog told the user how it went.
bool OtpFlowTest::settled()
{
    // Useless for a seed handed out at once, which shows no dialog; that test waits for the seed
    // itself.
    return waitUntil([this] { return m_fixture->utils().count("showWarningDialog") > 0; }, 5000);
}

// Looks at each place a seed could stay: the values Config holds in memory, the saved setting and
// the system keychain.
void OtpFlowTest::expectNothingStored()
{
    Config *config = Config::getInstance();
    QVERIFY(config->totpSeed().isEmpty());
    QVERIFY(config->totpCertificate().isEmpty());
    QVERIFY(!config->getExitsActiveOTP());
    QVERIFY(Config::getConfigValue(Config::TOTP_SEED).toString().isEmpty());
    // A missing entry and an entry with an empty value both count as nothing stored.
    QVERIFY(!Keychain::system().read(Config::TOTP_SEED).found()
            || Keychain::system().read(Config::TOTP_SEED).value.isEmpty());
}

// The stored provider name goes through two mappings, one for the authorisation and one for the
// token exchange. The kind is what the page is expected to show for the certificate's type, "0"
// for A1 and "1" for a cloud certificate.
void OtpFlowTest::providerTyping_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("storedPsc");
    QTest::addColumn<QString>("sentPsc");
    QTest::addColumn<QString>("exchangePsc");
    QTest::addColumn<QString>("kind");
    // An A1 certificate has no provider to ask, so the name stored with it must not matter: this
    // row and the next expect the same values.
    QTest::newRow("a1 whatever its psc") << "A1"
                                         << "vidaas"
                                         << "VALMORINDE_SIGNER"
                                         << "NOT_SUPPORTED"
                                         << "0";
    QTest::newRow("a1 without psc") << "A1"
                                    << ""
                                    << "VALMORINDE_SIGNER"
                                    << "NOT_SUPPORTED"
                                    << "0";
    QTest::newRow("cloud vidaas") << "HSM"
                                  << "vidaas"
                                  << "VIDAAS"
                                  << "VIDAAS"
                                  << "1";
    // The stored spelling is turned into capitals, BirdID to BIRDID, and both requests carry the
    // same name.
    QTest::newRow("cloud birdid") << "HSM"
                                  << "BirdID"
                                  << "BIRDID"
                                  << "BIRDID"
                                  << "1";
}

// The whole exchange for one certificate: what the authorisation and the
// token exchange carry, and what the page then shows.
void OtpFlowTest::providerTyping()
{
    QFETCH(QString, type);
    QFETCH(QString, storedPsc);
    QFETCH(QString, sentPsc);
    QFETCH(QString, exchangePsc);
    QFETCH(QString, kind);
    const CertificateDAO cert = storeCertificate(type, storedPsc, "0F7A01");
    QVERIFY(!cert.serial.isEmpty());
    // The setting counts in hours while the request counts in seconds: 2 becomes the lifetime 7200
    // checked below. It has to be set before start(), which builds the request.
    Config::setConfigValue(QStringLiteral("n_tempo_otp"), QStringLiteral("2"));
    start(cert.serial);
    // The serial is pending as soon as createOTP() returns, before any reply has been handled.
    QCOMPARE(Config::pendingOtpSerial, cert.serial);
    HttpFakeServer &http = m_fixture->server->http();
    QTRY_VERIFY_WITH_TIMEOUT(!http.requestsTo("/ozm/signer/authorize_otp_app").isEmpty(),
                             scaledWait(5000));
    const HttpFakeRequest authorize = http.requestsTo("/ozm/signer/authorize_otp_app").first();
    // The whole PEM text, header lines included, is encoded once more with the URL alphabet, where
    // - and _ replace + and /. The same value is expected in both requests and in Config.
    const QString pemCode =
        QString::fromLatin1(cert.certificate.toUtf8().toBase64(QByteArray::Base64UrlEncoding));
    QStringList names;
    for (const auto &item : authorize.queryItems)
        names.append(item.first);
    // Names are compared as an ordered list, so an added, missing or moved parameter fails the
    // test.
    QCOMPARE(names, (QStringList{"response_type", "code_challenge", "code_challenge_method",
                                 "scope", "lifetime", "psc", "login_hint", "certificate",
                                 "signerVersion", "client_id"}));
    QCOMPARE(authorize.query("response_type"), QStringLiteral("code"));
    // An S256 challenge is a SHA-256 hash of 32 bytes, and 256 bits at 6 bits a character make 43
    // characters without padding.
    QCOMPARE(authorize.query("code_challenge").size(), 43);
    QCOMPARE(authorize.query("code_challenge_method"), QStringLiteral("S256"));
    QCOMPARE(authorize.query("scope"), QStringLiteral("signature_session"));
    QCOMPARE(authorize.query("lifetime"), QStringLiteral("7200"));
    QCOMPARE(authorize.query("psc"), sentPsc);
    QCOMPARE(authorize.query("login_hint"), QStringLiteral("52998224725"));
    QCOMPARE(authorize.query("certificate"), pemCode);
    QCOMPARE(authorize.query("signerVersion"), QStringLiteral(SIGNER_VERSION));
    // The name is in the list above, so the parameter is sent, but with no value.
    QCOMPARE(authorize.query("client_id"), QString());

    endPage();
    QVERIFY(settled());
    QCOMPARE(m_fixture->server->otp().refusals(), QStringList());
    const HttpFakeRequest exchange = http.requestsTo("/ozm/signer/token_otp_app").first();
    QCOMPARE(exchange.form("grant_type"), QStringLiteral("client_credentials"));
    QCOMPARE(exchange.form("psc"), exchangePsc);
    // The exchange asks for 30 although the setting is 2, so this lifetime does not follow the
    // user's choice.
    QCOMPARE(exchange.form("lifetime"), QStringLiteral("30"));
    QCOMPARE(exchange.form("certificate"), pemCode);
    QVERIFY(!exchange.hasHeader("client_secret") && exchange.form("client_secret").isNull());

    QCOMPARE(m_fixture->utils().warningMessages(),
             QStringList{QStringLiteral("Tokenização realizada com sucesso!")});
    Config *config = Config::getInstance();
    QCOMPARE(config->totpType(), type == "A1" ? QStringLiteral("A1") : QStringLiteral("HSM"));
    QCOMPARE(config->totpCertificate(), pemCode);
    // The lifetime kept is neither the 7200 of the authorisation nor the 30 of the exchange.
    QCOMPARE(config->totpLifetime(), QStringLiteral("300"));
    QCOMPARE(config->getTOTPCode(), m_fixture->server->otp().lastCode());
    QVERIFY(config->getExitsActiveOTP());
    QString shown;
    QVERIFY2(pageShowsCode(m_fixture->server->otp().seed(), kind, &shown), qPrintable(shown));
    QCOMPARE(config->getTotpCertificateAssembled().value("name").toString(), cert.common_name);
    // The next row starts from the same Config, so the seed must not stay there.
    m_flow->invalidateOTP();
}

// A server that hands out the seed at once: stored, and no dialog.
void OtpFlowTest::seedAtOnceStoresWithoutDialog()
{
    const CertificateDAO cert = storeCertificate("A1", QString(), "0F7A02");
    m_fixture->server->otp().setAuthorization(FakeOtpService::Authorization::Seed);
    start(cert.serial);
    QTRY_VERIFY_WITH_TIMEOUT(!Config::getInstance()->totpSeed().isEmpty(), scaledWait(5000));
    QCOMPARE(Config::getInstance()->totpSeed(), m_fixture->server->otp().seed());
    QCOMPARE(m_fixture->utils().count("webViewAuthorize"), 0);
    QCOMPARE(m_fixture->utils().count("showWarningDialog"), 0);
    m_flow->invalidateOTP();
}

// The stage says where the failure happens and decides which other columns count: a scripted reply
// for stages 0 and 2, the way the page ends for stage 1. A seed and its lifetime are accepted or
// refused together, so one bad value is enough for the invalid text.
void OtpFlowTest::failures_data()
{
    QTest::addColumn<int>("stage");         // 0: authorisation reply, 1: page end, 2: token reply
    QTest::addColumn<int>("httpStatus");    // scripted reply status, 0 for none
    QTest::addColumn<QJsonObject>("reply"); // scripted reply body
    QTest::addColumn<QString>("pageEnd");   // "denied", "closed", "incompatible" or empty
    QTest::addColumn<QString>("message");
    const QString invalid =
        QStringLiteral("O servidor não entregou um OTP válido. Nada foi guardado.");
    QTest::newRow("server error") << 0 << 500 << QJsonObject{{"status", "boom"}} << ""
                                  << "Não foi possível fazer a tokenização: o servidor respondeu "
                                     "com o código 500.";
    QTest::newRow("no seed at once")
        << 0 << 200 << QJsonObject{{"expires_in", 300}} << "" << invalid;
    QTest::newRow("empty seed at once")
        << 0 << 200 << QJsonObject{{"otp_seed", ""}, {"expires_in", 300}} << "" << invalid;
    QTest::newRow("lifetime zero")
        << 0 << 200 << QJsonObject{{"otp_seed", "JBSWY3DPEHPK3PXP"}, {"expires_in", 0}} << ""
        << invalid;
    // One second more than an hour, with a seed that is fine in itself, so only the lifetime can
    // be the reason.
    QTest::newRow("lifetime too long")
        << 0 << 200 << QJsonObject{{"otp_seed", "JBSWY3DPEHPK3PXP"}, {"expires_in", 3601}} << ""
        << invalid;
    // The number has to be a JSON number; the text "300" is refused although it could be
    // converted.
    QTest::newRow("lifetime as text")
        << 0 << 200 << QJsonObject{{"otp_seed", "JBSWY3DPEHPK3PXP"}, {"expires_in", "300"}} << ""
        << invalid;
    QTest::newRow("seed too short")
        << 0 << 200 << QJsonObject{{"otp_seed", "JBSWY3D"}, {"expires_in", 300}} << "" << invalid;
    // Every A is a valid Base32 character, so the 48 characters can fail only by their length.
    QTest::newRow("seed too long")
        << 0 << 200 << QJsonObject{{"otp_seed", QString(48, QLatin1Char('A'))}, {"expires_in", 300}}
        << "" << invalid;
    QTest::newRow("lifetime with a fraction")
        << 0 << 200 << QJsonObject{{"otp_seed", "JBSWY3DPEHPK3PXP"}, {"expires_in", 300.5}} << ""
        << invalid;
    QTest::newRow("denied at the provider") << 1 << 0 << QJsonObject() << "denied"
                                            << "Erro durante o processo de Autorização: \n\n"
                                               "Autorização negada pelo PSC";
    QTest::newRow("page closed") << 1 << 0 << QJsonObject() << "closed"
                                 << "Janela de comunicação com o PSC fechada pelo usuário";
    QTest::newRow("outdated version")
        << 1 << 0 << QJsonObject() << "incompatible" << OzmClient::outdatedVersionText;
    QTest::newRow("token without seed")
        << 2 << 200 << QJsonObject{{"expires_in", 300}} << "" << invalid;
    // A refusal at this stage gets the general text about an invalid OTP, whereas the first row
    // reports the server's status code.
    QTest::newRow("token refused")
        << 2 << 400 << QJsonObject{{"error", "invalid_grant"}} << "" << invalid;
    // The reply does not name the provider. VIDAAS in the text comes from the certificate that
    // failures() stores.
    QTest::newRow("provider down")
        << 2 << 503 << QJsonObject{{"status", QJsonObject{{"name", "TIMEOUT"}}}} << ""
        << "Erro ao fazer a tokenização:\n A autenticação no serviço "
           "VIDAAS está fora do ar. Entre em contato com o fornecedor.\n";
}

// Every failure ends the page's loading state, tells the user in
// Portuguese, stores nothing and leaves no certificate pending.
void OtpFlowTest::failures()
{
    QFETCH(int, stage);
    QFETCH(int, httpStatus);
    QFETCH(QJsonObject, reply);
    QFETCH(QString, pageEnd);
    QFETCH(QString, message);
    const CertificateDAO cert = storeCertificate("HSM", "vidaas", "0F7A03");
    HttpFakeServer &http = m_fixture->server->http();
    // Replies are scripted before start(), because the authorisation request follows from it
    // without further action by the test. Each script serves one request, and stage 1 needs none.
    if (stage == 0)
        http.scriptOnce("GET", "/ozm/signer/authorize_otp_app",
                        HttpFakeReply::json(httpStatus, reply));
    if (stage == 2)
        http.scriptOnce("POST", "/ozm/signer/token_otp_app",
                        HttpFakeReply::json(httpStatus, reply));
    start(cert.serial);
    // At stage 0 the flow fails before a page opens, so there is nothing to end. At stage 2
    // pageEnd is empty and the page ends normally, which leads the flow to the scripted token
    // reply.
    if (stage > 0) {
        QObject *receiver = waitForPage();
        QVERIFY(receiver);
        // Closing the window has a slot of its own. An outdated version arrives through the slot
        // for the last address, as a bare word in place of a URL.
        if (pageEnd == "closed")
            QVERIFY(QMetaObject::invokeMethod(receiver, "windowClosed"));
        else if (pageEnd == "incompatible")
            QVERIFY(QMetaObject::invokeMethod(receiver, "receiveOauthUriOTP",
                                              Q_ARG(QString, "incompatibleVersion")));
        else
            endPage(pageEnd == "denied");
    }
    QVERIFY(settled());
    QCOMPARE(m_fixture->utils().warningMessages(), QStringList{message});
    const FakeUtils::Call dialog = m_fixture->utils().last("showWarningDialog");
    QCOMPARE(dialog.arguments.value(1).toBool(), true);
    QCOMPARE(dialog.arguments.value(2).toString(), QStringLiteral("Tokenização"));
    QVERIFY(!Config::getInstance()->isOtpPageLoading());
    QVERIFY(Config::pendingOtpSerial.isEmpty());
    expectNothingStored();
}

void OtpFlowTest::unknownSerialStartsNothing()
{
    // The dialog is checked right after this without waiting, so the refusal has to come before
    // createOTP() returns.
    start(QStringLiteral("DEADBEEF"));
    QCOMPARE(m_fixture->utils().warningMessages(),
             QStringList{QStringLiteral("Certificado não encontrado")});
    QVERIFY(!Config::getInstance()->isOtpPageLoading());
    QVERIFY(Config::pendingOtpSerial.isEmpty());
    // A request would go out only once the event loop runs, so the count is watched for a while
    // before it is taken as zero.
    QVERIFY(
        nothingHappensWithin(100, [this] { return m_fixture->server->http().requestCount() > 0; }));
    QCOMPARE(m_fixture->server->http().requestCount(), 0);
}

// Nothing active: the server is still told, and the state stays empty.
void OtpFlowTest::invalidateWithoutOtpStillPosts()
{
    m_flow->invalidateOTP();
    HttpFakeServer &http = m_fixture->server->http();
    QTRY_VERIFY_WITH_TIMEOUT(!http.requestsTo("/ozm/signer/invalidate_otp_app").isEmpty(),
                             scaledWait(5000));
    const HttpFakeRequest posted = http.requestsTo("/ozm/signer/invalidate_otp_app").first();
    // Exactly two fields in this order are expected; their values are left open.
    QCOMPARE(posted.formItems.size(), 2);
    QCOMPARE(posted.formItems.at(0).first, QStringLiteral("certificate"));
    QCOMPARE(posted.formItems.at(1).first, QStringLiteral("seed"));
    expectNothingStored();
}

// The seed, the codes, the authorisation's code and the verifier never
// reach the log, on success nor on failure.
void OtpFlowTest::secretsNeverLogged()
{
    // Captures from before the first request, so both runs below are searched.
    LogCapture capture(false);
    const CertificateDAO cert = storeCertificate("A1", QString(), "0F7A04");
    // With debug logging on, the more talkative log is the one searched. The setting is shared, so
    // it is switched off again at the end.
    Config::getInstance()->setLogDebug(true);
    start(cert.serial);
    endPage();
    QVERIFY(settled());
    QString shown;
    QVERIFY2(pageShowsCode(m_fixture->server->otp().seed(), "0", &shown),
             qPrintable(shown + " / " + m_fixture->utils().warningMessages().join("; ") + " / "
                        + m_fixture->server->otp().refusals().join(",")));
    // Taken now, while the first exchange is the only one; the second run brings a verifier of its
    // own.
    const QString verifier = m_fixture->server->http()
                                 .requestsTo("/ozm/signer/token_otp_app")
                                 .first()
                                 .form("code_verifier");
    // Makes the second run fail with a marker in the reply body, to see whether error replies are
    // logged whole. The script waits for this path, so the request sent by invalidateOTP() does
    // not use it up.
    m_fixture->server->http().scriptOnce(
        "POST", "/ozm/signer/token_otp_app",
        HttpFakeReply::json(400, QJsonObject{{"otp_seed", ""}, {"code", "segredo-de-erro"}}));
    m_flow->invalidateOTP();
    // Without this, waitForPage() and settled() would find the calls of the first run and return
    // at once.
    m_fixture->utils().clear();
    start(cert.serial);
    endPage();
    QVERIFY(settled());
    const QString joined = capture.messages().join(QLatin1Char('\n'));
    // Drops the two characters before the code and the spaces within it, so that a remainder of
    // "123 456" becomes "123456".
    const QString code = shown.mid(2).remove(QLatin1Char(' '));
    const QStringList secrets{m_fixture->server->otp().seed(),
                              m_fixture->server->otp().grants().at(0).code,
                              m_fixture->server->otp().lastCode(),
                              verifier,
                              shown.mid(2),
                              QStringLiteral("0") + code,
                              QStringLiteral("segredo-de-erro")};
    for (const QString &secret : secrets)
        QVERIFY2(!joined.contains(secret), qPrintable(secret));
    // The bare six digits, as a number of their own.
    const QRegularExpression bare(QStringLiteral("(^|\\D)%1(\\D|$)").arg(code));
    // The code counts only when no digit touches it: for 123456 the longer number 1234567 is no
    // hit, so a timestamp cannot fail the test by chance.
    QVERIFY2(!joined.contains(bare), qPrintable(code));
    // Proves that the capture worked, since an empty log would pass every check above.
    QVERIFY(capture.contains(QStringLiteral("Oauth token OTP Finished")));
    Config::getInstance()->setLogDebug(false);
}

QTEST_MAIN(OtpFlowTest)
#include "tst_otp_flow.moc"

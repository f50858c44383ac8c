/*
 * Plays one scenario from start to end in a single test function, where each stage feeds the next.
 * A certificate picked from the keychain list is tokenized through the page object that the flow
 * hands to the fake dialogs, the seed that comes back gives the codes, and a gateway link sent
 * through that same page object opens the session that signs. Cancelling then has to undo all of
 * it. The stages share Config's static members and the recorded dialog calls, which are not
 * cleared on the way, so call counts cover the whole run and the steps depend on their order.
 */
#include "../dao/KeychainStoreTestSupport.h"
#include "../import/OtpTestSupport.h"
#include "ChoiceRig.h"
#include "LogCapture.h"
#include "ServerFixture.h"
#include "Wait.h"

#include "ImportFlow.h"
#include "dao/valmorinde/SOCertificateDao.h"
#include "platform/Keychain.h"
#include "platform/NssIdentityStore.h"
#include "signer_flows/OtpPageGate.h"
#include "signer_flows/valmorinde/tokenizarBiometric.h"

#include <QTest>

using namespace OtpTestSupport;

namespace {

// Program-wide pointers the road sets as start-up does, put back afterwards.
struct ProgramWiring
{
    // Only the raw pointer is stored, without ownership, so the model has to outlive this object.
    explicit ProgramWiring(ConexaoModel *sessions)
    {
        Config::conexaoModel = sessions;
        Config::gateFactory = [](QObject *parent) -> OtpPageGate * {
            return new tokenizarBiometric(parent);
        };
    }
    ~ProgramWiring()
    {
        // Static members outlast the test function; a session pointer left here would dangle once
        // the rig and its model are gone.
        Config::conexaoModel = nullptr;
        Config::gateFactory = {};
        Config::pendingOtpSerial.clear();
    }
};

} // namespace

// A person's whole road with one-time passwords, against the fake signature
// server and the fake gateway: the page's gate, the tokenization of an A1
// certificate through the provider's page, the codes, a remote system's
// session that signs with that certificate, and the end of it all.
class OtpRoadTest : public QObject
{
    Q_OBJECT

private slots:
    void a1TokenizedSignsAndEnds();

private:
    // Returns the second argument of the latest webViewAuthorize call, the object on which the
    // test plays the page's end by calling receiveOauthUriOTP. Gives nullptr when no page was
    // asked for within the wait.
    static QObject *waitForPage(FakeUtils &utils)
    {
        if (!waitUntil([&utils] { return utils.count("webViewAuthorize") > 0; }, 5000))
            return nullptr;
        return utils.last("webViewAuthorize").arguments.value(1).value<QObject *>();
    }
};

void OtpRoadTest::a1TokenizedSignsAndEnds()
{
    // Declared before everything else, so the secrecy check at the end covers the whole run.
    LogCapture logs;
    ChoiceRoad road;
    GatewayRig &rig = road.rig;
    QVERIFY(rig.listening);
    FakeSignatureServer server;
    QVERIFY(serveAsHost(server));
    Config *config = Config::getInstance();
    // The gateway's trust is decided by the configured server's row.
    Config::setConfigValue(Config::HOST, GatewayRig::server);
    // Declared after the road, so it is destroyed earlier and clears Config's pointer while the
    // model still exists.
    ProgramWiring wiring(&rig.model);
    FakeUtils &utils = rig.database.utils();
    utils.setDirectAnswers(true);

    // Two A1 identities in the keychain; the second in list order is tokenized.
    QVERIFY(KeychainStoreTestSupport::createDatabase());
    NssIdentityStore store;
    QVERIFY(store.isOpen());
    SOCertificateDao keychain(&store);
    std::vector<std::unique_ptr<TestIdentity>> identities;
    for (const char *serial : {"0C0C01", "0C0C02"}) {
        CertSpec spec;
        spec.commonName = QStringLiteral("TITULAR %1:52998224725").arg(serial);
        spec.serial = QByteArray::fromHex(serial);
        identities.push_back(std::make_unique<TestIdentity>(spec));
        const QString path = identities.back()->writeP12(rig.database.homePath(),
                                                         QString::fromLatin1(serial) + ".p12",
                                                         QStringLiteral("senha-p12"));
        QVERIFY(keychain.saveCertificateInKeyStore(QUrl::fromLocalFile(path).toString(),
                                                   QStringLiteral("senha-p12")));
    }
    InstalledKeychain installed(&keychain);
    const QList<CertificateDAO> listed = SlotCertificateToken::validA1A3();
    QCOMPARE(listed.size(), 2);
    // The second entry is taken on purpose: code that simply used the first certificate of the
    // list would fail the signature check against chosenPem.
    const CertificateDAO chosen = listed.at(1);
    QCOMPARE(chosen.type, QStringLiteral("A1"));
    QByteArray chosenPem;
    for (const auto &identity : identities) {
        // The list need not follow the order of the import, so the PEM is matched by content.
        // Trimming drops outer white space that could spoil the substring match.
        if (QString::fromLatin1(identity->certPem()).contains(chosen.certificate.trimmed()))
            chosenPem = identity->certPem();
    }
    QVERIFY(!chosenPem.isEmpty());

    // The gate asks for the password on this system, then opens.
    StoredCertificates::registerMasterPassword();
    utils.addPassword(StoredCertificates::master);
    QVERIFY(!config->getAuthenticated());
    config->startAuthentication();
    QVERIFY(config->getAuthenticated());
    QCOMPARE(utils.last("askPasswordDialog").arguments.value(2).toString(),
             QStringLiteral("Informe a senha OTP do Valmorinde."));

    // "Continuar": the authorisation, the provider's page and its end.
    ImportFlow flow(nullptr, nullptr);
    config->otpPageStartedLoading();
    flow.createOTP(chosen.serial);
    QObject *page = waitForPage(utils);
    QVERIFY(page);
    QVERIFY(utils.last("webViewAuthorize")
                .arguments.value(0)
                .toString()
                .startsWith("https://psc.example/authorize"));
    const HttpFakeRequest authorize =
        server.http().requestsTo("/ozm/signer/authorize_otp_app").first();
    // The certificate text is encoded once more, with - and _ in place of + and / and the trailing
    // = kept. The authorisation query and the later invalidation form must carry this same value.
    const QString pemCode =
        QString::fromLatin1(chosen.certificate.toUtf8().toBase64(QByteArray::Base64UrlEncoding));
    QCOMPARE(authorize.query("psc"), QStringLiteral("VALMORINDE_SIGNER"));
    QCOMPARE(authorize.query("certificate"), pemCode);
    QCOMPARE(authorize.query("scope"), QStringLiteral("signature_session"));
    // The page is known only as a QObject, so its method is called by name; invokeMethod returns
    // false when no such method takes a QString.
    QVERIFY(QMetaObject::invokeMethod(page, "receiveOauthUriOTP",
                                      Q_ARG(QString, server.otp().finalUrl())));
    QTRY_VERIFY_WITH_TIMEOUT(utils.count("showWarningDialog") > 0, scaledWait(5000));
    QCOMPARE(utils.last("showWarningDialog").arguments.value(0).toString(),
             QStringLiteral("Tokenização realizada com sucesso!"));
    QVERIFY(server.otp().refusals().isEmpty());

    // The seed lives in the Secret Service, never in the table.
    const QString seed = server.otp().seed();
    QCOMPARE(config->totpSeed(), seed);
    QCOMPARE(Keychain::system().read(Config::TOTP_SEED).value, seed);
    // A failure prints the name of the row only, not the value that holds the seed.
    for (const auto &row : FreshDatabase::configurationRows())
        QVERIFY2(!row.second.contains(seed), qPrintable(row.first));
    QVERIFY(config->getExitsActiveOTP());
    QString shown;
    // With kind "0" and a code of 123456 the expected text is "0 123 456".
    QVERIFY2(pageShowsCode(seed, QStringLiteral("0"), &shown), qPrintable(shown));
    QCOMPARE(config->getTotpCertificateAssembled().value("name").toString(), chosen.common_name);

    // The provider's page hands over the gateway link of the one-time
    // password: its session takes the tokenized certificate unasked.
    QVERIFY(QMetaObject::invokeMethod(
        page, "receiveOauthUriOTP",
        Q_ARG(QString, QString::fromLatin1(rig.link("signature_session")))));
    QVERIFY(rig.gateway.waitForRequest("/authorize"));
    TRY_COMPARE(rig.model.rowCount(), 1);
    SlotSocket *session = rig.model.sockets().first();
    QCOMPARE(config->getTOTPCode(), session->getAuthorizeDao().code);
    // Both counts run from the start of the test: no chooser was ever shown, and the single
    // password prompt is the gate's, so the session asked nothing.
    QCOMPARE(utils.count("showChooseCertAuth"), 0);
    QCOMPARE(utils.count("askPasswordDialog"), 1);
    QVERIFY(Config::pendingOtpSerial.isEmpty());
    const QString token = rig.token();
    QVERIFY(!token.isEmpty());
    const QJsonObject discovery = rig.discover(token);
    const QString alias = discovery.value("payload")
                              .toObject()
                              .value("certificates")
                              .toArray()
                              .first()
                              .toObject()
                              .value("alias")
                              .toString();
    const QHash<QString, QString> hashes{{"doc-1", GatewayRig::hashOf("prescrição")}};
    const QJsonObject signatures = rig.sign(token, hashes, alias);
    QCOMPARE(GatewayRig::statusOf(signatures), 910);
    // Verifying against the PEM of the chosen identity is what proves which key signed; the alias
    // alone would not.
    QVERIFY(rig.gateway.verifySignatures(signatures, hashes, chosenPem));

    // "Cancelar OTP": the server is told, the session ends, nothing stays.
    config->otpPageDoneLoading();
    flow.invalidateOTP();
    TRY_COMPARE(rig.model.rowCount(), 0);
    QVERIFY(rig.gateway.waitForRequest("/disconnect"));
    QTRY_VERIFY_WITH_TIMEOUT(!server.http().requestsTo("/ozm/signer/invalidate_otp_app").isEmpty(),
                             scaledWait(5000));
    const HttpFakeRequest invalidated =
        server.http().requestsTo("/ozm/signer/invalidate_otp_app").first();
    QCOMPARE(invalidated.form("certificate"), pemCode);
    // The local copy of the seed was taken before cancelling, because Config no longer has one to
    // compare with.
    QCOMPARE(invalidated.form("seed"), seed);
    QVERIFY(config->totpSeed().isEmpty());
    QVERIFY(!config->getExitsActiveOTP());
    QVERIFY(Keychain::system().read(Config::TOTP_SEED).value.isEmpty());
    QVERIFY2(rig.gateway.problems().isEmpty(), qPrintable(rig.gateway.problems().join("; ")));

    const QString joined = logs.messages().join(QLatin1Char('\n'));
    // Cutting two characters removes the kind digit and its space, so "0 123 456" is searched for
    // as "123 456". Every string contains the empty one, so a secret that was never set fails here
    // instead of passing.
    for (const QString &secret : {seed, server.otp().lastCode(), shown.mid(2)})
        QVERIFY2(!joined.contains(secret), qPrintable(secret));
}

QTEST_MAIN(OtpRoadTest)
#include "tst_otp_road.moc"

/*
 * Tests signing with a cloud certificate, from choosing a token to the message shown at the end. A
 * flow first looks for a usable token, from the connection or from storage, and otherwise opens
 * the provider's page; the redirect then brings a code, the code a token, and the token goes to
 * the server with the prepared transaction. The tests read the outcome from the flow's two
 * signals, the fake server's record of the transaction and the dialogs recorded by the fake
 * utilities. The last test drives the same path from a signing link through the controller.
 */
#include "CertFactory.h"
#include "CloudFixture.h"
#include "LogCapture.h"
#include "Wait.h"

#include "CertificadoModel.h"
#include "ConfigKeys.h"
#include "dao/CertificateTransaction.h"
#include "dao/TokenTransaction.h"
#include "platform/Keychain.h"
#include "signer_flows/HSMSignerFlow.h"
#include "valmorinde/SignatureController.h"
#include "webclient/valmorinde/RetrySingleton.h"

#include <QPointer>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>

namespace {

const QString prefix = QStringLiteral("Erro durante o processo de assinatura:\n\n");
const QString company = QStringLiteral("Empresa Exemplo");
const QString identifier = QStringLiteral("52998224725");

// Builds a certificate as discovery at a provider would describe it. The default serial is the
// same on every call, and tokens are stored by serial, so certificates made by different tests
// share their stored token.
CertificateDAO cloudCertificate(const QString &psc,
                                const QString &serial = QStringLiteral("0C1D2E3F"))
{
    pscCertificate record;
    record.serial_number = serial;
    record.subject_dn = QStringLiteral("CN=FULANO DE TAL:52998224725,O=ICP-Brasil");
    record.issuer_dn = QStringLiteral("CN=AC Exemplo");
    record.not_after = QStringLiteral("2036-01-01T00:00:00Z");
    record.certificate = QString::fromLatin1(TestIdentity(CertSpec()).certPem());
    return CertificateDAO(record, identifier, psc);
}

// Returns the texts in the order shown, so comparing with a one-element list also proves that
// there was only one warning.
QStringList warnings(const FakeUtils &utils)
{
    QStringList messages;
    for (const FakeUtils::Call &call : utils.calls()) {
        if (call.operation == QLatin1String("showWarningDialog"))
            messages << call.arguments.value(0).toString();
    }
    return messages;
}

// Reads every column of every row, so a token written to an unexpected column is found too.
QStringList tokenTableTexts()
{
    QStringList texts;
    QSqlQuery query(QStringLiteral("SELECT * FROM token"));
    while (query.next()) {
        for (int i = 0; i < query.record().count(); ++i)
            texts << query.value(i).toString();
    }
    return texts;
}

} // namespace

class TestHsmSignerFlow : public QObject
{
    Q_OBJECT

private slots:
    void browserAuthorizationSigns_data()
    {
        QTest::addColumn<int>("minutes");
        QTest::addColumn<QString>("scope");
        QTest::addColumn<QString>("lifetime");
        QTest::addColumn<bool>("stored");
        // Keeping for 0 minutes asks for multi_signature with lifetime 0 and stores nothing.
        // Keeping for 30 minutes asks for signature_session with 30 * 60 = 1800 seconds and stores
        // the token.
        QTest::newRow("no keeping") << 0 << "multi_signature"
                                    << "0" << false;
        QTest::newRow("thirty minutes") << 30 << "signature_session"
                                        << "1800" << true;
    }
    void browserAuthorizationSigns()
    {
        QFETCH(int, minutes);
        QFETCH(QString, scope);
        QFETCH(QString, lifetime);
        QFETCH(bool, stored);
        LogCapture logs;
        CloudFixture cloud;
        QVERIFY(cloud.start());
        // Turned on here because the token really comes from the provider; the tests that sign
        // with made-up tokens leave it off.
        cloud.server->cloud().setSignTokensChecked(true);
        Config::setConfigValue(ConfigKeys::SAVE_PASSWORD, QString::number(minutes));
        const QString code = cloud.server->addTransaction("CADES", "aGFzaA==");
        // The provider name is stored in lower case and differs from the name sent: "serproid"
        // must reach the page as "NEOID".
        const CertificateDAO cert = cloudCertificate("serproid");

        // The last argument picks the signing address: false leads to /ozm/signer/sign, true to
        // /ozm/signer/syncSign.
        HSMSignerFlow flow(code, cloud.server->baseUrl(), company, false);
        QSignalSpy signedSpy(&flow, &SignerFlow::successfullySigned);
        QSignalSpy failed(&flow, &SignerFlow::erroSigning);
        flow.startFlow(cert, false);
        // The page is opened before startFlow returns, so it can be checked without waiting.
        QCOMPARE(cloud.opened.size(), 1);
        QCOMPARE(cloud.query("psc"), "NEOID");
        QCOMPARE(cloud.query("scope"), scope);
        QCOMPARE(cloud.query("lifetime"), lifetime);
        QCOMPARE(cloud.query("login_hint"), identifier);
        QCOMPARE(cloud.query("prepare_code"), code);
        QCOMPARE(cloud.utils().last("showLoadingDialog").arguments,
                 (QVariantList{company, "Assinando..."}));

        const QString link = cloud.followLastPage();
        cloud.secondLaunch(link);
        QTRY_VERIFY_WITH_TIMEOUT(!signedSpy.isEmpty(), scaledWait(5000));
        QCOMPARE(failed.size(), 0);
        const QString token = cloud.server->cloud().accessTokens().value(0);
        QVERIFY(!token.isEmpty());
        // The signal alone could be wrong; the server must also have recorded the signature, made
        // with the token it issued.
        QVERIFY(cloud.server->transaction(code).signedOk);
        QCOMPARE(cloud.server->cloudSignToken(code), token);
        QCOMPARE(cloud.server->http().requestsTo("/ozm/signer/sign").size(), 1);

        // When nothing is kept, the lookup gives an empty text, which equals the default QString
        // here.
        QCOMPARE(TokenTransaction::getValidToken(cert.serial), stored ? token : QString());
        // The token itself belongs in the system keychain, under a key made from the serial. The
        // table is searched below to show that it holds no copy, with or without keeping.
        const Keychain::Entry entry =
            Keychain::system().read(TokenTransaction::keychainKey(cert.serial));
        QCOMPARE(entry.found(), stored);
        if (stored)
            QCOMPARE(entry.value, token);
        for (const QString &text : tokenTableTexts())
            QVERIFY2(!text.contains(token), qPrintable(text));

        const FakeCloudProvider::Grant grant = cloud.server->cloud().grants().first();
        // Covers the whole exchange: the token, the grant's code, challenge and state, and the
        // transaction code. None of them may appear in a log line.
        const QStringList secrets{token, grant.code, grant.challenge, grant.state, code};
        for (const QString &line : logs.messages()) {
            for (const QString &secret : secrets)
                QVERIFY2(!line.contains(secret), qPrintable(line));
        }
    }

    void storedTokenSkipsBrowser()
    {
        CloudFixture cloud;
        QVERIFY(cloud.start());
        const CertificateDAO cert = cloudCertificate("BIRDID");
        // Ends 600 seconds from now, so the token is still valid when the flow looks it up.
        QVERIFY(TokenTransaction::insertToken(
            TokenDAO(cert.serial, "kept-token", QDateTime::currentDateTimeUtc().addSecs(600))));
        const QString code = cloud.server->addTransaction("CADES", "aGFzaA==");
        HSMSignerFlow flow(code, cloud.server->baseUrl(), company, true);
        QSignalSpy signedSpy(&flow, &SignerFlow::successfullySigned);
        flow.startFlow(cert, false);
        QTRY_VERIFY_WITH_TIMEOUT(!signedSpy.isEmpty(), scaledWait(5000));
        // A valid stored token replaces the authorisation altogether: no page is opened, and the
        // signature carries the stored text.
        QVERIFY(cloud.opened.isEmpty());
        QCOMPARE(cloud.server->cloudSignToken(code), "kept-token");
        QCOMPARE(cloud.server->http().requestsTo("/ozm/signer/syncSign").size(), 1);
        // Other tests use the same default serial, so a token left valid could let their flows
        // skip the browser.
        TokenTransaction::invalidateAllTokens();
    }

    void connectedCertificateToken()
    {
        CloudFixture cloud;
        QVERIFY(cloud.start());
        CertificateDAO cert = cloudCertificate("VIDAAS");
        // The connection flag and the token set below belong together: the flow takes the token of
        // the connection and not one stored for the serial.
        cert.connection = true;
        TokenResponse connected;
        connected.access_token = "connection-token";
        CertificateTransaction::setConnectionCertificateToken(connected);
        const QString code = cloud.server->addTransaction("CADES", "aGFzaA==");
        HSMSignerFlow flow(code, cloud.server->baseUrl(), "Assinando documento", false);
        QSignalSpy signedSpy(&flow, &SignerFlow::successfullySigned);
        flow.startFlow(cert, true);
        QTRY_VERIFY_WITH_TIMEOUT(!signedSpy.isEmpty(), scaledWait(5000));
        QVERIFY(cloud.opened.isEmpty());
        QCOMPARE(cloud.server->cloudSignToken(code), "connection-token");
        // With this title the second line of the dialog is empty, while a company name is shown
        // with "Assinando..." below it.
        QCOMPARE(cloud.utils().last("showLoadingDialog").arguments,
                 (QVariantList{"Assinando documento", ""}));
        // The connection token is static state, so it is cleared before another test can sign with
        // it.
        CertificateTransaction::cleanConnectionCertificate();
    }

    void providerSupport_data()
    {
        QTest::addColumn<QString>("psc");
        QTest::addColumn<bool>("supported");
        // Names are matched without regard to case; an empty or unknown name isn't supported.
        QTest::newRow("SERPROID") << "SERPROID" << true;
        QTest::newRow("serproid") << "serproid" << true;
        QTest::newRow("Syn") << "Syn" << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("unknown") << "QUARTOX" << false;
    }
    void providerSupport()
    {
        QFETCH(QString, psc);
        QFETCH(bool, supported);
        CloudFixture cloud;
        QVERIFY(cloud.start());
        HSMSignerFlow flow("code", cloud.server->baseUrl(), company, false);
        QCOMPARE(flow.isPscSuported(cloudCertificate(psc)), supported);
        if (supported)
            return;
        QSignalSpy failed(&flow, &SignerFlow::erroSigning);
        // An unsupported provider is refused before startFlow returns, so the signal is counted at
        // once and neither a page nor a request may follow.
        flow.startFlow(cloudCertificate(psc), false);
        QCOMPARE(failed.size(), 1);
        QCOMPARE(warnings(cloud.utils()),
                 QStringList{prefix + "O Valmorinde não dá suporte ao certificado do psc " + psc
                             + "\n"});
        QVERIFY(cloud.opened.isEmpty());
        QCOMPARE(cloud.server->http().requestCount(), 0);
    }

    void errorTable_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<QString>("message");
        // The Status code selects the message. Codes 10 and 999 show the detail as it came, 401
        // takes the provider name from it, and the other rows use a fixed text.
        QTest::newRow("10") << 10 << "Janela fechada" << prefix + "Janela fechada";
        QTest::newRow("999") << 999 << "inválida" << prefix + "inválida";
        QTest::newRow("220")
            << 220 << ""
            << prefix + "Pedido de assinatura já tratado anteriomente, ou não registrado";
        // The text after the last separator is the provider: "fora - PSC: X - PSC: VIDAAS" gives
        // VIDAAS, not X.
        QTest::newRow("401 with provider") << 401 << "fora - PSC: X - PSC: VIDAAS"
                                           << prefix
                                                  + "A assinatura no serviço VIDAAS está fora do "
                                                    "ar. Entre em contato com o fornecedor.\n";
        // Without a separator the whole detail is taken as the provider name.
        QTest::newRow("401 without separator")
            << 401 << "SAFEID"
            << prefix
                   + "A assinatura no serviço SAFEID está fora do ar. Entre em contato com o "
                     "fornecedor.\n";
        QTest::newRow("600") << 600 << "" << prefix + "Certificado inválido";
        QTest::newRow("711") << 711 << "" << prefix + "Documento para ser assinado não encontrado";
        QTest::newRow("807") << 807 << "" << prefix + "Credenciais inválidas! Tente novamente";
        // This message has a heading of its own, so the usual prefix must not be put before it.
        QTest::newRow("1001")
            << 1001 << ""
            << "Erro durante o processo de Autorização: \n\nAutorização negada pelo PSC";
        QTest::newRow("-1") << -1 << "" << prefix + "Não foi possível comunicar com o servidor\n";
        // A code outside the table gives the general message with the number in it, and is the
        // only row that must also write a log line.
        QTest::newRow("700 is unknown here")
            << 700 << ""
            << prefix
                   + "Erro desconhecido, entre em contato com suporte informando: \n {code: 700}";
    }
    void errorTable()
    {
        QFETCH(int, code);
        QFETCH(QString, detail);
        QFETCH(QString, message);
        LogCapture logs;
        CloudFixture cloud;
        QVERIFY(cloud.start());
        HSMSignerFlow flow("code", cloud.server->baseUrl(), company, false);
        QSignalSpy failed(&flow, &SignerFlow::erroSigning);
        // Passes the Status straight to the handler, without a request. The HTTP status is 0 in
        // every row, so the message can depend only on the Status.
        flow.error(0, {code, "NAME", detail});
        QCOMPARE(failed.size(), 1);
        QCOMPARE(warnings(cloud.utils()), QStringList{message});
        const FakeUtils::Call warning = cloud.utils().last("showWarningDialog");
        QCOMPARE(warning.arguments.value(1).toBool(), true);
        QCOMPARE(warning.arguments.value(2).toString(), company);
        bool unknownLogged = false;
        for (const QString &line : logs.messages())
            unknownLogged |= line.startsWith("[SIGNER ERROR] ");
        // Checks both directions: the unknown code must be logged, and the known ones must not be.
        QCOMPARE(unknownLogged, code == 700);
    }

    void serverOutageNamesProvider()
    {
        CloudFixture cloud;
        QVERIFY(cloud.start());
        // The same 401 as in the error table, this time parsed from a server reply, so the path
        // from the JSON body to the message is covered.
        cloud.server->http().scriptOnce(
            "POST", "/ozm/signer/sign",
            HttpFakeReply::json(401, {{"code", 401},
                                      {"name", "PSC_DOWN"},
                                      {"detail", "Serviço indisponível - PSC: VIDAAS"}}));
        HSMSignerFlow flow("code", cloud.server->baseUrl(), company, false);
        QSignalSpy failed(&flow, &SignerFlow::erroSigning);
        // Starts at the signing step with a token in hand, which leaves out the authorisation.
        flow.sign("any-token");
        QTRY_VERIFY_WITH_TIMEOUT(!failed.isEmpty(), scaledWait(5000));
        QCOMPARE(warnings(cloud.utils()),
                 QStringList{prefix
                             + "A assinatura no serviço VIDAAS está fora do "
                               "ar. Entre em contato com o fornecedor.\n"});
        // A failure must also close the loading dialog, or it would stay behind the warning.
        QVERIFY(!cloud.utils().loadingVisible());
    }

    void deniedAuthorization()
    {
        CloudFixture cloud;
        QVERIFY(cloud.start());
        cloud.server->cloud().setDenied(true);
        HSMSignerFlow flow(cloud.server->addTransaction("CADES", "aGFzaA=="),
                           cloud.server->baseUrl(), company, false);
        QSignalSpy failed(&flow, &SignerFlow::erroSigning);
        flow.startFlow(cloudCertificate("BIRDID"), false);
        // startFlow has already opened the page, so it can be followed at once; the link it
        // returns carries the denial.
        cloud.secondLaunch(cloud.followLastPage());
        TRY_COMPARE(failed.size(), 1);
        QCOMPARE(
            warnings(cloud.utils()),
            QStringList{"Erro durante o processo de Autorização: \n\nAutorização negada pelo PSC"});
        // Without a token there is nothing to sign with, so the signing address must stay
        // untouched.
        QCOMPARE(cloud.server->http().requestsTo("/ozm/signer/sign").size(), 0);
    }

    void noCreditsAsksForCredit()
    {
        CloudFixture cloud;
        QVERIFY(cloud.start());
        // Allocated on the heap because the test deletes the flow halfway, to see what happens to
        // its client.
        auto *flow = new HSMSignerFlow("code", cloud.server->baseUrl(), company, false);
        flow->startFlow(cloudCertificate("BIRDID"), true);
        // Attached after startFlow, so only the failure caused by the missing credits is counted.
        QSignalSpy failed(flow, &SignerFlow::erroSigning);
        // A QPointer turns null when the client is destroyed, which lets the test follow its
        // lifetime without owning it.
        QPointer<OzmClient> client = flow->serverClient();
        flow->error(402, {217, "NO_CREDITS", ""});
        QCOMPARE(failed.size(), 1);
        // The flow still fails, but the user gets no ordinary signing error, since the credit
        // dialog takes its place.
        QVERIFY(warnings(cloud.utils()).filter(prefix).isEmpty());
        delete flow;
        // The client outlives the flow for the credit dialog.
        QVERIFY(client);
        // The end of the credit step releases the client. The pointer is polled afterwards because
        // the deletion may need a turn of the event loop.
        emit client->creditFinished();
        TRY_VERIFY(!client);
    }

    void controllerSignsWithCloudCertificate()
    {
        CloudFixture cloud;
        QVERIFY(cloud.start());
        // Keeps no token, so the controller has to go through the browser and leaves nothing
        // stored.
        Config::setConfigValue(ConfigKeys::SAVE_PASSWORD, "0");
        // The certificate must be in the table under the identifier that the link names, since the
        // controller chooses it from there without a user.
        QVERIFY(CertificateTransaction::insertCertificate(cloudCertificate("BIRDID")));
        CertificadoModel model;
        SignatureController controller(&model);
        // The singleton gets the address of a local object, so it is cleared at the end, before
        // the controller goes out of scope.
        RetrySingleton::getInstance()->setController(&controller);
        const QString code = cloud.server->addTransaction("CADES", "aGFzaA==");
        QUrlQuery query;
        query.addQueryItem("code", code);
        query.addQueryItem("identifier", identifier);
        query.addQueryItem("url", cloud.server->baseUrl());
        query.addQueryItem("company", company);
        // Encoded in full because the server address and the company name, which has a space,
        // travel as parameters inside the link.
        controller.urlSelected("ozm://signer.valmorinde.com.br/sign?"
                               + query.toString(QUrl::FullyEncoded));
        // The link leads through several steps before the page opens, so unlike in the direct flow
        // tests it has to be awaited.
        QTRY_COMPARE_WITH_TIMEOUT(cloud.opened.size(), 1, scaledWait(5000));
        cloud.secondLaunch(cloud.followLastPage());
        QTRY_VERIFY_WITH_TIMEOUT(cloud.server->transaction(code).signedOk, scaledWait(5000));
        // Awaited separately: the server records the signature before the client has its reply and
        // can show the message.
        QTRY_VERIFY_WITH_TIMEOUT(
            warnings(cloud.utils()).contains("Assinaturas realizadas com sucesso"),
            scaledWait(5000));
        RetrySingleton::getInstance()->setController(nullptr);
    }
};

QTEST_MAIN(TestHsmSignerFlow)
#include "tst_hsm_signer_flow.moc"

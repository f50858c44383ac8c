#include "../import/OtpTestSupport.h"
#include "FakeSignatureServer.h"
#include "GatewayRig.h"
#include "Wait.h"
#include "WindowWalk.h"

#include "Config.h"
#include "ImportFlow.h"
#include "dialogs/UtilsFactory.h"
#include "webclient/OzmClient.h"

#include <QApplication>
#include <QtTest>
#include <QtWebEngineQuick/qtwebenginequickglobal.h>

// The tokenization's provider page shown by the real dialog layer in the
// real web view, served by the fake signature server. The page ends in a
// gateway link; the link reaches the server client, and the session it opens
// passes the same trust check as any link.
class OtpProviderPageTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { WindowWalk::install(); }
    void cleanup()
    {
        const QString problems = WindowWalk::takeProblems();
        QVERIFY2(problems.isEmpty(), qPrintable(problems));
    }

    void pageEndingInAGatewayLink_data();
    void pageEndingInAGatewayLink();
};

void OtpProviderPageTest::pageEndingInAGatewayLink_data()
{
    QTest::addColumn<QString>("linkServer");
    QTest::addColumn<bool>("trusted");
    QTest::newRow("configured server") << GatewayRig::server << true;
    QTest::newRow("unknown server") << QStringLiteral("https://assinador.intruso.example") << false;
}

void OtpProviderPageTest::pageEndingInAGatewayLink()
{
    QFETCH(QString, linkServer);
    QFETCH(bool, trusted);
    GatewayRig rig;
    QVERIFY(rig.listening);
    FakeSignatureServer server;
    QVERIFY(server.listen());
    OzmClient::setDefaultTransferTimeout(5000);
    Config *config = Config::getInstance();
    config->setHost(server.baseUrl());
    Config::setConfigValue(Config::HOST, GatewayRig::server);
    Config::conexaoModel = &rig.model;
    UtilsFactory::setUtilsForTesting(nullptr);
    const auto restore = qScopeGuard([&rig] {
        Config::conexaoModel = nullptr;
        Config::pendingOtpSerial.clear();
        UtilsFactory::setUtilsForTesting(&rig.database.utils());
    });

    // The provider's page sends the browser on to the gateway link.
    const QByteArray link = rig.link(QStringLiteral("signature_session"), 600, linkServer);
    server.http().script(
        "GET", QStringLiteral("/ozm/signer/authorize_otp_app"),
        HttpFakeReply::json(200, QJsonObject{{"oauth_url", server.baseUrl() + "/psc/authorize"}}));
    server.http().script("GET", QStringLiteral("/psc/authorize"),
                         HttpFakeReply::raw(200,
                                            "<html><body>Autorizado<script>window.location.href = '"
                                                + link + "';</script></body></html>",
                                            "text/html"));
    const CertificateDAO cert =
        OtpTestSupport::storeCertificate(QStringLiteral("A1"), QString(), "0F0F01");
    QVERIFY(!cert.serial.isEmpty());
    ImportFlow flow(nullptr, nullptr);
    flow.createOTP(cert.serial);
    QTRY_VERIFY_WITH_TIMEOUT(!server.http().requestsTo("/psc/authorize").isEmpty(),
                             scaledWait(20000));

    if (trusted) {
        QVERIFY(rig.gateway.waitForRequest("/identification"));
        QVERIFY(rig.gateway.waitForRequest("/authorize"));
        TRY_COMPARE(rig.model.rowCount(), 1);
        QCOMPARE(config->getTOTPCode(), rig.model.sockets().first()->getAuthorizeDao().code);
        // The window of the page went away with its end.
        TRY_VERIFY(!WindowWalk::shownPopups().contains(QStringLiteral("WebViewAuthorize.qml")));
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(WindowWalk::shownPopups().contains(QStringLiteral("Warning.qml")),
                                 scaledWait(20000));
        QCOMPARE(rig.model.rowCount(), 0);
        QVERIFY(config->getTOTPCode().isEmpty());
        QVERIFY(!rig.gateway.waitForRequest("/identification", 1, 300));
        QVERIFY(!config->isOtpPageLoading());
    }
    // No token exchange: the link is not a provider callback.
    QVERIFY(server.http().requestsTo("/ozm/signer/token_otp_app").isEmpty());
    // "Cancelar OTP" ends the session before the gateway goes away.
    flow.invalidateOTP();
    TRY_COMPARE(rig.model.rowCount(), 0);
    TRY_VERIFY(!rig.gateway.isConnected());
}

int main(int argc, char **argv)
{
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QtWebEngineQuick::initialize();
    QApplication app(argc, argv);
    OtpProviderPageTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_otp_provider_page.moc"

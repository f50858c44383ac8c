#include "CertFactory.h"
#include "DesktopRoad.h"
#include "FakeGateway.h"
#include "GatewayTls.h"
#include "Wait.h"

#include <QCryptographicHash>
#include <QHostAddress>
#include <QJsonArray>
#include <QProcess>
#include <QSslConfiguration>
#include <QUrlQuery>
#include <QtTest>

namespace {

const QString kGatewayHost = QStringLiteral("assinadorv.valmorinde.com.br");
const QString kServer = QStringLiteral("https://assinador.valmorinde.com.br");
const QString kRedirect = QStringLiteral("https://requester.example/callback");
const QString kState = QStringLiteral("state-road");
const QString kChoice = QStringLiteral("ChooseCertAuthorizeDesktop.qml");

QString hashOf(const QByteArray &document)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(document, QCryptographicHash::Sha256).toBase64());
}

int statusOf(const QJsonObject &reply)
{
    return reply.value("status").toObject().value("code").toInt(-1);
}

} // namespace

// The two-process gateway road through the real binary on an X desktop: the
// running program receives an "ozm://" link from a later launch, as a
// browser hands it over, opens a session to the gateway its server names
// over TLS, asks the person which certificate to use, and signs what the
// remote requester sends. The gateway's name resolves through a hosts file
// and its certificate is trusted through a test CA, both only inside the
// test's private mount and network namespaces: no setting the user could
// see, no plain connection.
class TestValmorindeGatewayDesktop : public QObject
{
    Q_OBJECT

private:
    DesktopRoad m_road;
    std::unique_ptr<FakeGateway> m_gateway;
    FakeGateway::Pkce m_pkce;
    QString m_folder;

    DesktopRig::Probe &probe() { return m_road.probe(); }

    QByteArray link() const
    {
        QUrlQuery query;
        const auto add = [&query](const char *name, const QString &value) {
            query.addQueryItem(QString::fromLatin1(name),
                               QString::fromLatin1(QUrl::toPercentEncoding(value)));
        };
        add("response_type", QStringLiteral("code"));
        add("client_id", QStringLiteral("client-road"));
        add("code_challenge", m_pkce.challenge);
        add("code_challenge_method", QStringLiteral("S256"));
        add("redirect_uri", kRedirect);
        add("scope", QStringLiteral("multi_signature"));
        add("state", kState);
        add("lifetime", QStringLiteral("600"));
        add("company", QStringLiteral("ACME Ltda"));
        add("ozm_url", kServer);
        return "ozm://signer.valmorinde.com.br/oauth/authorize?"
               + query.toString(QUrl::FullyEncoded).toLatin1();
    }

    // A later launch with the link, as a browser starts it: it hands the link
    // to the running program and ends.
    static bool launchWith(const QByteArray &linkText)
    {
        QProcess later;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        later.setProcessEnvironment(environment);
        later.start(QStringLiteral(VALMORINDE_BINARY), {QString::fromLatin1(linkText)});
        return later.waitForFinished(scaledWait(20000))
               && later.exitStatus() == QProcess::NormalExit && later.exitCode() == 0;
    }

private slots:
    void initTestCase()
    {
        m_folder = qEnvironmentVariable("SIGNER_TEST_TMP");
        QVERIFY2(!m_folder.isEmpty(), "needs the rigs of run-test.sh");
        QSslConfiguration tls;
        const QString problem = nameAndTrustTheGateway(kGatewayHost, tls);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        m_gateway = std::make_unique<FakeGateway>(tls);
        QVERIFY2(m_gateway->listen(QHostAddress(QStringLiteral("127.0.0.2")), 443),
                 "port 443 is taken");
        m_pkce = FakeGateway::makePkce();
        m_gateway->expectLink(m_pkce.challenge, kState);
        QVERIFY(m_road.startShown());
        QVERIFY(m_road.waitFor(DesktopRoad::mainWindow));
        // The first start's onboarding is another road; it is closed here.
        const QString onboarding = QStringLiteral("WebViewAuthorize.qml");
        QVERIFY(m_road.waitFor(onboarding));
        QVERIFY(DesktopRig::closeWindow(probe().window(onboarding).value("id").toString()));
        QVERIFY(m_road.waitGone(onboarding));
    }

    void cleanupTestCase() { m_road.checkLogKeptAndClean(); }

    void cleanup() { m_road.checkNoNewProblems(); }

    void importTheCertificate()
    {
        TestIdentity identity;
        const QString path =
            identity.writeP12(m_folder, QStringLiteral("gateway.p12"), QStringLiteral("senha-gw"));
        QVERIFY(!path.isEmpty());
        QVERIFY(m_road.importFile(path, QStringLiteral("senha-gw")));
        QVERIFY(DesktopRig::closeWindow(
            probe().window(DesktopRoad::mainWindow).value("id").toString()));
        QVERIFY(m_road.waitGone(DesktopRoad::mainWindow));
    }

    // The link from a later launch reaches the gateway over TLS; the person
    // picks the certificate; the requester gets a token, finds the
    // certificate and has two hashes signed, each checked against it.
    void linkFromALaterLaunchSignsThroughTheGateway()
    {
        QVERIFY(launchWith(link()));
        QVERIFY2(m_gateway->waitForRequest(QStringLiteral("/identification"), 1, DesktopRoad::wait),
                 qPrintable(m_gateway->problems().join(QStringLiteral("; "))));
        QVERIFY(m_road.waitFor(kChoice));
        QVERIFY(m_road.waitForItem(kChoice, {QStringLiteral("acceptButton")}));
        const QString question =
            probe().property(kChoice, {}, QStringLiteral("shownInfo")).toString();
        QVERIFY2(question.contains(QStringLiteral("ACME Ltda")), qPrintable(question));
        QVERIFY(m_road.shot(QStringLiteral("g01-escolha-do-certificado")));
        QVERIFY(probe().click(kChoice, {QStringLiteral("certificates")}));
        QVERIFY(DesktopRig::key(QStringLiteral("Down")));
        QVERIFY(DesktopRig::key(QStringLiteral("Return")));
        QTRY_COMPARE_WITH_TIMEOUT(
            probe()
                .property(kChoice, {QStringLiteral("certificates")}, QStringLiteral("currentIndex"))
                .toInt(),
            0, scaledWait(DesktopRoad::wait));
        QVERIFY(m_road.shot(QStringLiteral("g02-certificado-escolhido")));
        QVERIFY(probe().click(kChoice, {QStringLiteral("acceptButton")}));
        QVERIFY(m_road.waitGone(kChoice));
        QVERIFY(m_gateway->waitForRequest(QStringLiteral("/authorize"), 1, DesktopRoad::wait));

        const QJsonObject payload{{"code", QJsonObject{{"value", m_gateway->sessionCode()},
                                                       {"verifier", m_pkce.verifier}}},
                                  {"redirect_uri", kRedirect}};
        const QJsonObject tokenReply = m_gateway->waitForReply(
            m_gateway->sendRequest(QStringLiteral("/token"), payload), DesktopRoad::wait);
        const QString token =
            tokenReply.value("payload").toObject().value("access_token").toString();
        QVERIFY2(!token.isEmpty(), QJsonDocument(tokenReply).toJson().constData());
        const QJsonObject discovery =
            m_gateway->waitForReply(m_gateway->sendRequest(QStringLiteral("/certificate-discovery"),
                                                           {}, {{"access_token", token}}),
                                    DesktopRoad::wait);
        QCOMPARE(statusOf(discovery), 910);
        const QJsonArray certificates =
            discovery.value("payload").toObject().value("certificates").toArray();
        QCOMPARE(certificates.size(), 1);
        const QJsonObject certificate = certificates.first().toObject();

        const QHash<QString, QString> hashes{{"doc-1", hashOf("primeiro documento")},
                                             {"doc-2", hashOf("segundo documento")}};
        QJsonArray entries;
        for (auto it = hashes.cbegin(); it != hashes.cend(); ++it)
            entries.append(QJsonObject{{"id", it.key()}, {"hash", it.value()}});
        const QString request = m_gateway->sendRequest(
            QStringLiteral("/signature"),
            {{"hashes", entries}, {"certificate_alias", certificate.value("alias").toString()}},
            {{"access_token", token}});
        // The password typed at the import is still kept (five minutes by default): no question.
        const QJsonObject signatures = m_gateway->waitForReply(request, DesktopRoad::wait);
        QCOMPARE(statusOf(signatures), 910);
        QVERIFY(m_gateway->verifySignatures(
            signatures, hashes, certificate.value("certificate").toString().toLatin1()));
        QVERIFY2(m_gateway->problems().isEmpty(),
                 qPrintable(m_gateway->problems().join(QStringLiteral("; "))));
        QCOMPARE(m_gateway->url().scheme(), QStringLiteral("wss"));
        QCOMPARE(m_gateway->connectionCount(), 1);
        QVERIFY(m_road.shot(QStringLiteral("g03-assinado")));
    }

    void quitsFromTheTray() { QVERIFY(m_road.quitFromTheTray()); }
};

QTEST_GUILESS_MAIN(TestValmorindeGatewayDesktop)

#include "tst_valmorinde_gateway_desktop.moc"

#include "SignerOzmSigningFixture.h"

#include "CertificadoModel.h"
#include "LogCapture.h"
#include "gateway/GatewayHost.h"
#include "signer_ozm/MessageReceiver.h"
#include "signer_ozm/SignatureController.h"

#include <QUrlQuery>

// The links of signer-ozm: the server a link names must be the configured
// one or a trusted host, and the router hands on only a later launch's
// single link.
class SignerOzmLinksTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void linkServer_data();
    void linkServer();
    void routerMessages_data();
    void routerMessages();
    void launchLinkChecks_data();
    void launchLinkChecks();

private:
    QString link(const QString &url, const QString &extra = QString()) const;

    std::unique_ptr<SignerOzmSigningFixture> m_signingRig;
    std::unique_ptr<CertificadoModel> model;
    std::unique_ptr<SignatureController> controller;
    CertificateDAO cert;
    QStringList hosts; // the server of each flow the controller asked for
};

const QString untrusted = QStringLiteral(
    "Link de acesso recusado: o servidor indicado não é o servidor configurado nem um servidor "
    "confiável.");

void SignerOzmLinksTest::init()
{
    m_signingRig = std::make_unique<SignerOzmSigningFixture>();
    QVERIFY(m_signingRig->start());
    // The space after the comma matters: the outro.example row is accepted only if the entries are
    // trimmed.
    Config::setConfigValue(trustedHostsKey, "trusted.example, outro.example");
    model = std::make_unique<CertificadoModel>();
    controller = std::make_unique<SignatureController>(model.get());
    cert = m_signingRig->storeA1();
    hosts.clear();
    // The factory is static and outlives the controller, and this lambda captures the test object,
    // so cleanup() has to remove it.
    SignatureController::setFlowFactory([this](const CertificateDAO &,
                                               const SignatureController::Signer &signer,
                                               bool) -> QObject * {
        hosts << signer.host;
        return nullptr;
    });
}

void SignerOzmLinksTest::cleanup()
{
    SignatureController::setFlowFactory({});
    controller.reset();
    model.reset();
    m_signingRig.reset();
}

// The link's own host plays no part in choosing the server; that comes from the url parameter. The
// extra text is appended after encoding, so a test can add raw escapes that QUrlQuery would have
// changed.
QString SignerOzmLinksTest::link(const QString &url, const QString &extra) const
{
    QUrlQuery query;
    query.addQueryItem("code", "c-123");
    query.addQueryItem("identifier", cert.identifier);
    query.addQueryItem("url", url);
    query.addQueryItem("company", "Empresa");
    return "ozm://signer.example/sign?" + query.toString(QUrl::FullyEncoded) + extra;
}

void SignerOzmLinksTest::linkServer_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("server"); // empty: refused
    QTest::newRow("configured server") << "CONFIGURED"
                                       << "CONFIGURED";
    QTest::newRow("trusted host") << "https://trusted.example"
                                  << "https://trusted.example";
    // The trailing slash is accepted but dropped from the address handed to the flow.
    QTest::newRow("trusted host, slash") << "https://outro.example/"
                                         << "https://outro.example";
    QTest::newRow("other host") << "https://evil.example"
                                << "";
    QTest::newRow("trusted host as a suffix") << "https://eviltrusted.example"
                                              << "";
    // The part before the @ is a user name, so the real host here is evil.example.
    QTest::newRow("trusted host with user") << "https://trusted.example@evil.example"
                                            << "";
    // As this row and the next two show, being on the trusted list is not enough: plain http,
    // another port or a path is refused.
    QTest::newRow("trusted host, plain") << "http://trusted.example"
                                         << "";
    QTest::newRow("trusted host, port") << "https://trusted.example:8443"
                                        << "";
    QTest::newRow("trusted host, path") << "https://trusted.example/ozm"
                                        << "";
    // The configured server has to match with its port, not by host alone.
    QTest::newRow("configured host, other port") << "http://127.0.0.1:1"
                                                 << "";
    QTest::newRow("configured server, path") << "CONFIGURED/x"
                                             << "";
}

// Both link entries: the synchronous one of local signing and the one of a
// later launch.
void SignerOzmLinksTest::linkServer()
{
    QFETCH(QString, url);
    QFETCH(QString, server);
    url.replace("CONFIGURED", m_signingRig->server->baseUrl());
    server.replace("CONFIGURED", m_signingRig->server->baseUrl());
    for (const bool sync : {true, false}) {
        // Both are cleared for each pass, or the second entry would be judged by the warnings and
        // hosts of the first.
        m_signingRig->utils().clear();
        hosts.clear();
        LogCapture log;
        controller->urlSelected(link(url), sync, cert.serial);
        if (server.isEmpty()) {
            QCOMPARE(hosts, QStringList());
            QCOMPARE(m_signingRig->utils().warningMessages(), QStringList{untrusted});
            QVERIFY(log.lines().join('\n').contains("Link recusado: "));
        } else {
            QCOMPARE(hosts, QStringList{server});
            // Looks only for the refusal text, since the factory returns no flow and the
            // controller may warn about that.
            QVERIFY(!m_signingRig->utils().warningMessages().contains(untrusted));
        }
    }
}

void SignerOzmLinksTest::routerMessages_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("routed");
    QTest::newRow("program and link") << "/usr/bin/signer-ozm LINK" << true;
    QTest::newRow("link alone") << "LINK" << false;
    QTest::newRow("two links") << "/usr/bin/signer-ozm LINK LINK" << false;
    QTest::newRow("-show and link") << "-show LINK" << true;
    QTest::newRow("other scheme") << "/usr/bin/signer-ozm https://signer.example/sign?code=1"
                                  << false;
    // LINK ends in "company=Empresa", so the escape becomes a line feed at the end of the company
    // name.
    QTest::newRow("control character") << "/usr/bin/signer-ozm LINK%0A" << false;
    QTest::newRow("user in link") << "/usr/bin/signer-ozm ozm://u@signer.example/sign?code=1"
                                  << false;
    QTest::newRow("empty") << "" << false;
}

void SignerOzmLinksTest::routerMessages()
{
    QFETCH(QString, message);
    QFETCH(bool, routed);
    message.replace("LINK", link(m_signingRig->server->baseUrl()));
    MessageReceiver router(controller.get());
    LogCapture log;
    router.receivedMessage(7, message.toUtf8());
    QCOMPARE(hosts, routed ? QStringList{m_signingRig->server->baseUrl()} : QStringList());
    // The request code stays out of the log whether the link was routed or refused.
    QVERIFY(!log.lines().join('\n').contains("c-123"));
}

// The link of the first launch goes through the same check as a forwarded one.
void SignerOzmLinksTest::launchLinkChecks_data()
{
    QTest::addColumn<QString>("word");
    QTest::addColumn<bool>("routed");
    QTest::newRow("link") << "LINK" << true;
    QTest::newRow("control character") << "LINK%0A" << false;
    // Adds a second company parameter, in which %1B decodes to the escape control character.
    QTest::newRow("escape in the company") << "LINK&company=a%1Bb" << false;
    // These bytes are U+2028 in UTF-8, a line break that a test for ASCII control characters alone
    // would miss.
    QTest::newRow("line separator") << "LINK%E2%80%A8" << false;
    // The url names the configured server, so the refusal must come from the user part and not
    // from the server check.
    QTest::newRow("user in link") << "ozm://u@signer.example/sign?code=1&url=CONFIGURED" << false;
    QTest::newRow("no host") << "ozm:///sign?code=1&url=CONFIGURED" << false;
    QTest::newRow("fragment") << "LINK#x" << false;
    QTest::newRow("other scheme") << "https://signer.example/sign?ozm://" << false;
}

void SignerOzmLinksTest::launchLinkChecks()
{
    QFETCH(QString, word);
    QFETCH(bool, routed);
    word.replace("LINK", link(m_signingRig->server->baseUrl()));
    word.replace("CONFIGURED", m_signingRig->server->baseUrl());
    LogCapture log;
    // A launch link arrives before a certificate was picked, hence the empty serial.
    controller->urlSelected(word, false, QString());
    QCOMPARE(hosts, routed ? QStringList{m_signingRig->server->baseUrl()} : QStringList());
    if (!routed)
        QVERIFY(log.lines().join('\n').contains("Link recusado"));
    QVERIFY(!log.lines().join('\n').contains("c-123"));
}

QTEST_MAIN(SignerOzmLinksTest)
#include "tst_signer_ozm_links.moc"

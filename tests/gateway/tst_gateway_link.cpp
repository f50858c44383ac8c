#include "FreshDatabase.h"
#include "webclient/AuthorizeDao.h"
#include "webclient/GatewayCrypto.h"
#include "webclient/GatewayHost.h"
#include "webclient/GatewayIdentifiers.h"
#include "webclient/SlotSocket.h"

#include "Config.h"

#include <QSet>
#include <QTest>

// Parsing of authorisation links, the hashes and random texts of the
// exchange, the gateway address, trusted servers and identifier checks.
class TestGatewayLink : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_database = std::make_unique<FreshDatabase>();
        Config::setConfigValue(Config::HOST, QStringLiteral("https://configured.example.com"));
    }
    void cleanup() { m_database.reset(); }

    void lifetime_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<int>("expected");
        QTest::newRow("missing") << QString() << 300;
        QTest::newRow("299") << "&lifetime=299" << 300;
        QTest::newRow("negative") << "&lifetime=-5" << 300;
        QTest::newRow("not a number") << "&lifetime=abc" << 300;
        QTest::newRow("300") << "&lifetime=300" << 300;
        QTest::newRow("a day") << "&lifetime=86400" << 86400;
    }
    void lifetime()
    {
        QFETCH(QString, item);
        QFETCH(int, expected);
        const AuthorizeDao dao("ozm://h/oauth/authorize?state=s" + item, "c");
        QCOMPARE(dao.lifetime, expected);
    }

    void scope_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<int>("expected");
        QTest::addColumn<QString>("name");
        QTest::newRow("session in capitals") << "SIGNATURE_SESSION" << 2 << "signature_session";
        QTest::newRow("multi") << "multi_signature" << 1 << "multi_signature";
        QTest::newRow("single") << "single_signature" << 0 << "single_signature";
        QTest::newRow("empty") << "" << 0 << "single_signature";
        QTest::newRow("unknown") << "everything" << 0 << "single_signature";
    }
    void scope()
    {
        QFETCH(QString, item);
        QFETCH(int, expected);
        QFETCH(QString, name);
        const AuthorizeDao dao("ozm://h/oauth/authorize?scope=" + item, "c");
        QCOMPARE(dao.scope, expected);
        QCOMPARE(AuthorizeDao::scopeName(dao.scope), name);
    }

    void serverFallsBackToConfiguredHost_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("expected");
        QTest::newRow("missing") << "state=s" << "https://configured.example.com";
        QTest::newRow("empty") << "ozm_url=&state=s" << "https://configured.example.com";
        QTest::newRow("given") << "ozm_url=https%3A%2F%2Fother.example.com" << "https://other.example.com";
    }
    void serverFallsBackToConfiguredHost()
    {
        QFETCH(QString, query);
        QFETCH(QString, expected);
        QCOMPARE(AuthorizeDao("ozm://h/oauth/authorize?" + query, "c").ozm_url, expected);
    }

    void encodedRedirectKeepsItsQuery()
    {
        const AuthorizeDao dao("ozm://h/oauth/authorize?redirect_uri=https%3A%2F%2Fr.example%2Fcb"
                               "%3Fa%3D1%26b%3D2&state=s%20t&company=ACME",
                               "code-1");
        QCOMPARE(dao.redirect_uri, QStringLiteral("https://r.example/cb?a=1&b=2"));
        QCOMPARE(dao.state, QStringLiteral("s t"));
        QCOMPARE(dao.company, QStringLiteral("ACME"));
        QCOMPARE(dao.code, QStringLiteral("code-1"));
        QCOMPARE(dao.code_token, QStringLiteral("code-1"));
    }

    void firstOccurrenceAndExactNames()
    {
        const AuthorizeDao dao("ozm://h/oauth/authorize?State=x&state=first&state=second", "c");
        QCOMPARE(dao.state, QStringLiteral("first"));
        QVERIFY(dao.client_id.isEmpty());
    }

    void s256MatchesThePkceExample()
    {
        // SHA-256 of "abc" is ba7816bf...15ad; base64url without padding.
        QCOMPARE(GatewayCrypto::s256("abc"),
                 QStringLiteral("ungWv48Bz-pBQUDeXa4iI7ADYaOWF3qctBD_YfIAFa0"));
    }

    void randomStringsAndCodes()
    {
        QSet<QString> seen;
        for (int i = 0; i < 50; ++i) {
            const QString text = SlotSocket::generateRandomString();
            QCOMPARE(text.size(), 43);
            QVERIFY(!text.contains('=') && !text.contains('+') && !text.contains('/'));
            seen.insert(text);
            QCOMPARE(SlotSocket::codeGenerate().size(), 43);
        }
        QCOMPARE(seen.size(), 50);
    }

    void wsHost_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("expected");
        QTest::newRow("https") << "https://assinador.valmorinde.com.br"
                               << "wss://assinadorv.valmorinde.com.br:443";
        QTest::newRow("https with port") << "https://dev.assinador.valmorinde.com.br:8443"
                                         << "wss://devv.assinador.valmorinde.com.br:443";
        QTest::newRow("http") << "http://api.example.com" << "ws://apiv.example.com:443";
        QTest::newRow("other scheme") << "ftp://api.example.com" << "ws://apiv.example.com:443";
        QTest::newRow("label repeated") << "https://sign.sign.example.com"
                                        << "wss://signv.sign.example.com:443";
        QTest::newRow("single label") << "https://localhost" << "wss://localhostv:443";
        QTest::newRow("path stays") << "https://a.example.com/base" << "wss://av.example.com/base:443";
    }
    void wsHost()
    {
        QFETCH(QString, server);
        QFETCH(QString, expected);
        QCOMPARE(getWsHost(server), expected);
    }

    void trustedServer_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QStringList>("trusted");
        QTest::addColumn<bool>("plain");
        QTest::addColumn<bool>("expected");
        const QStringList none;
        QTest::newRow("configured host") << "https://configured.example.com" << none << false << true;
        QTest::newRow("configured host, other port") << "https://configured.example.com:8443" << none << false << true;
        QTest::newRow("host case") << "https://CONFIGURED.example.com" << none << false << true;
        QTest::newRow("other host") << "https://evil.example.com" << none << false << false;
        QTest::newRow("suffix trick") << "https://configured.example.com.evil.net" << none << false << false;
        QTest::newRow("listed host") << "https://partner.example.org" << QStringList{"partner.example.org"} << false << true;
        QTest::newRow("listed as url") << "https://partner.example.org" << QStringList{"https://partner.example.org"} << false << true;
        QTest::newRow("plain http") << "http://configured.example.com" << none << false << false;
        QTest::newRow("plain http in tests") << "http://configured.example.com" << none << true << true;
        QTest::newRow("no host") << "https://" << none << false << false;
        QTest::newRow("garbage") << "not a url" << none << true << false;
    }
    void trustedServer()
    {
        QFETCH(QString, server);
        QFETCH(QStringList, trusted);
        QFETCH(bool, plain);
        QFETCH(bool, expected);
        QCOMPARE(isTrustedServer(QUrl(server), "https://configured.example.com", trusted, plain),
                 expected);
    }

    void trustedHostsSetting()
    {
        QVERIFY(trustedServerHosts().isEmpty());
        Config::setConfigValue(trustedHostsKey, " a.example.com, ,b.example.com");
        QCOMPARE(trustedServerHosts(), (QStringList{"a.example.com", "b.example.com"}));
    }

    void identifiers_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("cpf");
        QTest::addColumn<bool>("cnpj");
        QTest::newRow("valid cpf") << "52998224725" << true << false;
        QTest::newRow("equal digits") << "11111111111" << false << false;
        QTest::newRow("wrong check digit") << "52998224724" << false << false;
        QTest::newRow("punctuated cpf") << "529.982.247-25" << false << false;
        QTest::newRow("valid cnpj") << "11222333000181" << false << true;
        QTest::newRow("cnpj wrong digit") << "11222333000182" << false << false;
        QTest::newRow("punctuated cnpj") << "11.222.333/0001-81" << false << false;
        QTest::newRow("cnpj equal digits") << "00000000000000" << false << false;
        QTest::newRow("letters") << "5299822472a" << false << false;
        QTest::newRow("empty") << "" << false << false;
    }
    void identifiers()
    {
        QFETCH(QString, text);
        QFETCH(bool, cpf);
        QFETCH(bool, cnpj);
        QCOMPARE(isValidCPF(text), cpf);
        QCOMPARE(isValidCNPJ(text), cnpj);
    }

    void statusPayload()
    {
        const QJsonObject status =
            SlotSocket::createStatusPayload(GatewayStatus::SIGNER_MESSAGE_EXPIRED, "late");
        QCOMPARE(status.value("code").toInt(), 925);
        QCOMPARE(status.value("name").toString(), QStringLiteral("SIGNER_MESSAGE_EXPIRED"));
        QCOMPARE(status.value("detail").toString(), QStringLiteral("late"));
    }

private:
    std::unique_ptr<FreshDatabase> m_database;
};

QTEST_MAIN(TestGatewayLink)
#include "tst_gateway_link.moc"

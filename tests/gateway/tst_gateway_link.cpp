/*
 * Checks the pieces of the gateway exchange that need no connection: links parsed by AuthorizeDao,
 * the s256 hash and random texts, the mapping of a link's server to a gateway address, and the CPF
 * and CNPJ checks. Most tests are table driven: a function ending in _data fills rows, and its
 * namesake runs once for each row. A fresh database and a known configured host are set up before
 * each run, and the link tests that fall back to the host, as well as the settings test, rely on
 * that value. The address tests pass their own trust values instead, so they do not depend on the
 * stored settings.
 */
#include "FreshDatabase.h"
#include "gateway/AuthorizeDao.h"
#include "gateway/GatewayCrypto.h"
#include "gateway/GatewayHost.h"
#include "gateway/GatewayIdentifiers.h"
#include "gateway/SlotSocket.h"

#include "Config.h"

#include <QSet>
#include <QTest>

// Parsing of authorisation links, the hashes and random texts of the
// exchange, the gateway address, trusted servers and identifier checks.
class TestGatewayLink : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before every test function and again before each data row, so a host
    // written by one row cannot reach the next.
    void init()
    {
        m_database = std::make_unique<FreshDatabase>();
        Config::setConfigValue(Config::HOST, QStringLiteral("https://configured.example.com"));
    }
    // Empties the pointer between rows. Without it the assignment in init() would build the new
    // database while the old one still existed, since make_unique runs before the old object is
    // released.
    void cleanup() { m_database.reset(); }

    // Lifetimes are held between 300 and 86400: 299 is raised to 300 and 86401 is lowered to
    // 86400. Text that is no number and a missing item both give the lower bound.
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
        // No longer than the longest connection time the settings offer.
        QTest::newRow("a day and a second") << "&lifetime=86401" << 86400;
        // The largest value a signed 32-bit int holds still parses as a number, so it meets the
        // upper bound and does not fall back to 300 as "abc" does.
        QTest::newRow("largest 32-bit number") << "&lifetime=2147483647" << 86400;
    }
    void lifetime()
    {
        QFETCH(QString, item);
        QFETCH(int, expected);
        // The item is appended with its own "&lifetime=", so the "missing" row yields a link
        // without the parameter, not one with an empty value.
        const AuthorizeDao dao("ozm://h/oauth/authorize?state=s" + item, "c");
        QCOMPARE(dao.lifetime, expected);
    }

    // The link's text becomes a number, and scopeName() turns the number back into text. Matching
    // ignores case, and an empty or unknown scope becomes 0 without an error.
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
        // The name comes from the number, not from the link: "everything" is stored as 0 and so
        // reads back as "single_signature".
        QCOMPARE(AuthorizeDao::scopeName(dao.scope), name);
    }

    void serverFallsBackToConfiguredHost_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("expected");
        QTest::newRow("missing") << "state=s"
                                 << "https://configured.example.com";
        // An item that is present but empty counts as missing. Otherwise the empty text would
        // replace the configured host.
        QTest::newRow("empty") << "ozm_url=&state=s"
                               << "https://configured.example.com";
        QTest::newRow("given") << "ozm_url=https%3A%2F%2Fother.example.com"
                               << "https://other.example.com";
    }
    void serverFallsBackToConfiguredHost()
    {
        QFETCH(QString, query);
        QFETCH(QString, expected);
        QCOMPARE(AuthorizeDao("ozm://h/oauth/authorize?" + query, "c").ozm_url, expected);
    }

    // The query has to be split at "&" before values are decoded. Decoding first would turn
    // "%26b%3D2" into "&b=2", ending redirect_uri at "a=1" and adding a parameter "b" to the link.
    void encodedRedirectKeepsItsQuery()
    {
        const AuthorizeDao dao("ozm://h/oauth/authorize?redirect_uri=https%3A%2F%2Fr.example%2Fcb"
                               "%3Fa%3D1%26b%3D2&state=s%20t&company=ACME",
                               "code-1");
        QCOMPARE(dao.redirect_uri, QStringLiteral("https://r.example/cb?a=1&b=2"));
        QCOMPARE(dao.state, QStringLiteral("s t"));
        QCOMPARE(dao.company, QStringLiteral("ACME"));
        QCOMPARE(dao.code, QStringLiteral("code-1"));
        // The constructor's second argument fills both code and code_token, so the two are equal
        // until something changes one of them.
        QCOMPARE(dao.code_token, QStringLiteral("code-1"));
    }

    // Names match by exact case, so "State=x" does not set state although it comes first. Of two
    // equal names the first wins, and a parameter that is absent leaves an empty field.
    void firstOccurrenceAndExactNames()
    {
        const AuthorizeDao dao("ozm://h/oauth/authorize?State=x&state=first&state=second", "c");
        QCOMPARE(dao.state, QStringLiteral("first"));
        QVERIFY(dao.client_id.isEmpty());
    }

    // The first three digest bytes, ba 78 16, are the six-bit groups 46, 39, 32 and 22, which
    // base64url writes as "ungW". The expected text also holds "-" and "_", so a hash written in
    // plain base64, with "+" and "/", would not match.
    void s256MatchesThePkceExample()
    {
        // SHA-256 of "abc" is ba7816bf...15ad; base64url without padding.
        QCOMPARE(GatewayCrypto::s256("abc"),
                 QStringLiteral("ungWv48Bz-pBQUDeXa4iI7ADYaOWF3qctBD_YfIAFa0"));
    }

    // 32 bytes are 256 bits, which take 43 base64 characters of six bits once the padding is
    // dropped. Both generators must give that length.
    void randomStringsAndCodes()
    {
        QSet<QString> seen;
        for (int i = 0; i < 50; ++i) {
            const QString text = SlotSocket::generateRandomString();
            QCOMPARE(text.size(), 43);
            // These three characters are in plain base64 but not in unpadded base64url. In a URL
            // query they would need escaping.
            QVERIFY(!text.contains('=') && !text.contains('+') && !text.contains('/'));
            seen.insert(text);
            QCOMPARE(SlotSocket::codeGenerate().size(), 43);
        }
        // The set drops duplicates, so a size of 50 means that no text was repeated in 50 draws.
        QCOMPARE(seen.size(), 50);
    }

    // The one trust decision: each link server is refused or mapped to the
    // exact gateway address, built from the parsed host alone.
    void gatewayAddress_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QStringList>("trusted");
        QTest::addColumn<bool>("plain");
        QTest::addColumn<QString>("expected"); // gateway URL, or "refused: <reason>"
        const QStringList none;
        const QString refused = QStringLiteral("refused: ");
        // The gateway name is the server's host with "v" added to its first label, always on port
        // 443: "configured.example.com" becomes "configuredv.example.com:443".
        const QString gateway = QStringLiteral("wss://configuredv.example.com:443");
        QTest::newRow("configured host")
            << "https://configured.example.com" << none << false << gateway;
        QTest::newRow("configured host, slash")
            << "https://configured.example.com/" << none << false << gateway;
        QTest::newRow("upper case host and scheme")
            << "HTTPS://CONFIGURED.Example.COM" << none << false << gateway;
        // Only the first label gets the "v". Replacing the label's text throughout the name would
        // give "signv.signv.example.com".
        QTest::newRow("label repeated")
            << "https://sign.sign.example.com" << QStringList{"sign.sign.example.com"} << false
            << "wss://signv.sign.example.com:443";
        // With no dot to insert before, the "v" goes at the end of the name.
        QTest::newRow("single label")
            << "https://localhost" << QStringList{"localhost"} << false << "wss://localhostv:443";
        QTest::newRow("listed host")
            << "https://partner.example.org" << QStringList{"partner.example.org"} << false
            << "wss://partnerv.example.org:443";
        // An entry of the trusted list may be a bare host or a whole URL, and its case does not
        // matter. Either way it is compared as a host.
        QTest::newRow("listed as url")
            << "https://partner.example.org" << QStringList{"https://partner.example.org"} << false
            << "wss://partnerv.example.org:443";
        QTest::newRow("listed in capitals")
            << "https://partner.example.org" << QStringList{"Partner.Example.ORG"} << false
            << "wss://partnerv.example.org:443";
        // Allowing plain connections changes the scheme to ws, but the port stays 443.
        QTest::newRow("plain http in tests") << "http://configured.example.com" << none << true
                                             << "ws://configuredv.example.com:443";

        // In a URL the text before "@" is user info and the host comes after it. User info is
        // refused whichever side holds the trusted name, even when the real host is the configured
        // one.
        QTest::newRow("user info trick") << "https://attacker.example:pw@configured.example.com"
                                         << none << false << refused + "usuário no endereço";
        QTest::newRow("user name only") << "https://attacker@configured.example.com" << none
                                        << false << refused + "usuário no endereço";
        // The "@" alone is enough for a refusal, though the user name before it is empty.
        QTest::newRow("empty user info") << "https://@configured.example.com" << none << false
                                         << refused + "usuário no endereço";
        QTest::newRow("trusted host as user") << "https://configured.example.com@attacker.example"
                                              << none << false << refused + "usuário no endereço";
        QTest::newRow("port") << "https://configured.example.com:8443" << none << false
                              << refused + "porta no endereço";
        // A port is refused for being written at all, even if it equals the gateway's own 443 or,
        // as in the next row, nothing follows the colon.
        QTest::newRow("port 443") << "https://configured.example.com:443" << none << false
                                  << refused + "porta no endereço";
        QTest::newRow("empty port")
            << "https://configured.example.com:" << none << false << refused + "porta no endereço";
        // A single final slash is accepted, as in "configured host, slash". Anything more counts
        // as a path.
        QTest::newRow("path") << "https://configured.example.com/base" << none << false
                              << refused + "caminho no endereço";
        QTest::newRow("double slash path") << "https://configured.example.com//attacker.example"
                                           << none << false << refused + "caminho no endereço";
        QTest::newRow("query") << "https://configured.example.com?x=attacker.example" << none
                               << false << refused + "consulta no endereço";
        QTest::newRow("empty query") << "https://configured.example.com?" << none << false
                                     << refused + "consulta no endereço";
        QTest::newRow("fragment") << "https://configured.example.com#@attacker.example" << none
                                  << false << refused + "fragmento no endereço";
        // This text also holds an "@", yet the reason given is its characters: that check comes
        // before the one for user info. Backslashes matter because some parsers read them as
        // slashes and would find another host.
        QTest::newRow("backslash user info") << "https://attacker.example\\@configured.example.com"
                                             << none << false << refused + "caracteres inválidos";
        QTest::newRow("backslash as slash") << "https://configured.example.com\\attacker.example"
                                            << none << false << refused + "caracteres inválidos";
        QTest::newRow("encoded dot") << "https://configured%2Eexample.com" << none << false
                                     << refused + "caracteres inválidos";
        QTest::newRow("encoded at") << "https://attacker.example%40configured.example.com" << none
                                    << false << refused + "caracteres inválidos";
        QTest::newRow("space") << "https://configured.example.com attacker.example" << none << false
                               << refused + "caracteres inválidos";
        QTest::newRow("new line") << "https://configured.example.com\n"
                                  << none << false << refused + "caracteres inválidos";
        // The explicit length keeps the text from ending at the NUL: 30 characters of URL, the
        // NUL, the "x" and the literal's own closing zero make 33.
        QTest::newRow("NUL") << QString::fromUtf8("https://configured.example.com\0x", 33) << none
                             << false << refused + "caracteres inválidos";
        QTest::newRow("unicode host") << QString::fromUtf8("https://cönfigured.example.com") << none
                                      << false << refused + "caracteres inválidos";
        // The bytes EF BC 8E are U+FF0E, a wide full stop that host name mapping turns into an
        // ordinary dot. The literal is split because "\x8E" would otherwise take the "e" of
        // "example" as another hex digit.
        QTest::newRow("fullwidth dot") << QString::fromUtf8("https://configured\xEF\xBC\x8E"
                                                            "example.com")
                                       << none << false << refused + "caracteres inválidos";
        // Punycode is plain ASCII, so it passes the character check and is refused only when the
        // host is compared with the trusted ones.
        QTest::newRow("punycode of another host") << "https://xn--cnfigured-07a.example.com" << none
                                                  << false << refused + "servidor não confiável";
        QTest::newRow("trailing dot") << "https://configured.example.com." << none << false
                                      << refused + "nome de servidor inválido";
        // The reason depends on the kind of malformed name: an empty label at the start or in the
        // middle, or a hyphen at a label's edge, gives "endereço inválido", while a final dot or
        // an underscore gives "nome de servidor inválido".
        QTest::newRow("leading dot")
            << "https://.configured.example.com" << none << false << refused + "endereço inválido";
        QTest::newRow("double dot")
            << "https://configured..example.com" << none << false << refused + "endereço inválido";
        QTest::newRow("underscore") << "https://configured_x.example.com" << none << false
                                    << refused + "nome de servidor inválido";
        QTest::newRow("hyphen edge")
            << "https://-configured.example.com" << none << false << refused + "endereço inválido";
        // Numeric addresses are refused even when they are listed as trusted, so the list cannot
        // admit them.
        QTest::newRow("IPv4 literal") << "https://127.0.0.1" << QStringList{"127.0.0.1"} << false
                                      << refused + "endereço numérico";
        // "0x7f.1" is a short hexadecimal spelling of 127.0.0.1. Both spellings are listed to show
        // that the refusal comes from the address being numeric, not from a failed match.
        QTest::newRow("IPv4 in hex") << "https://0x7f.1" << QStringList{"0x7f.1", "127.0.0.1"}
                                     << false << refused + "endereço numérico";
        QTest::newRow("IPv6 literal") << "https://[::1]" << QStringList{"::1", "[::1]"} << false
                                      << refused + "endereço numérico";
        QTest::newRow("empty host")
            << "https://" << none << false << refused + "nome de servidor inválido";
        // Without "//" a URL has no host part, so the name is read as a path. The path is reported
        // before the empty host is, unlike in the "empty host" row, which has no path.
        QTest::newRow("no slashes")
            << "https:configured.example.com" << none << false << refused + "caminho no endereço";
        QTest::newRow("three slashes") << "https:///configured.example.com" << none << false
                                       << refused + "caminho no endereço";
        QTest::newRow("plain http")
            << "http://configured.example.com" << none << false << refused + "esquema não seguro";
        // The plain flag adds http and nothing else: ws-style and ftp links stay refused with it
        // set.
        QTest::newRow("websocket scheme")
            << "wss://configured.example.com" << none << true << refused + "esquema não seguro";
        QTest::newRow("other scheme")
            << "ftp://configured.example.com" << none << true << refused + "esquema não seguro";
        QTest::newRow("no scheme")
            << "configured.example.com" << none << false << refused + "esquema não seguro";
        QTest::newRow("other host")
            << "https://evil.example.com" << none << false << refused + "servidor não confiável";
        QTest::newRow("suffix trick") << "https://configured.example.com.evil.net" << none << false
                                      << refused + "servidor não confiável";
        QTest::newRow("prefix trick") << "https://evilconfigured.example.com" << none << false
                                      << refused + "servidor não confiável";
        // Trust needs the whole host to be equal. A test on the ending would accept
        // "evilpartner.example.org", and one on the beginning would accept the next row.
        QTest::newRow("listed host as a suffix")
            << "https://evilpartner.example.org" << QStringList{"partner.example.org"} << false
            << refused + "servidor não confiável";
        QTest::newRow("listed host with a suffix")
            << "https://partner.example.org.evil.net" << QStringList{"partner.example.org"} << false
            << refused + "servidor não confiável";
        // A listed host covers neither its parent domain nor, in the next row, its subdomains.
        QTest::newRow("parent of a listed host")
            << "https://example.org" << QStringList{"partner.example.org"} << false
            << refused + "servidor não confiável";
        QTest::newRow("child of a listed host")
            << "https://x.partner.example.org" << QStringList{"partner.example.org"} << false
            << refused + "servidor não confiável";
        // The derived name is not itself a trusted server. If it were, adding the "v" again would
        // lead to "configuredvv.example.com".
        QTest::newRow("gateway name itself") << "https://configuredv.example.com" << none << false
                                             << refused + "servidor não confiável";
        QTest::newRow("empty") << "" << none << false << refused + "caracteres inválidos";
        QTest::newRow("garbage") << "not a url" << none << true << refused + "caracteres inválidos";
    }
    void gatewayAddress()
    {
        QFETCH(QString, server);
        QFETCH(QStringList, trusted);
        QFETCH(bool, plain);
        QFETCH(QString, expected);
        const GatewayTrust trust{"https://configured.example.com", trusted, plain};
        // The leading "::" is required: inside the class the plain name finds this test method,
        // which hides the free function.
        const GatewayAddress address = ::gatewayAddress(server, trust);
        if (expected.startsWith("refused: ")) {
            // "refused: " is 9 characters long, so mid(9) leaves the bare reason.
            QCOMPARE(address.refusal, expected.mid(9));
            // A refusal must leave no address behind, so that a caller who overlooks the reason
            // has nothing to connect to.
            QVERIFY(address.gateway.isEmpty());
            QVERIFY(address.host.isEmpty());
            return;
        }
        QVERIFY2(address.accepted(), qPrintable(address.refusal));
        QCOMPARE(address.gateway.toString(), expected);
        QCOMPARE(address.host, QUrl(server).host().toLower());
        QCOMPARE(address.server.toString(), QUrl(server).scheme() + "://" + address.host);
    }

    // A link without "ozm_url" uses the configured server, a setting: its port
    // or base path is not the link's, and only its host makes the address.
    void configuredServerCountsByItsHost_data()
    {
        QTest::addColumn<QString>("configured");
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("expected");
        // The port is dropped, not carried over: 8443 in the setting still leads to port 443 on
        // the gateway.
        QTest::newRow("with port") << "https://dev.assinador.example:8443"
                                   << "https://dev.assinador.example:8443"
                                   << "wss://devv.assinador.example:443";
        QTest::newRow("with base path") << "https://a.example/base"
                                        << "https://a.example/base"
                                        << "wss://av.example:443";
        // "q" and 62 times "s" make 63 characters, the most a DNS label may have. The added "v"
        // would make 64, so no gateway name exists.
        QTest::newRow("first label too long for the gateway")
            << "https://q" + QString(62, 's') + ".example"
            << "https://q" + QString(62, 's') + ".example"
            << "refused";
        // Letters outside ASCII are refused in a link's server but accepted in the configured one,
        // and the "v" is added to the readable form of the label.
        QTest::newRow("international name")
            << QString::fromUtf8("https://ação.com.br") << QString::fromUtf8("https://ação.com.br")
            << QString::fromUtf8("wss://açãov.com.br:443");
        // "v" after a right-to-left label makes a name that does not read back.
        QTest::newRow("international name the gateway cannot take")
            << QString::fromUtf8("https://\u069e.br") << QString::fromUtf8("https://\u069e.br")
            << "refused";
        // The added slash makes the server differ from the setting's text, so it is judged as a
        // link's own server and its port is no longer excused.
        QTest::newRow("port in a link") << "https://dev.assinador.example:8443"
                                        << "https://dev.assinador.example:8443/"
                                        << "refused";
        QTest::newRow("other port in a link") << "https://dev.assinador.example:8443"
                                              << "https://dev.assinador.example:9443"
                                              << "refused";
        QTest::newRow("plain configured") << "http://a.example"
                                          << "http://a.example"
                                          << "refused";
        QTest::newRow("configured address literal") << "https://10.0.0.1"
                                                    << "https://10.0.0.1"
                                                    << "refused";
        QTest::newRow("nothing configured") << ""
                                            << ""
                                            << "refused";
    }
    void configuredServerCountsByItsHost()
    {
        QFETCH(QString, configured);
        QFETCH(QString, server);
        QFETCH(QString, expected);
        // The trusted list is empty and plain connections are off, so a row can be accepted only
        // through the configured server.
        const GatewayAddress address =
            ::gatewayAddress(server, GatewayTrust{configured, {}, false});
        QCOMPARE(address.accepted() ? address.gateway.toString() : QStringLiteral("refused"),
                 expected);
    }

    // The setting is split at commas, entries are trimmed and blank ones dropped, so "
    // a.example.com, ,b.example.com" gives two hosts. An empty setting must give an empty list,
    // not a list with one empty host.
    void trustedHostsSetting()
    {
        Config::setConfigValue(trustedHostsKey, QString());
        QVERIFY(GatewayTrust::fromSettings(false).trustedHosts.isEmpty());
        Config::setConfigValue(trustedHostsKey, " a.example.com, ,b.example.com");
        const GatewayTrust trust = GatewayTrust::fromSettings(true);
        QCOMPARE(trust.trustedHosts, (QStringList{"a.example.com", "b.example.com"}));
        // The server comes from the host that init() stored, while allowPlain is just the argument
        // handed to fromSettings().
        QCOMPARE(trust.configuredServer, QStringLiteral("https://configured.example.com"));
        QVERIFY(trust.allowPlain);
    }

    void identifiers_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("cpf");
        QTest::addColumn<bool>("cnpj");
        // The weighted sum of the first nine digits is 295, which leaves 9 when divided by 11, so
        // the first check digit is 11 - 9 = 2. With that digit included the sum is 347, the
        // remainder 6 and the second digit 5.
        QTest::newRow("valid cpf") << "52998224725" << true << false;
        // Equal digits need a rule of their own, because they satisfy the check digits: the sum 54
        // leaves 10, and 11 - 10 = 1. The CNPJ of zeros below passes the arithmetic in the same
        // way.
        QTest::newRow("equal digits") << "11111111111" << false << false;
        QTest::newRow("wrong check digit") << "52998224724" << false << false;
        // Only bare digits are valid, so callers have to remove dots, dashes and slashes first.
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
        // Every text goes through both checks, so a valid CPF must also fail as a CNPJ and the
        // other way round.
        QCOMPARE(isValidCPF(text), cpf);
        QCOMPARE(isValidCNPJ(text), cnpj);
    }

    // The status travels as a number, the enumerator's own spelling and a free detail text.
    // Renaming or renumbering the enumerator would therefore change what is sent.
    void statusPayload()
    {
        const QJsonObject status =
            SlotSocket::createStatusPayload(GatewayStatus::SIGNER_MESSAGE_EXPIRED, "late");
        QCOMPARE(status.value("code").toInt(), 925);
        QCOMPARE(status.value("name").toString(), QStringLiteral("SIGNER_MESSAGE_EXPIRED"));
        QCOMPARE(status.value("detail").toString(), QStringLiteral("late"));
    }

private:
    // Held by pointer so that it can be destroyed and rebuilt for each row, not kept for the life
    // of the test object.
    std::unique_ptr<FreshDatabase> m_database;
};

// The class with Q_OBJECT is declared in a .cpp, so the moc output has to be included here, after
// the class. Without it the meta-object and the list of test slots would not be linked.
QTEST_MAIN(TestGatewayLink)
#include "tst_gateway_link.moc"

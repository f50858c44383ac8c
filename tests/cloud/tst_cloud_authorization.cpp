/*
 * Tests the client side of cloud authorisation: the challenge pairs, the page addresses it opens,
 * the redirects it accepts and the replies it turns into signals. Most tests start the fake
 * server, let a client open an authorisation page, fetch that page with followLastPage and hand
 * the resulting link back through secondLaunch. The link reaches the client registered in
 * Config::redirectClient, which then asks for a token. Results arrive as signals, so spies are
 * attached before the step that causes them and network replies are awaited.
 */
#include "CloudFixture.h"
#include "LogCapture.h"
#include "Wait.h"

#include <QSignalSpy>
#include <QTest>
#include <QUrl>
#include <QUrlQuery>

class TestCloudAuthorization : public QObject
{
    Q_OBJECT

private slots:
    void challengePairs()
    {
        const OzmClient::OauthChallenge first = OzmClient::generateOauthChallenge();
        const OzmClient::OauthChallenge second = OzmClient::generateOauthChallenge();
        QVERIFY(first.verifier != second.verifier);
        for (const QString &text :
             {first.verifier, first.challenge, second.verifier, second.challenge}) {
            // 32 bytes make 44 Base64 characters with one "=" of padding, so 43 remain without it.
            // The characters refused below would need escaping in a query.
            QCOMPARE(text.size(), 43);
            QVERIFY(!text.contains('=') && !text.contains('+') && !text.contains('/'));
        }
        // The hash covers the verifier's text as sent, not the bytes it encodes; the provider
        // repeats the same calculation on the text it receives.
        const QByteArray digest =
            QCryptographicHash::hash(first.verifier.toLatin1(), QCryptographicHash::Sha256);
        QCOMPARE(first.challenge,
                 QString::fromLatin1(digest.toBase64(QByteArray::Base64UrlEncoding
                                                     | QByteArray::OmitTrailingEquals)));
    }

    void importPage_data()
    {
        QTest::addColumn<int>("psc");
        QTest::addColumn<int>("scope");
        QTest::addColumn<QString>("sentScope");
        // Both rows ask for the same scope; for SYN the client must replace it, for the other
        // provider it must pass it on.
        QTest::newRow("SYN always session")
            << int(SYN) << int(MULTI_SIGNATURE) << "signature_session";
        QTest::newRow("BIRDID as asked")
            << int(BIRDID) << int(MULTI_SIGNATURE) << "multi_signature";
    }
    void importPage()
    {
        QFETCH(int, psc);
        QFETCH(int, scope);
        QFETCH(QString, sentScope);
        CloudFixture cloud;
        QVERIFY(cloud.start());
        OzmClient client;
        // The 300 given here doesn't reach the page: the import page is expected to carry a
        // lifetime of 14400.
        client.oauthAuthorize(PscEnum(psc), QString(), 300, ScopeEnum(scope));
        QCOMPARE(cloud.opened.size(), 1);
        QCOMPARE(cloud.opened.last().path(), "/ozm/signer/authorize_app");
        QCOMPARE(cloud.query("scope"), sentScope);
        QCOMPARE(cloud.query("lifetime"), "14400");
        QCOMPARE(cloud.query("code_challenge_method"), "S256");
        QCOMPARE(cloud.query("psc"), OzmClient::pscName(PscEnum(psc)));
        QCOMPARE(cloud.query("signerVersion"), "1.9.16");
        QCOMPARE(cloud.query("redirect_uri"), "ozm://signer.valmorinde.com.br/psc_cloud_import");
        QCOMPARE(cloud.query("state").size(), 43);
        // Opening the page registers the client as the receiver of the redirect.
        QCOMPARE(Config::redirectClient, &client);
        // The opener only records the address, so a request counted here would come from the
        // client itself, before the user has authorised anything.
        QCOMPARE(cloud.server->http().requestCount(), 0);
    }

    void signerPage()
    {
        CloudFixture cloud;
        QVERIFY(cloud.start());
        OzmClient client;
        // The hint contains "&" and "=" on purpose. Left unescaped, "&x=1" would become a
        // parameter of its own, which the name list below would show, and login_hint would end at
        // "25".
        client.signerAuthorize("prep-1", VIDAAS, "529.982.247-25&x=1", 0, MULTI_SIGNATURE);
        QCOMPARE(cloud.opened.last().path(), "/ozm/signer/authorize");
        const QStringList names{"response_type",
                                "prepare_code",
                                "code_challenge",
                                "code_challenge_method",
                                "scope",
                                "lifetime",
                                "psc",
                                "login_hint",
                                "client_id",
                                "redirect_uri",
                                "state"};
        // Compares the names as a list, so a missing, extra or reordered parameter fails. Unlike
        // the import page, this one has a prepare_code and a login_hint and no signerVersion.
        QStringList sent;
        for (const auto &item : QUrlQuery(cloud.opened.last()).queryItems())
            sent.append(item.first);
        QCOMPARE(sent, names);
        // A lifetime of zero is sent as "0", not left out.
        QCOMPARE(cloud.query("lifetime"), "0");
        QCOMPARE(cloud.query("login_hint"), "529.982.247-25&x=1");
        QCOMPARE(cloud.query("redirect_uri"), "ozm://signer.valmorinde.com.br/psc_cloud_signer");
    }

    void importGrantEndToEnd()
    {
        LogCapture logs;
        CloudFixture cloud;
        QVERIFY(cloud.start());
        // The provider's certificates are set up front; the discovery request in the second half
        // of the test returns them.
        cloud.server->cloud().setCertificates(QJsonArray{QJsonObject{{"alias", "a1"},
                                                                     {"serial_number", "0A1B"},
                                                                     {"subject_dn", "CN=Fulano"},
                                                                     {"status", "ACTIVE"}}});
        OzmClient client;
        // The signal is overloaded, so qOverload has to pick the form that carries the response.
        QSignalSpy tokens(&client, qOverload<TokenResponse>(&OzmClient::oauthTokenFinished));
        QSignalSpy errors(&client, &OzmClient::error);
        client.oauthAuthorize(BIRDID, QString(), 300, MULTI_SIGNATURE);
        const QString link = cloud.followLastPage();
        QVERIFY2(link.startsWith("ozm://signer.valmorinde.com.br/psc_cloud_import?code="),
                 qPrintable(link));
        // The link holds only a code. The client exchanges it for a token over the network, so the
        // result has to be awaited.
        cloud.secondLaunch(link);
        QTRY_VERIFY_WITH_TIMEOUT(!tokens.isEmpty(), scaledWait(5000));
        const TokenResponse token = tokens.first().first().value<TokenResponse>();
        // Compared with the token the server issued, so a value made up or cut short by the client
        // would fail.
        QCOMPARE(token.access_token, cloud.server->cloud().accessTokens().value(0));
        QCOMPARE(token.authorized_identification, "52998224725");
        QCOMPARE(errors.size(), 0);

        QSignalSpy found(
            &client, qOverload<QList<PSCCertificate>>(&OzmClient::certificateDiscoveryFinished));
        // Uses the token just received, so discovery is checked with a real grant.
        client.certificateDiscovery(token.access_token);
        QTRY_VERIFY_WITH_TIMEOUT(!found.isEmpty(), scaledWait(5000));
        const auto certificates = found.first().first().value<QList<PSCCertificate>>();
        QCOMPARE(certificates.size(), 1);
        QCOMPARE(certificates.first().serial_number, "0A1B");
        QCOMPARE(certificates.first().subject_dn, "CN=Fulano");

        // The code and the challenge are taken from the link and from the server's record, then
        // looked for in the log lines of the whole exchange together with the token. None of them
        // may be logged.
        const QString code = OzmClient::parseCodefromUri(link);
        const QString challenge = cloud.server->cloud().grants().first().challenge;
        for (const QString &line : logs.messages()) {
            QVERIFY2(!line.contains(code) && !line.contains(token.access_token)
                         && !line.contains(challenge),
                     qPrintable(line));
        }
    }

    // A redirect without the pending authorisation's state: any web page could
    // otherwise end it.
    void forgedRedirectsRefused_data()
    {
        QTest::addColumn<QString>("rewrite");
        // Each text takes the place of the whole "state=..." pair in the real link: a wrong value,
        // an empty value, and no parameter at all.
        QTest::newRow("other state") << "state=forged";
        QTest::newRow("empty state") << "state=";
        QTest::newRow("no state") << "";
    }
    void forgedRedirectsRefused()
    {
        QFETCH(QString, rewrite);
        CloudFixture cloud;
        QVERIFY(cloud.start());
        OzmClient client;
        QSignalSpy tokens(&client, qOverload<TokenResponse>(&OzmClient::oauthTokenFinished));
        QSignalSpy errors(&client, &OzmClient::error);
        client.signerAuthorize("prep", BIRDID, "52998224725", 1800, SIGNATURE_SESSION);
        const QString link = cloud.followLastPage();
        QString forged = link;
        // Relies on the state needing no percent escapes in the link. If the decoded value
        // differed from the text in the link, nothing would be replaced and the genuine link would
        // be sent.
        forged.replace("state=" + cloud.query("state"), rewrite);
        cloud.secondLaunch(forged);
        // Refusal gives no signal to wait for, so the test watches for 200 ms that no token, error
        // or token request appears. An error would also be wrong, because it would let a forged
        // link end the pending authorisation.
        QVERIFY(nothingHappensWithin(200, [&] {
            return !tokens.isEmpty() || !errors.isEmpty()
                   || cloud.server->http().requestsTo("/ozm/signer/token").size() > 0;
        }));
        QCOMPARE(tokens.size(), 0);
        QCOMPARE(errors.size(), 0);
        QCOMPARE(cloud.server->http().requestsTo("/ozm/signer/token").size(), 0);
        // The genuine link must still work, which shows that the forgery didn't use up the pending
        // state.
        cloud.secondLaunch(link);
        QTRY_VERIFY_WITH_TIMEOUT(!tokens.isEmpty(), scaledWait(5000));
        // The link is good once only.
        cloud.secondLaunch(link);
        // One token request has already been made for the genuine link, so only a second one
        // counts as a reaction.
        QVERIFY(nothingHappensWithin(200, [&cloud] {
            return cloud.server->http().requestsTo("/ozm/signer/token").size() > 1;
        }));
        QCOMPARE(cloud.server->http().requestsTo("/ozm/signer/token").size(), 1);
    }

    void verifierCheckedByProvider()
    {
        CloudFixture cloud;
        QVERIFY(cloud.start());
        // The code is bound to the challenge of the client that opened the page. Another client
        // then presents it with a verifier of its own, which doesn't hash to that challenge.
        OzmClient first;
        first.signerAuthorize("prep", BIRDID, "52998224725", 60, SIGNATURE_SESSION);
        // The code is read from the link without forwarding the link, so the first client doesn't
        // redeem it before the other one tries.
        const QString code = OzmClient::parseCodefromUri(cloud.followLastPage());
        OzmClient other;
        QSignalSpy errors(&other, &OzmClient::error);
        other.oauthToken("/ozm/signer/token", code, OzmClient::generateOauthChallenge().verifier,
                         BIRDID);
        QTRY_VERIFY_WITH_TIMEOUT(!errors.isEmpty(), scaledWait(5000));
        // The error signal carries the HTTP status first and the parsed Status second.
        QCOMPARE(errors.first().at(0).toInt(), 400);
        const Status status = errors.first().at(1).value<Status>();
        QCOMPARE(status.name, "invalid_grant");
        // The client appends " - PSC: " and the provider name to the server's description; the
        // refusal recorded by the server, compared below, lacks that ending.
        QCOMPARE(status.detail, "code_verifier não confere - PSC: BIRDID");
        QCOMPARE(cloud.server->cloud().refusals(), QStringList{"code_verifier não confere"});
        // The refused exchange must not issue a token either.
        QCOMPARE(cloud.server->cloud().accessTokens().size(), 0);
    }

    void denial_data()
    {
        QTest::addColumn<bool>("import");
        QTest::addColumn<int>("httpCode");
        // Both flows report the same Status for a denial but differ in the first signal argument:
        // 0 when signing, 1001 when importing.
        QTest::newRow("signing") << false << 0;
        QTest::newRow("import") << true << 1001;
    }
    void denial()
    {
        QFETCH(bool, import);
        QFETCH(int, httpCode);
        CloudFixture cloud;
        QVERIFY(cloud.start());
        // Set before the page is loaded, because the provider decides while answering that page.
        cloud.server->cloud().setDenied(true);
        OzmClient client;
        QSignalSpy errors(&client, &OzmClient::error);
        if (import)
            client.oauthAuthorize(SAFEID, QString(), 300, MULTI_SIGNATURE);
        else
            client.signerAuthorize("prep", SAFEID, "52998224725", 60, SIGNATURE_SESSION);
        const QString link = cloud.followLastPage();
        // The provider reports the denial in the redirect itself, so the link carries an error and
        // the client has no code to exchange.
        QVERIFY2(link.contains("error=user_denied"), qPrintable(link));
        cloud.secondLaunch(link);
        TRY_COMPARE(errors.size(), 1);
        QCOMPARE(errors.first().at(0).toInt(), httpCode);
        const Status status = errors.first().at(1).value<Status>();
        QCOMPARE(status.code, 1001);
        QCOMPARE(status.name, "Erro durante o processo de Autorização");
        QCOMPARE(status.detail, "Autorização negada pelo PSC");
        // The one request is the page load by followLastPage; a second would mean the client asked
        // for a token after a denial.
        QCOMPARE(cloud.server->http().requestCount(), 1);
    }

    void tokenReplies_data()
    {
        QTest::addColumn<int>("httpStatus");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("detail");
        // With an OAuth error in the body, the Status takes the HTTP status as its code and the
        // description plus provider as its detail.
        QTest::newRow("oauth error")
            << 401 << QByteArray(R"({"error":"access_denied","error_description":"negado"})") << 401
            << "negado - PSC: NEOID";
        // A body without an error gives code -1 and an empty detail, whatever the HTTP status. The
        // next row shows that a 200 without a token is also a failure and must not end as a
        // finished grant.
        QTest::newRow("500 without error") << 500 << QByteArray("{}") << -1 << QString();
        QTest::newRow("200 without token") << 200 << QByteArray("{}") << -1 << QString();
    }
    void tokenReplies()
    {
        QFETCH(int, httpStatus);
        QFETCH(QByteArray, body);
        QFETCH(int, code);
        QFETCH(QString, detail);
        CloudFixture cloud;
        QVERIFY(cloud.start());
        HttpFakeReply reply = HttpFakeReply::raw(httpStatus, body, "application/json");
        // Replaces the server's answer to the token request, so replies that the fake provider
        // wouldn't give by itself can be tested.
        cloud.server->http().scriptOnce("POST", "/ozm/signer/token", reply);
        OzmClient client;
        QSignalSpy tokens(&client, qOverload<TokenResponse>(&OzmClient::oauthTokenFinished));
        QSignalSpy errors(&client, &OzmClient::error);
        // Calls the exchange directly; the code and verifier are placeholders because the scripted
        // reply doesn't depend on them.
        client.oauthToken("/ozm/signer/token", "c", "v", NEOID);
        QTRY_VERIFY_WITH_TIMEOUT(!errors.isEmpty(), scaledWait(5000));
        QCOMPARE(tokens.size(), 0);
        QCOMPARE(errors.first().at(1).value<Status>().code, code);
        QCOMPARE(errors.first().at(1).value<Status>().detail, detail);
    }

    void discoveryReplies()
    {
        CloudFixture cloud;
        QVERIFY(cloud.start());
        OzmClient client;
        QSignalSpy errors(&client, &OzmClient::error);
        // The server didn't issue this token, so it answers 401. The request header is checked
        // afterwards to show that the token was sent as a bearer token.
        client.certificateDiscovery("not-issued");
        QTRY_VERIFY_WITH_TIMEOUT(!errors.isEmpty(), scaledWait(5000));
        QCOMPARE(errors.first().at(0).toInt(), 401);
        QCOMPARE(errors.first().at(1).value<Status>().name, "UNAUTHORIZED");
        QCOMPARE(cloud.server->http().lastRequest().header("authorization"), "Bearer not-issued");

        // A successful reply without a certificate list must finish with an empty list, so that a
        // user without certificates still gets an answer.
        cloud.server->http().scriptOnce("GET", "/ozm/restful/application/certificate-discovery",
                                        HttpFakeReply::json(200, QJsonObject()));
        QSignalSpy found(
            &client, qOverload<QList<PSCCertificate>>(&OzmClient::certificateDiscoveryFinished));
        client.certificateDiscovery("any");
        QTRY_VERIFY_WITH_TIMEOUT(!found.isEmpty(), scaledWait(5000));
        QVERIFY(found.first().first().value<QList<PSCCertificate>>().isEmpty());
    }

    void redirectWithoutClient()
    {
        LogCapture logs;
        CloudFixture cloud;
        QVERIFY(cloud.start());
        {
            // The inner scope destroys the client while its authorisation is still pending. Its
            // registration must go with it, or the redirect below would be delivered through a
            // dangling pointer.
            OzmClient gone;
            gone.signerAuthorize("prep", BIRDID, "52998224725", 60, SIGNATURE_SESSION);
            QCOMPARE(Config::redirectClient, &gone);
        }
        QCOMPARE(Config::redirectClient, nullptr);
        // With no client registered, the link leads only to a log message, and that message must
        // not repeat the code.
        cloud.secondLaunch("ozm://signer.valmorinde.com.br/psc_cloud_signer?code=SECRET9&state=x");
        QVERIFY(logs.contains("Redirecionamento de nuvem sem cliente registrado"));
        for (const QString &line : logs.messages())
            QVERIFY2(!line.contains("SECRET9"), qPrintable(line));
    }

    void windowClosed()
    {
        CloudFixture cloud;
        // The server isn't started: closing the window is reported locally, and the signal is
        // expected before windowClosed returns, hence no waiting below.
        OzmClient client;
        QSignalSpy errors(&client, &OzmClient::error);
        client.windowClosed();
        QCOMPARE(errors.size(), 1);
        QCOMPARE(errors.first().at(0).toInt(), 10);
        QCOMPARE(errors.first().at(1).value<Status>().detail,
                 "Janela de comunicação com o PSC fechada pelo usuário");
    }
};

QTEST_MAIN(TestCloudAuthorization)
#include "tst_cloud_authorization.moc"

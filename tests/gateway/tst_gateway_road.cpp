/*
 * Takes a gateway session from a handed-over link to its end and checks what each side sees: the
 * gateway's frames, the session list, the stored rows, the dialogs and the log. Every test builds
 * its own GatewayRig and, apart from the onboarding check, feeds it a link and goes as far as the
 * case needs. The full order is authorize, token, discovery, signature, because the token is asked
 * for with the session's code and the later requests carry the token. Environment settings, dialog
 * answers and fake gateway answers must be in place before the step that uses them. Refusals are
 * checked by waiting a short while for something that must not happen.
 */
#include "GatewayRig.h"
#include "LogCapture.h"
#include "Wait.h"
#include "dao/valmorinde/ConnectionTransaction.h"
#include "gateway/GatewayCrypto.h"
#include "gateway/GatewaySessionRow.h"

#include <QSignalSpy>
#include <QTest>

// A link handed over by a second launch, followed to each end of its session.
class TestGatewayRoad : public QObject
{
    Q_OBJECT

private:
    // Reads the stored connections afresh on each call instead of asking the model, so a test can
    // tell a session gone from the database from one merely gone from the list.
    static bool hasConnectionRow(const QString &code)
    {
        for (const ConnectionDAO &row : ConnectionTransaction::getAllConnections()) {
            if (row.code == code)
                return true;
        }
        return false;
    }

    // A frame without an error field yields an empty string, which then fails the comparison with
    // the expected reason instead of being skipped.
    static QString disconnectError(const QJsonObject &frame)
    {
        return frame.value("error").toString();
    }

    // Gives one entry per /disconnect request recorded so far, so comparing the whole list checks
    // the reasons and also that no extra disconnect was sent.
    static QStringList disconnectErrors(const FakeGateway &gateway)
    {
        QStringList errors;
        for (const QJsonObject &frame : gateway.requestsNamed("/disconnect"))
            errors.append(disconnectError(frame));
        return errors;
    }

private slots:
    // The help asked for from the connection list is the onboarding.
    void listOpensTheOnboarding()
    {
        GatewayRig rig;
        // Drops the calls recorded while the rig was set up, so the count of 1 below belongs to
        // openOnboarding() alone.
        rig.database.utils().clear();
        rig.model.openOnboarding();
        QCOMPARE(rig.database.utils().count("webViewAuthorize"), 1);
        QCOMPARE(rig.database.utils().last("webViewAuthorize").arguments.value(4).toBool(), true);
    }

    void fullRoad()
    {
        // Created before the rig so that lines logged during its setup are captured too; the
        // search for secrets at the end covers them.
        LogCapture logs;
        GatewayRig rig;
        QVERIFY(rig.listening);
        const QByteArray link = rig.link("multi_signature", 600);
        SlotSocket *session = rig.authorize(link);
        QVERIFY(session);

        // Who asks is confirmed with the user through the choice.
        QCOMPARE(FakeCertificateChoice::lastRequest.company, QStringLiteral("ACME Ltda"));
        QCOMPARE(FakeCertificateChoice::lastRequest.host,
                 QStringLiteral("assinador.valmorinde.com.br"));
        QVERIFY(FakeCertificateChoice::lastRequest.confirmWithUser);
        QVERIFY(!FakeCertificateChoice::lastRequest.a3Only);
        TRY_COMPARE(rig.environment.notificationFetches, 1);
        QVERIFY(!rig.database.utils().loadingVisible());

        // The same code must tie together what the gateway knows, what the socket holds and what
        // the database stores. The saved link is looked up by it as well.
        const QString code = rig.gateway.sessionCode();
        QCOMPARE(code, session->getAuthorizeDao().code);
        QVERIFY(hasConnectionRow(code));
        QCOMPARE(GatewaySessionRow::link(code), QString::fromLatin1(link));
        QCOMPARE(rig.model.get(0).value("company").toString(), QStringLiteral("ACME Ltda"));
        // code_token tells whether the code has been exchanged for a token: false here, true once
        // requestToken() has been answered.
        QCOMPARE(rig.model.get(0).value("code_token").toBool(), false);

        const QJsonObject tokenReply = rig.requestToken(code, rig.pkce.verifier);
        QCOMPARE(GatewayRig::statusOf(tokenReply), 910);
        const QJsonObject payload = tokenReply.value("payload").toObject();
        const QString token = payload.value("access_token").toString();
        QCOMPARE(token.size(), 43);
        QCOMPARE(payload.value("token_type").toString(), QStringLiteral("Bearer"));
        // The lifetime of 600 and the scope asked for in the link must come back unchanged in the
        // token reply.
        QCOMPARE(payload.value("expires_in").toInt(), 600);
        QCOMPARE(payload.value("scope").toString(), QStringLiteral("multi_signature"));
        QCOMPARE(payload.value("authorized_identification_type").toString(), QStringLiteral("CPF"));
        QCOMPARE(payload.value("authorized_identification").toString(),
                 QStringLiteral("52998224725"));
        QCOMPARE(rig.model.get(0).value("code_token").toBool(), true);
        // Neither the list nor the database may hold the token in the clear: no value of the row
        // equals it, and the stored column is its digest.
        for (const QVariant &value : rig.model.get(0))
            QVERIFY(value.toString() != token);
        // The token reply must update the row made at authorisation, so there is still exactly
        // one.
        const QList<ConnectionDAO> rows = ConnectionTransaction::getAllConnections();
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().access_token, ConnectionTransaction::digest(token));

        const QJsonObject discovery = rig.discover(token);
        QCOMPARE(GatewayRig::statusOf(discovery), 910);
        const QJsonArray certificates =
            discovery.value("payload").toObject().value("certificates").toArray();
        QCOMPARE(certificates.size(), 1);
        const QString pem = certificates.first().toObject().value("certificate").toString();
        const QString alias = certificates.first().toObject().value("alias").toString();
        // Both sides are trimmed, so a line break at the end of the PEM text makes no difference.
        QCOMPARE(pem.toLatin1().trimmed(), rig.environment.identity->certPem().trimmed());
        // The alias can be recomputed from the PEM text alone. The signature request below sends
        // it back to name the certificate to sign with.
        QCOMPARE(alias, GatewayCrypto::certificateAlias(pem));

        // Two documents in one request, keyed by id, so that the single key load checked below is
        // shown to serve more than one hash.
        const QHash<QString, QString> hashes{{"doc-1", GatewayRig::hashOf("first document")},
                                             {"doc-2", GatewayRig::hashOf("second document")}};
        const QJsonObject signatures = rig.sign(token, hashes, alias);
        QCOMPARE(GatewayRig::statusOf(signatures), 910);
        // Checked against the certificate that discovery returned, which also proves that the
        // signing key belongs to the certificate shown to the gateway.
        QVERIFY(rig.gateway.verifySignatures(signatures, hashes, pem.toLatin1()));
        // One key load (one driver load and login for a token) per request.
        QCOMPARE(FakeCertificateChoice::keyLoads, 1);
        QCOMPARE(FakeCertificateChoice::keyReleases, 1);

        // A multi-signature authorisation ends at the next ping after signing.
        QMetaObject::invokeMethod(session, "ping");
        TRY_COMPARE(rig.model.rowCount(), 0);
        TRY_COMPARE(disconnectErrors(rig.gateway), QStringList{"user_denied"});
        // The row and the saved link must go together, or a session that has ended could still be
        // found by its code.
        QVERIFY(!hasConnectionRow(code));
        QVERIFY(GatewaySessionRow::link(code).isEmpty());
        QVERIFY2(rig.gateway.problems().isEmpty(), qPrintable(rig.gateway.problems().join("; ")));
        QVERIFY(rig.gateway.allBinary());

        // Runs last, so the lines written while the session ended are searched too. The code, both
        // PKCE values, the state and the redirect address are held to the same rule as the token.
        for (const QString &line : logs.messages()) {
            for (const QString &secret : {token, code, rig.pkce.verifier, rig.pkce.challenge,
                                          GatewayRig::state, GatewayRig::redirect})
                QVERIFY2(!line.contains(secret), qPrintable(line));
        }
    }

    // One row per way to end a session, with the complete list of /disconnect reasons expected.
    // When the gateway asks for the end, this side still sends one /disconnect of its own, with
    // the same reason as a removal by the user.
    void endings_data()
    {
        QTest::addColumn<QString>("ending");
        QTest::addColumn<QString>("scope");
        QTest::addColumn<QStringList>("disconnects");
        QTest::newRow("gateway disconnect") << "gateway"
                                            << "multi_signature" << QStringList{"closed_by_user"};
        QTest::newRow("user removal") << "user"
                                      << "multi_signature" << QStringList{"closed_by_user"};
        QTest::newRow("single signature") << "sign"
                                          << "single_signature" << QStringList{"user_denied"};
        QTest::newRow("multi signature") << "sign"
                                         << "multi_signature" << QStringList{"user_denied"};
        // Uses signature_session because signing does not end that scope, which leaves the clock
        // as what ends the session.
        QTest::newRow("expiry, then a reply")
            << "expiry"
            << "signature_session" << QStringList{"expired_connection"};
    }
    // Each branch ends the session in its own way, and the checks after the branches are shared:
    // whatever the cause, the gateway gets the expected frames, the stored row and link are gone,
    // and the list reports a single removal.
    void endings()
    {
        QFETCH(QString, ending);
        QFETCH(QString, scope);
        QFETCH(QStringList, disconnects);
        GatewayRig rig;
        // Set before authorize() so that the session starts with it. At 20 ms the signing rows
        // soon reach the ping that ends them, without the manual call of fullRoad().
        rig.environment.timings.pingMs = 20;
        SlotSocket *session = rig.authorize(rig.link(scope, 900));
        QVERIFY(session);
        const QString code = rig.gateway.sessionCode();
        const QString token = rig.token();
        QVERIFY(!token.isEmpty());
        // The spies start after the session is listed, so they record the changes made by the
        // ending and not the insertion.
        QSignalSpy removed(&rig.model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy relaid(&rig.model, &QAbstractItemModel::layoutChanged);

        if (ending == "gateway") {
            const QString id = rig.gateway.sendRequest("/disconnect", QJsonObject());
            // The gateway's own request is answered by id, separately from the /disconnect that
            // the session sends and that is counted further down.
            QCOMPARE(GatewayRig::statusOf(rig.gateway.waitForReply(id)), 910);
            TRY_COMPARE(rig.model.rowCount(), 0);
            QCOMPARE(rig.database.utils().last("showWarningDialog").arguments.value(0).toString(),
                     QStringLiteral("Conexão cancelada."));
        } else if (ending == "user") {
            // With one row listed, -1 and 1 are both out of range and must be ignored; only index
            // 0 removes the session. That removal shows at once, so it is compared without
            // waiting.
            rig.model.remove(-1);
            rig.model.remove(1);
            QCOMPARE(rig.model.rowCount(), 1);
            rig.model.remove(0);
            QCOMPARE(rig.model.rowCount(), 0);
        } else if (ending == "sign") {
            const QJsonObject reply = rig.sign(token, {{"h", GatewayRig::hashOf("doc")}});
            QCOMPARE(GatewayRig::statusOf(reply), 910);
            TRY_COMPARE(rig.model.rowCount(), 0);
        } else {
            // An answer of 0 leaves the session without a reply to its /disconnect, which makes
            // the time between request and reply observable.
            rig.gateway.setAnswer("/disconnect", 0);
            // 2000 seconds against a lifetime of 900 puts the session 1100 seconds past its end.
            rig.environment.offsetSeconds = 2000;
            session->checkAndDisconnectExpiredConnection();
            QVERIFY(rig.gateway.waitForRequest("/disconnect"));
            // The request is out but unanswered, so the list and the database must still hold the
            // session.
            QCOMPARE(rig.model.rowCount(), 1);
            QVERIFY(hasConnectionRow(code));
            const QString id = rig.gateway.sendRequest("/certificate-discovery", QJsonObject(),
                                                       QJsonObject{{"access_token", token}});
            // The refusal carries no request_id, so it cannot be waited for by id as other replies
            // are; the next frame is taken instead.
            const QJsonObject late = rig.gateway.waitForFrame();
            QCOMPARE(GatewayRig::statusOf(late), 925);
            QVERIFY(!late.contains("request_id"));
            QVERIFY(!id.isEmpty());
            // The id is made up, so the waiting session must end on a reply that names none of its
            // requests.
            rig.gateway.sendReply("whatever", 910);
            TRY_COMPARE(rig.model.rowCount(), 0);
        }
        TRY_COMPARE(rig.gateway.requestsNamed("/disconnect").size(), disconnects.size());
        // 50 ms spans about two pings at 20 ms, enough for a session that keeps running to send a
        // second /disconnect.
        QVERIFY(nothingHappensWithin(50, [&] {
            return rig.gateway.requestsNamed("/disconnect").size() > disconnects.size();
        }));
        QCOMPARE(disconnectErrors(rig.gateway), disconnects);
        // The frame must name the session by code, state and redirect address, since by now
        // nothing is stored here to look it up from.
        const QJsonObject last = rig.gateway.requestsNamed("/disconnect").last();
        QCOMPARE(last.value("code").toString(), code);
        QCOMPARE(last.value("state").toString(), GatewayRig::state);
        QCOMPARE(last.value("redirect_uri").toString(), GatewayRig::redirect);
        QVERIFY(!hasConnectionRow(code));
        QVERIFY(GatewaySessionRow::link(code).isEmpty());
        // One plain row removal, no layout change.
        QCOMPARE(removed.size(), 1);
        // Argument 1 of rowsRemoved is the first removed row, which is 0 for the one session
        // listed.
        QCOMPARE(removed.first().at(1).toInt(), 0);
        QCOMPARE(relaid.size(), 0);
    }

    // A single or multi signature grant serves one request: whatever comes
    // after the signed one, sent at once or after its reply, is refused
    // before anything is done for it, and the session ends.
    void aGrantServesOneRequest_data()
    {
        // atOnce decides whether the second request leaves before the first reply is awaited. The
        // two orders differ: the grant may still be in use in one and is already used up in the
        // other.
        QTest::addColumn<QString>("scope");
        QTest::addColumn<QString>("second");
        QTest::addColumn<bool>("atOnce");
        QTest::newRow("single, signature after the reply") << "single_signature"
                                                           << "/signature" << false;
        QTest::newRow("single, signature at once") << "single_signature"
                                                   << "/signature" << true;
        QTest::newRow("multi, signature after the reply") << "multi_signature"
                                                          << "/signature" << false;
        QTest::newRow("multi, signature at once") << "multi_signature"
                                                  << "/signature" << true;
        QTest::newRow("multi, discovery after the reply") << "multi_signature"
                                                          << "/certificate-discovery" << false;
        QTest::newRow("single, new token at once") << "single_signature"
                                                   << "/token" << true;
    }
    void aGrantServesOneRequest()
    {
        QFETCH(QString, scope);
        QFETCH(QString, second);
        QFETCH(bool, atOnce);
        GatewayRig rig;
        QVERIFY(rig.authorize(rig.link(scope)));
        const QString token = rig.token();
        const QJsonObject withToken{{"access_token", token}};
        const QJsonObject entry{{"id", "h"}, {"hash", GatewayRig::hashOf("document")}};
        // A new token request needs the code and verifier. The other two requests get the same
        // hashes, so the request name alone tells them apart.
        const QJsonObject secondPayload =
            second == "/token"
                ? QJsonObject{{"code", QJsonObject{{"value", rig.gateway.sessionCode()},
                                                   {"verifier", rig.pkce.verifier}}},
                              {"redirect_uri", GatewayRig::redirect}}
                : QJsonObject{{"hashes", QJsonArray{entry}}};
        const QString first = rig.gateway.sendRequest(
            "/signature", QJsonObject{{"hashes", QJsonArray{entry}}}, withToken);
        QString later;
        if (atOnce)
            later = rig.gateway.sendRequest(second, secondPayload, withToken);
        // Replies are matched by request id, so a second request that is already out cannot be
        // mistaken for the first, which must succeed in both orders.
        QCOMPARE(GatewayRig::statusOf(rig.gateway.waitForReply(first)), 910);
        if (!atOnce)
            later = rig.gateway.sendRequest(second, secondPayload, withToken);
        const QJsonObject refused = rig.gateway.waitForReply(later);
        QCOMPARE(GatewayRig::statusOf(refused), 911);
        // The refusal must bring no result, and the key count of 1 shows that the key was loaded
        // for the first signature alone.
        QVERIFY(!refused.contains("payload"));
        QCOMPARE(FakeCertificateChoice::keyLoads, 1);
        TRY_COMPARE(rig.model.rowCount(), 0);
        QCOMPARE(disconnectErrors(rig.gateway), QStringList{"user_denied"});
    }

    // The counterpart of aGrantServesOneRequest(): under signature_session the same token signs
    // twice, and neither the signature nor the pings after it end the session.
    void sessionScopeKeepsSigning()
    {
        GatewayRig rig;
        rig.environment.timings.pingMs = 20;
        QVERIFY(rig.authorize(rig.link("signature_session")));
        const QString token = rig.token();
        for (int i = 0; i < 2; ++i) {
            QCOMPARE(GatewayRig::statusOf(rig.sign(token, {{"h", GatewayRig::hashOf("doc")}})),
                     910);
            // 100 ms covers about five pings at 20 ms, so a session that wrongly ended at the ping
            // after signing would be noticed.
            QVERIFY(nothingHappensWithin(100, [&rig] { return rig.model.rowCount() != 1; }));
            QCOMPARE(rig.model.rowCount(), 1);
        }
        QVERIFY(rig.gateway.requestsNamed("/disconnect").isEmpty());
    }

    // Rows are ordered by session code, not by arrival, so the test recognises each one by its
    // scope and never by its position.
    void listShowsSessionsByCode()
    {
        GatewayRig rig;
        // Leaves both sessions waiting at the certificate choice, so neither leaves the list while
        // it is inspected.
        rig.environment.outcome = FakeCertificateChoice::Outcome::Wait;
        QSignalSpy inserted(&rig.model, &QAbstractItemModel::rowsInserted);
        rig.receiver.receivedMessage(1, rig.link("signature_session", 86400));
        // 299 lies just under the shortest lifetime granted here: the row must show 300, while the
        // 86400 of the first link is kept as it is.
        rig.receiver.receivedMessage(2, rig.link("single_signature", 299));
        TRY_COMPARE(rig.model.rowCount(), 2);
        QCOMPARE(inserted.size(), 2);
        const QString first = rig.model.get(0).value("code").toString();
        const QString second = rig.model.get(1).value("code").toString();
        QCOMPARE(first.size(), 43);
        QCOMPARE(second.size(), 43);
        QVERIFY(first < second);
        const QStringList keys{"code_token",   "code",           "response_type",
                               "client_id",    "code_challenge", "code_challenge_method",
                               "redirect_uri", "scope",          "state",
                               "lifetime",     "login_hint",     "company",
                               "validity"};
        QStringList got = rig.model.get(0).keys();
        got.sort();
        QStringList expected = keys;
        // Both lists are sorted before comparing, so the set of keys matters and their order does
        // not.
        expected.sort();
        QCOMPARE(got, expected);
        for (int row = 0; row < 2; ++row) {
            const QVariantMap values = rig.model.get(row);
            const bool session = values.value("scope") == "signature_session";
            QCOMPARE(values.value("lifetime").toInt(), session ? 86400 : 300);
            // The time left shrinks while the test runs, so up to 4 seconds of difference from the
            // lifetime is accepted.
            const qint64 left =
                QDateTime::currentDateTime().secsTo(values.value("validity").toDateTime());
            QVERIFY(qAbs(left - (session ? 86400 : 300)) < 5);
            QCOMPARE(rig.model.data(rig.model.index(row), ConexaoModel::CompanyRole).toString(),
                     QStringLiteral("ACME Ltda"));
        }
        // A row past the end and an unknown role must both give an invalid value.
        QVERIFY(!rig.model.data(rig.model.index(2), ConexaoModel::CodeRole).isValid());
        QVERIFY(!rig.model.data(rig.model.index(0), 999).isValid());
        QCOMPARE(rig.model.onClicked(1, true), 0);
        QCOMPARE(rig.model.roleNames().value(ConexaoModel::ValidityRole), QByteArray("validity"));
        // Removing a code that is not listed must leave both sessions alone.
        rig.model.removeSocket("not-listed");
        QCOMPARE(rig.model.rowCount(), 2);
    }

    // A session made through createSocketInternal() chooses its certificate without asking the
    // user, unlike one from a handed-over link, for which fullRoad() expects confirmWithUser to be
    // true.
    void internalSessionKeepsAutomaticChoice()
    {
        GatewayRig rig;
        // Declared after the rig and so destroyed before it, which keeps the environment it points
        // to alive for as long as it is used.
        ConexaoModel temporary(static_cast<QObject *>(nullptr));
        temporary.setEnvironment(&rig.environment);
        SlotSocket *session = temporary.createSocketInternal(QString::fromLatin1(rig.link()));
        QVERIFY(session);
        // The session is given 180 seconds. The lower bound allows for time spent since its
        // creation, and 180 itself is possible when the check comes within the same second.
        const qint64 left = QDateTime::currentDateTime().secsTo(session->getLifetime());
        QVERIFY(left > 170 && left <= 180);
        QVERIFY(rig.gateway.waitForRequest("/authorize"));
        QVERIFY(!FakeCertificateChoice::lastRequest.confirmWithUser);
    }

    // Calls the model directly, past the receiver, so it is the model's own scheme check that is
    // tested. No session may be listed and no connection opened.
    void linkWithoutSchemeIsRefused()
    {
        GatewayRig rig;
        // A link complete in every other way, so only its scheme stops it.
        QString link = QString::fromLatin1(rig.link());
        link.replace(QStringLiteral("ozm://"), QStringLiteral("https://"));
        QVERIFY(!rig.model.createSocket(link));
        QVERIFY(nothingHappensWithin(
            100, [&rig] { return rig.model.rowCount() > 0 || rig.gateway.connectionCount() > 0; }));
        QCOMPARE(rig.model.rowCount(), 0);
        QCOMPARE(rig.gateway.connectionCount(), 0);
    }

    void untrustedServerIsRefused()
    {
        GatewayRig rig;
        rig.receiver.receivedMessage(1,
                                     rig.link("multi_signature", 600, "https://evil.example.net"));
        // The warning is waited for first, as a sign that the link has been dealt with. The quiet
        // period after it then shows that no connection follows.
        TRY_VERIFY(rig.database.utils().count("showWarningDialog") > 0);
        QVERIFY(nothingHappensWithin(
            100, [&rig] { return rig.model.rowCount() > 0 || rig.gateway.connectionCount() > 0; }));
        QCOMPARE(rig.gateway.connectionCount(), 0);
        QCOMPARE(rig.model.rowCount(), 0);
        const FakeUtils::Call warning = rig.database.utils().last("showWarningDialog");
        // The user must be told which host was refused, so its name has to appear in the text.
        QVERIFY(warning.arguments.value(0).toString().contains("evil.example.net"));
        QCOMPARE(warning.arguments.value(1).toBool(), true);
    }

    void trustedListedServerIsReached()
    {
        GatewayRig rig;
        // The host must be listed before the link is opened. It is no more known than the one in
        // untrustedServerIsRefused(); the entry is what lets it through.
        Config::setConfigValue(trustedHostsKey, "partner.example.net");
        QVERIFY(rig.open(rig.link("multi_signature", 600, "https://partner.example.net")));
    }

    void choiceOutcomes_data()
    {
        QTest::addColumn<int>("outcome");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("warning");
        QTest::addColumn<bool>("ends");
        // Rejecting the request to plug in a token ends the session, so that first message is also
        // the last one shown.
        QTest::newRow("no certificate, cancel")
            << int(FakeCertificateChoice::Outcome::NoA1A3) << int(FakeUtils::Answer::Reject)
            << "Não há token ou cartão conectado à sua máquina. Conecte um e clique em OK para "
               "continuar"
            << true;
        // Accepting makes the choice run again. It finds nothing a second time, and the message
        // changes to the one that gives up.
        QTest::newRow("no certificate twice")
            << int(FakeCertificateChoice::Outcome::NoA1A3) << int(FakeUtils::Answer::Accept)
            << "Não é possível continuar com a autorização, não há certificados importados!"
            << true;
        // Certificates exist but not of an accepted kind: the user is told, and the session stays
        // listed with no answer needed.
        QTest::newRow("only A1") << int(FakeCertificateChoice::Outcome::OnlyA1)
                                 << int(FakeUtils::Answer::None)
                                 << "Não foram encontrados certificados aceitos pelo requisitante: "
                                    "token, cartão ou nuvem."
                                 << false;
        QTest::newRow("user cancels") << int(FakeCertificateChoice::Outcome::Cancel)
                                      << int(FakeUtils::Answer::None) << QString() << true;
    }
    void choiceOutcomes()
    {
        QFETCH(int, outcome);
        QFETCH(int, answer);
        QFETCH(QString, warning);
        QFETCH(bool, ends);
        GatewayRig rig;
        rig.environment.outcome = FakeCertificateChoice::Outcome(outcome);
        // Queued before the link is handed over, because the question comes up while the link is
        // being processed.
        rig.database.utils().addWarningAnswer(FakeUtils::Answer(answer));
        QVERIFY(rig.handOver(rig.link()));
        if (ends) {
            TRY_COMPARE(rig.model.rowCount(), 0);
            TRY_COMPARE(disconnectErrors(rig.gateway), QStringList{"user_denied"});
        } else {
            QVERIFY(nothingHappensWithin(50, [&rig] { return rig.model.rowCount() != 1; }));
            QCOMPARE(rig.model.rowCount(), 1);
        }
        // The row without a text expects no particular warning, so the check is skipped for it.
        if (!warning.isEmpty())
            TRY_COMPARE(
                rig.database.utils().last("showWarningDialog").arguments.value(0).toString(),
                warning);
        // Whatever the outcome, the gateway must not receive an authorisation when no certificate
        // was chosen.
        QVERIFY(rig.gateway.requestsNamed("/authorize").isEmpty());
    }

    void restrictionLimitsTheChoice()
    {
        GatewayRig rig;
        // The gateway's identification reply carries the restriction. It must reach both the
        // session and the request made to the certificate choice; fullRoad() shows a3Only as false
        // without it.
        rig.gateway.setAnswer("/identification", 910, "noa1");
        SlotSocket *session = rig.authorize(rig.link());
        QVERIFY(session);
        QVERIFY(session->isA3Only());
        QVERIFY(FakeCertificateChoice::lastRequest.a3Only);
    }
};

QTEST_MAIN(TestGatewayRoad)
#include "tst_gateway_road.moc"

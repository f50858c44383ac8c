/*
 * Checks what a session sends back, logs and does with the key when a fake gateway relays good,
 * wrong, oversized or repeated messages. The requests() table drives exchange(), which sends the
 * one message a row names and returns the first frame received. The other slots authorize a
 * session themselves and look at signing over several event loop turns, waiting messages, size
 * bounds, log lines and the replies to the session's own requests. Frames are cleared before the
 * message under test, so that an earlier answer is not taken for its reply. Key loads, key
 * releases and choice starts are counted in static members of FakeCertificateChoice.
 */
#include "GatewayRig.h"
#include "LogCapture.h"
#include "Wait.h"
#include "dao/valmorinde/ConnectionTransaction.h"

#include <QJsonDocument>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWebSocket>

// How a session answers what the gateway relays: one table of messages and
// the status each one gets, in the order the session checks them.
class TestGatewayDispatcher : public QObject
{
    Q_OBJECT

private:
    using Fault = FakeCertificateChoice::KeyFault;

    // Builds the text for frames that sendRaw() sends as they are, such as those with no request
    // id or with a number in its place.
    static QByteArray compact(const QJsonObject &object)
    {
        return QJsonDocument(object).toJson(QJsonDocument::Compact);
    }

    // The hash limit of one request.
    static constexpr int hashLimit = 500;

    // Each entry hashes the text of its own id, so no two are alike: a count of 2 gives ids "0"
    // and "1" with the hashes of "0" and "1".
    static QJsonArray manyHashes(int count)
    {
        QJsonArray hashes;
        for (int i = 0; i < count; ++i) {
            const QByteArray id = QByteArray::number(i);
            hashes.append(
                QJsonObject{{"id", QString::fromLatin1(id)}, {"hash", GatewayRig::hashOf(id)}});
        }
        return hashes;
    }

    // Sends the row's message; returns the first frame the client sends back.
    static QJsonObject exchange(GatewayRig &rig, const QString &kind, const QString &token,
                                QString &sentId)
    {
        // The raw frames and the unasked reply leave sentId empty. Their rows expect no request_id
        // in the answer, so it is not compared.
        FakeGateway &gateway = rig.gateway;
        const QString code = gateway.sessionCode();
        const QJsonObject tokenTop{{"access_token", token}};
        const QJsonArray oneHash{QJsonObject{{"id", "a"}, {"hash", GatewayRig::hashOf("a")}}};
        const QJsonArray twoHashes{oneHash.first(),
                                   QJsonObject{{"id", "b"}, {"hash", GatewayRig::hashOf("b")}}};
        // Matches no certificate of the session, so the rows that use it are refused as not
        // chosen.
        const QString otherAlias(64, QLatin1Char('a'));
        // Takes the three values apart, so that a row can spoil one or two of them and leave the
        // rest right.
        const auto tokenPayload = [](const QString &value, const QString &verifier,
                                     const QString &redirect) {
            return QJsonObject{{"code", QJsonObject{{"value", value}, {"verifier", verifier}}},
                               {"redirect_uri", redirect}};
        };
        // The kinds are plain strings shared with requests_data(). A kind that matches no branch
        // sends nothing, so a new row needs its branch here.
        if (kind == "garbage")
            gateway.sendRaw("this is not json");
        else if (kind == "no id")
            gateway.sendRaw(compact({{"request", "/token"}, {"payload", QJsonObject()}}));
        else if (kind == "id not text")
            gateway.sendRaw(compact({{"request", "/token"}, {"request_id", 12}}));
        else if (kind == "unknown reply id")
            gateway.sendReply("nope", 910);
        else if (kind == "unknown request")
            sentId = gateway.sendRequest("/bogus", QJsonObject());
        else if (kind == "expired") {
            // The clock moves, by almost 28 hours, only after the session has been authorized and
            // has its token. Time is then the only thing wrong with this request.
            rig.environment.offsetSeconds = 100000;
            sentId = gateway.sendRequest("/certificate-discovery", QJsonObject(), tokenTop);
        } else if (kind == "signature without token")
            sentId = gateway.sendRequest("/signature", {{"hashes", oneHash}});
        else if (kind == "discovery with another token")
            sentId = gateway.sendRequest("/certificate-discovery", QJsonObject(),
                                         {{"access_token", "another"}});
        else if (kind == "two hashes")
            sentId = gateway.sendRequest("/signature", {{"hashes", twoHashes}}, tokenTop);
        else if (kind == "one hash")
            sentId = gateway.sendRequest("/signature", {{"hashes", oneHash}}, tokenTop);
        else if (kind == "hashes at the limit")
            sentId =
                gateway.sendRequest("/signature", {{"hashes", manyHashes(hashLimit)}}, tokenTop);
        else if (kind == "hashes above the limit")
            sentId = gateway.sendRequest("/signature", {{"hashes", manyHashes(hashLimit + 1)}},
                                         tokenTop);
        else if (kind == "no hashes")
            sentId = gateway.sendRequest("/signature", {{"hashes", QJsonArray()}}, tokenTop);
        else if (kind == "signature other alias")
            sentId = gateway.sendRequest(
                "/signature", {{"hashes", oneHash}, {"certificate_alias", otherAlias}}, tokenTop);
        else if (kind == "discovery other alias")
            sentId = gateway.sendRequest("/certificate-discovery",
                                         {{"certificate_alias", otherAlias}}, tokenTop);
        else if (kind == "token wrong code and verifier")
            sentId =
                gateway.sendRequest("/token", tokenPayload("wrong", "wrong", GatewayRig::redirect));
        else if (kind == "token redirect case")
            sentId = gateway.sendRequest(
                "/token", tokenPayload(code, rig.pkce.verifier, GatewayRig::redirect.toUpper()));
        else if (kind == "token wrong verifier")
            sentId =
                gateway.sendRequest("/token", tokenPayload(code, "wrong", GatewayRig::redirect));
        else if (kind == "token")
            sentId = gateway.sendRequest(
                "/token", tokenPayload(code, rig.pkce.verifier, GatewayRig::redirect));
        // Returns the first frame only, which is why requests() clears the frames before calling
        // this.
        return gateway.waitForFrame();
    }

private slots:
    // Rows that test /token have withToken false, because the code must still be unused when their
    // message arrives; the other rows get a token first. The fault travels as an int and is cast
    // back in requests().
    void requests_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("scope");
        QTest::addColumn<int>("fault");
        QTest::addColumn<bool>("badIdentifier");
        QTest::addColumn<bool>("withToken");
        QTest::addColumn<int>("code");
        // Compared as a prefix: an empty text accepts any detail, and a text that ends early
        // leaves its variable part unchecked.
        QTest::addColumn<QString>("detail");
        QTest::addColumn<bool>("hasId");
        const int none = int(Fault::None);
        const QString multi = QStringLiteral("multi_signature");
        // The 918 rows expect no request_id in the answer. That includes the unknown request,
        // although it was sent with an id.
        QTest::newRow("918 not json")
            << "garbage" << multi << none << false << true << 918 << "Invalid json format" << false;
        QTest::newRow("918 no request id")
            << "no id" << multi << none << false << true << 918 << "Invalid json format" << false;
        QTest::newRow("918 request id not text") << "id not text" << multi << none << false << true
                                                 << 918 << "Invalid json format" << false;
        QTest::newRow("918 unknown reply id") << "unknown reply id" << multi << none << false
                                              << true << 918 << "RequestId nope not found" << false;
        QTest::newRow("918 unknown request") << "unknown request" << multi << none << false << true
                                             << 918 << "Request doesnt exists" << false;
        // The detail stops before the time, which differs from run to run.
        QTest::newRow("925 after the end") << "expired" << multi << none << false << true << 925
                                           << "Session expired at: " << false;
        // A missing token and a wrong one get the same status, one tried on /signature and the
        // other on /certificate-discovery.
        QTest::newRow("911 no token")
            << "signature without token" << multi << none << false << true << 911 << "" << true;
        QTest::newRow("911 another token") << "discovery with another token" << multi << none
                                           << false << true << 911 << "" << true;
        // This row and the next send the same two hashes; the scope of the link alone decides
        // between 912 and 910.
        QTest::newRow("912 two hashes, single")
            << "two hashes"
            << "single_signature" << none << false << true << 912
            << "Access token is single_signature and the request has multiples hash to sign"
            << true;
        QTest::newRow("910 two hashes, multi")
            << "two hashes" << multi << none << false << true << 910 << "" << true;
        // The bound is inclusive: 500 hashes are signed and 501 are refused.
        QTest::newRow("910 hashes at the limit")
            << "hashes at the limit" << multi << none << false << true << 910 << "" << true;
        QTest::newRow("923 hashes above the limit")
            << "hashes above the limit" << multi << none << false << true << 923
            << "Too many hashes in one request: at most 500" << true;
        // An empty list is not an error: it succeeds with an empty list of signatures.
        QTest::newRow("910 no hashes")
            << "no hashes" << multi << none << false << true << 910 << "" << true;
        // The fault is set on the fake key, so it shows when the key is loaded for signing, and
        // authorization still succeeds.
        QTest::newRow("913 password error") << "one hash" << multi << int(Fault::Password) << false
                                            << true << 913 << "Senha incorreta" << true;
        QTest::newRow("913 certificate error")
            << "one hash" << multi << int(Fault::Certificate) << false << true << 913
            << "Chave indisponível" << true;
        // The same status as a certificate error, but reached before a key load, as the count in
        // requests() confirms.
        QTest::newRow("913 certificate not chosen")
            << "signature other alias" << multi << none << false << true << 913
            << "The certificate was not chosen for this session" << true;
        QTest::newRow("914 token error") << "one hash" << multi << int(Fault::Token) << false
                                         << true << 914 << "Token removido DEBUG " << true;
        // Here the key load is counted but gives no usable key, so the failure appears as an empty
        // signature.
        QTest::newRow("914 empty signature")
            << "one hash" << multi << int(Fault::NoKey) << false << true << 914
            << "Signature generation failed: empty or encryption error" << true;
        // Both values are wrong, and the answer names the code, which fixes the order of the two
        // checks. The verifier has its own row below.
        QTest::newRow("915 wrong code first")
            << "token wrong code and verifier" << multi << none << false << false << 915
            << "code param is invalid" << true;
        // The redirect is the right one in capitals, so the comparison has to respect case.
        QTest::newRow("916 redirect case")
            << "token redirect case" << multi << none << false << false << 916
            << "redirect_uri param is invalid" << true;
        QTest::newRow("917 wrong verifier")
            << "token wrong verifier" << multi << none << false << false << 917
            << "code_verifier param is invalid" << true;
        // The message itself is right; what gets refused is the identifier in the certificate. It
        // shares status 915 with the wrong code, so the detail tells them apart.
        QTest::newRow("915 invalid identifier")
            << "token" << multi << none << true << false << 915 << "Invalid CPF or CNPJ" << true;
        // The alias that gives 913 on /signature gives 919 here, with the same reason behind a
        // prefix.
        QTest::newRow("919 certificate not chosen")
            << "discovery other alias" << multi << none << false << true << 919
            << "Certificate error: The certificate was not chosen for this session" << true;
    }
    // Authorizes a session for the row, sends its message through exchange() and compares the
    // answer, then the key loads and the state of the session.
    void requests()
    {
        QFETCH(QString, kind);
        QFETCH(QString, scope);
        QFETCH(int, fault);
        QFETCH(bool, badIdentifier);
        QFETCH(bool, withToken);
        QFETCH(int, code);
        QFETCH(QString, detail);
        QFETCH(bool, hasId);
        CertSpec spec;
        // Has to be set before the rig, which is built from the spec. A bad identifier does not
        // stop the authorization; it comes to light at /token.
        if (badIdentifier)
            spec.cpfField = "01011990"
                            "11111111111"
                            "00000000000"
                            "00000000000";
        GatewayRig rig(spec);
        rig.environment.keyFault = Fault(fault);
        SlotSocket *session = rig.authorize(rig.link(scope));
        QVERIFY(session);
        QString token;
        if (withToken) {
            token = rig.token();
            QVERIFY(!token.isEmpty());
        }
        // Drops what authorization and the token exchange left behind, so the next frame is the
        // answer to the row's message.
        rig.gateway.clearFrames();
        QString sentId;
        const QJsonObject reply = exchange(rig, kind, token, sentId);
        const QJsonObject status = reply.value("status").toObject();
        QCOMPARE(status.value("code").toInt(), code);
        // On a mismatch the full detail is printed, not just the prefix that was expected.
        QVERIFY2(status.value("detail").toString().startsWith(detail),
                 qPrintable(status.value("detail").toString()));
        QCOMPARE(reply.contains("request_id"), hasId);
        if (hasId)
            QCOMPARE(reply.value("request_id").toString(), sentId);
        QVERIFY(!status.value("name").toString().isEmpty());
        // A payload belongs to success alone; a refusal carries its status without one.
        if (code != 910)
            QVERIFY(!reply.contains("payload"));
        // The only row of this kind has the bad identifier, so a refused exchange must not leave a
        // token in the session.
        if (kind == "token")
            QVERIFY(!session->hasAccessToken());
        // Signing nothing still counts as having signed.
        if (kind == "no hashes") {
            QVERIFY(reply.value("payload").toObject().value("signatures").toArray().isEmpty());
            QVERIFY(session->hasSigned());
        }
        if (kind == "hashes at the limit")
            QCOMPARE(reply.value("payload").toObject().value("signatures").toArray().size(),
                     hashLimit);
        // Rows with a fault reach the key and load it once; the refusals without one must come
        // earlier, with zero loads. For 913, a wrong password gives 1 and a foreign alias gives 0.
        // The counter is static, so this relies on a fresh start for each row.
        if (code == 911 || code == 912 || code == 913 || code == 914 || code == 923)
            QCOMPARE(FakeCertificateChoice::keyLoads, fault == int(Fault::None) ? 0 : 1);
        // No failure ends the session.
        QVERIFY(nothingHappensWithin(
            20, [&] { return rig.model.rowCount() != 1 || session->isClosed(); }));
        // Repeats the condition after the wait, so that a failure tells which half broke.
        QCOMPARE(rig.model.rowCount(), 1);
        QVERIFY(!session->isClosed());
    }

    // Every hash of a request is signed with one key load, released once
    // (a session grant, so that it serves a second request).
    void oneKeyLoadPerRequest()
    {
        GatewayRig rig;
        QVERIFY(rig.authorize(rig.link("signature_session")));
        const QString token = rig.token();
        const QHash<QString, QString> hashes{{"a", GatewayRig::hashOf("a")},
                                             {"b", GatewayRig::hashOf("b")},
                                             {"c", GatewayRig::hashOf("c")}};
        const QJsonObject reply = rig.sign(token, hashes);
        QCOMPARE(GatewayRig::statusOf(reply), 910);
        QVERIFY(rig.gateway.verifySignatures(reply, hashes, rig.environment.identity->certPem()));
        QCOMPARE(FakeCertificateChoice::keyLoads, 1);
        // Checked without waiting, so the key must have been released by the time the reply is
        // read.
        QCOMPARE(FakeCertificateChoice::keyReleases, 1);
        // The second request loads and releases the key again, so it is not kept between requests.
        QCOMPARE(GatewayRig::statusOf(rig.sign(token, hashes)), 910);
        QCOMPARE(FakeCertificateChoice::keyLoads, 2);
        QCOMPARE(FakeCertificateChoice::keyReleases, 2);
    }

    // A request at the hash limit is signed over many turns of the event loop,
    // with one key load, and a request that arrives meanwhile is answered
    // after it (a session grant, which serves both).
    void largeRequestLetsTheEventLoopRun()
    {
        GatewayRig rig;
        // Becomes null if the session is deleted, which the timer's lambda tests before it asks
        // the session anything.
        const QPointer<SlotSocket> session = rig.authorize(rig.link("signature_session"));
        QVERIFY(session);
        const QJsonObject tokenTop{{"access_token", rig.token()}};
        int turnsWhileSigning = 0;
        QTimer ticker;
        QObject::connect(&ticker, &QTimer::timeout,
                         [&] { turnsWhileSigning += session && session->isSigning() ? 1 : 0; });
        // An interval of zero fires on each pass of the event loop. If signing blocked the loop,
        // the count would stay near zero.
        ticker.start(0);
        rig.gateway.clearFrames();
        const QString signId =
            rig.gateway.sendRequest("/signature", {{"hashes", manyHashes(hashLimit)}}, tokenTop);
        // Sent without waiting for the signatures, so that it arrives while they are still being
        // made.
        const QString discoverId =
            rig.gateway.sendRequest("/certificate-discovery", QJsonObject(), tokenTop);
        QTRY_VERIFY_WITH_TIMEOUT(rig.gateway.frames().size() >= 2, scaledWait(30000));
        ticker.stop();
        const QJsonObject first = rig.gateway.frames().at(0);
        const QJsonObject second = rig.gateway.frames().at(1);
        QCOMPARE(first.value("request_id").toString(), signId);
        QCOMPARE(GatewayRig::statusOf(first), 910);
        QCOMPARE(first.value("payload").toObject().value("signatures").toArray().size(), hashLimit);
        QCOMPARE(second.value("request_id").toString(), discoverId);
        QCOMPARE(GatewayRig::statusOf(second), 910);
        // One turn is allowed for at the edges. If a turn signed 10 hashes, 500 would take 50
        // turns, and at least 49 ticks would have to find the session signing.
        QVERIFY2(turnsWhileSigning >= hashLimit / SlotSocket::hashesPerTurn - 1,
                 qPrintable(QString::number(turnsWhileSigning)));
        // The key is held across the turns, not loaded again at each one.
        QCOMPARE(FakeCertificateChoice::keyLoads, 1);
        QCOMPARE(FakeCertificateChoice::keyReleases, 1);
    }

    // What waits for a signing request is bounded: the messages above the
    // bound are dropped with a log line, the others answered in order.
    void messagesWaitingForSigningAreBounded()
    {
        LogCapture logs(false);
        GatewayRig rig;
        // A session that outlives its first signature.
        QVERIFY(rig.authorize(rig.link(QStringLiteral("signature_session"))));
        const QJsonObject tokenTop{{"access_token", rig.token()}};
        rig.gateway.clearFrames();
        // Four messages more than may wait, so exactly four have to be dropped.
        const int waiting = SlotSocket::maximumWaitingMessages + 4;
        // Goes first and keeps the session busy, so that the discoveries behind it have to wait.
        rig.gateway.sendRequest("/signature", {{"hashes", manyHashes(hashLimit)}}, tokenTop);
        QStringList ids;
        for (int i = 0; i < waiting; ++i)
            ids << rig.gateway.sendRequest("/certificate-discovery", QJsonObject(), tokenTop);
        // One reply for the signatures and one for each message that was allowed to wait.
        QTRY_VERIFY_WITH_TIMEOUT(rig.gateway.frames().size()
                                     >= 1 + SlotSocket::maximumWaitingMessages,
                                 scaledWait(30000));
        // Leaves time for a late answer to one of the dropped messages, which would be one frame
        // too many.
        QVERIFY(nothingHappensWithin(100, [&rig] {
            return rig.gateway.frames().size() > 1 + SlotSocket::maximumWaitingMessages;
        }));
        const QList<QJsonObject> frames = rig.gateway.frames();
        QCOMPARE(frames.size(), 1 + SlotSocket::maximumWaitingMessages);
        // Frame 0 answers the signing request. The ones after it match the first ids sent, so the
        // newest messages are dropped and not the oldest.
        for (int i = 0; i < SlotSocket::maximumWaitingMessages; ++i)
            QCOMPARE(frames.at(1 + i).value("request_id").toString(), ids.at(i));
        // One log line for each dropped message, four in all.
        QCOMPARE(logs.count(QStringLiteral("Mensagem do gateway descartada")),
                 waiting - SlotSocket::maximumWaitingMessages);
    }

    // A session that ends while it signs sends nothing more and gives the key
    // back once, whether it ends its signing or goes first.
    void sessionEndingWhileSigningReleasesTheKey()
    {
        GatewayRig rig;
        // The session may be deleted once it has ended, while the timer below still fires; the
        // pointer is then null and the timer does nothing.
        QPointer<SlotSocket> session = rig.authorize(rig.link());
        QVERIFY(session);
        const QJsonObject tokenTop{{"access_token", rig.token()}};
        rig.gateway.clearFrames();
        // Ends the session at the first turn of the event loop that finds it signing.
        bool ended = false;
        QTimer ender;
        QObject::connect(&ender, &QTimer::timeout, [&] {
            // The flag makes the end happen once, although the timer goes on firing at every pass.
            if (session && session->isSigning() && !ended) {
                ended = true;
                session->disconnectedFromGateway();
            }
        });
        ender.start(0);
        rig.gateway.sendRequest("/signature", {{"hashes", manyHashes(hashLimit)}}, tokenTop);
        TRY_VERIFY(ended);
        // Waited for, because the release may come after the end of the session and not within the
        // call.
        TRY_COMPARE(FakeCertificateChoice::keyReleases, 1);
        QCOMPARE(FakeCertificateChoice::keyLoads, 1);
        // Catches a second release, which would happen if both the end of signing and the
        // destruction of the session gave the key back.
        QVERIFY(nothingHappensWithin(50, [] { return FakeCertificateChoice::keyReleases > 1; }));
        QCOMPARE(FakeCertificateChoice::keyReleases, 1);
        // The token's reply was cleared above, so a payload here could only come from work
        // finished after the end.
        for (const QJsonObject &frame : rig.gateway.frames())
            QVERIFY(!frame.contains("payload"));
    }

    // A message above the bound is refused by the socket itself, whole or in
    // frames, before it is queued or read: the connection is closed as "too
    // much data". One below the bound is answered.
    void messageSizeIsBounded_data()
    {
        // The padding is one field of the message, so the message is always somewhat larger than
        // the number in the row.
        QTest::addColumn<int>("padding");
        QTest::addColumn<int>("frameBytes");
        QTest::addColumn<bool>("answered");
        constexpr int mib = 1024 * 1024;
        QTest::newRow("below the bound") << 3 * mib << 0 << true;
        // The padding alone passes 4 MiB by one byte, so the message is over the bound whatever
        // the rest adds.
        QTest::newRow("above the bound") << 4 * mib + 1 << 0 << false;
        // The frame size is larger than the message, so the message travels in a single frame.
        QTest::newRow("above the bound in one frame") << 5 * mib << 64 * mib << false;
        // Frames of 16 KiB cut 5 MiB into at least 320 pieces, each far below the bound, so the
        // sum has to be limited as well as the single frame.
        QTest::newRow("above the bound in small frames") << 5 * mib << 16 * 1024 << false;
        QTest::newRow("far above the bound") << 64 * mib << 0 << false;
    }
    void messageSizeIsBounded()
    {
        QFETCH(int, padding);
        QFETCH(int, frameBytes);
        QFETCH(bool, answered);
        LogCapture logs(false);
        int sentCode = 0;
        GatewayRig rig;
        SlotSocket *session = rig.authorize(rig.link());
        QVERIFY(session);
        // The code of the close frame the session's socket writes, read when it
        // announces the frame (the first aboutToClose): the gateway may meet a
        // write error on the reset connection before it reads that frame.
        QWebSocket *socket =
            session->findChild<QWebSocket *>(QString(), Qt::FindDirectChildrenOnly);
        // Searched among the direct children, so this fails here if the session stops being the
        // parent of its socket.
        QVERIFY(socket);
        // The context of the connection. Declared after the rig, it is destroyed first, so the
        // lambda is disconnected before the teardown closes the socket.
        QObject watch;
        connect(socket, &QWebSocket::aboutToClose, &watch, [&sentCode, socket] {
            // Keeps the first code, so a later announcement cannot replace it.
            if (sentCode == 0)
                sentCode = int(socket->closeCode());
        });
        const QString token = rig.token();
        rig.gateway.clearFrames();
        // Set after the authorization and the token exchange, so that just the message under test
        // is cut this way.
        rig.gateway.setOutgoingFrameBytes(frameBytes);
        const QString id = rig.gateway.sendRequest(
            "/certificate-discovery", QJsonObject{{"padding", QString(padding, QLatin1Char('x'))}},
            QJsonObject{{"access_token", token}});
        // An accepted message must also leave the connection open: no close code on either side.
        if (answered) {
            QCOMPARE(GatewayRig::statusOf(rig.gateway.waitForReply(id, 10000)), 910);
            QVERIFY(rig.gateway.closeCodes().isEmpty());
            QCOMPARE(sentCode, 0);
            return;
        }
        QTRY_COMPARE_WITH_TIMEOUT(rig.gateway.closeCodes().size(), 1, scaledWait(10000));
        QCOMPARE(sentCode, int(QWebSocketProtocol::CloseCodeTooMuchData));
        // No reply may follow the close; -1 stands for a status that did not arrive.
        QCOMPARE(GatewayRig::statusOf(rig.gateway.waitForReply(id, 500)), -1);
        // This text must not appear, in line with the message being refused before the session
        // reads it.
        QVERIFY(!logs.contains("acima do limite"));
    }

    // A flood of frames writes nothing at info level: each frame's lines
    // (sent, ping, pong, refused) are debug lines.
    void framesDoNotFloodTheLog()
    {
        GatewayRig rig;
        QVERIFY(rig.authorize(rig.link(QStringLiteral("signature_session"))));
        const QJsonObject tokenTop{{"access_token", rig.token()}};
        rig.gateway.clearFrames();
        // Starts after the authorization, whose own lines may be above debug level, so that the
        // frames alone are measured.
        LogCapture logs(false);
        constexpr int rounds = 10;
        QString last;
        // Each round sends one broken frame, one unknown request, one unknown reply and one valid
        // request, so refusals and successes are both covered.
        for (int i = 0; i < rounds; ++i) {
            rig.gateway.sendRaw("this is not json");
            rig.gateway.sendRequest("/bogus", QJsonObject());
            rig.gateway.sendReply(QStringLiteral("nope-%1").arg(i), 910);
            last = rig.gateway.sendRequest("/certificate-discovery", QJsonObject(), tokenTop);
        }
        QCOMPARE(GatewayRig::statusOf(rig.gateway.waitForReply(last, 10000)), 910);
        // Each message gets one answer: 4 times 10 rounds makes 40 frames. Waiting for them
        // ensures the whole flood was handled before the log is read.
        TRY_COMPARE(rig.gateway.frames().size(), 4 * rounds);
        QStringList written;
        for (const LogCapture::Entry &entry : logs.entries()) {
            if (entry.type != QtDebugMsg)
                written << entry.message;
        }
        QVERIFY2(written.isEmpty(), qPrintable(written.join(QLatin1Char('\n'))));
        // Proves that debug lines were captured; without them, an empty list above would say
        // nothing.
        QVERIFY(logs.contains(QStringLiteral("sent: ")));
    }

    // Remote text reaches the log escaped and cut: no forged line, no flood.
    void remoteTextIsEscapedInTheLog()
    {
        LogCapture logs(false);
        GatewayRig rig;
        QVERIFY(rig.authorize(rig.link()));
        // Holds both kinds of line break, a piece that looks like a log line, and a tail long
        // enough to show whether the text is cut.
        const QString forged =
            "x\n[2026.01.01 00:00:00] Info: forged line\r" + QString(100000, 'y');
        rig.gateway.clearFrames();
        // The first way in: an unknown request id, which the session quotes in its 918 answer.
        rig.gateway.sendReply(forged, 910);
        const QJsonObject reply = rig.gateway.waitForFrame();
        QCOMPARE(GatewayRig::statusOf(reply), 918);
        const QString detail = reply.value("status").toObject().value("detail").toString();
        // The text is cut and escaped in the answer too, not just in the log.
        QVERIFY2(detail.size() < 1000, qPrintable(QString::number(detail.size())));
        QVERIFY(!detail.contains('\n'));
        // The second way in: the name of a status sent by the gateway.
        rig.gateway.sendRaw(compact(
            {{"request_id", QString()}, {"status", QJsonObject{{"code", 921}, {"name", forged}}}}));
        // The session reacts to that status with /disconnect, so waiting for it ensures the
        // message was handled before the log is searched.
        QVERIFY(rig.gateway.waitForRequest("/disconnect"));
        int mentions = 0;
        for (const QString &line : logs.messages()) {
            QVERIFY2(!line.contains('\n') && !line.contains('\r'), qPrintable(line.left(200)));
            QVERIFY2(line.size() < 2000, qPrintable(line.left(200)));
            mentions += line.contains("forged line") ? 1 : 0;
        }
        // Both messages must have left a trace. Otherwise the checks in the loop could pass
        // because nothing was logged.
        QVERIFY(mentions >= 2);
    }

    // An empty signature is reported twice: to the gateway as 914 and to the user in a warning
    // dialog.
    void emptySignatureWarns()
    {
        GatewayRig rig;
        rig.environment.keyFault = Fault::NoKey;
        QVERIFY(rig.authorize(rig.link()));
        const QJsonObject reply = rig.sign(rig.token(), {{"h", GatewayRig::hashOf("doc")}});
        QCOMPARE(GatewayRig::statusOf(reply), 914);
        const FakeUtils::Call warning = rig.database.utils().last("showWarningDialog");
        QCOMPARE(warning.arguments.value(2).toString(),
                 QStringLiteral("Erro ao realizar assinatura"));
        QCOMPARE(warning.arguments.value(1).toBool(), true);
    }

    // How a session reacts to the status its own /identification gets. Only 426 ends it at once,
    // and only 910 starts the certificate choice; 426 and 926 also warn the user.
    void replies_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("warning");
        QTest::addColumn<bool>("ends");
        QTest::addColumn<bool>("choiceStarts");
        QTest::newRow("426 outdated")
            << 426
            << "Não é possível executar a ação porque a versão deste aplicativo está muito antiga. "
               "Por favor, atualize para a mais atual e repita o procedimento."
            << true << false;
        QTest::newRow("926 challenge used")
            << 926 << "Campo code_challenge do request de authorize deve ser único" << false
            << false;
        QTest::newRow("921 not accepted") << 921 << QString() << false << false;
        QTest::newRow("910 accepted") << 910 << QString() << false << true;
    }
    void replies()
    {
        QFETCH(int, code);
        QFETCH(QString, warning);
        QFETCH(bool, ends);
        QFETCH(bool, choiceStarts);
        GatewayRig rig;
        // Set before the link is handed over, because the session identifies itself as soon as it
        // connects.
        rig.gateway.setAnswer("/identification", code);
        rig.gateway.setAnswer("/disconnect", 0);
        QVERIFY(rig.handOver(rig.link()));
        // Each path is followed to the request that closes it, so the number of choice starts is
        // settled when it is read below.
        if (code == 910) {
            QVERIFY(rig.gateway.waitForRequest("/authorize"));
        } else {
            QVERIFY(rig.gateway.waitForRequest("/disconnect"));
            QCOMPARE(rig.gateway.requestsNamed("/disconnect").first().value("error").toString(),
                     QStringLiteral("user_denied"));
        }
        QCOMPARE(FakeCertificateChoice::starts, choiceStarts ? 1 : 0);
        TRY_COMPARE(rig.model.rowCount(), ends ? 0 : 1);
        // An empty column skips the comparison, as for 921 and 910.
        if (!warning.isEmpty())
            QCOMPARE(rig.database.utils().last("showWarningDialog").arguments.value(0).toString(),
                     warning);
        // A refusal sends one /disconnect and an acceptance none. The short wait below catches a
        // second one sent late.
        const int disconnects = code == 910 ? 0 : 1;
        TRY_COMPARE(int(rig.gateway.requestsNamed("/disconnect").size()), disconnects);
        QVERIFY(nothingHappensWithin(
            30, [&] { return rig.gateway.requestsNamed("/disconnect").size() > disconnects; }));
        QCOMPARE(rig.gateway.requestsNamed("/disconnect").size(), code == 910 ? 0 : 1);
    }

    // A reply uses up the id it answers. Sending the same acceptance again gets 918, like an id
    // that was never issued, and must not start the choice a second time.
    void repeatedAcceptanceIsUnknown()
    {
        GatewayRig rig;
        SlotSocket *session = rig.authorize(rig.link());
        QVERIFY(session);
        // Both ids were answered during the authorization above, so they are genuine but already
        // spent.
        const QString identificationId =
            rig.gateway.requestsNamed("/identification").first().value("request_id").toString();
        const QString authorizeId =
            rig.gateway.requestsNamed("/authorize").first().value("request_id").toString();
        rig.gateway.clearFrames();
        rig.gateway.sendReply(identificationId, 910);
        const QJsonObject reply = rig.gateway.waitForFrame();
        QCOMPARE(GatewayRig::statusOf(reply), 918);
        QCOMPARE(FakeCertificateChoice::starts, 1);
        // The same holds for /authorize, whose repeated acceptance is refused as well.
        rig.gateway.sendReply(authorizeId, 910);
        QCOMPARE(GatewayRig::statusOf(rig.gateway.waitForFrame()), 918);
    }
};

QTEST_MAIN(TestGatewayDispatcher)
#include "tst_gateway_dispatcher.moc"

/*
 * Drops the connection between a session and a fake gateway and checks what the session does next.
 * Signals from the session show the back-off steps, while the requests and connections counted by
 * the gateway show what was really sent. One test lets every retry fail, one lets the retry
 * succeed at different stages of the exchange, and one never reaches a gateway at all. Since much
 * of this is about things that must not happen, the tests first wait for a known event and then
 * watch a short quiet period.
 */
#include "GatewayRig.h"
#include "LogCapture.h"
#include "Wait.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

// Losing the gateway connection: back-off steps, cancellation after the
// sixth, and what the session sends once the connection is back.
class TestGatewayReconnect : public QObject
{
    Q_OBJECT

private slots:
    // Each interval doubles the one before, starting at twice the base step. The sixth step is
    // announced but opens no connection: the session gives up there.
    void backOffThenCancel()
    {
        GatewayRig rig;
        SlotSocket *session = rig.authorize(rig.link());
        QVERIFY(session);
        QSignalSpy steps(session, &SlotSocket::reconnectScheduled);
        // Set before the drop, so that the very first retry already meets a gateway that hangs up
        // on "/reconnect".
        rig.gateway.setDropOn("/reconnect", true);
        rig.gateway.drop();
        TRY_COMPARE(steps.size(), 6);
        QList<int> intervals;
        for (int i = 0; i < steps.size(); ++i) {
            // The signal carries the attempt number, counted from 1, and then the interval in
            // milliseconds.
            QCOMPARE(steps.at(i).at(0).toInt(), i + 1);
            intervals.append(steps.at(i).at(1).toInt());
        }
        // The base step is 1 ms here; the program's is 5000 ms (10 s to 160 s).
        QCOMPARE(intervals, (QList<int>{2, 4, 8, 16, 32, 64}));
        QVERIFY(!session->isReconnecting());
        // 150 ms is longer than the sixth interval of 64 ms, so a retry still waiting on a timer
        // would show up here.
        QVERIFY(nothingHappensWithin(
            150, [&] { return steps.size() > 6 || rig.gateway.connectionCount() > 6; }));
        QCOMPARE(steps.size(), 6);
        // The first connection and five retries make six, which is why only five "/reconnect"
        // requests are expected below.
        QCOMPARE(rig.gateway.connectionCount(), 6);
        QCOMPARE(rig.gateway.requestsNamed("/reconnect").size(), 5);
        for (const QJsonObject &frame : rig.gateway.requestsNamed("/reconnect"))
            QCOMPARE(frame.value("payload").toObject().value("reconnect_token").toString(),
                     rig.gateway.sessionCode());
        QCOMPARE(rig.database.utils().last("showWarningDialog").arguments.value(0).toString(),
                 QStringLiteral("Comunicação com o servidor interrompida, conexão cancelada"));
        QVERIFY(!rig.database.utils().loadingVisible());
        // Cancelled, but still listed until the user removes it.
        QCOMPARE(rig.model.rowCount(), 1);
        QVERIFY(!session->isClosed());
    }

    // The two counts are totals that include what was sent before the drop. A request still
    // unanswered is sent again, so "identifying" expects 2 identifications and "authorized" 2
    // authorizations. Once the token has been obtained, neither is repeated.
    void reconnection_data()
    {
        QTest::addColumn<QString>("stage");
        QTest::addColumn<bool>("tokenAsReconnectToken");
        QTest::addColumn<int>("identifications");
        QTest::addColumn<int>("authorizations");
        QTest::newRow("identification unanswered") << "identifying" << false << 2 << 0;
        QTest::newRow("choosing") << "choosing" << false << 1 << 0;
        QTest::newRow("authorized") << "authorized" << false << 1 << 2;
        QTest::newRow("tokenized") << "tokenized" << true << 1 << 1;
    }
    void reconnection()
    {
        QFETCH(QString, stage);
        QFETCH(bool, tokenAsReconnectToken);
        QFETCH(int, identifications);
        QFETCH(int, authorizations);
        GatewayRig rig;
        // The answers and the certificate choice must be set up before open(), which starts the
        // exchange they are meant to hold at a given stage.
        if (stage == "identifying")
            rig.gateway.setAnswer("/identification", 0);
        if (stage == "choosing")
            rig.environment.outcome = FakeCertificateChoice::Outcome::Wait;
        SlotSocket *session = rig.open(rig.link());
        QVERIFY(session);
        // Waits until the choice has started. Dropping earlier would test the identification stage
        // instead.
        if (stage == "choosing")
            TRY_COMPARE(FakeCertificateChoice::starts, 1);
        if (stage == "authorized" || stage == "tokenized")
            QVERIFY(rig.gateway.waitForRequest("/authorize"));
        // Fetching the token changes what identifies the session: from then on it reconnects with
        // the token instead of the code from its link.
        const QString token = stage == "tokenized" ? rig.token() : QString();
        QSignalSpy steps(session, &SlotSocket::reconnectScheduled);
        rig.gateway.drop();
        QVERIFY(rig.gateway.waitForRequest("/reconnect"));
        QCOMPARE(steps.size(), 1);
        const QString reconnectToken = rig.gateway.requestsNamed("/reconnect")
                                           .first()
                                           .value("payload")
                                           .toObject()
                                           .value("reconnect_token")
                                           .toString();
        QCOMPARE(reconnectToken, tokenAsReconnectToken ? token : session->getAuthorizeDao().code);
        // Success resets the counter, so a later loss starts again from the first step.
        TRY_COMPARE(session->reconnectAttempts(), 0);
        QVERIFY(!session->isReconnecting());
        TRY_COMPARE(rig.gateway.requestsNamed("/identification").size(), identifications);
        TRY_COMPARE(rig.gateway.requestsNamed("/authorize").size(), authorizations);
        // TRY_COMPARE stops as soon as the count fits, which for rows expecting no repeat is at
        // once. Only this quiet period can catch a surplus request.
        QVERIFY(nothingHappensWithin(30, [&] {
            return rig.gateway.requestsNamed("/identification").size() > identifications
                   || rig.gateway.requestsNamed("/authorize").size() > authorizations;
        }));
        QCOMPARE(rig.gateway.requestsNamed("/identification").size(), identifications);
        QCOMPARE(rig.gateway.requestsNamed("/authorize").size(), authorizations);
        QVERIFY(rig.database.utils().count("showLoadingDialog") >= 1);
        QCOMPARE(rig.database.utils().last("showWarningDialog").arguments.value(0).toString(),
                 QStringLiteral("Comunicação com o servidor restabelecida"));
        QCOMPARE(rig.model.rowCount(), 1);
        QVERIFY(rig.gateway.problems().isEmpty());
    }

    void unreachableGatewayTakesNoStep()
    {
        GatewayRig rig;
        LogCapture log;
        // Listening briefly makes the system choose a free port. Once the server is closed,
        // nothing answers there and the dial fails.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const quint16 port = closed.serverPort();
        closed.close();
        rig.environment.address = QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(port));
        // Routed as a second launch hands it over, so the session is made and dials.
        rig.receiver.receivedMessage(1, "/usr/bin/Valmorinde " + rig.link());
        // The logged error proves that a connection was tried. Without this wait, the checks for
        // absence below could pass before anything had happened.
        TRY_VERIFY(log.contains(QStringLiteral(" - Error: ")));
        // Base step 1 ms: the back-off's first steps would all have run by now.
        QVERIFY(nothingHappensWithin(150, [&] {
            return log.count(QStringLiteral("trying to reconnect")) > 0
                   || rig.gateway.connectionCount() > 0;
        }));
        QCOMPARE(log.count(QStringLiteral("trying to reconnect")), 0);
        for (const FakeUtils::Call &call : rig.database.utils().calls())
            QVERIFY(!call.arguments.value(1).toString().startsWith(
                QStringLiteral("Problemas na comunicação")));
        // A session that never connected does not stay in the list, unlike the one cancelled after
        // its retries, which keeps its row.
        QCOMPARE(rig.model.rowCount(), 0);
        QCOMPARE(rig.gateway.connectionCount(), 0);
        QVERIFY(rig.gateway.requestsNamed("/identification").isEmpty());
    }
};

QTEST_MAIN(TestGatewayReconnect)
#include "tst_gateway_reconnect.moc"

/*
 * Runs OzmClient against scripted bodies that are either far too long or shorter than their
 * announced length, and watches its signals, its log and the fake utils. The name of the call in
 * each data row picks both the route that is scripted and the client method that is started. Spies
 * are attached first, then the call is made, the test waits for the expected ending, and only then
 * checks that no result was delivered or saved. A new fixture for each row keeps the counters and
 * recorded messages from running over into the next.
 */
#include "LogCapture.h"
#include "ServerFixture.h"
#include "Wait.h"
#include "webclient/ReplyBodyLimit.h"

// A server body above its bound is refused while it arrives: the call ends
// with its usual error, and the client stops taking the body soon after the
// bound instead of holding all of it.
class TestOzmClientBodies : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_serverRig = std::make_unique<ServerFixture>();
        QVERIFY(m_serverRig->startWithClient());
        // The body streams as fast as loopback goes; only a stall ends a call.
        m_serverRig->client->setTransferTimeout(5000);
    }
    void cleanup() { m_serverRig.reset(); }

    void bodiesAboveTheirBoundAreRefused_data()
    {
        QTest::addColumn<QString>("call");
        QTest::addColumn<bool>("announced");
        QTest::addColumn<qint64>("bound");
        // The bounds are read from the client's own constants, so the rows follow when a limit
        // changes.
        const qint64 small = ReplyBodyLimit::smallBytes;
        const qint64 document = ReplyBodyLimit::documentBytes;
        // With an announced length the client could refuse from the head alone; without one it has
        // to count the bytes as they arrive. Both ways must end alike.
        QTest::newRow("phase 1, length announced") << "phase1" << true << small;
        QTest::newRow("phase 1, length not announced") << "phase1" << false << small;
        QTest::newRow("notifications at start-up") << "notification" << false << small;
        QTest::newRow("signed document") << "document" << false << document;
        QTest::newRow("signed document, length announced") << "document" << true << document;
    }
    void bodiesAboveTheirBoundAreRefused()
    {
        QFETCH(QString, call);
        QFETCH(bool, announced);
        QFETCH(qint64, bound);
        // Well past what the kernel's socket buffers hold besides the bound.
        const qint64 slack = 48 * 1024 * 1024;
        // The stream runs 96 MiB past the bound, while the check below accepts less than 48 MiB
        // past it. A client that took the whole body would therefore miss the mark by a wide
        // margin.
        const qint64 total = bound + 2 * slack;
        m_serverRig->http().script("GET", "/ozm/signer/" + call,
                                   HttpFakeReply::stream(total, announced));

        LogCapture logs;
        OzmClient *client = m_serverRig->client.get();
        QSignalSpy errors(client, &OzmClient::error);
        QSignalSpy hashes(client, qOverload<QList<Hash>, Status>(&OzmClient::phase1Finished));
        QSignalSpy documents(client, qOverload<QByteArray>(&OzmClient::downloadSignatureFinished));
        QSignalSpy notificationsDone(client, &OzmClient::notificationsDone);
        if (call == "phase1")
            client->phase1("code-1", "abcd");
        else if (call == "document")
            client->downloadSignature("code-1", "ZG9j");
        else
            client->getNotification();

        // The start-up call ends differently from the others: it still reports that it is done,
        // and the user must not see a warning.
        if (call == "notification") {
            QTRY_COMPARE_WITH_TIMEOUT(notificationsDone.size(), 1, scaledWait(20000));
            QVERIFY(m_serverRig->utils().warningMessages().isEmpty());
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(errors.size(), 1, scaledWait(20000));
            QCOMPARE(errors.first().at(0).toInt(), 0);
        }
        if (call == "document") {
            QCOMPARE(errors.first().at(1).value<Status>().detail,
                     QStringLiteral("A resposta do servidor passa do tamanho aceito."));
            QVERIFY(m_serverRig->utils().count("savePDF") == 0);
        }
        QCOMPARE(hashes.size() + documents.size(), 0);
        // The server counts what it has sent, including bytes that sit in socket buffers and were
        // never read by the client; the slack makes room for those.
        QVERIFY2(m_serverRig->http().streamedBytes() < bound + slack,
                 qPrintable(QString::number(m_serverRig->http().streamedBytes())));
        // The logged number tells which limit was applied, so a document measured against the
        // small bound would fail here.
        QVERIFY2(logs.contains(QStringLiteral("acima do limite de %1 bytes").arg(bound)),
                 qPrintable(logs.lines().join('\n')));
    }

    // A connection lost in the middle of a body that a 200 head announced
    // is a broken transfer: the call fails and nothing of the part is used,
    // even when the part alone reads as a whole answer.
    void bodiesCutShortAreErrors_data()
    {
        QTest::addColumn<QString>("call");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("errorTextShown");
        // Complete JSON on its own, so only the missing bytes can tell the client that the
        // transfer broke. For this row the error text is not compared, just the signal and its
        // first argument.
        QTest::newRow("phase 1 hashes") << "phase1" << QByteArray(R"({"hashes":[]})") << false;
        QTest::newRow("signed document")
            << "document" << QByteArray("%PDF-1.7\n1 0 obj\n<<>>\nendobj\n") << true;
        QTest::newRow("client token")
            << "client_token_app" << QByteArray(R"({"access_token":"token-1"})") << true;
    }
    void bodiesCutShortAreErrors()
    {
        QFETCH(QString, call);
        QFETCH(QByteArray, body);
        QFETCH(bool, errorTextShown);
        const QByteArray method = call == "client_token_app" ? "POST" : "GET";
        // The length passed is 4096 bytes more than the body has: the 13 bytes of the phase 1 row
        // are paired with 4109. The status is a plain 200, so it gives no hint of the failure.
        m_serverRig->http().script(
            method, "/ozm/signer/" + call,
            HttpFakeReply::raw(200, body, "application/octet-stream").cutShort(body.size() + 4096));

        OzmClient *client = m_serverRig->client.get();
        QSignalSpy errors(client, &OzmClient::error);
        QSignalSpy hashes(client, qOverload<QList<Hash>, Status>(&OzmClient::phase1Finished));
        QSignalSpy documents(client, qOverload<QByteArray>(&OzmClient::downloadSignatureFinished));
        QSignalSpy tokens(client, qOverload<QString>(&OzmClient::getClientTokenFinished));
        if (call == "phase1")
            client->phase1("code-1", "abcd");
        else if (call == "document")
            client->downloadSignature("code-1", "ZG9j");
        else
            client->getClientToken("BIRDID");

        QTRY_COMPARE_WITH_TIMEOUT(errors.size(), 1, scaledWait(10000));
        QCOMPARE(errors.first().at(0).toInt(), 0);
        if (errorTextShown) {
            QCOMPARE(errors.first().at(1).value<Status>().detail,
                     QStringLiteral("A resposta do servidor chegou incompleta. Tente novamente."));
        }
        // Sizes cannot be negative, so a sum of zero means that none of the three success signals
        // was sent.
        QCOMPARE(hashes.size() + documents.size() + tokens.size(), 0);
        QCOMPARE(m_serverRig->utils().count("savePDF"), 0);
        // A failed transfer must also clear the client's mark of a running download, which matters
        // most for the document row.
        QVERIFY(!client->downloadUnderWay());
    }

private:
    std::unique_ptr<ServerFixture> m_serverRig;
};

QTEST_MAIN(TestOzmClientBodies)
#include "tst_ozm_client_bodies.moc"

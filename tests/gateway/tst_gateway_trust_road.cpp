#include "FreshDatabase.h"
#include "MessageReceiver.h"
#include "webclient/ConexaoModel.h"

#include "Config.h"

#include <QFile>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QUrl>
#include <QUrlQuery>

// A link's server decides where the client dials, through the real trust
// check, address derivation and name resolution: inside a private network
// whose hosts file names the gateways, a listener on port 443 records every
// address dialled. A hostile link must dial nothing; a control link to the
// configured server must be seen, or the test proves nothing.
class TestGatewayTrustRoad : public QObject
{
    Q_OBJECT

private:
    static inline const QString server = QStringLiteral("https://assinador.valmorinde.com.br");
    static inline const QHostAddress controlGateway{QStringLiteral("127.0.0.2")};

    static QByteArray link(const QString &serverUrl)
    {
        QUrlQuery query;
        query.addQueryItem("response_type", "code");
        query.addQueryItem("code_challenge", "challenge");
        query.addQueryItem("state", "s");
        query.addQueryItem("ozm_url", QString::fromLatin1(QUrl::toPercentEncoding(serverUrl)));
        return "ozm://signer.valmorinde.com.br/oauth/authorize?"
               + query.toString(QUrl::FullyEncoded).toLatin1();
    }

    // Records the local address of every connection, then drops it.
    struct DialListener
    {
        QTcpServer server;
        QList<QHostAddress> dialled;

        bool listen()
        {
            QObject::connect(&server, &QTcpServer::newConnection, &server, [this] {
                while (QTcpSocket *socket = server.nextPendingConnection()) {
                    dialled.append(socket->localAddress());
                    socket->abort();
                    socket->deleteLater();
                }
            });
            return server.listen(QHostAddress::AnyIPv4, 443);
        }
    };

private slots:
    void initTestCase()
    {
        const QString hosts = qEnvironmentVariable("SIGNER_TEST_HOSTS");
        QVERIFY2(!hosts.isEmpty(), "needs the netns rig (run through run-test.sh)");
        QFile file(hosts);
        // Rewritten in place: the bind mount over /etc/hosts follows the file.
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("127.0.0.1 localhost\n"
                   "127.0.0.2 assinadorv.valmorinde.com.br assinador.valmorinde.com.br\n"
                   "127.0.0.3 attackerv.example attacker.example\n");
    }

    void refusedLinkDialsNothing_data()
    {
        QTest::addColumn<QString>("serverUrl");
        QTest::newRow("user info before the trusted host")
            << "https://attacker.example:pw@assinador.valmorinde.com.br";
        QTest::newRow("trusted host as user info") << "https://assinador.valmorinde.com.br@attacker.example";
        QTest::newRow("port") << "https://assinador.valmorinde.com.br:8443";
        QTest::newRow("path") << "https://assinador.valmorinde.com.br/gateway";
        QTest::newRow("query") << "https://assinador.valmorinde.com.br?next=attacker.example";
        QTest::newRow("fragment") << "https://assinador.valmorinde.com.br#attacker.example";
        QTest::newRow("backslash") << "https://attacker.example\\@assinador.valmorinde.com.br";
        QTest::newRow("encoded dot") << "https://assinador%2Evalmorinde.com.br";
        QTest::newRow("trailing dot") << "https://assinador.valmorinde.com.br.";
        QTest::newRow("plain http") << "http://assinador.valmorinde.com.br";
        QTest::newRow("websocket scheme") << "wss://assinador.valmorinde.com.br";
        QTest::newRow("other host") << "https://attacker.example";
        QTest::newRow("address literal") << "https://127.0.0.2";
    }
    void refusedLinkDialsNothing()
    {
        QFETCH(QString, serverUrl);
        FreshDatabase database;
        Config::setConfigValue(Config::HOST, server);
        DialListener listener;
        QVERIFY2(listener.listen(), qPrintable(listener.server.errorString()));
        ConexaoModel model(static_cast<QObject *>(nullptr));
        MessageReceiver receiver(&model);

        receiver.receivedMessage(1, "/usr/bin/Valmorinde " + link(serverUrl));
        receiver.receivedMessage(2, "/usr/bin/Valmorinde " + link(server));
        QTRY_VERIFY_WITH_TIMEOUT(!listener.dialled.isEmpty(), 10000);
        QTest::qWait(300);
        QCOMPARE(listener.dialled, (QList<QHostAddress>{controlGateway}));
        QCOMPARE(model.rowCount(), 0);
    }
};

QTEST_MAIN(TestGatewayTrustRoad)
#include "tst_gateway_trust_road.moc"

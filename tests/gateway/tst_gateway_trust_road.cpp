#include "DialRig.h"
#include "FreshDatabase.h"
#include "Wait.h"
#include "gateway/ConexaoModel.h"
#include "valmorinde/MessageReceiver.h"

#include "Config.h"

#include <QTest>

// A link's server decides where the client dials, through the real trust
// check, address derivation and name resolution: inside a private network
// whose hosts file names the gateways, a listener on port 443 records every
// address dialled. A hostile link must dial nothing; a control link to the
// configured server must be seen, or the test proves nothing.
class TestGatewayTrustRoad : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        const QString problem = DialRig::nameGateways();
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }

    void refusedLinkDialsNothing_data()
    {
        QTest::addColumn<QString>("serverUrl");
        QTest::newRow("user info before the trusted host")
            << "https://attacker.example:pw@assinador.valmorinde.com.br";
        QTest::newRow("trusted host as user info")
            << "https://assinador.valmorinde.com.br@attacker.example";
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
        Config::setConfigValue(Config::HOST, DialRig::server);
        DialRig::Listener listener;
        QVERIFY2(listener.listen(), qPrintable(listener.server.errorString()));
        ConexaoModel model(static_cast<QObject *>(nullptr));
        MessageReceiver receiver(&model);

        receiver.receivedMessage(1, "/usr/bin/Valmorinde " + DialRig::link(serverUrl));
        receiver.receivedMessage(2, "/usr/bin/Valmorinde " + DialRig::link(DialRig::server));
        QTRY_VERIFY_WITH_TIMEOUT(!listener.dialled.isEmpty(), scaledWait(10000));
        QVERIFY(nothingHappensWithin(
            300, [&] { return listener.dialled.size() > 1 || model.rowCount() > 0; }));
        QCOMPARE(listener.dialled, (QList<QHostAddress>{DialRig::controlGateway}));
        QCOMPARE(model.rowCount(), 0);
    }
};

QTEST_MAIN(TestGatewayTrustRoad)
#include "tst_gateway_trust_road.moc"

#include "DialRig.h"
#include "Wait.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>

// The real program, started as a user does, receives hostile links from
// later launches (as a browser hands them over) inside a private network
// whose hosts file names the gateways (and not the server, whose REST calls
// are not looked at here). A listener on port 443 records every
// address dialled: the hostile links must dial nothing, the control link to
// the configured server must be seen.
class TestGatewayTrustProgram : public QObject
{
    Q_OBJECT

private:
    static QString logText()
    {
        QString text;
        const QDir logs(QDir::homePath() + "/.signer-ozm/logs");
        for (const QString &name : logs.entryList({"logFile.*.log"}, QDir::Files, QDir::Name)) {
            QFile file(logs.filePath(name));
            if (file.open(QIODevice::ReadOnly))
                text += QString::fromUtf8(file.readAll());
        }
        return text;
    }

    static bool handOver(const QByteArray &linkText)
    {
        QProcess later;
        later.setProgram(QStringLiteral(PROGRAM_PATH));
        later.setArguments({QString::fromLatin1(linkText)});
        later.setProcessChannelMode(QProcess::ForwardedChannels);
        later.start();
        return later.waitForFinished(20000) && later.exitCode() == 0;
    }

private slots:
    void refusedLinksDialNothing()
    {
        const QString problem = DialRig::nameGateways();
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        DialRig::Listener listener;
        QVERIFY2(listener.listen(), qPrintable(listener.server.errorString()));

        QProcess program;
        program.setProgram(QStringLiteral(PROGRAM_PATH));
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        program.start();
        QVERIFY(program.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(logText().contains("Starting app..."), scaledWait(60000));

        const QStringList hostile{
            "https://attacker.example:pw@assinador.valmorinde.com.br",
            "https://assinador.valmorinde.com.br:8443",
            "https://assinador.valmorinde.com.br/gateway",
            "https://assinador.valmorinde.com.br#attacker.example",
            "https://attacker.example\\@assinador.valmorinde.com.br",
            "https://assinador%2Evalmorinde.com.br",
            "http://assinador.valmorinde.com.br",
        };
        for (const QString &server : hostile)
            QVERIFY2(handOver(DialRig::link(server)), qPrintable(server));
        QTRY_COMPARE_WITH_TIMEOUT(logText().count("Servidor recusado"), hostile.size(),
                                  scaledWait(20000));
        // The configured server, by name and by fallback: both reach its gateway.
        QVERIFY(handOver(DialRig::link(DialRig::server)));
        QTRY_COMPARE_WITH_TIMEOUT(listener.dialled.size(), 1, scaledWait(20000));
        QVERIFY(handOver(DialRig::link(QString())));
        QTRY_COMPARE_WITH_TIMEOUT(listener.dialled.size(), 2, scaledWait(20000));
        QVERIFY(nothingHappensWithin(500, [&listener] { return listener.dialled.size() > 2; }));

        program.terminate();
        if (!program.waitForFinished(10000))
            program.kill();
        QCOMPARE(listener.dialled,
                 (QList<QHostAddress>{DialRig::controlGateway, DialRig::controlGateway}));
    }
};

QTEST_GUILESS_MAIN(TestGatewayTrustProgram)
#include "tst_gateway_trust_program.moc"

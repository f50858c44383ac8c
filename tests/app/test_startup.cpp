#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTest>

// Starts the real program in a fresh HOME, as a user would, and looks at what
// it leaves behind: the signer home, the database and the log.
class TestStartup : public QObject
{
    Q_OBJECT

    QString signerHome() const { return QDir::homePath() + QStringLiteral("/.signer-ozm"); }

    QString logText() const
    {
        QString text;
        const QDir logs(signerHome() + QStringLiteral("/logs"));
        for (const QString& name : logs.entryList({QStringLiteral("logFile.*.log")}, QDir::Files, QDir::Name)) {
            QFile file(logs.filePath(name));
            if (file.open(QIODevice::ReadOnly))
                text += QString::fromUtf8(file.readAll());
        }
        return text;
    }

    bool waitForLog(const QString& needle, int occurrences = 1, int timeoutMs = 30000)
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < timeoutMs) {
            if (logText().count(needle) >= occurrences)
                return true;
            QTest::qWait(50);
        }
        return false;
    }

    void start(QProcess& process, const QStringList& args = {})
    {
        process.setProgram(QStringLiteral(PROGRAM_PATH));
        process.setArguments(args);
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        process.start();
        QVERIFY(process.waitForStarted());
    }

    void stop(QProcess& process)
    {
        process.terminate();
        if (!process.waitForFinished(5000)) {
            process.kill();
            process.waitForFinished(5000);
        }
    }

    QStringList tablesAndRows()
    {
        QStringList result;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("check"));
            db.setDatabaseName(signerHome() + QStringLiteral("/signer-ozm.db"));
            if (db.open()) {
                QSqlQuery q(QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite_%' ORDER BY name"), db);
                while (q.next())
                    result << q.value(0).toString();
                // The default rows come first; settings written later follow them.
                QSqlQuery rows(QStringLiteral("SELECT configuration_name FROM configuration ORDER BY rowid"), db);
                QStringList names;
                while (rows.next())
                    names << rows.value(0).toString();
                result << names.mid(0, 4).join(QLatin1Char(','));
            }
        }
        QSqlDatabase::removeDatabase(QStringLiteral("check"));
        return result;
    }

    const QString started = QStringLiteral(
#if defined(SIGNER_TEST_CURRENT_PROGRAM)
        "Starting app..."
#else
        "Database Path: "
#endif
    );

private Q_SLOTS:
    void init()
    {
        QDir(signerHome()).removeRecursively();
    }

    void firstStartCreatesHomeAndDatabaseOnce()
    {
        QProcess first;
        start(first, {QStringLiteral("-show")});
        QVERIFY2(waitForLog(started), qPrintable(logText()));
        QVERIFY(waitForLog(QStringLiteral("First execution preparation")));
        stop(first);

        QFileInfo home(signerHome());
        QVERIFY(home.isDir());
        QCOMPARE(int(home.permissions() & 0x0077), 0); // no group or other access
        QVERIFY(QFileInfo::exists(signerHome() + QStringLiteral("/signer-ozm.db")));
#if defined(SIGNER_TEST_CURRENT_PROGRAM)
        QCOMPARE(tablesAndRows(), (QStringList{"certificate", "configuration", "connection", "signature", "token", "save_password_duration_in_minutes,n_historico,host,update_option"}));
#else
        QCOMPARE(tablesAndRows(), (QStringList{"certificate", "configuration", "signature", "token", "save_password_duration_in_minutes,n_historico,host,update_option"}));
#endif

        QProcess second;
        start(second, {QStringLiteral("-show")});
        QVERIFY(waitForLog(started, 2));
        QVERIFY(waitForLog(QStringLiteral("Database already exists. Opening it now.")));
        stop(second);
        QCOMPARE(logText().count(QStringLiteral("First execution preparation")), 1);
    }

#if defined(SIGNER_TEST_CURRENT_PROGRAM)
    void linkIsLoggedWithoutItsQuery()
    {
        QProcess app;
        start(app, {QStringLiteral("ozm://signer.example/authorize?code=SECRETCODE&token=TOKENVALUE")});
        QVERIFY(waitForLog(started));
        stop(app);
        const QString log = logText();
        QVERIFY2(log.contains(QStringLiteral("Url selected. Signature flow starting... ozm://signer.example/authorize")), qPrintable(log));
        QVERIFY(!log.contains(QStringLiteral("SECRETCODE")));
        QVERIFY(!log.contains(QStringLiteral("TOKENVALUE")));
    }

    void secondLaunchHandsItsArgumentsToTheFirst()
    {
        QProcess first;
        start(first);
        QVERIFY(waitForLog(started));

        QProcess second;
        second.setProgram(QStringLiteral(PROGRAM_PATH));
        second.setArguments({QStringLiteral("ozm://signer.example/x?code=1")});
        second.start();
        QVERIFY(second.waitForFinished(15000));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        // Only the first instance wrote a start line: the second never started the app.
        QCOMPARE(logText().count(started), 1);
        QVERIFY(waitForLog(QStringLiteral("Forwarded launch received")));
        stop(first);
    }
#endif
};

QTEST_GUILESS_MAIN(TestStartup)
#include "test_startup.moc"

#include "Wait.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// Installs the build into a temporary prefix, as a package would, and starts
// the installed programs from another folder, each in a fresh HOME.
class TestInstall : public QObject
{
    Q_OBJECT

    QTemporaryDir m_prefix;

    QString installed(const QString &path) const { return m_prefix.filePath(path); }

    static QString logText(const QString &home)
    {
        QString text;
        const QDir logs(home + QStringLiteral("/.signer-ozm/logs"));
        for (const QString &name : logs.entryList({QStringLiteral("logFile.*.log")}, QDir::Files)) {
            QFile file(logs.filePath(name));
            if (file.open(QIODevice::ReadOnly))
                text += QString::fromUtf8(file.readAll());
        }
        return text;
    }

    static QString fileText(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_prefix.isValid());
        QProcess install;
        install.setProcessChannelMode(QProcess::ForwardedChannels);
        install.start(QStringLiteral("cmake"),
                      {QStringLiteral("--install"), QStringLiteral(BUILD_DIR),
                       QStringLiteral("--prefix"), m_prefix.path()});
        QVERIFY(install.waitForFinished(300000));
        QCOMPARE(install.exitCode(), 0);
    }

    void filesAreLaidOut_data()
    {
        QTest::addColumn<QString>("path");
        for (const char *path :
             {"bin/Valmorinde", "bin/Valmorinde-app", "bin/signer-ozm",
              "share/applications/valmorinde.desktop", "share/applications/signer-ozm.desktop",
              "share/icons/hicolor/scalable/apps/valmorinde.svg",
              "share/icons/hicolor/16x16/apps/valmorinde.png",
              "share/icons/hicolor/48x48/apps/valmorinde.png",
              "share/icons/hicolor/256x256/apps/valmorinde.png",
              "share/doc/valmorinde/licenses/openssl.txt", "share/doc/valmorinde/licenses/qt.txt"})
            QTest::newRow(path) << QString::fromLatin1(path);
    }

    void filesAreLaidOut()
    {
        QFETCH(QString, path);
        QVERIFY2(QFileInfo(installed(path)).isFile(), qPrintable(installed(path)));
    }

    // The entry runs the installed launcher by its absolute path and takes
    // the links.
    void desktopEntryRunsTheInstalledLauncher()
    {
        const QString entry =
            fileText(installed(QStringLiteral("share/applications/valmorinde.desktop")));
        QVERIFY2(entry.contains(QStringLiteral("\nExec=\"%1\" %u\n")
                                    .arg(installed(QStringLiteral("bin/Valmorinde")))),
                 qPrintable(entry));
        QVERIFY(entry.contains(QStringLiteral("\nMimeType=x-scheme-handler/ozm;\n")));
        QVERIFY(entry.contains(QStringLiteral("\nIcon=valmorinde\n")));
        QVERIFY(!fileText(installed(QStringLiteral("share/applications/signer-ozm.desktop")))
                     .contains(QStringLiteral("MimeType")));
    }

    // Registering the installed launcher as the links' handler registers its
    // installed entry.
    void registeringUsesTheInstalledEntry()
    {
        QTemporaryDir data;
        QVERIFY(data.isValid());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_DATA_HOME"), data.path());
        QProcess script;
        script.setProcessEnvironment(environment);
        script.setProcessChannelMode(QProcess::ForwardedChannels);
        script.start(QStringLiteral(SOURCE_DIR "/scripts/register-url-scheme.sh"),
                     {installed(QStringLiteral("bin/Valmorinde"))});
        QVERIFY(script.waitForFinished(30000));
        QCOMPARE(script.exitCode(), 0);
        const QString entry =
            fileText(installed(QStringLiteral("share/applications/valmorinde.desktop")));
        QVERIFY(!entry.isEmpty());
        QCOMPARE(fileText(data.filePath(QStringLiteral("applications/valmorinde.desktop"))), entry);
    }

    void installedProgramStarts_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("started");
        QTest::newRow("Valmorinde")
            << QStringLiteral("bin/Valmorinde") << QStringLiteral("Window ready");
        QTest::newRow("signer-ozm")
            << QStringLiteral("bin/signer-ozm") << QStringLiteral("Database Path: ");
    }

    void installedProgramStarts()
    {
        QFETCH(QString, program);
        QFETCH(QString, started);
        QTemporaryDir home;
        QTemporaryDir elsewhere;
        QVERIFY(home.isValid() && elsewhere.isValid());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home.path());
        QProcess app;
        app.setProcessEnvironment(environment);
        app.setWorkingDirectory(elsewhere.path());
        app.setProcessChannelMode(QProcess::ForwardedChannels);
        app.start(installed(program), {QStringLiteral("-show")});
        QVERIFY(app.waitForStarted());
        QTRY_VERIFY2_WITH_TIMEOUT(logText(home.path()).contains(started),
                                  qPrintable(logText(home.path())), scaledWait(30000));
        QCOMPARE(app.state(), QProcess::Running);
        app.terminate();
        if (!app.waitForFinished(10000)) {
            app.kill();
            app.waitForFinished(5000);
        }
    }
};

QTEST_GUILESS_MAIN(TestInstall)
#include "test_install.moc"

/*
 * Fills m_prefix once in initTestCase, either with cmake --install or, under FROM_PACKAGE, by
 * building and unpacking a .deb, and the tests then read that tree. installed() says where a file
 * lies now, while namedPrefix() says which prefix the installed texts must name; the two differ
 * only for the package. Tools go through run(), whose null result means failure. The last test
 * launches the programs and judges them by the logs they write under a temporary HOME.
 */
#include "Wait.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

// Installs the build into a temporary prefix, as a package would, and starts
// the installed programs from another folder, each in a fresh HOME. Built
// with FROM_PACKAGE, the same checks run on the Debian package `cpack -G DEB`
// makes, unpacked into a temporary root, together with its control fields
// and its list of files.
class TestInstall : public QObject
{
    Q_OBJECT

    QTemporaryDir m_prefix;
#ifdef FROM_PACKAGE
    // Receives cpack's output, apart from the unpacked root. As a member it keeps the package file
    // on disk for the tests that query it later.
    QTemporaryDir m_work;
    QString m_package;
    // Output of dpkg-deb --contents, one line per packed file, read once and searched by each row
    // of filesAreLaidOut.
    QString m_listing;
    // Where the files run from once the package is installed.
    static QString namedPrefix()
    {
        // The package is only unpacked, so its texts say /usr/bin/Valmorinde while the file itself
        // lies at usr/bin/Valmorinde below m_prefix.
        return QStringLiteral("/usr");
    }
    QString installed(const QString &path) const
    {
        return m_prefix.filePath(QStringLiteral("usr/") + path);
    }
#else
    // Here the tree is installed straight into the temporary prefix, so the named and the actual
    // place are the same.
    QString namedPrefix() const
    {
        return m_prefix.path();
    }
    QString installed(const QString &path) const
    {
        return m_prefix.filePath(path);
    }
#endif

    // Runs a tool to its end; its output (both channels), or a null string
    // with the output written out when it failed.
    static QString run(const QString &program, const QStringList &arguments)
    {
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(program, arguments);
        // The limit is five minutes, as building a package can outlast the default 30 seconds. The
        // wait also returns false when the program could not be started.
        const bool done = process.waitForFinished(300000);
        const QString output = QString::fromUtf8(process.readAll());
        // An exit code means something only after a normal exit. A silent success becomes an empty
        // but non-null string, because callers tell failure by isNull().
        if (done && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
            return output.isNull() ? QStringLiteral("") : output;
        qWarning().noquote() << program << arguments.join(QLatin1Char(' ')) << "failed:" << output;
        return QString();
    }

    // Joins the logs below the given home. A missing folder or unreadable file adds nothing, so
    // this can be polled before the program has created its logs.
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

    // Gives a null string when the file cannot be opened.
    static QString fileText(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

private Q_SLOTS:
    // Qt Test runs this before the other tests and skips them all if it fails, so they can rely on
    // a filled m_prefix.
    void initTestCase()
    {
        QVERIFY(m_prefix.isValid());
#ifdef FROM_PACKAGE
        QVERIFY(m_work.isValid());
        QVERIFY(!run(QStringLiteral("cpack"),
                     {QStringLiteral("-G"), QStringLiteral("DEB"), QStringLiteral("--config"),
                      QStringLiteral(BUILD_DIR "/CPackConfig.cmake"), QStringLiteral("-B"),
                      m_work.path()})
                     .isNull());
        const QStringList packages =
            QDir(m_work.path()).entryList({QStringLiteral("*.deb")}, QDir::Files);
        // Exactly one package must come out, since the checks that follow look at the first one
        // only.
        QCOMPARE(packages.size(), 1);
        m_package = m_work.filePath(packages.first());
        m_listing = run(QStringLiteral("dpkg-deb"), {QStringLiteral("--contents"), m_package});
        QVERIFY(!m_listing.isEmpty());
        // Extracting unpacks the files without installing the package: no maintainer script runs
        // and the system's package database stays as it is.
        QVERIFY(!run(QStringLiteral("dpkg-deb"),
                     {QStringLiteral("--extract"), m_package, m_prefix.path()})
                     .isNull());
#else
        QVERIFY(
            !run(QStringLiteral("cmake"), {QStringLiteral("--install"), QStringLiteral(BUILD_DIR),
                                           QStringLiteral("--prefix"), m_prefix.path()})
                 .isNull());
#endif
    }

    void filesAreLaidOut_data()
    {
        QTest::addColumn<QString>("path");
        // Paths are relative to the prefix, and each one also serves as its row's name.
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
        // isFile() follows symbolic links, so a link to a file passes and a dangling one fails.
        QVERIFY2(QFileInfo(installed(path)).isFile(), qPrintable(installed(path)));
#ifdef FROM_PACKAGE
        // The leading space and the newline pin the whole path: " ./usr/bin/Valmorinde\n" does not
        // match the line of bin/Valmorinde-app.
        QVERIFY2(m_listing.contains(QStringLiteral(" ./usr/%1\n").arg(path)),
                 qPrintable(m_listing));
#endif
    }

#ifdef FROM_PACKAGE
    // The libraries the programs link, as dpkg-shlibdeps names their packages,
    // and the run-time packages no library names.
    void packageDeclaresItsDependencies_data()
    {
        QTest::addColumn<QString>("package");
        for (const char *package :
             {"libqt6core6", "libqt6gui6", "libqt6qml6", "libqt6quick6", "libqt6network6",
              "libqt6websockets6", "libqt6sql6", "libqt6widgets6", "libssl3", "libnss3",
              "libpcsclite1", "libp11-3", "libqt6keychain1", "qml6-module-qtquick-controls",
              "qml6-module-qtwebengine", "pcscd", "gnome-keyring"})
            QTest::newRow(package) << QString::fromLatin1(package);
    }

    void packageDeclaresItsDependencies()
    {
        QFETCH(QString, package);
        const QString depends =
            run(QStringLiteral("dpkg-deb"),
                {QStringLiteral("--field"), m_package, QStringLiteral("Depends")});
        QStringList names;
        // Alternatives count as well as plain entries: "a (>= 1) | b, c" is split into three and,
        // with the version cut off, gives a, b and c.
        static const QRegularExpression separator(QStringLiteral("[,|]"));
        for (const QString &entry : depends.split(separator))
            names << entry.section(QLatin1Char('('), 0, 0).trimmed();
        // Whole names are compared, so a longer package name that merely begins with the expected
        // one does not count.
        QVERIFY2(names.contains(package), qPrintable(depends));
    }
#endif

    // The entry runs the installed launcher by its absolute path and takes
    // the links.
    void desktopEntryRunsTheInstalledLauncher()
    {
        const QString entry =
            fileText(installed(QStringLiteral("share/applications/valmorinde.desktop")));
        // The newlines around the text demand a complete line. arg() replaces %1 alone and leaves
        // %u, the desktop entry's field for the link, as it is.
        QVERIFY2(
            entry.contains(QStringLiteral("\nExec=\"%1/bin/Valmorinde\" %u\n").arg(namedPrefix())),
            qPrintable(entry));
        QVERIFY(entry.contains(QStringLiteral("\nMimeType=x-scheme-handler/ozm;\n")));
        QVERIFY(entry.contains(QStringLiteral("\nIcon=valmorinde\n")));
        // Only one of the two entries may claim the link type.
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
        // Points the script at a temporary data folder, where the registered entry is then looked
        // for.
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
        // Two unreadable files would both give a null string and compare equal, so the source is
        // checked first.
        QVERIFY(!entry.isEmpty());
        QCOMPARE(fileText(data.filePath(QStringLiteral("applications/valmorinde.desktop"))), entry);
    }

    // The second column is a text that the program's log must show before it counts as started.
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
        // An unrelated working folder, so that a program finding its files relative to the current
        // folder would fail here.
        QTemporaryDir elsewhere;
        QVERIFY(home.isValid() && elsewhere.isValid());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home.path());
        // Declared after the folders and therefore destroyed before them: if a check returns
        // early, QProcess kills the program before its HOME is removed.
        QProcess app;
        app.setProcessEnvironment(environment);
        app.setWorkingDirectory(elsewhere.path());
        app.setProcessChannelMode(QProcess::ForwardedChannels);
        app.start(installed(program), {QStringLiteral("-show")});
        QVERIFY(app.waitForStarted());
        // The log is read again on each try, until the text appears or the scaled time runs out.
        QTRY_VERIFY2_WITH_TIMEOUT(logText(home.path()).contains(started),
                                  qPrintable(logText(home.path())), scaledWait(30000));
        // The log line alone would also pass for a program that wrote it and then quit.
        QCOMPARE(app.state(), QProcess::Running);
        app.terminate();
        // The program may ignore or be slow over the polite request, so after ten seconds it is
        // killed and waited for again.
        if (!app.waitForFinished(10000)) {
            app.kill();
            app.waitForFinished(5000);
        }
    }
};

// No GUI application is needed in the test itself, as the windows belong to the child processes.
QTEST_GUILESS_MAIN(TestInstall)
#include "test_install.moc"

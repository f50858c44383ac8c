#include "Config.h"
#include "DesktopRoad.h"
#include "SQLiteConnector.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QtTest>

#include <memory>

namespace {

const QString &kMain = DesktopRoad::mainWindow;
const QString &kWarning = DesktopRoad::warning;
constexpr int kWait = DesktopRoad::wait;
const QString kOwnServer = QStringLiteral("https://assinador.empresa.example");

QString signerHome()
{
    return QDir::homePath() + QStringLiteral("/.signer-ozm");
}

// The settings as an earlier run left them, with a server address of the user's own.
bool earlierRunWithOwnServer()
{
    bool written = false;
    {
        SQLiteConnector &connector = SQLiteConnector::getInstance();
        connector.open();
        QSqlQuery query;
        written = query.exec(QStringLiteral("UPDATE configuration SET configuration_value = '%1' "
                                            "WHERE configuration_name = 'host'")
                                 .arg(kOwnServer))
                  && query.numRowsAffected() == 1;
        connector.close();
    }
    QSqlDatabase::removeDatabase(QLatin1String(QSqlDatabase::defaultConnection));
    return written;
}

// The folder read-only for everyone, root included, inside the rig's own
// mount namespace; undone when the object goes.
class ReadOnlyFolder
{
public:
    explicit ReadOnlyFolder(const QString &path) : m_path(path)
    {
        m_mounted =
            QProcess::execute(QStringLiteral("mount"), {"--bind", path, path}) == 0
            && QProcess::execute(QStringLiteral("mount"), {"-o", "remount,bind,ro", path}) == 0;
    }
    ~ReadOnlyFolder() { QProcess::execute(QStringLiteral("umount"), {m_path}); }
    bool mounted() const { return m_mounted; }

private:
    QString m_path;
    bool m_mounted = false;
};

} // namespace

// How Valmorinde's real binary starts on an X desktop with a window manager
// and a tray host, a new program each road: with a link given to the first
// launch, and over a signer home it cannot use. Any screen warning fails the
// road that caused it.
class TestValmorindeStartDesktop : public QObject
{
    Q_OBJECT

private:
    // The warning windows that show once the start is done (the tray is there).
    static QStringList warningsAfterStart(DesktopRoad &road)
    {
        if (!waitUntil(
                [&] {
                    return road.probe()
                        .item(kMain, {QStringLiteral("SystemTrayIcon")})
                        .value("found")
                        .toBool();
                },
                kWait))
            return {QStringLiteral("(the start did not end)")};
        QStringList shown;
        for (const QJsonValue &entry : road.probe().windows()) {
            const QJsonObject window = entry.toObject();
            if (window.value("name").toString() == kWarning && window.value("visible").toBool())
                shown << window.value("id").toString();
        }
        return shown;
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(!qEnvironmentVariable("DISPLAY").isEmpty(), "needs the x11 rig");
        QVERIFY2(!qEnvironmentVariable("SIGNER_TEST_HOSTS").isEmpty(), "needs the netns rig");
        DesktopRig::clearArtefacts();
    }

    void cleanup() { QDir(signerHome()).removeRecursively(); }

    // A browser starts the program with an import link: the program, once up,
    // answers it as it answers a link a later launch hands over.
    void linkGivenToTheFirstLaunch()
    {
        DesktopRoad road;
        QVERIFY(road.program().start(
            QStringLiteral(VALMORINDE_BINARY),
            {QStringLiteral("ozm://signer.valmorinde.com.br/import?type=A1")}));
        QVERIFY(road.waitFor(kWarning));
        QCOMPARE(road.warningMessage(),
                 QStringLiteral("Certificados em arquivo não precisam ser importados ou "
                                "excluídos pelo Valmorinde,  basta cadastrá-los ou removê-los "
                                "em seu sistema operacional para que sejam reconhecidos."));
        QVERIFY(road.shot(QStringLiteral("01-link-da-primeira-abertura")));
        QVERIFY(road.acceptWarning());
        road.checkNoNewProblems();
    }

    void unusableSignerHome_data()
    {
        QTest::addColumn<bool>("earlierRun");
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<QByteArray>("databaseFile");
        QTest::addColumn<QString>("server");
        QTest::newRow("read-only, no database yet") << false << true << QByteArray() << QString();
        QTest::newRow("read-only, after an earlier run")
            << true << true << QByteArray() << kOwnServer;
        QTest::newRow("database that is not one")
            << false << false << QByteArray("not a database\n").repeated(100) << QString();
    }

    // One message, in Portuguese, names the folder; nothing else is said, and
    // the settings show the server address that was there (the default one
    // when the database cannot be read).
    void unusableSignerHome()
    {
        QFETCH(bool, earlierRun);
        QFETCH(bool, readOnly);
        QFETCH(QByteArray, databaseFile);
        QFETCH(QString, server);
        QVERIFY(QDir().mkpath(signerHome() + QStringLiteral("/logs")));
        if (earlierRun)
            QVERIFY(earlierRunWithOwnServer());
        if (!databaseFile.isEmpty()) {
            QFile file(signerHome() + QStringLiteral("/signer-ozm.db"));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(databaseFile);
        }
        std::unique_ptr<ReadOnlyFolder> folder;
        if (readOnly) {
            folder = std::make_unique<ReadOnlyFolder>(signerHome());
            QVERIFY(folder->mounted());
        }
        {
            DesktopRoad road;
            QVERIFY(
                road.program().start(QStringLiteral(VALMORINDE_BINARY), {QStringLiteral("-show")}));
            const QStringList warnings = warningsAfterStart(road);
            QCOMPARE(warnings.size(), 1);
            const QString message = road.warningMessage();
            QVERIFY2(message.contains(signerHome()), qPrintable(message));
            QVERIFY2(message.startsWith(QStringLiteral("Não ")), qPrintable(message));
            QVERIFY2(!message.contains(QStringLiteral("database")), qPrintable(message));
            QVERIFY(road.shot(QStringLiteral("02-pasta-inutilizavel-")
                              + QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-')));
            QVERIFY(road.acceptWarning());
            QVERIFY(road.goTo(QStringLiteral("menuConfiguracoes"),
                              QStringLiteral("ConfiguracoesPage")));
            const QString shown =
                road.probe()
                    .property(kMain, {QStringLiteral("@page"), QStringLiteral("hostRow")},
                              QStringLiteral("subtitle"))
                    .toString();
            QCOMPARE(shown, server.isEmpty() ? Config::defaultHost() : server);
            QVERIFY(!road.probe().showing(kWarning));
            road.checkNoNewProblems();
            QVERIFY(road.quitFromTheTray());
        }
    }
};

QTEST_GUILESS_MAIN(TestValmorindeStartDesktop)

#include "tst_valmorinde_start_desktop.moc"

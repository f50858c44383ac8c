/*
 * Runs SignerHomeCheck::inspect on throwaway folders and looks at three results: the folder modes
 * afterwards, the lines that log() writes, and the warning that warnUser() shows through a
 * FakeUtils. The loose-folder cases set the modes with chmod, while the unwritable case mounts the
 * home read-only and therefore has to run as root. Each test builds its own temporary base, so no
 * state passes between them.
 */
#include "FakeUtils.h"
#include "LogCapture.h"
#include "utils/SignerHomeCheck.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Keeps the permission bits and drops the file type: a folder with st_mode 040755 gives 0755. A
// path that cannot be read gives -1, which equals no expected mode.
int modeOf(const QString &path)
{
    struct stat st
    {};
    if (stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return int(st.st_mode & 07777);
}

// mkpath is also true for a folder that exists already, and the separate chmod sets the exact mode
// whatever the umask is.
bool makeFolder(const QString &path, int mode)
{
    return QDir().mkpath(path) && chmod(QFile::encodeName(path).constData(), mode_t(mode)) == 0;
}

// Makes the folder read-only for everyone, root included, in a mount
// namespace of this process alone; undone when the object goes.
class ReadOnlyMount
{
public:
    explicit ReadOnlyMount(const QString &path) : m_path(QFile::encodeName(path))
    {
        // Each step needs the one before it: a mount namespace of its own, private propagation so
        // that the mounts below do not spread to the host, a bind of the folder onto itself to
        // make it a mount point, and the remount that turns just that mount read-only. Clearing
        // write bits instead would not stop root.
        m_mounted = unshare(CLONE_NEWNS) == 0
                    && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0
                    && mount(m_path.constData(), m_path.constData(), nullptr, MS_BIND, nullptr) == 0
                    && mount(nullptr, m_path.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY,
                             nullptr)
                           == 0;
    }
    ~ReadOnlyMount() { umount(m_path.constData()); }
    bool mounted() const { return m_mounted; }

private:
    QByteArray m_path;
    bool m_mounted = false;
};

} // namespace

// The signer home as start-up finds it: loose folders are made private, and a
// home that cannot be written is logged and told to the user once.
class TestSignerHome : public QObject
{
    Q_OBJECT

private slots:
    void looseFoldersAreTightened_data()
    {
        QTest::addColumn<int>("homeMode");
        QTest::addColumn<int>("logsMode");
        QTest::addColumn<int>("tightened");
        QTest::newRow("home open to all") << 0755 << 0700 << 1;
        QTest::newRow("logs open to all") << 0700 << 0777 << 1;
        QTest::newRow("both open to the group") << 0750 << 0770 << 2;
        QTest::newRow("both private") << 0700 << 0700 << 0;
    }
    void looseFoldersAreTightened()
    {
        QFETCH(int, homeMode);
        QFETCH(int, logsMode);
        QFETCH(int, tightened);
        QTemporaryDir base;
        const QString home = base.path() + QStringLiteral("/.signer-ozm");
        const QString logs = home + QStringLiteral("/logs");
        // Making the logs folder creates the home above it too; the next call then only sets the
        // home's mode.
        QVERIFY(makeFolder(logs, logsMode));
        QVERIFY(makeFolder(home, homeMode));
        LogCapture capture(false);

        const SignerHomeCheck check = SignerHomeCheck::inspect(home, logs);
        check.log();

        QCOMPARE(modeOf(home), 0700);
        QCOMPARE(modeOf(logs), 0700);
        QCOMPARE(check.tightened().size(), tightened);
        // One line for each tightened folder: 0750 and 0770 give two, a private pair gives none.
        QCOMPARE(capture.count(QStringLiteral("restrita ao usuário (0700)")), tightened);
        QVERIFY(check.writable());
        // Finding out whether the home is writable must leave no file in it, hidden ones included.
        QVERIFY(QDir(home).entryList(QDir::Files | QDir::Hidden).isEmpty());
    }

    void aMissingLogsFolderIsLeftAlone()
    {
        QTemporaryDir base;
        const QString logs = base.path() + QStringLiteral("/logs");
        const SignerHomeCheck check = SignerHomeCheck::inspect(base.path(), logs);
        QVERIFY(!QFileInfo::exists(logs));
        QVERIFY(check.tightened().isEmpty());
        QVERIFY(check.writable());
    }

    void aReadOnlyHomeIsLoggedAndToldOnce()
    {
        if (getuid() != 0)
            QFAIL("this check mounts a read-only folder and needs root");
        QTemporaryDir base;
        const QString home = base.path() + QStringLiteral("/.signer-ozm");
        QVERIFY(makeFolder(home + QStringLiteral("/logs"), 0700));
        FakeUtils utils;
        LogCapture capture(false);
        {
            // The mount lasts to the end of this block, so the inspection at the end of the test
            // finds the same home writable again.
            const ReadOnlyMount readOnly(home);
            QVERIFY(readOnly.mounted());
            const SignerHomeCheck check =
                SignerHomeCheck::inspect(home, home + QStringLiteral("/logs"));
            QVERIFY(!check.writable());
            check.log();
            QVERIFY(check.warnUser(&utils));
            // The second call on the same check shows nothing and says so with false.
            QVERIFY(!check.warnUser(&utils));
        }
        QCOMPARE(capture.count(QStringLiteral("não permite gravação")), 1);
        QCOMPARE(utils.count(QStringLiteral("showWarningDialog")), 1);
        const QVariantList arguments = utils.last(QStringLiteral("showWarningDialog")).arguments;
        QCOMPARE(arguments.value(0).toString(), SignerHomeCheck::readOnlyMessage(home));
        QVERIFY(arguments.value(0).toString().contains(home));
        QCOMPARE(arguments.value(1).toBool(), true);

        // A writable home tells nothing.
        QVERIFY(!SignerHomeCheck::inspect(home, home + QStringLiteral("/logs")).warnUser(&utils));
        QCOMPARE(utils.count(QStringLiteral("showWarningDialog")), 1);
    }
};

QTEST_GUILESS_MAIN(TestSignerHome)
#include "test_signer_home.moc"

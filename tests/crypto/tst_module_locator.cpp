#include "platform/LinuxModuleLocator.h"

#include "CertFactory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

class TstModuleLocator : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void exactFileNames_data();
    void exactFileNames();
    void absolutePaths_data();
    void absolutePaths();
    void folderOrderAndNameOrder();
    void userWritableFolderIsNeverSearched();
    void userWritableRegistryIsIgnored();
    void systemFolders();
    void systemFindsRegisteredModule();
    void linkedDuplicatesCollapse();

private:
    QString folder() const { return QFileInfo(m_dir.path()).canonicalFilePath(); }
    QString make(const QString &relative);
    LinuxModuleLocator testLocator() const;

    QTemporaryDir m_dir;
};

QString TstModuleLocator::make(const QString &relative)
{
    const QFileInfo info(QDir(m_dir.path()).filePath(relative));
    QDir().mkpath(info.absolutePath());
    return CertFactory::writeFile(info.absolutePath(), info.fileName(), "not a real module");
}

LinuxModuleLocator TstModuleLocator::testLocator() const
{
    LinuxModuleLocator locator(QStringList{});
    locator.addTestFolder(m_dir.path());
    return locator;
}

void TstModuleLocator::initTestCase()
{
    QVERIFY(m_dir.isValid());
    make(QStringLiteral("libalpha.so"));
    make(QStringLiteral("beta.so"));
    make(QStringLiteral("gamma"));
    make(QStringLiteral("libdelta.so.1"));
    make(QStringLiteral("libepsilonextra.so"));
    make(QStringLiteral("sub/libzeta.so"));
    make(QStringLiteral("libgamma.so"));
}

void TstModuleLocator::exactFileNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("files");

    QTest::newRow("lib prefix and .so") << "alpha" << QStringList{"libalpha.so"};
    QTest::newRow(".so suffix") << "beta" << QStringList{"beta.so"};
    QTest::newRow("full file name") << "libalpha.so" << QStringList{"libalpha.so"};
    QTest::newRow("bare name first") << "gamma" << QStringList{"gamma", "libgamma.so"};
    QTest::newRow("no versioned match") << "delta" << QStringList();
    QTest::newRow("no prefix match") << "epsilon" << QStringList();
    QTest::newRow("no search in subfolders") << "zeta" << QStringList();
    QTest::newRow("relative path refused") << "sub/libzeta.so" << QStringList();
    QTest::newRow("parent refused") << "../libalpha.so" << QStringList();
    QTest::newRow("dot refused") << "." << QStringList();
    QTest::newRow("empty refused") << "" << QStringList();
    QTest::newRow("unknown") << "nothing" << QStringList();
}

void TstModuleLocator::exactFileNames()
{
    QFETCH(QString, name);
    QFETCH(QStringList, files);

    QStringList expected;
    for (const QString &file : files)
        expected << folder() + QLatin1Char('/') + file;
    QCOMPARE(testLocator().locate(name), expected);
}

void TstModuleLocator::absolutePaths_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("found");

    QTest::newRow("inside the folder") << "libalpha.so" << true;
    QTest::newRow("in a subfolder") << "sub/libzeta.so" << false;
    QTest::newRow("dot-dot back into the folder") << "sub/../libalpha.so" << true;
    QTest::newRow("missing file") << "libnothing.so" << false;
}

void TstModuleLocator::absolutePaths()
{
    QFETCH(QString, path);
    QFETCH(bool, found);

    const QString absolute = folder() + QLatin1Char('/') + path;
    const QStringList result = testLocator().locate(absolute);
    QCOMPARE(!result.isEmpty(), found);
    if (found)
        QCOMPARE(result, QStringList{QFileInfo(absolute).canonicalFilePath()});
    QVERIFY(testLocator().locate(QStringLiteral("/usr/share/doc/libalpha.so")).isEmpty());
}

void TstModuleLocator::folderOrderAndNameOrder()
{
    QTemporaryDir second;
    CertFactory::writeFile(second.path(), QStringLiteral("alpha"), "x");
    LinuxModuleLocator locator(QStringList{});
    locator.addTestFolder(m_dir.path());
    locator.addTestFolder(second.path());
    const QString secondFolder = QFileInfo(second.path()).canonicalFilePath();
    QCOMPARE(locator.locate(QStringLiteral("alpha")),
             (QStringList{folder() + "/libalpha.so", secondFolder + "/alpha"}));
    QCOMPARE(locator.folders(), (QStringList{folder(), secondFolder}));
}

void TstModuleLocator::userWritableFolderIsNeverSearched()
{
    // The temporary folder lies below the world-writable /tmp: as a system
    // folder it does not count.
    LinuxModuleLocator locator(QStringList{folder()});
    QVERIFY(locator.locate(QStringLiteral("alpha")).isEmpty());
    QVERIFY(locator.locate(folder() + QStringLiteral("/libalpha.so")).isEmpty());
    QVERIFY(!LinuxModuleLocator::isProtected(folder()));

    QFile::setPermissions(folder() + "/libalpha.so", QFile::ReadOwner | QFile::WriteOwner
                                                         | QFile::ReadGroup | QFile::WriteGroup);
    QVERIFY(!LinuxModuleLocator::isProtected(folder() + "/libalpha.so"));
}

void TstModuleLocator::userWritableRegistryIsIgnored()
{
    QTemporaryDir registry;
    CertFactory::writeFile(registry.path(), QStringLiteral("evil.module"),
                           "module: " + QFile::encodeName(folder()) + "/libalpha.so\n");
    QVERIFY(LinuxModuleLocator::p11KitModuleFolders({registry.path()}).isEmpty());
}

void TstModuleLocator::systemFolders()
{
    const QStringList folders = LinuxModuleLocator::defaultFolders();
    QVERIFY(folders.contains(QStringLiteral("/usr/lib")));
    QVERIFY(folders.contains(QStringLiteral("/usr/local/lib")));
    QVERIFY2(folders.first().startsWith(QStringLiteral("/usr/lib/"))
                 && folders.first() != "/usr/lib",
             qPrintable(folders.join(' ')));
    QCOMPARE(folders.at(1), folders.first() + QStringLiteral("/pkcs11"));
    for (const QString &path : folders) {
        QVERIFY2(!path.startsWith(QDir::homePath()), qPrintable(path));
        QVERIFY2(!path.startsWith(QDir::tempPath()), qPrintable(path));
    }
}

void TstModuleLocator::systemFindsRegisteredModule()
{
    // SoftHSM2 registers its module with p11-kit from its own folder.
    const QStringList found = ModuleLocator::system().locate(QStringLiteral("softhsm2"));
    QVERIFY2(!found.isEmpty(), qPrintable(ModuleLocator::system().folders().join(' ')));
    QVERIFY(found.first().endsWith(QStringLiteral("/libsofthsm2.so")));
    QVERIFY(LinuxModuleLocator::isProtected(found.first()));
    QCOMPARE(ModuleLocator::system().locate(found.first()), QStringList{found.first()});
}

void TstModuleLocator::linkedDuplicatesCollapse()
{
    QTemporaryDir other;
    const QString target = CertFactory::writeFile(other.path(), QStringLiteral("libeta.so"), "x");
    QVERIFY(QFile::link(target, m_dir.filePath(QStringLiteral("eta.so"))));
    LinuxModuleLocator locator(QStringList{});
    locator.addTestFolder(other.path());
    locator.addTestFolder(m_dir.path());
    QCOMPARE(locator.locate(QStringLiteral("eta")),
             QStringList{QFileInfo(target).canonicalFilePath()});
}

QTEST_GUILESS_MAIN(TstModuleLocator)
#include "tst_module_locator.moc"

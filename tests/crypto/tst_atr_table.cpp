#include "crypto/SCBinder.h"
#include "dialogs/Utils.h"

#include "CertFactory.h"
#include "TestHome.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QString kAtr = QStringLiteral("3B 8F 80 01 80 4F 0C A0 00 00 03 06 03 00 01 00 00 00 00 6A");

QString tableIn(const QString &dir, const QByteArray &text)
{
    return CertFactory::writeFile(dir, QStringLiteral("knowns_atr"), text);
}

} // namespace

class TstAtrTable : public QObject
{
    Q_OBJECT

private slots:
    void findLibs_data();
    void findLibs();
    void readLine_data();
    void readLine();
    void missingFileGivesEmptyTable();
    void defaultsReadInstallationTableFirst();
    void osTokensAreIgnored();

private:
    QTemporaryDir m_dir;
};

void TstAtrTable::findLibs_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("atr");
    QTest::addColumn<int>("os");
    QTest::addColumn<QStringList>("libs");

    const QByteArray line = kAtr.toLatin1() + ":softhsm2:LINUX_OS\n";
    QTest::newRow("one line") << line << kAtr << 1 << QStringList{"softhsm2"};
    QTest::newRow("lower-case ATR in the file")
        << kAtr.toLower().toLatin1() + ":softhsm2:LINUX_OS\n"
        << kAtr << 1 << QStringList{"softhsm2"};
    QTest::newRow("lookup is case-sensitive") << line << kAtr.toLower() << 1 << QStringList();
    QTest::newRow("unlisted ATR") << line << QStringLiteral("3B 00") << 1 << QStringList();
    QTest::newRow("two fields never match") << kAtr.toLatin1() + ":softhsm2\n"
                                            << kAtr << 1 << QStringList();
    QTest::newRow("empty lines") << QByteArray("\n\n") << kAtr << 0 << QStringList();
    QTest::newRow("same ATR twice keeps file order")
        << kAtr.toLatin1() + ":first:LINUX_OS\n3B 00:other:X\n" + kAtr.toLatin1() + ":second:X\n"
        << kAtr << 1 << QStringList{"first", "second"};
    QTest::newRow("same ATR twice, any OS asked")
        << kAtr.toLatin1() + ":first:LINUX_OS\n" + kAtr.toLatin1() + ":second:WINDOWS_OS\n"
        << kAtr << 0 << QStringList{"first", "second"};
    QTest::newRow("windows line ends")
        << kAtr.toLatin1() + ":first:LINUX_OS\r\n" + kAtr.toLatin1() + ":second:LINUX_OS\r\n"
        << kAtr << 1 << QStringList{"first", "second"};
    QTest::newRow("extra fields ignored") << kAtr.toLatin1() + ":softhsm2:LINUX_OS:more:fields\n"
                                          << kAtr << 1 << QStringList{"softhsm2"};
    QTest::newRow("driver name as written") << kAtr.toLatin1() + ":libSoftHSM2.so:LINUX_OS\n"
                                            << kAtr << 1 << QStringList{"libSoftHSM2.so"};
}

void TstAtrTable::findLibs()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, atr);
    QFETCH(int, os);
    QFETCH(QStringList, libs);

    SCBinder binder;
    binder.loadDefaults(tableIn(m_dir.path(), file));
    QCOMPARE(binder.findLibs(atr, OS(os)), libs);
}

void TstAtrTable::readLine_data()
{
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("lib");

    QTest::newRow("three fields") << QStringList{"3b aa", "drv", "LINUX_OS"} << "3B AA"
                                  << "drv";
    QTest::newRow("two fields") << QStringList{"3b aa", "drv"} << QString() << QString();
    QTest::newRow("empty fields kept") << QStringList{"3b aa", "", ""} << "3B AA"
                                       << "";
}

void TstAtrTable::readLine()
{
    QFETCH(QStringList, fields);
    QFETCH(QString, key);
    QFETCH(QString, lib);

    SCBinder binder;
    const auto [readKey, entry] = binder.readLine(fields);
    QCOMPARE(readKey, key);
    QCOMPARE(entry.atr, key);
    QCOMPARE(entry.lib, lib);
    QCOMPARE(readKey.isEmpty(), key.isEmpty());
}

void TstAtrTable::missingFileGivesEmptyTable()
{
    SCBinder binder;
    binder.loadDefaults(m_dir.filePath(QStringLiteral("absent")));
    QVERIFY(binder.findLibs(kAtr, LINUX_OS).isEmpty());
}

void TstAtrTable::defaultsReadInstallationTableFirst()
{
    TestHome home;
    QTemporaryDir installation;
    tableIn(installation.path(), kAtr.toLatin1() + ":shipped:LINUX_OS\n");
    QDir().mkpath(Utils::getSignerHome());
    tableIn(Utils::getSignerHome(), kAtr.toLatin1() + ":home:LINUX_OS\n");
    SCBinder::setInstallationFolderForTests(installation.path());

    SCBinder binder;
    binder.loadDefaults();
    QCOMPARE(binder.findLibs(kAtr, LINUX_OS), (QStringList{"shipped", "home"}));

    SCBinder::setInstallationFolderForTests(QString());
}

void TstAtrTable::osTokensAreIgnored()
{
    SCBinder binder;
    QCOMPARE(binder.readOS(QStringLiteral("LINUX_OS")), ANY_OS);
    QCOMPARE(binder.readOS(QStringLiteral("WINDOWS_OS")), ANY_OS);
    binder.loadDefaults(tableIn(m_dir.path(), kAtr.toLatin1() + ":win:WINDOWS_OS\n"));
    QCOMPARE(binder.findLibs(kAtr, LINUX_OS), QStringList{"win"});
    QCOMPARE(binder.findLibs(kAtr, WINDOWS_OS), QStringList{"win"});
}

QTEST_GUILESS_MAIN(TstAtrTable)
#include "tst_atr_table.moc"

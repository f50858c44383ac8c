/*
 * Starts from a home without an NSS database and checks that using a default-built
 * SOCertificateDao creates one, private to the user and without a password, which then accepts an
 * import. Both slots share one home, so the creation case has to run first: it begins by asserting
 * that the folder is absent.
 */
#include "CertFactory.h"
#include "FreshDatabase.h"
#include "KeychainStoreTestSupport.h"

#include "dao/valmorinde/SOCertificateDao.h"
#include "platform/NssIdentityStore.h"

#include <QFileInfo>
#include <QTest>
#include <QUrl>

using namespace KeychainStoreTestSupport;

// A home without an NSS database: the platform's store creates one.
class KeychainStoreNewDatabaseTest : public QObject
{
    Q_OBJECT

private slots:
    void createsPrivateDatabaseWithoutPassword();
    void importsIntoTheNewDatabase();

private:
    FreshDatabase m_db;
};

void KeychainStoreNewDatabaseTest::createsPrivateDatabaseWithoutPassword()
{
    QVERIFY(!QFileInfo::exists(databaseDir()));
    QCOMPARE(NssIdentityStore::defaultDirectory(), databaseDir());
    SOCertificateDao dao;
    QVERIFY(!dao.needsLogin());
    QVERIFY(dao.findSOCertificates().isEmpty());
    const QFileInfo folder(databaseDir());
    QVERIFY(folder.isDir());
    // Qt reports owner bits (0x7000) beside the user bits (0x0700); the mask drops the former. A
    // folder open to others, such as mode 755, would leave 0x0755 instead of the expected 0x0700.
    const QFileDevice::Permissions userGroupOther =
        folder.permissions() & QFileDevice::Permissions(0x0777);
    QCOMPARE(userGroupOther, QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser);
    QVERIFY(QFileInfo::exists(databaseDir() + QStringLiteral("/cert9.db")));
    QVERIFY(QFileInfo::exists(databaseDir() + QStringLiteral("/key4.db")));
    // If the database had a password, certutil would ask for it and the word would appear in its
    // output.
    const ToolResult keys =
        runTool(QStringLiteral("certutil"), {QStringLiteral("-K"), QStringLiteral("-d"), sqlDir()});
    QVERIFY2(!keys.output.contains(QStringLiteral("password"), Qt::CaseInsensitive),
             qPrintable(keys.output));
}

void KeychainStoreNewDatabaseTest::importsIntoTheNewDatabase()
{
    const TestIdentity identity;
    const QString path =
        identity.writeP12(m_db.homePath(), QStringLiteral("a1.p12"), QStringLiteral("pw"));
    // A second DAO on the database left by the previous slot; it imports without any login.
    SOCertificateDao dao;
    QVERIFY(
        dao.saveCertificateInKeyStore(QUrl::fromLocalFile(path).toString(), QStringLiteral("pw")));
    QVERIFY(listCertificates().contains(QStringLiteral("FULANO DE TAL")));
    QCOMPARE(dao.findSOCertificates().size(), 1);
}

QTEST_MAIN(KeychainStoreNewDatabaseTest)
#include "tst_keychain_store_new_db.moc"

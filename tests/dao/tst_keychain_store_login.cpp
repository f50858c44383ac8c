/*
 * Exercises signing and importing against an NSS database that has a password of its own, first
 * locked and then logged in. initTestCase puts one identity into the database with an external
 * tool, then opens a single store and DAO that the slots share. Qt Test runs the slots in
 * declaration order and the login state carries over, so the locked cases have to come before
 * loginUnlocksSigning, and the import case after it relies on that login.
 */
#include "CertFactory.h"
#include "FreshDatabase.h"
#include "KeychainStoreTestSupport.h"
#include "LogCapture.h"

#include "Config.h"
#include "dao/valmorinde/SOCertificateDao.h"
#include "platform/NssIdentityStore.h"

#include <QCryptographicHash>
#include <QTest>
#include <QUrl>

#include <memory>

using namespace KeychainStoreTestSupport;

// An NSS database protected by its own password: keys stay out of reach until
// the store logs in.
class KeychainStoreLoginTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void lockedStoreCannotSign();
    void lockedStoreImportsNothing();
    void wrongDatabasePasswordKeepsItLocked();
    void loginUnlocksSigning();
    void loginUnlocksImport();
    void databasePasswordNeverLogged();

private:
    QString base64Digest() const;

    const QString m_dbPassword = QStringLiteral("Banco-Senha-4412");
    FreshDatabase m_db;
    std::unique_ptr<TestIdentity> m_identity;
    std::unique_ptr<NssIdentityStore> m_store;
    std::unique_ptr<SOCertificateDao> m_dao;
    LogCapture m_log;
};

QString KeychainStoreLoginTest::base64Digest() const
{
    // The 32 hash bytes become 44 base64 characters, the form SOSign takes its digest in.
    return QString::fromLatin1(
        QCryptographicHash::hash("documento", QCryptographicHash::Sha256).toBase64());
}

void KeychainStoreLoginTest::initTestCase()
{
    QVERIFY(createDatabase(m_dbPassword));
    m_identity = std::make_unique<TestIdentity>();
    const QString path =
        m_identity->writeP12(m_db.homePath(), QStringLiteral("a1.p12"), QStringLiteral("pw"));
    const ToolResult imported = importWithTool(path, QStringLiteral("pw"), m_dbPassword);
    QVERIFY2(imported.exitCode == 0, qPrintable(imported.output));
    QFile::remove(passwordFile(QString()));
    // Opened only after the tool has written the identity, so the store starts out on a filled but
    // still locked database.
    m_store = std::make_unique<NssIdentityStore>();
    QVERIFY(m_store->isOpen());
    m_dao = std::make_unique<SOCertificateDao>(m_store.get());
}

void KeychainStoreLoginTest::cleanupTestCase()
{
    // The DAO was given a raw pointer to the store, so it has to go first.
    m_dao.reset();
    m_store.reset();
}

void KeychainStoreLoginTest::lockedStoreCannotSign()
{
    QVERIFY(m_dao->needsLogin());
    // The certificate is listed without a login; only its private key is out of reach.
    QCOMPARE(m_dao->findSOCertificates().size(), 1);
    // A refusal comes back in the same string that otherwise carries the signature, so callers
    // have to tell this text from base64.
    QCOMPARE(m_dao->SOSign(base64Digest(), QStringLiteral("0A1B2C3D4E")),
             Config::keyUnavailableText);
    QCOMPARE(m_db.utils().calls().size(), 0);
}

void KeychainStoreLoginTest::lockedStoreImportsNothing()
{
    CertSpec other;
    other.commonName = QStringLiteral("TRANCADO:52998224725");
    other.serial = QByteArray::fromHex("2A01");
    other.freshKey = true;
    const TestIdentity identity(other);
    const QString path =
        identity.writeP12(m_db.homePath(), QStringLiteral("locked.p12"), QStringLiteral("pw"));
    // The whole listing is compared before and after, so a certificate stored without its key
    // would also show up.
    const QString certs = listCertificates();
    QVERIFY(!m_dao->saveCertificateInKeyStore(QUrl::fromLocalFile(path).toString(),
                                              QStringLiteral("pw")));
    QCOMPARE(listCertificates(), certs);
}

void KeychainStoreLoginTest::wrongDatabasePasswordKeepsItLocked()
{
    // The same store is logged in by the next slot, so a failed attempt must not spoil a later
    // correct one.
    QVERIFY(!m_dao->login(QStringLiteral("senha-errada")));
    QVERIFY(m_dao->needsLogin());
}

void KeychainStoreLoginTest::loginUnlocksSigning()
{
    QVERIFY(m_dao->login(m_dbPassword));
    QVERIFY(!m_dao->needsLogin());
    QCOMPARE(m_dao->findSOCertificates().size(), 1);
    const QByteArray digest = QByteArray::fromBase64(base64Digest().toLatin1());
    const QString signature = m_dao->SOSign(base64Digest(), QStringLiteral("0A1B2C3D4E"));
    // Comparing byte for byte works only because the signature is deterministic: the same key and
    // digest give the same bytes on both sides.
    QCOMPARE(QByteArray::fromBase64(signature.toLatin1()),
             opensslSignature(m_identity->key(), digest));
}

void KeychainStoreLoginTest::loginUnlocksImport()
{
    CertSpec other;
    other.commonName = QStringLiteral("DESTRANCADO:52998224725");
    other.serial = QByteArray::fromHex("2B01");
    other.freshKey = true;
    const TestIdentity identity(other);
    const QString path =
        identity.writeP12(m_db.homePath(), QStringLiteral("unlocked.p12"), QStringLiteral("pw"));
    QVERIFY(m_dao->saveCertificateInKeyStore(QUrl::fromLocalFile(path).toString(),
                                             QStringLiteral("pw")));
    QVERIFY(listCertificates().contains(QStringLiteral("DESTRANCADO")));
    // The key is checked apart from the certificate, and listing it takes the database password.
    QVERIFY(listKeys(m_dbPassword).contains(QStringLiteral("DESTRANCADO")));
}

void KeychainStoreLoginTest::databasePasswordNeverLogged()
{
    // Stays the last slot so that the logins come before it. Searching for the start of the
    // password also catches a shortened form.
    QVERIFY(!m_log.lines().join(QLatin1Char('\n')).contains(QStringLiteral("Banco-Senha")));
}

QTEST_MAIN(KeychainStoreLoginTest)
#include "tst_keychain_store_login.moc"

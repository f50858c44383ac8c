/*
 * Lists, looks up, signs with and imports certificates kept in an NSS database, and compares the
 * outcome with what OpenSSL and the NSS tools report on their own. Calls go from SOCertificateDao
 * to an IdentityStore, which is the real NssIdentityStore, a counting wrapper around it, or one
 * that fails to sign. initTestCase() creates and fills the database before the store opens it.
 * That database is shared and keeps what later tests import, so tests that add identities use
 * their own serials and compare with a listing taken beforehand.
 */
#include "CertFactory.h"
#include "FreshDatabase.h"
#include "KeychainStoreTestSupport.h"
#include "LogCapture.h"

#include "CertificadoModel.h"
#include "Config.h"
#include "Wait.h"
#include "base/Clock.h"
#include "dao/CertificateTransaction.h"
#include "dao/valmorinde/KeychainCertificateSource.h"
#include "dao/valmorinde/SOCertificateDao.h"
#include "dao/valmorinde/SmartCardCertificateSource.h"
#include "platform/NssIdentityStore.h"

#include <QCryptographicHash>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QUrl>

#include <memory>

using namespace KeychainStoreTestSupport;

namespace {

// A store whose one identity cannot produce a signature.
class FailingStore : public IdentityStore
{
public:
    explicit FailingStore(const QByteArray &der) : m_der(der) {}
    bool isOpen() const override { return true; }
    // The certificate is offered for any serial and counted as present, so a request gets as far
    // as signing before it fails.
    QList<QByteArray> identities() override { return {m_der}; }
    QList<QByteArray> findBySerial(const QByteArray &) override { return {m_der}; }
    bool contains(const QByteArray &der) override { return der == m_der; }
    SignResult signDigest(const QByteArray &, const QByteArray &, QByteArray *) override
    {
        return SignResult::Failed;
    }
    ImportResult importPkcs12(const QByteArray &, const QString &) override
    {
        return ImportResult::Failed;
    }
    bool needsLogin() override { return false; }
    bool login(const QString &) override { return true; }

private:
    QByteArray m_der;
};

// The real store, counting how often its identities are listed and a key is looked up.
class CountingStore : public IdentityStore
{
public:
    // Only borrows the store, which must outlive the wrapper. Work done directly on the wrapped
    // store is not counted.
    explicit CountingStore(IdentityStore &store) : m_store(store) {}
    int listings = 0;
    int keyLookups = 0;
    // Holds thread addresses only to count and compare them; a listing thread may already have
    // ended, so they must not be followed.
    QSet<QThread *> listingThreads;

    bool isOpen() const override { return m_store.isOpen(); }
    QList<QByteArray> identities() override
    {
        ++listings;
        listingThreads.insert(QThread::currentThread());
        return m_store.identities();
    }
    // Passed on without counting: asking whether the last listing still holds is not itself a
    // listing.
    bool identitiesCurrent() override { return m_store.identitiesCurrent(); }
    QList<QByteArray> findBySerial(const QByteArray &serial) override
    {
        return m_store.findBySerial(serial);
    }
    bool contains(const QByteArray &der) override { return m_store.contains(der); }
    SignResult signDigest(const QByteArray &der, const QByteArray &digest,
                          QByteArray *signature) override
    {
        // Signing directly and fetching a key object both need the private key, so both count as a
        // lookup.
        ++keyLookups;
        return m_store.signDigest(der, digest, signature);
    }
    std::unique_ptr<Key> keyOf(const QByteArray &der) override
    {
        ++keyLookups;
        return m_store.keyOf(der);
    }
    ImportResult importPkcs12(const QByteArray &pkcs12, const QString &password) override
    {
        return m_store.importPkcs12(pkcs12, password);
    }
    bool needsLogin() override { return m_store.needsLogin(); }
    bool login(const QString &password) override { return m_store.login(password); }

private:
    IdentityStore &m_store;
};

// The remaining fields keep the defaults of CertSpec. The common names used here mostly have the
// form "NAME:number", from which the record's name and identifier are taken.
CertSpec certSpec(const QString &commonName, const QByteArray &serial)
{
    CertSpec result;
    result.commonName = commonName;
    result.serial = serial;
    return result;
}

// Takes the place of the card reader: a test fills the list to decide which certificates a card
// seems to hold.
class CardCertificates : public SmartCardCertificateSource
{
public:
    QList<CertificateDAO> getCertListSC() override { return certificates; }
    QList<CertificateDAO> certificates;
};

QStringList serialsOf(const QList<CertificateDAO> &certs)
{
    QStringList serials;
    for (const CertificateDAO &cert : certs)
        serials.append(cert.serial);
    return serials;
}

// The import takes the file as a URL in text form, not as a plain path.
QString fileUrl(const QString &path)
{
    return QUrl::fromLocalFile(path).toString();
}

} // namespace

// Keychain identities in an NSS database without password, filled with the
// NSS tools before the store opens it.
class KeychainStoreTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void listsIcpIdentitiesOnly();
    void expiredIdentityIsMarked();
    void recordFieldsFromCertificate_data();
    void recordFieldsFromCertificate();
    void reachesTheCertificateLists();
    void cardCertificateListedOnce();
    void findBySerial_data();
    void findBySerial();
    void signatureEqualsOpenSsl();
    void nonRsaKeyCannotSign();
    void requestFindsIdentityOnce_data();
    void requestFindsIdentityOnce();
    void failedSignatureWarns();
    void storeFindsIdentities();
    void signingWithoutUsableKey_data();
    void signingWithoutUsableKey();
    void importIsListedByNssTools_data();
    void importIsListedByNssTools();
    void secondImportLeavesOneCopy();
    void wrongPasswordImportsNothing_data();
    void wrongPasswordImportsNothing();
    void unreadableFileImportsNothing_data();
    void unreadableFileImportsNothing();
    void passwordNeverLogged();
    void listingFollowsOtherTools();
    void changedKeychainListedOffThread();
    void unchangedKeychainStillFollowsExpiryAndCards();
    void refreshFindingOneIdentityAddsOneRow();

private:
    // Writes the identity into the test's own home directory and returns the path, which is empty
    // if writing failed.
    QString writeP12(const TestIdentity &identity, const QString &name, const QString &password,
                     TestIdentity::P12Kind kind = TestIdentity::P12Kind::Modern);

    FreshDatabase m_db;
    std::unique_ptr<TestIdentity> m_valid;
    std::unique_ptr<TestIdentity> m_expired;
    std::unique_ptr<TestIdentity> m_ca;
    std::unique_ptr<TestIdentity> m_foreign;
    std::unique_ptr<TestIdentity> m_colonName;
    std::unique_ptr<TestIdentity> m_noKey;
    std::unique_ptr<TestIdentity> m_ecKey;
    // The DAO works through a plain pointer to this store, so the store is declared first and thus
    // destroyed after it.
    std::unique_ptr<NssIdentityStore> m_store;
    std::unique_ptr<SOCertificateDao> m_dao;
    CardCertificates m_cards;
};

QString KeychainStoreTest::writeP12(const TestIdentity &identity, const QString &name,
                                    const QString &password, TestIdentity::P12Kind kind)
{
    return identity.writeP12(m_db.homePath(), name, password, kind);
}

void KeychainStoreTest::initTestCase()
{
    QVERIFY(createDatabase());
    m_valid = std::make_unique<TestIdentity>(
        certSpec(QStringLiteral("FULANO DE TAL:52998224725"), QByteArray::fromHex("0A1B2C3D4E")));
    CertSpec expired =
        certSpec(QStringLiteral("VENCIDO DA SILVA:11144477735"), QByteArray::fromHex("0B01"));
    // Valid from two years ago until yesterday, so it is expired but otherwise as acceptable as
    // m_valid.
    expired.notBefore = QDateTime::currentDateTimeUtc().addYears(-2);
    expired.notAfter = QDateTime::currentDateTimeUtc().addDays(-1);
    m_expired = std::make_unique<TestIdentity>(expired);
    m_ca = std::make_unique<TestIdentity>(
        certSpec(QStringLiteral("AC RAIZ TESTE"), QByteArray::fromHex("0C01")));
    // The CA certificate and the foreign one are each meant to miss a different condition: this
    // one has the right organisation but is a CA, the next is no CA but belongs to another
    // organisation.
    reshape(*m_ca, QStringLiteral("ICP-Brasil"), true);
    m_foreign = std::make_unique<TestIdentity>(
        certSpec(QStringLiteral("OUTRA PESSOA:39053344705"), QByteArray::fromHex("0D01")));
    reshape(*m_foreign, QStringLiteral("Outra Organizacao"), false);
    CertSpec colon =
        certSpec(QStringLiteral("NOME SOBRENOME:12345678901"), QByteArray::fromHex("0E01"));
    // Without the CPF field the identifier can only come from the number after the colon in the
    // common name.
    colon.cpfField.clear();
    colon.email = QStringLiteral("nome@example.com");
    m_colonName = std::make_unique<TestIdentity>(colon);
    CertSpec ec = certSpec(QStringLiteral("CHAVE EC:52998224725"), QByteArray::fromHex("0E02"));
    // Listed and found like an RSA identity, but its key cannot produce the signature that is
    // asked for.
    ec.keyType = CertSpec::KeyType::Ec;
    m_ecKey = std::make_unique<TestIdentity>(ec);
    CertSpec noKey = certSpec(QStringLiteral("SEM CHAVE:98765432100"), QByteArray::fromHex("0F01"));
    // It needs a key of its own: if it shared one with an imported identity, the database would
    // hold the matching private key and this certificate would count as an identity.
    noKey.freshKey = true;
    m_noKey = std::make_unique<TestIdentity>(noKey);

    const QString password = QStringLiteral("fixture-pw");
    int index = 0;
    // Six identities go in with their keys, as fixture0.p12 to fixture5.p12; m_noKey is left out
    // here and added below as a bare certificate.
    for (const TestIdentity *identity : {m_valid.get(), m_expired.get(), m_ca.get(),
                                         m_foreign.get(), m_colonName.get(), m_ecKey.get()}) {
        const QString path =
            writeP12(*identity, QStringLiteral("fixture%1.p12").arg(index++), password);
        QVERIFY(!path.isEmpty());
        const ToolResult imported = importWithTool(path, password);
        QVERIFY2(imported.exitCode == 0, qPrintable(imported.output));
    }
    QVERIFY(addCertificateOnly(*m_noKey, QStringLiteral("sem-chave")));

    m_store = std::make_unique<NssIdentityStore>();
    QVERIFY(m_store->isOpen());
    // The database has no password, so no test has to log in before it uses a key.
    QVERIFY(!m_store->needsLogin());
    m_dao = std::make_unique<SOCertificateDao>(m_store.get());
}

void KeychainStoreTest::init()
{
    // Many tests require that no dialog at all was recorded, so calls from the previous test must
    // be gone.
    m_db.utils().clear();
    m_cards.certificates.clear();
    // Only the address of m_cards is handed over, so a test can change the list afterwards and the
    // change is seen.
    SmartCardCertificateSource::install(&m_cards);
}

void KeychainStoreTest::cleanupTestCase()
{
    // Both sources are removed before the objects behind them go, and the DAO goes before the
    // store it uses.
    SmartCardCertificateSource::install(nullptr);
    KeychainCertificateSource::install(nullptr);
    m_dao.reset();
    m_store.reset();
}

void KeychainStoreTest::listsIcpIdentitiesOnly()
{
    const QStringList serials = serialsOf(m_dao->findSOCertificates());
    // Of the seven certificates set up, the CA, the foreign one and the one without a key are
    // missing, which leaves four. The exact number holds because test slots run in the order
    // declared and the imports come later.
    QCOMPARE(serials.size(), 4);
    QVERIFY(serials.contains(QStringLiteral("0E02")));
    QVERIFY(serials.contains(QStringLiteral("0A1B2C3D4E")));
    QVERIFY(serials.contains(QStringLiteral("0B01")));
    QVERIFY(serials.contains(QStringLiteral("0E01")));
}

void KeychainStoreTest::expiredIdentityIsMarked()
{
    for (const CertificateDAO &cert : m_dao->findSOCertificates()) {
        QCOMPARE(cert.type, QStringLiteral("A1"));
        // An expired identity stays in the list and is told apart only by this text; for the
        // others the text is empty.
        QCOMPARE(cert.statusDescription,
                 cert.serial == QStringLiteral("0B01") ? Config::expiredStatusText : QString());
    }
}

void KeychainStoreTest::recordFieldsFromCertificate_data()
{
    QTest::addColumn<QString>("serial");
    QTest::addColumn<QString>("commonName");
    QTest::addColumn<QString>("identifier");
    QTest::newRow("cpf other-name") << "0A1B2C3D4E"
                                    << "FULANO DE TAL"
                                    << "52998224725";
    // The number is cut off the name here: "NOME SOBRENOME:12345678901" becomes the name "NOME
    // SOBRENOME" and the identifier "12345678901".
    QTest::newRow("number after colon") << "0E01"
                                        << "NOME SOBRENOME"
                                        << "12345678901";
}

void KeychainStoreTest::recordFieldsFromCertificate()
{
    QFETCH(QString, serial);
    QFETCH(QString, commonName);
    QFETCH(QString, identifier);
    const CertificateDAO cert = m_dao->findCertificateBySerial(serial);
    QCOMPARE(cert.serial, serial);
    QCOMPARE(cert.common_name, commonName);
    QCOMPARE(cert.identifier, identifier);
    QCOMPARE(cert.issuer, QStringLiteral("AC TESTE VALMORINDE"));
    QVERIFY(cert.certificate.startsWith(QStringLiteral("-----BEGIN CERTIFICATE-----")));
    // The record carries the certificate but no private key; signing goes through the store by
    // serial.
    QVERIFY(cert.pkey.isEmpty());
    QVERIFY(cert.validity > QDateTime::currentDateTimeUtc());
}

void KeychainStoreTest::reachesTheCertificateLists()
{
    KeychainCertificateSource::install(m_dao.get());
    const QStringList all = serialsOf(CertificateTransaction::getCertList());
    const QStringList valid = serialsOf(CertificateTransaction::getValidCertList());
    // Removed before the checks, since a failed check leaves the function at once and would keep
    // the source installed for later tests.
    KeychainCertificateSource::install(nullptr);
    QVERIFY(all.contains(QStringLiteral("0A1B2C3D4E")));
    QVERIFY(all.contains(QStringLiteral("0B01")));
    QVERIFY(valid.contains(QStringLiteral("0A1B2C3D4E")));
    // The full list keeps the expired certificate, while the list of valid ones drops it.
    QVERIFY(!valid.contains(QStringLiteral("0B01")));
    QVERIFY(!all.contains(QStringLiteral("0C01")));
    QVERIFY(!all.contains(QStringLiteral("0D01")));
}

void KeychainStoreTest::cardCertificateListedOnce()
{
    CertificateDAO onCard = m_dao->findCertificateBySerial(QStringLiteral("0A1B2C3D4E"));
    // The copy differs from the keychain's record only in its type, which is how the check below
    // can tell which of the two was listed. The card's entry must win.
    onCard.type = QStringLiteral("A3");
    m_cards.certificates.append(onCard);
    KeychainCertificateSource::install(m_dao.get());
    const QList<CertificateDAO> listed = CertificateTransaction::getCertList();
    KeychainCertificateSource::install(nullptr);
    QCOMPARE(serialsOf(listed).count(QStringLiteral("0A1B2C3D4E")), 1);
    for (const CertificateDAO &cert : listed) {
        if (cert.serial == QStringLiteral("0A1B2C3D4E"))
            QCOMPARE(cert.type, QStringLiteral("A3"));
    }
}

void KeychainStoreTest::findBySerial_data()
{
    QTest::addColumn<QString>("serial");
    QTest::addColumn<bool>("found");
    QTest::newRow("valid") << "0A1B2C3D4E" << true;
    // Stricter than the listing: 0B01 is listed as expired, yet a lookup by serial does not return
    // it.
    QTest::newRow("expired") << "0B01" << false;
    QTest::newRow("not ICP-Brasil") << "0D01" << false;
    QTest::newRow("certificate without key") << "0F01" << false;
    // The serial is compared as upper-case hex text and is not converted, so the same number in
    // lower case is not found.
    QTest::newRow("lower case") << "0a1b2c3d4e" << false;
    QTest::newRow("unknown") << "ABCDEF" << false;
}

void KeychainStoreTest::findBySerial()
{
    QFETCH(QString, serial);
    QFETCH(bool, found);
    LogCapture log;
    QCOMPARE(m_dao->findCertificateBySerial(serial).serial, found ? serial : QString());
    QVERIFY(log.contains(QStringLiteral("Find SO certificate by serial: ") + serial));
    // The request is logged whatever the outcome, the second message only when a usable
    // certificate was found.
    QCOMPARE(log.contains(QStringLiteral("Signature with SO certificate")), found);
}

void KeychainStoreTest::signatureEqualsOpenSsl()
{
    const QByteArray digest = QCryptographicHash::hash("documento", QCryptographicHash::Sha256);
    LogCapture log;
    // Takes the finished digest in Base64, 32 bytes for SHA-256, and returns the signature in
    // Base64 too. The document itself is never passed.
    const QString signature =
        m_dao->SOSign(QString::fromLatin1(digest.toBase64()), QStringLiteral("0A1B2C3D4E"));
    const QByteArray raw = QByteArray::fromBase64(signature.toLatin1());
    QVERIFY(!raw.isEmpty());
    // Byte equality is possible only because the RSA padding is deterministic; one with a random
    // salt would give a different signature each time and leave only the verification below.
    QCOMPARE(raw, opensslSignature(m_valid->key(), digest));
    QVERIFY(opensslVerifies(m_valid->cert(), digest, raw));
    QVERIFY(log.contains(QStringLiteral("Success in SO signature")));
    QCOMPARE(m_db.utils().calls().size(), 0);
    QCOMPARE(m_dao->sign(QString::fromLatin1(digest.toBase64()), QStringLiteral("0A1B2C3D4E")),
             signature);
}

void KeychainStoreTest::nonRsaKeyCannotSign()
{
    const QByteArray digest = QCryptographicHash::hash("x", QCryptographicHash::Sha256);
    LogCapture log;
    // The certificate is found but its key is of the wrong kind: the answer is empty and no dialog
    // opens, unlike a missing key, which returns a text, and a failed signature, which warns.
    QCOMPARE(m_dao->SOSign(QString::fromLatin1(digest.toBase64()), QStringLiteral("0E02")),
             QString());
    QVERIFY(log.contains(QStringLiteral("Signature not possible")));
    QCOMPARE(m_db.utils().calls().size(), 0);
}

void KeychainStoreTest::requestFindsIdentityOnce_data()
{
    QTest::addColumn<QString>("serial");
    QTest::addColumn<bool>("found");
    QTest::newRow("valid") << "0A1B2C3D4E" << true;
    QTest::newRow("non-RSA key") << "0E02" << true;
    QTest::newRow("certificate without key") << "0F01" << false;
    QTest::newRow("unknown") << "ABCDEF" << false;
}

// One request of several hashes lists the identities and looks the key up
// once, and answers each hash as a lone signature would.
void KeychainStoreTest::requestFindsIdentityOnce()
{
    QFETCH(QString, serial);
    QFETCH(bool, found);
    CountingStore counting(*m_store);
    // A DAO of its own on the counting store, so the reference signatures made through m_dao do
    // not add to the counts.
    SOCertificateDao dao(&counting);
    QStringList alone;
    QStringList hashes;
    for (const char *text : {"um", "dois", "tres"}) {
        hashes << QString::fromLatin1(
            QCryptographicHash::hash(text, QCryptographicHash::Sha256).toBase64());
        alone << m_dao->SOSign(hashes.last(), serial);
    }
    QStringList answers;
    const std::unique_ptr<KeychainSigner::Signing> signing = dao.signingWith(serial);
    for (const QString &hash : std::as_const(hashes))
        answers << signing->sign(hash);
    // Also covers the rows without an identity: each hash must get the same refusal that a lone
    // request gets.
    QCOMPARE(answers, alone);
    QCOMPARE(counting.listings, 1);
    // Without a matching identity there is no key to ask for, yet the single listing is still
    // needed to find that out.
    QCOMPARE(counting.keyLookups, found ? 1 : 0);
}

void KeychainStoreTest::failedSignatureWarns()
{
    // The certificate of m_valid is used because it passes the checks for organisation and expiry,
    // so the refusal can only come from the signature itself.
    FailingStore store(m_valid->certDer());
    SOCertificateDao dao(&store);
    const QByteArray digest = QCryptographicHash::hash("x", QCryptographicHash::Sha256);
    QCOMPARE(dao.SOSign(QString::fromLatin1(digest.toBase64()), QStringLiteral("0A1B2C3D4E")),
             QString());
    // A signature that fails although the identity was found is the one case among these signing
    // tests that tells the user, and it does so once.
    QCOMPARE(m_db.utils().count(QStringLiteral("showWarningDialog")), 1);
    const QVariantList arguments = m_db.utils().last(QStringLiteral("showWarningDialog")).arguments;
    QCOMPARE(arguments.value(0).toString(),
             QStringLiteral(
                 "Erro ao fazer a assinatura utilizando o certificado do sistema operacional."));
    QCOMPARE(arguments.value(1).toBool(), true);
    QCOMPARE(arguments.value(2).toString(), QStringLiteral("Assinatura Local"));
}

void KeychainStoreTest::storeFindsIdentities()
{
    QCOMPARE(m_store->findBySerial(QByteArray::fromHex("0A1B2C3D4E")),
             QList<QByteArray>{m_valid->certDer()});
    // A leading zero byte does not change the number, so both spellings of the serial must find
    // the same certificate.
    QCOMPARE(m_store->findBySerial(QByteArray::fromHex("000A1B2C3D4E")).size(), 1);
    // The certificate is in the database but has no private key, so the store does not treat it as
    // an identity; contains() below must agree.
    QVERIFY(m_store->findBySerial(QByteArray::fromHex("0F01")).isEmpty());
    QVERIFY(m_store->contains(m_valid->certDer()));
    QVERIFY(!m_store->contains(m_noKey->certDer()));
    // Bytes that cannot be parsed as a certificate get a plain no.
    QVERIFY(!m_store->contains(QByteArray("not a certificate")));
}

void KeychainStoreTest::signingWithoutUsableKey_data()
{
    QTest::addColumn<QString>("serial");
    // The private key does exist for this row and the next; they are refused because of the
    // certificate, with the same text as a key that is missing.
    QTest::newRow("expired") << "0B01";
    QTest::newRow("not ICP-Brasil") << "0D01";
    QTest::newRow("certificate without key") << "0F01";
    QTest::newRow("unknown") << "ABCDEF";
}

void KeychainStoreTest::signingWithoutUsableKey()
{
    QFETCH(QString, serial);
    const QByteArray digest = QCryptographicHash::hash("x", QCryptographicHash::Sha256);
    LogCapture log;
    // The text comes back in the place of a signature, so a caller has to compare with it before
    // treating the answer as Base64.
    QCOMPARE(m_dao->SOSign(QString::fromLatin1(digest.toBase64()), serial),
             Config::keyUnavailableText);
    QVERIFY(log.contains(QStringLiteral("Failed to obtain private key.")));
    QCOMPARE(m_db.utils().calls().size(), 0);
}

void KeychainStoreTest::importIsListedByNssTools_data()
{
    // Carried as int because a test column needs a type known to the meta-object system; it is
    // cast back when the file is written.
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("serial");
    QTest::newRow("modern") << int(TestIdentity::P12Kind::Modern) << "1A01";
    QTest::newRow("legacy") << int(TestIdentity::P12Kind::Legacy) << "1A02";
}

void KeychainStoreTest::importIsListedByNssTools()
{
    QFETCH(int, kind);
    QFETCH(QString, serial);
    CertSpec imported = certSpec(QStringLiteral("IMPORTADO %1:52998224725").arg(serial),
                                 QByteArray::fromHex(serial.toLatin1()));
    // With a new key the import must add exactly one key to the database; a key already present
    // would leave the number unchanged.
    imported.freshKey = true;
    const TestIdentity identity(imported);
    const QString keysBefore = listKeys();
    const QString path = writeP12(identity, serial + QStringLiteral(".p12"),
                                  QStringLiteral("senha-p12"), TestIdentity::P12Kind(kind));
    QVERIFY(m_dao->saveCertificateInKeyStore(fileUrl(path), QStringLiteral("senha-p12")));
    QVERIFY(listCertificates().contains(QStringLiteral("IMPORTADO ") + serial));
    // The tool's output is compared by its number of lines, so one more key means one more line
    // break.
    QCOMPARE(listKeys().count(QLatin1Char('\n')), keysBefore.count(QLatin1Char('\n')) + 1);
    QVERIFY(serialsOf(m_dao->findSOCertificates()).contains(serial));

    const QByteArray digest =
        QCryptographicHash::hash(serial.toLatin1(), QCryptographicHash::Sha256);
    const QString signature = m_dao->SOSign(QString::fromLatin1(digest.toBase64()), serial);
    // Signing with the imported key and with the original must give the same bytes, which shows
    // that the right private key arrived with the certificate.
    QCOMPARE(QByteArray::fromBase64(signature.toLatin1()),
             opensslSignature(identity.key(), digest));
}

void KeychainStoreTest::secondImportLeavesOneCopy()
{
    CertSpec twice =
        certSpec(QStringLiteral("DUAS VEZES:52998224725"), QByteArray::fromHex("1B01"));
    twice.freshKey = true;
    const TestIdentity identity(twice);
    const QString path = writeP12(identity, QStringLiteral("twice.p12"), QStringLiteral("pw"));
    QVERIFY(m_dao->saveCertificateInKeyStore(fileUrl(path), QStringLiteral("pw")));
    // Taken after the first import, so any difference later is the work of the second one alone,
    // which must report success all the same.
    const QString certs = listCertificates();
    const QString keys = listKeys();
    QVERIFY(m_dao->saveCertificateInKeyStore(fileUrl(path), QStringLiteral("pw")));
    QCOMPARE(listCertificates(), certs);
    QCOMPARE(listKeys(), keys);
    QCOMPARE(serialsOf(m_dao->findSOCertificates()).count(QStringLiteral("1B01")), 1);
}

void KeychainStoreTest::wrongPasswordImportsNothing_data()
{
    QTest::addColumn<QString>("password");
    QTest::newRow("wrong") << "senha-errada";
    QTest::newRow("empty") << "";
    // The right password without its last letter, which must fail just like a quite different one.
    QTest::newRow("prefix") << "senha-cert";
}

void KeychainStoreTest::wrongPasswordImportsNothing()
{
    QFETCH(QString, password);
    CertSpec wrong =
        certSpec(QStringLiteral("SENHA ERRADA:52998224725"), QByteArray::fromHex("1C01"));
    wrong.freshKey = true;
    const TestIdentity identity(wrong);
    const QString path =
        writeP12(identity, QStringLiteral("wrong.p12"), QStringLiteral("senha-certa"));
    const QString certs = listCertificates();
    const QString keys = listKeys();
    QVERIFY(!m_dao->saveCertificateInKeyStore(fileUrl(path), password));
    // Certificates and keys are both compared, because an import that stops halfway could leave
    // one without the other.
    QCOMPARE(listCertificates(), certs);
    QCOMPARE(listKeys(), keys);
    QVERIFY(!serialsOf(m_dao->findSOCertificates()).contains(QStringLiteral("1C01")));
    // The failure is reported by the return value only; no dialog is opened at this level.
    QCOMPARE(m_db.utils().calls().size(), 0);
}

void KeychainStoreTest::unreadableFileImportsNothing_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    // A null array means that no file is written at all, while the empty but non-null one in the
    // last row creates a file of zero bytes.
    QTest::newRow("missing file") << "missing.p12" << QByteArray();
    QTest::newRow("not a PKCS#12") << "garbage.p12" << QByteArray("not a pkcs12 file");
    QTest::newRow("empty file") << "empty.p12" << QByteArray("");
}

void KeychainStoreTest::unreadableFileImportsNothing()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QString path = QDir(m_db.homePath()).filePath(name);
    if (!content.isNull())
        QVERIFY(!CertFactory::writeFile(m_db.homePath(), name, content).isEmpty());
    const QString certs = listCertificates();
    QVERIFY(!m_dao->saveCertificateInKeyStore(fileUrl(path), QStringLiteral("pw")));
    QCOMPARE(listCertificates(), certs);
}

void KeychainStoreTest::passwordNeverLogged()
{
    const QString secret = QStringLiteral("Segredo-P12-7781");
    CertSpec logged =
        certSpec(QStringLiteral("LOG TESTE:52998224725"), QByteArray::fromHex("1D01"));
    const TestIdentity identity(logged);
    const QString path = writeP12(identity, QStringLiteral("logged.p12"), secret);
    LogCapture log;
    // The wrong password goes first so that the log covers a failed import as well as a successful
    // one.
    QVERIFY(!m_dao->saveCertificateInKeyStore(fileUrl(path), secret + QStringLiteral("x")));
    QVERIFY(m_dao->saveCertificateInKeyStore(fileUrl(path), secret));
    // Searches for the beginning that both passwords share, so a shortened password or the wrong
    // one would be noticed too.
    QVERIFY(!log.lines().join(QLatin1Char('\n')).contains(QStringLiteral("Segredo-P12")));
}

// The list refresh lists the keychain every few seconds; an identity another
// program adds in between is listed by the next refresh.
void KeychainStoreTest::listingFollowsOtherTools()
{
    const QStringList before = serialsOf(m_dao->findSOCertificates());
    // Listing twice without a change must give the same serials in the same order, even when the
    // second answer is not read afresh.
    QCOMPARE(serialsOf(m_dao->findSOCertificates()), before);
    const TestIdentity added(
        certSpec(QStringLiteral("NOVO TITULAR:52998224725"), QByteArray::fromHex("0A0A01")));
    const QString path = writeP12(added, QStringLiteral("added.p12"), QStringLiteral("pw"));
    // The tool writes to the database while the store has it open, as another program would.
    QCOMPARE(importWithTool(path, QStringLiteral("pw")).exitCode, 0);
    const QStringList after = serialsOf(m_dao->findSOCertificates());
    QCOMPARE(after.size(), before.size() + 1);
    QVERIFY(after.contains(QStringLiteral("0A0A01")));
}

// Unchanged, the keychain answers at once; changed by another tool, it is
// listed on a thread of its own and the caller hears of it afterwards.
void KeychainStoreTest::changedKeychainListedOffThread()
{
    // Brings the shared store up to date. Whether a listing is current is known to the store and
    // not to the DAO, so the new DAO below has nothing to fetch and calls back before
    // whenCurrent() returns.
    m_dao->findSOCertificates();
    CountingStore counting(*m_store);
    SOCertificateDao dao(&counting);
    QObject context;
    int calls = 0;
    dao.whenCurrent(&context, [&] { ++calls; });
    QCOMPARE(calls, 1);
    QCOMPARE(counting.listings, 0);

    const TestIdentity added(
        certSpec(QStringLiteral("OUTRO TITULAR:52998224725"), QByteArray::fromHex("0A0A02")));
    const QString path = writeP12(added, QStringLiteral("thread.p12"), QStringLiteral("pw"));
    QCOMPARE(importWithTool(path, QStringLiteral("pw")).exitCode, 0);
    dao.whenCurrent(&context, [&] { ++calls; });
    // A second caller arrives while the first listing is under way; it must wait for that one
    // instead of starting another.
    dao.whenCurrent(&context, [&] { ++calls; });
    // No events have been processed since the change, so neither callback can have run yet; the
    // wait below lets them arrive.
    QCOMPARE(calls, 1);
    TRY_COMPARE(calls, 3);
    QCOMPARE(counting.listings, 1);
    QVERIFY(!counting.listingThreads.contains(QThread::currentThread()));
    QVERIFY(serialsOf(dao.findSOCertificates()).contains(QStringLiteral("0A0A02")));
    // Reading the list afterwards asks the store again, this time on the test's own thread, hence
    // two listings on two different threads.
    QCOMPARE(counting.listings, 2);
    QCOMPARE(counting.listingThreads.size(), 2);
}

// An unchanged keychain answers from its last listing, but a certificate
// that expired since, or that a card now holds, is not answered as before.
void KeychainStoreTest::unchangedKeychainStillFollowsExpiryAndCards()
{
    const auto statusOf = [](const QList<CertificateDAO> &certs, const QString &serial) {
        for (const CertificateDAO &cert : certs) {
            if (cert.serial == serial)
                return cert.statusDescription;
        }
        // An empty status already means a valid certificate, so a missing one needs a value that
        // cannot be confused with it.
        return QStringLiteral("<absent>");
    };
    const QString serial = QStringLiteral("0A1B2C3D4E");
    QCOMPARE(statusOf(m_dao->findSOCertificates(), serial), QString());
    // Asked twice, so that the answers that follow come from a keychain already listed and
    // unchanged.
    QCOMPARE(statusOf(m_dao->findSOCertificates(), serial), QString());

    // Thirty years ahead is past the end of the certificate, although nothing in the keychain has
    // changed.
    Clock::setTestTime(QDateTime::currentDateTime().addYears(30));
    const QString expired = statusOf(m_dao->findSOCertificates(), serial);
    // An invalid time brings the real clock back. This is done before the check, so a failure does
    // not leave later tests in the future.
    Clock::setTestTime(QDateTime());
    QCOMPARE(expired, Config::expiredStatusText);
    QCOMPARE(statusOf(m_dao->findSOCertificates(), serial), QString());

    CertificateDAO onCard = m_dao->findCertificateBySerial(serial);
    onCard.type = QStringLiteral("A3");
    m_cards.certificates.append(onCard);
    // While the card holds the certificate, the keychain's own list leaves it out; once the card
    // list is empty it must return.
    QCOMPARE(statusOf(m_dao->findSOCertificates(), serial), QStringLiteral("<absent>"));
    m_cards.certificates.clear();
    QCOMPARE(statusOf(m_dao->findSOCertificates(), serial), QString());
}

// The page's periodic refresh does not list a changed keychain on the
// window's thread: the rows stay until the listing is in, then the one new
// identity is one new row where the keychain lists it, the others untouched.
void KeychainStoreTest::refreshFindingOneIdentityAddsOneRow()
{
    KeychainCertificateSource::install(m_dao.get());
    CertificadoModel model;
    model.loadAll();
    // With the model's own timer stopped, only the direct call below refreshes the rows.
    model.stopTimer();
    const int rows = model.getLength();
    // The spies are created after the first load, so they see only what the refresh does.
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);

    const TestIdentity added(
        certSpec(QStringLiteral("MAIS UM TITULAR:52998224725"), QByteArray::fromHex("0A0A03")));
    const QString path = writeP12(added, QStringLiteral("refresh.p12"), QStringLiteral("pw"));
    QCOMPARE(importWithTool(path, QStringLiteral("pw")).exitCode, 0);
    model.tokenVerificationSlot();
    // Right after the call the old rows must still be there; the new one may come only after
    // events have been processed.
    QCOMPARE(model.getLength(), rows);
    TRY_COMPARE(model.getLength(), rows + 1);
    KeychainCertificateSource::install(nullptr);
    QCOMPARE(inserted.size(), 1);
    // The signal carries the parent, the first row and the last row; equal first and last rows
    // mean that a single row was inserted.
    const int at = inserted.first().at(1).toInt();
    QCOMPARE(inserted.first().at(2).toInt(), at);
    QCOMPARE(model.get(at).value(QStringLiteral("serial")).toString(), QStringLiteral("0A0A03"));
    // Resetting or rewriting the rows would give the same final list, so the absence of changes
    // and removals is checked separately.
    QCOMPARE(changed.size(), 0);
    QCOMPARE(removed.size(), 0);
}

QTEST_MAIN(KeychainStoreTest)
#include "tst_keychain_store.moc"

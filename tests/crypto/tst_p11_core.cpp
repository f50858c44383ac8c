#include "crypto/CryptokiCodes.h"
#include "crypto/P11Core.h"
#include "crypto/P11Error.h"
#include "crypto/P11Module.h"
#include "crypto/SmartCard.h"
#include "crypto/SmartCardReader.h"
#include "crypto/X509Manager.h"

#include "CertFactory.h"
#include "LogCapture.h"
#include "SoftHsmToken.h"

#include <QElapsedTimer>
#include <QtTest>

#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <memory>

namespace {

const QString kPin = QStringLiteral("735194");
const QString kWrongPin = QStringLiteral("862407");

bool signsAndVerifies(EVP_PKEY *key, X509 *cert)
{
    const QByteArray digest(32, '\x5a');
    unsigned char signature[1024];
    size_t length = sizeof signature;
    EVP_PKEY_CTX *sign = EVP_PKEY_CTX_new(key, nullptr);
    const bool signedOk =
        sign && EVP_PKEY_sign_init(sign) > 0
        && EVP_PKEY_CTX_set_rsa_padding(sign, RSA_PKCS1_PADDING) > 0
        && EVP_PKEY_CTX_set_signature_md(sign, EVP_sha256()) > 0
        && EVP_PKEY_sign(sign, signature, &length,
                         reinterpret_cast<const unsigned char *>(digest.constData()),
                         size_t(digest.size()))
               > 0;
    EVP_PKEY_CTX_free(sign);
    if (!signedOk)
        return false;
    EVP_PKEY_CTX *verify = EVP_PKEY_CTX_new(X509_get0_pubkey(cert), nullptr);
    const bool verified =
        verify && EVP_PKEY_verify_init(verify) > 0
        && EVP_PKEY_CTX_set_rsa_padding(verify, RSA_PKCS1_PADDING) > 0
        && EVP_PKEY_CTX_set_signature_md(verify, EVP_sha256()) > 0
        && EVP_PKEY_verify(verify, signature, length,
                           reinterpret_cast<const unsigned char *>(digest.constData()),
                           size_t(digest.size()))
               == 1;
    EVP_PKEY_CTX_free(verify);
    return verified;
}

} // namespace

class TstP11Core : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void emptyListLoadsNothing();
    void unknownNamesGiveNull();
    void loadsByDriverName();
    void singleNameFailureThrows();
    void singleKnownModuleLoads();
    void filesOutsideModuleFoldersAreRefused();
    void cardFieldsAndCertificates();
    void findCertificateBySerial();
    void wrongPinThenRight();
    void loginAgainChecksThePin();
    void signatureVerifies();
    void keyMissingOnToken();
    void reloginLogsInAsUserAgain();
    void logoutClearsFlags();
    void uninitialisedTokenRefusesLogin();
    void pinNeverReachesTheLog();
    void moduleSharedBetweenCores();
    void findReaderBySerial();
    void sharedModuleSeesInsertionAndRemoval();

private:
    static QStringList labelsOf(const QList<SmartCardReader *> &readers);
    SmartCardReader *initialisedReader(P11Core &core);
    SmartCardReader *uninitialisedReader(P11Core &core);

    std::unique_ptr<SoftHsmToken> m_token;
    std::unique_ptr<TestIdentity> m_identity;
    QString m_module;
};

void TstP11Core::initTestCase()
{
    m_identity = std::make_unique<TestIdentity>();
    m_token = std::make_unique<SoftHsmToken>(QStringLiteral(SIGNER_SOFTHSM2_MODULE));
    const QString error = m_token->create(*m_identity, QStringLiteral("A3TEST"), kPin);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    m_module = QFileInfo(QStringLiteral(SIGNER_SOFTHSM2_MODULE)).canonicalFilePath();
}

SmartCardReader *TstP11Core::initialisedReader(P11Core &core)
{
    for (SmartCardReader *reader : core.getSmartCardReaders()) {
        if (reader->getSmartCard()->isInitialized())
            return reader;
    }
    return nullptr;
}

SmartCardReader *TstP11Core::uninitialisedReader(P11Core &core)
{
    for (SmartCardReader *reader : core.getSmartCardReaders()) {
        if (!reader->getSmartCard()->isInitialized())
            return reader;
    }
    return nullptr;
}

void TstP11Core::emptyListLoadsNothing()
{
    P11Core core;
    QVERIFY(core.init(QStringList{}).isNull());
    QVERIFY(core.modulePath().isEmpty());
    QCOMPARE(P11Module::referencesTo(m_module), 0);
}

void TstP11Core::unknownNamesGiveNull()
{
    P11Core core;
    QVERIFY(core.init(QStringList{"no-such-driver", "../softhsm/libsofthsm2.so", "/tmp/x.so"})
                .isNull());
    QCOMPARE(P11Module::referencesTo(m_module), 0);
}

void TstP11Core::loadsByDriverName()
{
    P11Core core;
    QCOMPARE(core.init(QStringList{"no-such-driver", "softhsm2"}), m_module);
    QCOMPARE(core.modulePath(), m_module);
    QCOMPARE(core.getSmartCardReaders().size(), 2);
    QCOMPARE(P11Module::referencesTo(m_module), 1);
}

void TstP11Core::singleNameFailureThrows()
{
    P11Core core;
    try {
        core.init(QStringLiteral("no-such-driver"));
        QFAIL("no error");
    } catch (const P11Error &error) {
        QCOMPARE(error.getErrorCode(), 0UL);
        QVERIFY(error.getErrorMessage().startsWith(
            QStringLiteral("Error initializing pkcs11 module:")));
    }
    QCOMPARE(P11Module::referencesTo(m_module), 0);
}

void TstP11Core::singleKnownModuleLoads()
{
    P11Core core;
    QVERIFY(core.init(m_module));
    QCOMPARE(core.loadSmartCardReaders().size(), 2);
}

void TstP11Core::filesOutsideModuleFoldersAreRefused()
{
    // A copy of a real module in a user-writable folder is never loaded.
    QTemporaryDir dir;
    const QString copy = dir.filePath(QStringLiteral("libsofthsm2.so"));
    QVERIFY(QFile::copy(m_module, copy));
    P11Core core;
    LogCapture log;
    QCOMPARE(core.tryLoad(copy), -1);
    QVERIFY(core.modulePath().isEmpty());
    QVERIFY(log.contains(QStringLiteral("Driver library refused")));
    QVERIFY(core.init(QStringList{copy}).isNull());
    QVERIFY_THROWS_EXCEPTION(P11Error, core.init(copy));
    QCOMPARE(P11Module::referencesTo(m_module), 0);
    QCOMPARE(P11Module::referencesTo(copy), 0);
}

void TstP11Core::cardFieldsAndCertificates()
{
    P11Core core;
    QVERIFY(!core.init(QStringList{"softhsm2"}).isNull());
    SmartCardReader *reader = initialisedReader(core);
    QVERIFY(reader);
    QVERIFY(reader->hasSmartCard());
    QVERIFY(!reader->getDescription().isEmpty());
    SmartCard *card = reader->getSmartCard();
    QCOMPARE(card->getLabel(), QStringLiteral("A3TEST"));
    QCOMPARE(card->getManufacturer(), QStringLiteral("SoftHSM project"));
    QVERIFY(!card->getSerial().isEmpty());
    const QList<p11certificate *> certs = card->getCertificates();
    QCOMPARE(certs.size(), 1);
    QCOMPARE(X509_cmp(certs.first()->x509.get(), m_identity->cert()), 0);
    QCOMPARE(certs.first()->id, QByteArray::fromHex("01"));
    qDeleteAll(certs);
}

void TstP11Core::findCertificateBySerial()
{
    P11Core core;
    QVERIFY(!core.init(QStringList{"softhsm2"}).isNull());
    SmartCard *card = initialisedReader(core)->getSmartCard();
    const QString serial = X509Manager::getInstace()->serial(m_identity->cert());
    std::unique_ptr<p11certificate> found(card->findCertificate(serial));
    QVERIFY(found);
    QCOMPARE(X509_cmp(found->x509.get(), m_identity->cert()), 0);
    QVERIFY(!card->findCertificate(QStringLiteral("00FF")));
}

void TstP11Core::wrongPinThenRight()
{
    P11Core core;
    QVERIFY(!core.init(QStringList{"softhsm2"}).isNull());
    SmartCardReader *reader = initialisedReader(core);
    QVERIFY(!reader->userLogin(kWrongPin));
    QVERIFY(!reader->isLogged());
    QCOMPARE(reader->lastLoginError(), CryptokiCodes::PinIncorrect);
    QVERIFY(reader->userLogin(kPin));
    QVERIFY(reader->isUserLogged());
    QVERIFY(!reader->isSoLogged());
    QCOMPARE(reader->lastLoginError(), 0UL);
}

void TstP11Core::loginAgainChecksThePin()
{
    P11Core core;
    QVERIFY(!core.init(QStringList{"softhsm2"}).isNull());
    SmartCardReader *reader = initialisedReader(core);
    QVERIFY(reader->userLogin(kPin));
    QVERIFY(!reader->userLogin(kWrongPin));
    QVERIFY(!reader->isLogged());
    QVERIFY(reader->userLogin(kPin));
}

void TstP11Core::signatureVerifies()
{
    P11Core core;
    QVERIFY(!core.init(QStringList{"softhsm2"}).isNull());
    SmartCardReader *reader = initialisedReader(core);
    QVERIFY(reader->userLogin(kPin));
    const QList<p11certificate *> certs = reader->getSmartCard()->getCertificates();
    QCOMPARE(certs.size(), 1);
    QVERIFY(reader->getSmartCard()->findKey(certs.first()));
    EVP_PKEY *key = reader->getSmartCard()->getPrivateKey(certs.first());
    QVERIFY(signsAndVerifies(key, certs.first()->x509.get()));
    EVP_PKEY_free(key);
    qDeleteAll(certs);
}

void TstP11Core::keyMissingOnToken()
{
    P11Core core;
    QVERIFY(!core.init(QStringList{"softhsm2"}).isNull());
    SmartCardReader *reader = initialisedReader(core);
    QVERIFY(reader->userLogin(kPin));
    CertSpec spec;
    spec.serial = QByteArray::fromHex("77");
    TestIdentity other(spec);
    PKCS11_CERT foreign{};
    foreign.x509 = other.cert();
    foreign.label = const_cast<char *>("other");
    p11certificate record(foreign);
    QVERIFY(!reader->getSmartCard()->findKey(&record));
    try {
        reader->getSmartCard()->getPrivateKey(&record);
        QFAIL("no error");
    } catch (const P11Error &error) {
        QCOMPARE(error.getErrorMessage(),
                 QStringLiteral("Chave privada não se encontra no token."));
        QCOMPARE(error.getErrorCode(), 0UL);
    }
}

void TstP11Core::reloginLogsInAsUserAgain()
{
    P11Core core;
    QVERIFY(!core.init(QStringList{"softhsm2"}).isNull());
    SmartCardReader *reader = initialisedReader(core);
    QVERIFY(reader->userLogin(kPin));
    LogCapture log;
    reader->relogin();
    QVERIFY(reader->isUserLogged());
    QVERIFY(!reader->isSoLogged());
    QVERIFY(!log.contains(QStringLiteral("Relogin failed")));
    QVERIFY(!log.contains(QStringLiteral("SOUser: 1")));
    const QList<p11certificate *> certs = reader->getSmartCard()->getCertificates();
    EVP_PKEY *key = reader->getSmartCard()->getPrivateKey(certs.first());
    QVERIFY(signsAndVerifies(key, certs.first()->x509.get()));
    EVP_PKEY_free(key);
    qDeleteAll(certs);
}

void TstP11Core::logoutClearsFlags()
{
    P11Core core;
    QVERIFY(!core.init(QStringList{"softhsm2"}).isNull());
    SmartCardReader *reader = initialisedReader(core);
    QVERIFY(reader->userLogin(kPin));
    reader->logout();
    QVERIFY(!reader->isLogged());
    reader->logout();
    QVERIFY(!reader->isLogged());
}

void TstP11Core::uninitialisedTokenRefusesLogin()
{
    P11Core core;
    QVERIFY(!core.init(QStringList{"softhsm2"}).isNull());
    SmartCardReader *reader = uninitialisedReader(core);
    QVERIFY(reader);
    QElapsedTimer timer;
    timer.start();
    QVERIFY(!reader->userLogin(kPin));
    QVERIFY(timer.elapsed() < 5000);
    QCOMPARE(reader->lastLoginError(), CryptokiCodes::TokenNotRecognized);
    QVERIFY(!reader->isLogged());
    QVERIFY(reader->getSmartCard()->getCertificates().isEmpty());
}

void TstP11Core::pinNeverReachesTheLog()
{
    LogCapture log;
    {
        P11Core core;
        QVERIFY(!core.init(QStringList{"softhsm2"}).isNull());
        SmartCardReader *reader = initialisedReader(core);
        QVERIFY(!reader->userLogin(kWrongPin));
        QVERIFY(reader->userLogin(kPin));
        reader->relogin();
        QVERIFY(!reader->soLogin(kWrongPin));
        QVERIFY(!uninitialisedReader(core)->userLogin(kPin));
    }
    QVERIFY(log.contains(QStringLiteral("Error during login rc:")));
    QVERIFY(log.contains(QStringLiteral("0xa0")));
    for (const QString &line : log.lines()) {
        QVERIFY2(!line.contains(kPin), qPrintable(line));
        QVERIFY2(!line.contains(kWrongPin), qPrintable(line));
    }
}

void TstP11Core::moduleSharedBetweenCores()
{
    auto first = std::make_unique<P11Core>();
    QCOMPARE(first->init(QStringList{"softhsm2"}), m_module);
    SmartCardReader *reader = initialisedReader(*first);
    QVERIFY(reader->userLogin(kPin));
    const QList<p11certificate *> certs = reader->getSmartCard()->getCertificates();
    EVP_PKEY *key = reader->getSmartCard()->getPrivateKey(certs.first());
    {
        P11Core second;
        QCOMPARE(second.init(QStringList{"softhsm2"}), m_module);
        QCOMPARE(P11Module::referencesTo(m_module), 2);
        const QList<p11certificate *> seen =
            initialisedReader(second)->getSmartCard()->getCertificates();
        QCOMPARE(seen.size(), 1);
        qDeleteAll(seen);
    }
    QCOMPARE(P11Module::referencesTo(m_module), 1);
    QVERIFY(reader->isUserLogged());
    QVERIFY(signsAndVerifies(key, certs.first()->x509.get()));
    EVP_PKEY_free(key);
    qDeleteAll(certs);
    first.reset();
    QCOMPARE(P11Module::referencesTo(m_module), 0);
}

void TstP11Core::findReaderBySerial()
{
    P11Core core;
    QVERIFY(!core.init(QStringList{"softhsm2"}).isNull());
    const QString serial = initialisedReader(core)->getSmartCard()->getSerial();
    QCOMPARE(core.findSmartCardReader(serial), initialisedReader(core));
    QVERIFY(!core.findSmartCardReader(QStringLiteral("0000000000000000")));
}

QTEST_GUILESS_MAIN(TstP11Core)
#include "tst_p11_core.moc"

QStringList TstP11Core::labelsOf(const QList<SmartCardReader *> &readers)
{
    QStringList labels;
    for (SmartCardReader *reader : readers) {
        SmartCard *card = reader->getSmartCard();
        if (card && card->isInitialized())
            labels << card->getLabel();
    }
    labels.sort();
    return labels;
}

void TstP11Core::sharedModuleSeesInsertionAndRemoval()
{
    // A second card, there before the module loads; it is pulled out later.
    QCOMPARE(P11Module::referencesTo(m_module), 0);
    QCOMPARE(m_token->addEmptyToken(QStringLiteral("REMOVIDO"), kPin), QString());

    // The first holder keeps a logged-in key, as the key cache does.
    // Two initialised tokens now, listed in no fixed order: take A3TEST by label.
    auto first = std::make_unique<P11Core>();
    QCOMPARE(first->init(QStringList{"softhsm2"}), m_module);
    SmartCardReader *reader = nullptr;
    for (SmartCardReader *listed : first->getSmartCardReaders()) {
        if (listed->getSmartCard()->getLabel() == QLatin1String("A3TEST"))
            reader = listed;
    }
    QVERIFY(reader);
    QVERIFY(reader->userLogin(kPin));
    const QList<p11certificate *> certs = reader->getSmartCard()->getCertificates();
    QCOMPARE(certs.size(), 1);
    EVP_PKEY *key = reader->getSmartCard()->getPrivateKey(certs.first());
    QVERIFY(key);

    P11Core second;
    QCOMPARE(second.init(QStringList{"softhsm2"}), m_module);
    QCOMPARE(P11Module::referencesTo(m_module), 2);
    QCOMPARE(labelsOf(second.loadSmartCardReaders()), (QStringList{"A3TEST", "REMOVIDO"}));
    QString removed;
    for (SmartCardReader *listed : second.getSmartCardReaders()) {
        if (listed->getSmartCard()->getLabel() == QLatin1String("REMOVIDO"))
            removed = listed->getSmartCard()->getSerial();
    }
    QVERIFY(!removed.isEmpty());

    // Insertion. SoftHSM2 shows a token made in this process at once (one
    // made by another process only after the module loads again): a third
    // holder initialises the free slot, as a card put into a reader.
    {
        P11Core third;
        QCOMPARE(third.init(QStringList{"softhsm2"}), m_module);
        SmartCardReader *free = uninitialisedReader(third);
        QVERIFY(free);
        // The module reads a full 32-byte label, so it goes in blank padded.
        const QByteArray label = QByteArray("INSERIDO").leftJustified(32, ' ');
        QCOMPARE(PKCS11_init_token(free->slot()->token, qPrintable(SoftHsmToken::soPin()),
                                   label.constData()),
                 0);
    }
    QCOMPARE(labelsOf(second.loadSmartCardReaders()),
             (QStringList{"A3TEST", "INSERIDO", "REMOVIDO"}));
    QCOMPARE(labelsOf(first->loadSmartCardReaders()),
             (QStringList{"A3TEST", "INSERIDO", "REMOVIDO"}));

    // Re-reading an unchanged list makes no new readers and keeps no new list.
    int rc = 0;
    P11Module *module = P11Module::acquire(m_module, &rc);
    QVERIFY(module);
    const int kept = module->keptLists();
    const int readers = int(second.findChildren<SmartCardReader *>().size());
    for (int i = 0; i < 5; ++i)
        second.loadSmartCardReaders();
    QCOMPARE(int(second.findChildren<SmartCardReader *>().size()), readers);
    QCOMPARE(module->keptLists(), kept);
    module->release();

    // Nothing the first holder uses was freed or logged out by the re-reads.
    QVERIFY(reader->isUserLogged());
    QVERIFY(signsAndVerifies(key, certs.first()->x509.get()));

    // Removal: another process deletes the token. SoftHSM2 then drops it from
    // the slots holding a token but fails a full listing (CKR_GENERAL_ERROR),
    // so the re-read ends in an error; either way it is no longer listed.
    QCOMPARE(m_token->deleteToken(removed), QString());
    QVERIFY(!P11Module::presentTokens(m_module).values().contains(removed));
    QStringList after;
    try {
        after = labelsOf(second.loadSmartCardReaders());
    } catch (const P11Error &) {
        after = labelsOf(second.getSmartCardReaders());
    }
    QVERIFY2(!after.contains(QStringLiteral("REMOVIDO")), qPrintable(after.join(',')));

    // A failed listing ends every session libp11 opened on the slots it had
    // read so far, the first holder's login included: nothing more to check.
    EVP_PKEY_free(key);
    qDeleteAll(certs);
    first.reset();
}

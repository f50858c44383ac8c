#include "crypto/P11Core.h"
#include "crypto/P11Error.h"
#include "crypto/PCSCScan.h"
#include "crypto/SCBinder.h"
#include "crypto/SmartCard.h"
#include "crypto/SmartCardReader.h"
#include "crypto/X509Manager.h"
#include "dialogs/Utils.h"

#include "CertFactory.h"
#include "LogCapture.h"
#include "PcscWait.h"
#include "SoftHsmToken.h"
#include "VirtualCard.h"

#include <QDir>
#include <QtTest>

#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <memory>

namespace {

const QByteArray kTokenAtr = QByteArray::fromHex("3B8F8001804F0CA000000306030001000000006A");
const QByteArray kOtherAtr = QByteArray::fromHex("3B9F958131FE9F006646530400003A");
const QString kPin = QStringLiteral("582046");

QString atrText(const QByteArray &atr)
{
    return QString::fromLatin1(atr.toHex(' ').toUpper());
}

QByteArray signDigest(EVP_PKEY *key, const QByteArray &digest)
{
    QByteArray signature(EVP_PKEY_get_size(key), '\0');
    size_t length = size_t(signature.size());
    EVP_PKEY_CTX *ctx = EVP_PKEY_CTX_new(key, nullptr);
    const bool ok =
        ctx && EVP_PKEY_sign_init(ctx) > 0
        && EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING) > 0
        && EVP_PKEY_CTX_set_signature_md(ctx, EVP_sha256()) > 0
        && EVP_PKEY_sign(ctx, reinterpret_cast<unsigned char *>(signature.data()), &length,
                         reinterpret_cast<const unsigned char *>(digest.constData()),
                         size_t(digest.size()))
               > 0;
    EVP_PKEY_CTX_free(ctx);
    return ok ? signature.left(int(length)) : QByteArray();
}

bool verifies(X509 *cert, const QByteArray &digest, const QByteArray &signature)
{
    EVP_PKEY_CTX *ctx = EVP_PKEY_CTX_new(X509_get0_pubkey(cert), nullptr);
    const bool ok =
        ctx && EVP_PKEY_verify_init(ctx) > 0
        && EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING) > 0
        && EVP_PKEY_CTX_set_signature_md(ctx, EVP_sha256()) > 0
        && EVP_PKEY_verify(ctx, reinterpret_cast<const unsigned char *>(signature.constData()),
                           size_t(signature.size()),
                           reinterpret_cast<const unsigned char *>(digest.constData()),
                           size_t(digest.size()))
               == 1;
    EVP_PKEY_CTX_free(ctx);
    return ok;
}

// The drivers the ATR table names for the cards in the readers now.
QStringList driversForInsertedCards()
{
    PCSCScan scan;
    scan.init();
    SCBinder binder;
    binder.loadDefaults();
    QStringList drivers;
    for (const QString &atr : scan.getATRs())
        drivers << binder.findLibs(atr, LINUX_OS);
    return drivers;
}

} // namespace

// Reader, ATR, ATR table, driver, token, PIN, key, signature: the whole road
// of a smart card, with a private pcscd, a virtual card and a SoftHSM2 token.
class TstSmartcardPath : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void cardToSignature();
    void unlistedAtrNamesNoDriver();
    void noCardNamesNoDriver();

private:
    std::unique_ptr<SoftHsmToken> m_token;
    std::unique_ptr<TestIdentity> m_identity;
};

void TstSmartcardPath::initTestCase()
{
    QVERIFY2(VirtualCard::rigPort() != 0, "SIGNER_VPCD_PORT is not set: run under the pcsc rig");
    m_identity = std::make_unique<TestIdentity>();
    m_token = std::make_unique<SoftHsmToken>(QStringLiteral(SIGNER_SOFTHSM2_MODULE));
    const QString error = m_token->create(*m_identity, QStringLiteral("A3TEST"), kPin);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    SCBinder::setInstallationFolderForTests(m_token->folder());
    QDir().mkpath(Utils::getSignerHome());
    const QByteArray table = atrText(kTokenAtr).toLower().toLatin1() + ":no-such-driver:LINUX_OS\n"
                             + atrText(kTokenAtr).toLatin1() + ":softhsm2:LINUX_OS\n";
    QVERIFY(!CertFactory::writeFile(Utils::getSignerHome(), QStringLiteral("knowns_atr"), table)
                 .isEmpty());
}

void TstSmartcardPath::cardToSignature()
{
    VirtualCard card(kTokenAtr);
    QVERIFY(card.insert());
    QCOMPARE(waitForAtrs({atrText(kTokenAtr)}), QStringList{atrText(kTokenAtr)});

    const QStringList drivers = driversForInsertedCards();
    QCOMPARE(drivers, (QStringList{"no-such-driver", "softhsm2"}));

    LogCapture log;
    P11Core core;
    const QString module = core.init(drivers);
    QCOMPARE(module, QFileInfo(QStringLiteral(SIGNER_SOFTHSM2_MODULE)).canonicalFilePath());

    const QString serial = X509Manager::getInstace()->serial(m_identity->cert());
    SmartCardReader *found = nullptr;
    std::unique_ptr<p11certificate> cert;
    for (SmartCardReader *reader : core.getSmartCardReaders()) {
        if (!reader->getSmartCard()->isInitialized())
            continue;
        cert.reset(reader->getSmartCard()->findCertificate(serial));
        found = reader;
    }
    QVERIFY(found && cert);
    QCOMPARE(core.findSmartCardReader(found->getSmartCard()->getSerial()), found);

    QVERIFY(!found->userLogin(QStringLiteral("000000")));
    QVERIFY(found->userLogin(kPin));
    EVP_PKEY *key = found->getSmartCard()->getPrivateKey(cert.get());
    const QByteArray digest = QCryptographicHash::hash("documento", QCryptographicHash::Sha256);
    const QByteArray signature = signDigest(key, digest);
    EVP_PKEY_free(key);
    QVERIFY(!signature.isEmpty());
    QVERIFY(verifies(m_identity->cert(), digest, signature));
    for (const QString &line : log.lines())
        QVERIFY2(!line.contains(kPin), qPrintable(line));
}

void TstSmartcardPath::unlistedAtrNamesNoDriver()
{
    VirtualCard card(kOtherAtr);
    QVERIFY(card.insert());
    QCOMPARE(waitForAtrs({atrText(kOtherAtr)}), QStringList{atrText(kOtherAtr)});
    const QStringList drivers = driversForInsertedCards();
    QVERIFY(drivers.isEmpty());
    P11Core core;
    QVERIFY(core.init(drivers).isNull());
}

void TstSmartcardPath::noCardNamesNoDriver()
{
    QCOMPARE(waitForAtrs({}), QStringList());
    QVERIFY(driversForInsertedCards().isEmpty());
}

// Each test's card is gone when it ends; the next card is inserted only once
// pcscd has seen the reader empty, as a person swapping cards would.
void TstSmartcardPath::cleanup()
{
    QCOMPARE(waitForAtrs({}), QStringList());
}

QTEST_GUILESS_MAIN(TstSmartcardPath)
#include "tst_smartcard_path.moc"

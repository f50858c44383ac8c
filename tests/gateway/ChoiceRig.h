#pragma once

#include "GatewayRig.h"
#include "SoftHsmToken.h"

#include "crypto/P11Core.h"
#include "crypto/RSAEncryption.h"
#include "crypto/SmartCard.h"
#include "crypto/SmartCardReader.h"
#include "crypto/X509Manager.h"
#include "dao/CertificateTransaction.h"
#include "dao/SmartCardCertificateSource.h"
#include "webclient/SlotCertificateToken.h"

#include <QCryptographicHash>
#include <QFileInfo>

#include <memory>
#include <vector>

// The session's surroundings with the real certificate choice.
class RealChoiceEnvironment : public TestGatewayEnvironment
{
public:
    GatewayCertificateChoice *createChoice(QObject *parent) const override
    {
        return new SlotCertificateToken(parent);
    }
};

// Token certificates handed to the lists as the card scan would list them.
class ListedCards : public SmartCardCertificateSource
{
public:
    ListedCards() { SmartCardCertificateSource::install(this); }
    ~ListedCards() override { SmartCardCertificateSource::install(nullptr); }
    QList<CertificateDAO> getCertListSC() override { return cards; }

    QList<CertificateDAO> cards;
};

// Certificates stored as the import stores them, under a master password.
struct StoredCertificates
{
    static inline const QString master = QStringLiteral("Senha-Mestra-7");

    static void registerMasterPassword(const QString &password = master)
    {
        RSAEncryption rsa;
        const QString random = rsa.getRandomString(100, 150);
        const QString salt = rsa.getRandomString(20, 40);
        const QString digest = QString::fromLatin1(
            QCryptographicHash::hash(random.toUtf8(), QCryptographicHash::Sha256).toBase64());
        const QByteArray checker = rsa.encrypt_with_password(random + ":" + digest, password, salt);
        Config::setConfigValue(QStringLiteral("password_checker"),
                               QString::fromLatin1(checker.toBase64()));
        Config::setConfigValue(QStringLiteral("salt"), salt);
    }

    CertificateDAO storeA1(const QByteArray &serial = QByteArray::fromHex("0A1B2C3D4E"),
                           const QString &commonName = QStringLiteral("FULANO DE TAL:52998224725"))
    {
        CertSpec spec;
        spec.serial = serial;
        spec.commonName = commonName;
        identities.push_back(std::make_shared<TestIdentity>(spec));
        const TestIdentity &identity = *identities.back();
        CertificateDAO cert(identity.cert());
        cert.pkey = X509Manager::getInstace()->pkey(identity.key(), master);
        if (!CertificateTransaction::insertCertificate(cert))
            return CertificateDAO();
        return CertificateTransaction::getCertBySerial(cert.serial);
    }

    // A token certificate record naming a token that may not exist.
    CertificateDAO a3Record(const QByteArray &serial, const QString &tokenSerial,
                            const QString &driver)
    {
        CertSpec spec;
        spec.serial = serial;
        spec.commonName = QStringLiteral("CICLANO DO TOKEN:52998224725");
        identities.push_back(std::make_shared<TestIdentity>(spec));
        CertificateDAO cert(identities.back()->cert());
        cert.type = QStringLiteral("A3");
        cert.token_serial = tokenSerial;
        cert.token_driver = driver;
        return cert;
    }

    std::vector<std::shared_ptr<TestIdentity>> identities;
};

// The serial of the first initialised token of a module, empty if none.
inline QString tokenSerialOf(const QString &modulePath)
{
    P11Core core;
    if (core.init(QStringList{modulePath}).isNull())
        return QString();
    for (SmartCardReader *reader : core.getSmartCardReaders()) {
        SmartCard *card = reader->getSmartCard();
        if (card && card->isInitialized())
            return card->getSerial();
    }
    return QString();
}

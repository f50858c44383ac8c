#pragma once

#include "GatewayRig.h"
#include "SoftHsmToken.h"
#include "StoredCertificates.h"

#include "crypto/P11Core.h"
#include "crypto/SmartCard.h"
#include "crypto/SmartCardReader.h"
#include "dao/CertificateTransaction.h"
#include "dao/valmorinde/KeychainCertificateSource.h"
#include "dao/valmorinde/KeychainSigner.h"
#include "dao/valmorinde/SOCertificateDao.h"
#include "dao/valmorinde/SmartCardCertificateSource.h"
#include "gateway/SlotCertificateToken.h"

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

// The gateway rig with the real certificate choice and certificates to store.
struct ChoiceRoad
{
    GatewayRig rig;
    RealChoiceEnvironment environment;
    StoredCertificates stored;

    ChoiceRoad()
    {
        environment.address = rig.gateway.url();
        environment.timings = rig.environment.timings;
        rig.model.setEnvironment(&environment);
    }
};

// The keychain store stands in for the lists and the signer while it lives.
struct InstalledKeychain
{
    explicit InstalledKeychain(SOCertificateDao *keychain)
    {
        KeychainCertificateSource::install(keychain);
        KeychainSigner::install(keychain);
    }
    ~InstalledKeychain()
    {
        KeychainCertificateSource::install(nullptr);
        KeychainSigner::install(nullptr);
    }
};

// The serial of the first initialised token of a module (the first with that
// label when one is given), empty if none.
inline QString tokenSerialOf(const QString &modulePath, const QString &label = QString())
{
    P11Core core;
    if (core.init(QStringList{modulePath}).isNull())
        return QString();
    for (SmartCardReader *reader : core.getSmartCardReaders()) {
        SmartCard *card = reader->getSmartCard();
        if (card && card->isInitialized() && (label.isEmpty() || card->getLabel() == label))
            return card->getSerial();
    }
    return QString();
}

/*
 * Shares the key-cache and password steps between both programs' A1 flows. Lookup and storing both
 * go by the certificate's serial, so certificate must be set first. The password dialog answers
 * through loadPrivateKey, which each program defines for itself.
 */
#include "signer_flows/A1SignerFlow.h"

#include "Config.h"
#include "dialogs/Utils.h"
#include "dialogs/UtilsFactory.h"
#include "signer_flows/TokenManager.h"

#include <QDebug>

A1SignerFlow::A1SignerFlow(QString code, QString host, QString company, bool sync, QObject *parent)
    : DeviceSignerFlow(std::move(code), std::move(host), std::move(company), sync, parent)
{
}

bool A1SignerFlow::signWithCachedKey()
{
    EVP_PKEY *cached = TokenManager::getInstance()->getPkey(certificate.serial);
    if (!cached)
        return false;
    setKey(cached);
    sign();
    return true;
}

void A1SignerFlow::cacheKey(EVP_PKEY *key) const
{
    const int minutes = Config::getConfigValue(Config::SAVE_PASSWORD).toInt();
    // Zero, a negative value or text that is no number (toInt gives 0) leaves the key uncached.
    if (minutes > 0)
        TokenManager::getInstance()->createToken(certificate.serial, key, minutes);
}

void A1SignerFlow::requestPassword()
{
    qInfo() << "Solicitando senha mestra para assinatura com certificado A1";
    UtilsFactory::getUtils()->askPasswordDialog(this, "1loadPrivateKey(QString)", passwordPrompt(),
                                                company);
}

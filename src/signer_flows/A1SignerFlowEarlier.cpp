/*
 * Signs with a cached key if there is one, else asks for the master password and unlocks the key
 * stored in the certificate row. startFlow sets certificate first, because the cache lookup and
 * loadPrivateKey both read it. Control returns to the event loop while the dialog is open, and
 * loadPrivateKey resumes the request.
 */
#include "A1SignerFlowEarlier.h"

#include "Config.h"
#include "TokenManager.h"
#include "crypto/CryptoErrors.h"
#include "crypto/X509Manager.h"
#include "utils/Utils.h"
#include "utils/UtilsFactory.h"

#include <QDebug>

#include <openssl/evp.h>

A1SignerFlow::A1SignerFlow(QString code, QString host, QString company, bool sync, QObject *parent)
    : LocalSignerFlow(std::move(code), std::move(host), std::move(company), sync, parent)
{
}

void A1SignerFlow::startFlow(CertificateDAO chosen, bool flag)
{
    certificate = chosen;
    startFlag = flag;
    if (EVP_PKEY *cached = TokenManager::getInstance()->getPkey(certificate.serial)) {
        setKey(cached);
        sign();
        return;
    }
    requestPassword();
}

void A1SignerFlow::requestPassword()
{
    qInfo() << "Solicitando senha mestra para assinatura com certificado A1";
    UtilsFactory::getUtils()->askPasswordDialog(this, "1loadPrivateKey(QString)",
                                                QStringLiteral("Digite a chave mestra."), company);
}

void A1SignerFlow::loadPrivateKey(QString pass)
{
    EvpPkeyPtr key;
    try {
        key.reset(X509Manager::getInstace()->read_pkey(certificate.pkey, pass));
    } catch (const PasswordError &) {
        // A wrong password and a null result from read_pkey end the same way below: loading dialog
        // closed, erroSigning emitted, no retry.
        key.reset();
    }
    if (!key) {
        qInfo() << "Senha Mestra inválida";
        UtilsFactory::getUtils()->closeLoadingDialog();
        emit erroSigning();
        return;
    }
    // The move empties key, so the lines below must use pkey.
    takeKey(std::move(key));
    const long minutes = Config::getConfigValue(Config::SAVE_PASSWORD).toString().toLong();
    if (minutes > 0)
        TokenManager::getInstance()->createToken(certificate.serial, pkey.get(), minutes);
    sign();
}

#include "signer_flows/A1SignerFlow.h"

#include "crypto/CryptoErrors.h"
#include "crypto/X509Manager.h"
#include "dialogs/Utils.h"
#include "dialogs/UtilsFactory.h"

#include <QDebug>

#include <openssl/evp.h>

// signer-ozm's A1 signing: the key cache or the master password ("chave
// mestra"); a wrong one ends the request without a retry.

QString A1SignerFlow::passwordPrompt()
{
    return QStringLiteral("Digite a chave mestra.");
}

void A1SignerFlow::startFlow(CertificateDAO chosen, bool flag)
{
    certificate = chosen;
    startFlag = flag;
    if (!signWithCachedKey())
        requestPassword();
}

void A1SignerFlow::loadPrivateKey(QString pass)
{
    EvpPkeyPtr key;
    try {
        key.reset(X509Manager::getInstace()->read_pkey(certificate.pkey, pass));
    } catch (const PasswordError &) {
        key.reset();
    }
    if (!key) {
        qInfo() << "Senha Mestra inválida";
        UtilsFactory::getUtils()->closeLoadingDialog();
        emit erroSigning();
        return;
    }
    takeKey(std::move(key));
    cacheKey(pkey.get());
    sign();
}

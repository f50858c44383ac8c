/*
 * Picks the key source for an A1 signature in a fixed order: keychain identity, cached key, then
 * the connected certificate's password or the typed master password. The first source that works
 * calls sign. Both passwords go through loadPrivateKey, which caches the unlocked key or opens the
 * dialog that leads to a retry or a reset.
 */
#include "signer_flows/A1SignerFlow.h"

#include "crypto/X509Manager.h"
#include "dao/CertificateTransaction.h"
#include "dao/valmorinde/KeychainSigner.h"
#include "dialogs/Utils.h"
#include "dialogs/UtilsFactory.h"
#include "platform/IdentityStore.h"

#include <QDebug>

#include <memory>

// Valmorinde's key sources beside the key cache: the keychain identity, the
// connected certificate's password, and the master password with retry and
// reset.

QString A1SignerFlow::passwordPrompt()
{
    return QStringLiteral("Digite a senha mestra.");
}

void A1SignerFlow::startFlow(CertificateDAO chosen, bool flag)
{
    startFlag = flag;
    qInfo() << "Assinando com certificado A1";
    if (useKeychain(chosen))
        return;
    qInfo() << "Signature with signer certificate";
    certificate = chosen;
    if (signWithCachedKey())
        return;
    if (certificate.connection)
        loadPrivateKey(CertificateTransaction::getConnectionCertificatePassword());
    else
        requestPassword();
}

bool A1SignerFlow::useKeychain(const CertificateDAO &chosen)
{
    const CertificateDAO stored = KeychainSigner::current()->findCertificateBySerial(chosen.serial);
    // An empty serial means no keychain match; certificate is still untouched then, and startFlow
    // sets it to the chosen one.
    if (stored.serial.isEmpty())
        return false;
    qInfo().noquote() << "Signature with SO certificate - " + IdentityStore::systemName();
    certificate = stored;
    // Makes phase1Finished sign through KeychainSigner; no key is loaded into pkey on this path.
    keychainMode = true;
    sign();
    return true;
}

void A1SignerFlow::authenticate()
{
    requestPassword();
}

void A1SignerFlow::loadPrivateKey(QString pass)
{
    // The leading :: names the global type, which the flow's own certificate member would
    // otherwise hide.
    std::unique_ptr<::certificate> unlocked;
    try {
        unlocked.reset(
            X509Manager::getInstace()->readX509(certificate.certificate, certificate.pkey, pass));
    } catch (const PasswordError &error) {
        qInfo() << "Senha Mestra inválida";
        // The request stays open: the dialog is given requestPassword for another try and
        // resetPasswordDialog for the reset.
        UtilsFactory::getUtils()->showWrongPasswordDialog(error.getErrorMessage(), true, company,
                                                          this, "1resetPasswordDialog()", nullptr,
                                                          "1requestPassword()");
        return;
    }
    if (!unlocked) {
        failWithoutDialog();
        return;
    }
    cacheKey(unlocked->pkey.get());
    // Uses setKey, not takeKey: unlocked still owns the key and goes when this function returns,
    // while phase1Finished needs pkey later.
    setKey(unlocked->pkey.get());
    sign();
}

void A1SignerFlow::resetPasswordDialog()
{
    qInfo() << "Resetando senha mestra para assinatura com certificado A1";
    // Nothing is erased yet: the dialog gets resetPassword for going ahead and requestPassword for
    // returning to the password prompt.
    UtilsFactory::getUtils()->showWarningDialog(
        QStringLiteral("Reiniciar a senha mestra irá APAGAR os certificados salvos e será preciso "
                       "importá-los novamente. Deseja continuar?"),
        true, company, this, "1resetPassword()", "1requestPassword()");
}

void A1SignerFlow::resetPassword()
{
    UtilsFactory::getUtils()->resetMasterPassword();
    UtilsFactory::getUtils()->showWarningDialog(
        QStringLiteral("Realize a importação dos certificados novamente."), false, company);
}

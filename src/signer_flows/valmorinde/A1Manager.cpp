/*
 * Proves that a master password unlocks an A1 certificate and later hands out its private key.
 * authenticate() opens the password dialog, whose answer arrives in loadPassword(); that reads the
 * certificate once as a test and reports the outcome through a signal or a dialog. loadPkey()
 * reads it again with the password it is given, so neither call depends on the other.
 */
#include "signer_flows/valmorinde/A1Manager.h"

#include "crypto/CryptoErrors.h"
#include "crypto/X509Manager.h"
#include "dialogs/Utils.h"
#include "dialogs/UtilsFactory.h"

#include <QDebug>

#include <memory>

A1Manager::A1Manager(CertificateDAO certificate, QString title, QObject *parent)
    : CertificateManager(std::move(certificate), std::move(title), parent)
{
}

void A1Manager::authenticate()
{
    requestPassword();
}

void A1Manager::requestPassword()
{
    // The leading 1 is the form Qt's SLOT() gives a slot, looked up by name at run time, so
    // renaming loadPassword() would break this without a compile error.
    UtilsFactory::getUtils()->askPasswordDialog(this, "1loadPassword(QString)",
                                                QStringLiteral("Digite a senha mestra."), m_title);
}

void A1Manager::loadPassword(QString pass)
{
    // Tested first, or the give-up text would be tried as a password.
    if (pass == rejected) {
        qDebug() << "Reject button click onload";
        emit cancel();
        return;
    }
    // The unlocked copy serves as proof and is freed on return; just the password goes on.
    std::unique_ptr<::certificate> unlocked;
    try {
        unlocked.reset(X509Manager::getInstace()->readX509(m_certificate.certificate,
                                                           m_certificate.pkey, pass));
    } catch (const PasswordError &error) {
        qDebug() << "A1Manager::loadPassword Senha inválida";
        UtilsFactory::getUtils()->showWrongPasswordDialog(error.getErrorMessage(), true, m_title,
                                                          this, "1resetPasswordDialog()", nullptr,
                                                          "1authenticate()");
        return;
    }
    if (!unlocked) {
        UtilsFactory::getUtils()->closeLoadingDialog();
        emit wrongPassword();
        return;
    }
    emit certificatePassword(pass);
}

EVP_PKEY *A1Manager::loadPkey(QString password)
{
    std::unique_ptr<::certificate> unlocked(X509Manager::getInstace()->readX509(
        m_certificate.certificate, m_certificate.pkey, password));
    if (!unlocked) {
        emit wrongPassword();
        return nullptr;
    }
    // release() passes the key to the caller; the rest of the structure is freed on return.
    EVP_PKEY *key = unlocked->pkey.release();
    emit certificatePassword(password);
    return key;
}

void A1Manager::closeConnection()
{
    qDebug() << "Usuario cancelou, fechando conexão";
    emit cancel();
}

void A1Manager::resetPasswordDialog()
{
    qInfo() << "Resetando senha mestra para assinatura com certificado A1";
    UtilsFactory::getUtils()->showWarningDialog(
        QStringLiteral("Reiniciar a senha mestra irá APAGAR os certificados salvos e será preciso "
                       "importá-los novamente. Deseja continuar?"),
        true, m_title, this, "1resetPassword()", "1requestPassword()", true, QStringLiteral("Ok"),
        QStringLiteral("Cancelar"));
}

void A1Manager::resetPassword()
{
    UtilsFactory::getUtils()->resetMasterPassword();
    UtilsFactory::getUtils()->showWarningDialog(
        QStringLiteral("Realize a importação dos certificados novamente."), false, m_title);
}

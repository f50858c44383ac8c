/*
 * Unlocks a certificate on a PKCS#11 token by PIN. authenticate() loads the module, locates
 * reader, card and certificate, then goes to loadPassword() with a stored PIN or after a dialog.
 * loadPkey() runs the same steps in one go and ends with the key. m_reader is borrowed from
 * m_core, so it is valid just until openModule() replaces the core.
 */
#include "signer_flows/valmorinde/A3Manager.h"

#include "crypto/P11Certificate.h"
#include "crypto/P11Core.h"
#include "crypto/P11Error.h"
#include "crypto/SecretWipe.h"
#include "crypto/SmartCard.h"
#include "crypto/SmartCardReader.h"
#include "dialogs/Utils.h"
#include "dialogs/UtilsFactory.h"

#include <QDebug>

A3Manager::A3Manager(CertificateDAO certificate, QString title, QObject *parent)
    : CertificateManager(std::move(certificate), std::move(title), parent)
{
}

A3Manager::~A3Manager()
{
    SecretWipe::wipe(m_pin);
    // The certificate goes before the module it came from.
    m_tokenCertificate.reset();
    m_core.reset();
}

void A3Manager::setPassword(const QString &pin)
{
    SecretWipe::wipe(m_pin);
    // Builds a buffer of its own, not one shared with the caller, so a later wipe of m_pin stays
    // here.
    m_pin = QString(pin.constData(), pin.size());
}

void A3Manager::openModule()
{
    // What came from the old module is dropped before the core is replaced.
    m_tokenCertificate.reset();
    m_reader = nullptr;
    m_core = std::make_unique<P11Core>();
    m_core->init(m_certificate.token_driver);
}

void A3Manager::findTokenCertificate()
{
    m_tokenCertificate.reset();
    m_reader = m_core ? m_core->findSmartCardReader(m_certificate.token_serial) : nullptr;
    SmartCard *card = m_reader ? m_reader->getSmartCard() : nullptr;
    // A reader alone is not enough: it must have a card and hold the token with the recorded
    // serial.
    if (!card || !m_reader->holdsToken(m_certificate.token_serial))
        throw P11Error(0, QStringLiteral("SmartCard não encontrado, verifique se o mesmo se "
                                         "encontra inserido no computador."));
    m_tokenCertificate.reset(card->findCertificate(m_certificate.serial));
    if (!m_tokenCertificate)
        throw P11Error(0, QStringLiteral("Certificado não encontrado no token."));
}

void A3Manager::authenticate()
{
    openModule();
    findTokenCertificate();
    if (m_pin.isEmpty()) {
        UtilsFactory::getUtils()->askPasswordDialog(this, "1loadPassword(QString)",
                                                    QStringLiteral("Digite a senha do token : ")
                                                        + m_reader->getSmartCard()->getLabel(),
                                                    m_title);
    } else {
        loadPassword(m_pin);
    }
}

void A3Manager::loadPassword(QString pin)
{
    qDebug() << " entrou no loadPassword A3";
    if (pin == rejected) {
        qDebug() << "comparação é true";
        emit cancel();
        return;
    }
    try {
        // The card may have been pulled while the dialog was open, so reader and certificate are
        // looked up again on the loaded module.
        findTokenCertificate();
    } catch (const P11Error &) {
        UtilsFactory::getUtils()->showWarningDialog(
            QStringLiteral("Não foi possível recuperar o certificado, verifique se a "
                           "leitora/smartcard está conectado ao dispositivo."),
            true, QStringLiteral("Erro ao recuperar certificado"), nullptr, nullptr, nullptr, true,
            QStringLiteral("Ok"), QStringLiteral("Cancelar"));
        return;
    }
    // One login per answer: every refused attempt counts against the token.
    if (m_reader->userLogin(pin)) {
        emit certificatePassword(pin);
    } else {
        qDebug() << "password incorreto";
        emit wrongPassword();
    }
}

EVP_PKEY *A3Manager::loadPkey(QString pin)
{
    // A fresh module each time: a key from an earlier call loses the context it signs through.
    openModule();
    findTokenCertificate();
    if (!m_reader->userLogin(pin)) {
        emit wrongPassword();
        return nullptr;
    }
    return m_reader->getSmartCard()->getPrivateKey(m_tokenCertificate.get());
}

void A3Manager::closeConnection()
{
    qDebug() << "Usuario cancelou, fechando conexão";
    emit cancel();
}

/*
 * Signs with a token key through a PKCS#11 context that is either borrowed from the key cache or
 * owned by this flow. startFlow tries the cached context first; a stale one is dropped and the
 * driver loaded afresh, which ends in the PIN dialog. loadPrivateKey then logs in, offers the
 * context to the cache and reads the key, after which the base class signs. Reader, certificate
 * and login must come in that order, since each step uses the one before. m_ownsContext records
 * who has to close the context.
 */
#include "signer_flows/A3SignerFlow.h"

#include "Config.h"
#include "crypto/CryptokiCodes.h"
#include "crypto/P11Certificate.h"
#include "crypto/P11Core.h"
#include "crypto/P11Error.h"
#include "crypto/P11Module.h"
#include "crypto/SecretWipe.h"
#include "crypto/SmartCard.h"
#include "crypto/SmartCardReader.h"
#include "dialogs/Utils.h"
#include "dialogs/UtilsFactory.h"
#include "signer_flows/TokenManager.h"

#include <QDebug>

#include <openssl/evp.h>

const QString A3SignerFlow::cardNotFoundText = QStringLiteral(
    "SmartCard não encontrado, verifique se o mesmo se encontra inserido no computador.");
const QString A3SignerFlow::certificateNotFoundText =
    QStringLiteral("Certificado não encontrado no token.");

A3SignerFlow::A3SignerFlow(QString code, QString host, QString company, bool sync, QObject *parent)
    : DeviceSignerFlow(std::move(code), std::move(host), std::move(company), sync, parent)
{
}

A3SignerFlow::~A3SignerFlow()
{
    // The key goes before the module it came from.
    setKey(nullptr);
    // The certificate is deleted before the context is let go, and the module hold goes last.
    // m_keyModule is null if no key was read.
    delete m_p11Certificate;
    dropContext();
    if (m_keyModule)
        m_keyModule->release();
}

// Closes an owned context before replacing it, so the new one must not be the context the flow
// already owns.
void A3SignerFlow::useContext(P11Core *context, bool owned)
{
    dropContext();
    m_p11Core = context;
    m_ownsContext = owned;
}

void A3SignerFlow::dropContext()
{
    m_reader = nullptr;
    // A borrowed context belongs to the cache and is only forgotten here; closing it would break
    // its next user.
    if (m_ownsContext)
        TokenManager::closeContext(m_p11Core.data());
    m_p11Core = nullptr;
    m_ownsContext = false;
}

void A3SignerFlow::startFlow(CertificateDAO chosen, bool flag)
{
    certificate = chosen;
    startFlag = flag;
    qInfo() << "Assinando com certificado A3";
    try {
        // Errors thrown by either path end here. The silent kind is caught first and ends the
        // request without a warning.
        if (P11Core *cached = TokenManager::getInstance()->getP11Core(certificate.serial))
            startFlowTokenized(cached);
        else
            startFlowNotTokenized(certificate);
    } catch (const P11SilentError &) {
        failWithoutDialog();
    } catch (const P11Error &error) {
        fail(error);
    }
}

void A3SignerFlow::startFlowTokenized(P11Core *cached)
{
    useContext(cached, false);
    try {
        // A missing card is final for this request: the rethrow takes the error to startFlow,
        // which shows it. The later checks restart with a fresh context instead.
        loadReader();
    } catch (const P11Error &) {
        // A card put back later needs a fresh load and login.
        forgetCachedContext();
        throw;
    }
    try {
        loadP11Cert();
    } catch (const P11Error &) {
        restartWithoutCache();
        return;
    }
    // Another entry on the same token may have logged it out meanwhile.
    if (!tokenLoggedIn()) {
        restartWithoutCache();
        return;
    }
    if (readPkey())
        sign();
}

void A3SignerFlow::restartWithoutCache()
{
    qInfo() << "Contexto do token em cache descartado";
    forgetCachedContext();
    startFlowNotTokenized(certificate);
}

// Runs only while the context is borrowed, so clearing m_p11Core loses nothing this flow would
// have to close. The pointers go first because deleteToken may end the context.
void A3SignerFlow::forgetCachedContext()
{
    m_reader = nullptr;
    m_p11Core = nullptr;
    TokenManager::getInstance()->deleteToken(certificate.serial);
}

bool A3SignerFlow::tokenLoggedIn() const
{
    PKCS11_SLOT *slot = m_reader ? m_reader->slot() : nullptr;
    int loggedIn = 0;
    // PKCS11_is_logged_in returns 0 when the query itself worked and puts the answer in loggedIn;
    // its second argument, 0, asks about the user, not the security officer. A failed query
    // therefore counts as logged out.
    return slot && PKCS11_is_logged_in(slot, 0, &loggedIn) == 0 && loggedIn;
}

void A3SignerFlow::startFlowNotTokenized(CertificateDAO chosen)
{
    certificate = chosen;
    // Owned before init runs, so if init throws, the destructor still closes the context.
    useContext(new P11Core(), true);
    m_p11Core->init(certificate.token_driver);
    loadReader();
    loadP11Cert();
    askPin();
}

void A3SignerFlow::loadReader()
{
    m_reader = nullptr;
    // Without a token serial no reader is looked up, m_reader stays null and the card counts as
    // not found.
    if (m_p11Core && !certificate.token_serial.isEmpty())
        m_reader = m_p11Core->findSmartCardReader(certificate.token_serial);
    if (!cardPresent())
        throw P11Error(0, cardNotFoundText);
}

bool A3SignerFlow::cardPresent() const
{
    return m_reader && m_reader->hasSmartCard() && m_reader->holdsToken(certificate.token_serial);
}

void A3SignerFlow::loadP11Cert()
{
    SmartCard *card = m_reader ? m_reader->getSmartCard() : nullptr;
    p11certificate *found = card ? card->findCertificate(certificate.serial) : nullptr;
    if (!found)
        throw P11Error(0, certificateNotFoundText);
    // The old certificate goes only once a new one is found; after a throw the previous pointer is
    // still valid.
    delete m_p11Certificate;
    m_p11Certificate = found;
}

void A3SignerFlow::askPin()
{
    UtilsFactory::getUtils()->askPasswordDialog(
        this, "1loadPrivateKey(QString)", QStringLiteral("Digite a senha do token."), company);
}

#if !defined(SIGNER_OZM_BUILD)
void A3SignerFlow::openPasswordDialog()
{
    askPin();
}

void A3SignerFlow::wrongPin()
{
    UtilsFactory::getUtils()->showWarningDialog(QStringLiteral("Senha inválida."), true, company,
                                                this, "1openPasswordDialog()");
}
#else
void A3SignerFlow::wrongPin()
{
    UtilsFactory::getUtils()->closeLoadingDialog();
    UtilsFactory::getUtils()->showWarningDialog(QStringLiteral("Senha inválida."), true, company);
    emit erroSigning();
}
#endif

void A3SignerFlow::loadPrivateKey(QString pass)
{
    // The card may have been pulled out while the PIN dialog was open. This check also ensures
    // that m_reader is not null below.
    if (!cardPresent()) {
        SecretWipe::wipe(pass);
        fail(P11Error(0, cardNotFoundText));
        return;
    }
    const bool logged = m_reader->userLogin(pass);
    // Wiped before the result is examined, so every branch below runs without the PIN.
    SecretWipe::wipe(pass);
    if (!logged) {
        // A card removed during login is reported as missing, not as a wrong PIN.
        if (m_reader->lastLoginError() == CryptokiCodes::TokenNotPresent) {
            fail(P11Error(0, cardNotFoundText));
            return;
        }
        qDebug() << "Senha Errada!";
        wrongPin();
        return;
    }
    // Caching comes before the key is read, so a good login is kept even when readPkey fails.
    cacheContext();
    if (readPkey())
        sign();
}

void A3SignerFlow::cacheContext()
{
    const int minutes = Config::getConfigValue(Config::SAVE_PASSWORD).toInt();
    // A borrowed context is already in the cache. With 0 minutes the flow stays the owner and
    // closes the context itself; with 10 the cache takes it over.
    if (minutes <= 0 || !m_ownsContext)
        return;
    TokenManager::getInstance()->createToken(certificate.serial, m_p11Core.data(), minutes);
    m_ownsContext = false;
}

bool A3SignerFlow::readPkey()
{
    try {
        SmartCard *card = m_reader ? m_reader->getSmartCard() : nullptr;
        if (!card)
            throw P11Error(0, cardNotFoundText);
        EvpPkeyPtr key(card->getPrivateKey(m_p11Certificate));
        // The module is held before the flow keeps the key, because the cache may drop the context
        // while the key is still in use.
        holdModule();
        takeKey(std::move(key));
        return true;
    } catch (const P11SilentError &) {
        failWithoutDialog();
    } catch (const P11Error &error) {
        fail(error);
    }
    return false;
}

void A3SignerFlow::holdModule()
{
    // One hold serves the whole flow, matching the single release in the destructor.
    if (m_keyModule || !m_p11Core)
        return;
    int rc = 0;
    m_keyModule = P11Module::acquire(m_p11Core->modulePath(), &rc);
}

void A3SignerFlow::fail(const P11Error &error)
{
    UtilsFactory::getUtils()->closeLoadingDialog();
    UtilsFactory::getUtils()->showWarningDialog(error.getErrorMessage(), true, company);
    emit erroSigning();
}

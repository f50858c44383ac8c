/*
 * Runs login and logout on one slot and remembers the outcome: the active role, the last refusal
 * code and the PIN of the last successful login. login() checks the token, ends a login already on
 * the slot, opens a session and then presents the PIN. A refusal by the token goes through
 * refuseLogin(), a success through keepPin(). relogin() depends on that kept PIN and on the role
 * flags.
 */
#include "crypto/SmartCardReader.h"

#include "crypto/CryptokiCodes.h"
#include "crypto/P11Module.h"
#include "crypto/SecretWipe.h"
#include "crypto/SmartCard.h"

#include <QDebug>

SmartCardReader::SmartCardReader(P11Module *module, unsigned long slotId, QObject *parent)
    : QObject(parent), m_module(module), m_slotId(slotId)
{
}

SmartCardReader::~SmartCardReader()
{
    SecretWipe::wipe(m_pin);
}

PKCS11_SLOT *SmartCardReader::slot() const
{
    return m_module->slotById(m_slotId);
}

QString SmartCardReader::getDescription() const
{
    const PKCS11_SLOT *current = slot();
    return current ? QString::fromUtf8(current->description).trimmed() : QString();
}

bool SmartCardReader::hasSmartCard() const
{
    const PKCS11_SLOT *current = slot();
    return current && current->token;
}

bool SmartCardReader::holdsToken(const QString &tokenSerial) const
{
    const QMap<unsigned long, QString> present = P11Module::presentTokens(m_module->path());
    // A missing slot would give a null string from value(), which Qt holds equal to an empty
    // serial, so contains() has to be asked as well.
    return present.contains(m_slotId) && present.value(m_slotId) == tokenSerial;
}

SmartCard *SmartCardReader::getSmartCard()
{
    if (!hasSmartCard())
        return nullptr;
    // Made once, as a child of this reader, and reused: the card object looks its token up at each
    // call.
    if (!m_card)
        m_card = new SmartCard(this);
    return m_card;
}

// Returns false so that login() can return the call itself. Both flags fall, whichever role was
// asked for, because an earlier login has been ended by the time a PIN is refused.
bool SmartCardReader::refuseLogin(unsigned long code, const QString &detail)
{
    m_soLogged = false;
    m_userLogged = false;
    m_lastLoginError = code;
    qWarning().noquote()
        << QStringLiteral("Login refused on slot %1: %2").arg(m_slotId).arg(detail);
    return false;
}

void SmartCardReader::keepPin(const QString &pin)
{
    // relogin() passes m_pin itself, so both strings share one buffer. Going on would merely let
    // go of that buffer without overwriting it, then store the same PIN again.
    if (pin.constData() == m_pin.constData())
        return;
    SecretWipe::wipe(m_pin);
    // This constructor copies the characters. A plain assignment would share the caller's buffer,
    // and neither side's wipe could overwrite it while the other held it.
    m_pin = QString(pin.constData(), pin.size());
}

bool SmartCardReader::login(QString pin, bool securityOfficer)
{
    qDebug().noquote() << "smartcardReader login for SOUser: "
                              + QString::number(securityOfficer ? 1 : 0);
    PKCS11_SLOT *current = slot();
    if (!current || !current->token)
        return refuseLogin(CryptokiCodes::TokenNotPresent, QStringLiteral("no token in the slot"));
    if (!current->token->initialized)
        return refuseLogin(CryptokiCodes::TokenNotRecognized,
                           QStringLiteral("the token is not initialised"));

    // libp11 answers success without asking the token when the slot is
    // already logged in; log out first so that the PIN is always checked.
    int loggedIn = 0;
    if ((PKCS11_is_logged_in(current, 0, &loggedIn) == 0 && loggedIn)
        || (PKCS11_is_logged_in(current, 1, &loggedIn) == 0 && loggedIn))
        PKCS11_logout(current);

    // The session is read-write, which PKCS#11 requires for a security officer's login.
    const int opened = PKCS11_open_session(current, 1);
    if (opened != 0) {
        qWarning().noquote() << QString::asprintf("Error opening session rc:%d", opened);
        return false;
    }
    // Emptied so that a reason read after a failure belongs to this login, not to an earlier call.
    ERR_clear_error();
    QByteArray latin = pin.toLatin1();
    const int rc = PKCS11_login(current, securityOfficer ? 1 : 0, latin.constData());
    SecretWipe::wipe(latin);
    if (rc != 0) {
        qWarning().noquote() << QString::asprintf("Error during login rc:%d", rc);
        const unsigned long reason = CryptokiCodes::lastReason();
        return refuseLogin(reason, QStringLiteral("PKCS#11 code 0x%1").arg(reason, 0, 16));
    }
    keepPin(pin);
    m_soLogged = securityOfficer;
    m_userLogged = !securityOfficer;
    m_lastLoginError = 0;
    return true;
}

bool SmartCardReader::userLogin(QString pin)
{
    return login(pin, false);
}

bool SmartCardReader::soLogin(QString pin)
{
    return login(pin, true);
}

void SmartCardReader::logout()
{
    qDebug() << "logout";
    PKCS11_SLOT *current = slot();
    ERR_clear_error();
    if (current && PKCS11_logout(current) == 0) {
        m_soLogged = false;
        m_userLogged = false;
        return;
    }
    // A slot that is gone, or a token that says nobody is logged in, counts as logged out. After
    // another failure the flags stay, since the login may still stand.
    if (!current || CryptokiCodes::lastReason() == CryptokiCodes::UserNotLoggedIn) {
        m_soLogged = false;
        m_userLogged = false;
        return;
    }
    char text[256] = {};
    ERR_error_string_n(ERR_peek_last_error(), text, sizeof text);
    qWarning().noquote() << QString::asprintf("Logout failed %s", text);
}

void SmartCardReader::relogin()
{
    qDebug() << "relogin";
    // Both flags are copied first because logout() clears them.
    const bool wasSo = m_soLogged;
    const bool wasUser = m_userLogged;
    logout();
    if (wasSo && !soLogin(m_pin))
        qWarning() << "Relogin failed";
    if (wasUser && !userLogin(m_pin))
        qWarning() << "Relogin failed";
}

bool SmartCardReader::isLogged(bool securityOfficer) const
{
    return securityOfficer ? m_soLogged : m_userLogged;
}

bool SmartCardReader::isLogged() const
{
    return m_soLogged || m_userLogged;
}

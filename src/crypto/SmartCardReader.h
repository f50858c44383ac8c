#pragma once

#include <libp11.h>

#include <QObject>
#include <QString>

class P11Module;
class SmartCard;

// One slot of a loaded module, with the state of our login on its token. The
// libp11 slot is looked up by id in the module's shared slot list each time,
// so the reader stays valid when that list is read again.
class SmartCardReader : public QObject
{
    Q_OBJECT

public:
    SmartCardReader(P11Module *module, unsigned long slotId, QObject *parent);
    ~SmartCardReader() override;

    QString getDescription() const;
    bool hasSmartCard() const;
    // Whether the driver itself shows the token with that serial in this slot
    // now. libp11 keeps what it read when it listed the slots, so a card
    // pulled out since then still looks present to hasSmartCard().
    bool holdsToken(const QString &tokenSerial) const;
    // Null when the slot holds no token.
    SmartCard *getSmartCard();

    // Our byte copy of the PIN is wiped right after the call to the token; a
    // successful login keeps a private copy for relogin(), wiped with the
    // reader. The caller wipes its own. The PIN never reaches the log.
    bool login(QString pin, bool securityOfficer);
    bool userLogin(QString pin);
    bool soLogin(QString pin);
    void logout();
    void relogin();

    bool isLogged(bool securityOfficer) const;
    bool isLogged() const;
    bool isSoLogged() const { return m_soLogged; }
    bool isUserLogged() const { return m_userLogged; }
    // PKCS#11 code of the last failed login (wrong or locked PIN, no usable
    // token), 0 after a successful one.
    unsigned long lastLoginError() const { return m_lastLoginError; }

    unsigned long slotId() const { return m_slotId; }
    // The current libp11 slot, or null when the module no longer lists it.
    PKCS11_SLOT *slot() const;

private:
    bool refuseLogin(unsigned long code, const QString &detail);
    void keepPin(const QString &pin);

    P11Module *m_module;
    unsigned long m_slotId;
    SmartCard *m_card = nullptr;
    QString m_pin;
    bool m_soLogged = false;
    bool m_userLogged = false;
    unsigned long m_lastLoginError = 0;
};

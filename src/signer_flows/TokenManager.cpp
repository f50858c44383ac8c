/*
 * Keeps unlocked signing keys and logged-in modules in memory by certificate serial until their
 * time is up. An entry holds either a key or a P11Core. No timer runs: expired entries are
 * released when liveEntry or hasToken comes across them. Whatever removes or replaces an entry
 * calls release first, so that its module is logged out.
 */
#include "signer_flows/TokenManager.h"

#include "base/Clock.h"
#include "crypto/P11Core.h"
#include "crypto/SmartCardReader.h"
#include "dao/TokenTransaction.h"

#include <openssl/evp.h>

TokenManager *TokenManager::getInstance()
{
    static TokenManager *instance = new TokenManager();
    return instance;
}

TokenManager::~TokenManager()
{
    for (auto &[serial, token] : m_tokens)
        release(token);
}

void TokenManager::release(localToken &token)
{
    // The entry is left blank, so releasing it a second time does nothing.
    token.pkey.reset();
    closeContext(token.context);
    token = localToken();
}

void TokenManager::closeContext(P11Core *context)
{
    if (!context)
        return;
    // The module may stay loaded for other users: the login must not outlive the entry.
    const QList<SmartCardReader *> readers = context->findChildren<SmartCardReader *>();
    // The readers are children of the context and go with it, so they must log out before the
    // delete.
    for (SmartCardReader *reader : readers) {
        if (reader->isLogged())
            reader->logout();
    }
    delete context;
}

void TokenManager::store(const QString &serial, localToken token)
{
    auto found = m_tokens.find(serial);
    if (found == m_tokens.end()) {
        m_tokens.emplace(serial, std::move(token));
        return;
    }
    // A module stored again under its serial stays alive.
    if (found->second.context == token.context)
        found->second.context = nullptr;
    release(found->second);
    found->second = std::move(token);
}

void TokenManager::createToken(const QString &serial, EVP_PKEY *key, long minutes)
{
    // The cast widens before the multiplication, as long has 32 bits on some platforms. 5 minutes
    // give 300 seconds; 0 gives an entry that is already expired at its first lookup.
    store(serial, {shareKey(key), nullptr, Clock::currentDateTime().addSecs(qint64(minutes) * 60)});
}

void TokenManager::createToken(const QString &serial, P11Core *context, long minutes)
{
    // The manager now owns the context and deletes it when the entry is released.
    store(serial, {nullptr, context, Clock::currentDateTime().addSecs(qint64(minutes) * 60)});
}

TokenManager::localToken *TokenManager::liveEntry(const QString &serial)
{
    auto found = m_tokens.find(serial);
    if (found == m_tokens.end())
        return nullptr;
    // An entry is already expired at the exact moment of its expiry.
    if (Clock::currentDateTime() < found->second.expiry)
        return &found->second;
    release(found->second);
    m_tokens.erase(found);
    return nullptr;
}

// The pointer is borrowed: the entry may drop its reference at a later lookup, so a caller that
// keeps the key needs a reference of its own.
EVP_PKEY *TokenManager::getPkey(const QString &serial)
{
    localToken *token = liveEntry(serial);
    return token ? token->pkey.get() : nullptr;
}

P11Core *TokenManager::getP11Core(const QString &serial)
{
    localToken *token = liveEntry(serial);
    return token ? token->context : nullptr;
}

void TokenManager::deleteToken(const QString &serial)
{
    auto found = m_tokens.find(serial);
    if (found == m_tokens.end())
        return;
    release(found->second);
    m_tokens.erase(found);
}

// Ends the stored cloud tokens as well as the entries in memory.
void TokenManager::clearTokens()
{
    for (auto &[serial, token] : m_tokens)
        release(token);
    m_tokens.clear();
    TokenTransaction::invalidateAllTokens();
}

bool TokenManager::hasToken()
{
    const QDateTime current = Clock::currentDateTime();
    auto it = m_tokens.begin();
    while (it != m_tokens.end()) {
        // The first live entry settles the answer; expired ones behind it stay until a later call.
        if (current < it->second.expiry)
            return true;
        release(it->second);
        it = m_tokens.erase(it);
    }
    return false;
}

bool TokenManager::hasPscToken()
{
    return TokenTransaction::hasValidTokens();
}

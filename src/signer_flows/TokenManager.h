#pragma once

#include "crypto/OpenSslPtr.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <map>

class P11Core;

// Keeps what a password unlocked for a while, keyed by certificate serial:
// the private key of an A1 certificate or the logged-in module of an A3 one.
// An entry owns what it holds and releases it when it is removed, by expiry,
// deleteToken or clearTokens. One per process, never saved. GUI thread only.
class TokenManager : public QObject
{
    Q_OBJECT

public:
    static TokenManager *getInstance();

    // Keeps a reference of its own to the key; the caller keeps theirs.
    void createToken(const QString &serial, EVP_PKEY *key, long minutes);
    // Takes ownership of the context.
    void createToken(const QString &serial, P11Core *context, long minutes);
    // Borrowed pointers, valid until the entry goes; null when absent or expired.
    EVP_PKEY *getPkey(const QString &serial);
    P11Core *getP11Core(const QString &serial);
    void deleteToken(const QString &serial);

    Q_INVOKABLE void clearTokens();
    Q_INVOKABLE bool hasToken();
    Q_INVOKABLE bool hasPscToken();

    // Logs every logged-in reader of the context out (the readers wipe the
    // PINs they kept), then deletes it.
    static void closeContext(P11Core *context);

    int size() const { return int(m_tokens.size()); }

private:
    struct localToken
    {
        EvpPkeyPtr pkey;
        P11Core *context = nullptr;
        QDateTime expiry;
    };

    TokenManager() = default;
    ~TokenManager() override;
    void store(const QString &serial, localToken token);
    localToken *liveEntry(const QString &serial);
    static void release(localToken &token);

    std::map<QString, localToken> m_tokens;
};

#pragma once

#include "platform/Keychain.h"

namespace QKeychain {
class Job;
}

// Keychain over the freedesktop Secret Service (through QtKeychain): service
// "Valmorinde", the key name as account. Never falls back to a plain-text store.
class SecretServiceKeychain : public Keychain
{
public:
    explicit SecretServiceKeychain(const QString& service = QStringLiteral("Valmorinde"));

    Entry read(const QString& key) override;
    bool write(const QString& key, const QString& value) override;
    bool remove(const QString& key) override;
    bool writeIfAbsent(const QString& key, const QString& value) override;

private:
    // Runs the job to its end in a local event loop; false on time-out.
    static bool runToEnd(QKeychain::Job& job);
    static bool isUnreachable(const QKeychain::Job& job);

    QString m_service;
};

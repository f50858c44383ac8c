#pragma once

#include "platform/Keychain.h"

namespace QKeychain {
class Job;
}

// Keychain over the freedesktop Secret Service (through QtKeychain): service
// "Valmorinde", the key name as account. Never falls back to a plain-text store.
// Without a session bus nothing is asked: every call fails at once.
class SecretServiceKeychain : public Keychain
{
public:
    explicit SecretServiceKeychain(const QString &service = QStringLiteral("Valmorinde"));

    Entry read(const QString &key) override;
    bool write(const QString &key, const QString &value) override;
    bool remove(const QString &key) override;
    bool writeIfAbsent(const QString &key, const QString &value) override;

    void readLater(const QString &key, QObject *context, Answer answer) override;
    void writeLater(const QString &key, const QString &value, QObject *context,
                    Answer answer) override;
    void removeLater(const QString &key, QObject *context, Answer answer) override;
    Problem knownProblem() const override;

    // How long a call waits for the Secret Service (a locked keyring waits
    // for the user to unlock it) before it counts as failed.
    void setAnswerTimeout(int milliseconds) { m_answerTimeoutMs = milliseconds; }

private:
    using Reading = std::function<Entry(const QKeychain::Job &)>;

    // Runs the job to its end in a local event loop; false on time-out.
    bool runToEnd(QKeychain::Job &job) const;
    // Starts the job; its reading goes to the answer once it ends, or a
    // Locked failure does once the time-out passes first.
    void startLater(QKeychain::Job *job, QObject *context, Reading reading, Answer answer) const;
    static void logNoService(const QString &key);
    static Problem problemOf(const QKeychain::Job &job);
    static Entry readingOf(const QKeychain::Job &job);
    static Entry writingOf(const QKeychain::Job &job);
    static Entry removalOf(const QKeychain::Job &job);

    QString m_service;
    int m_answerTimeoutMs = 60000;
};

#include "platform/SecretServiceKeychain.h"

#include <qt6keychain/keychain.h>

#include <QDebug>
#include <QEventLoop>
#include <QTimer>

namespace {
// A locked keyring may ask the user to unlock it; give up after this long.
constexpr int jobTimeoutMs = 60000;
}

Keychain& Keychain::system()
{
    static SecretServiceKeychain keychain;
    return keychain;
}

SecretServiceKeychain::SecretServiceKeychain(const QString& service)
    : m_service(service)
{
}

bool SecretServiceKeychain::runToEnd(QKeychain::Job& job)
{
    job.setInsecureFallback(false);
    QEventLoop loop;
    bool finished = false;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, [&finished, &loop] {
        finished = true;
        loop.quit();
    });
    QTimer::singleShot(jobTimeoutMs, &loop, &QEventLoop::quit);
    job.start();
    if (!finished)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (!finished)
        qWarning() << "Keychain: no answer from the Secret Service for" << job.key();
    return finished;
}

bool SecretServiceKeychain::isUnreachable(const QKeychain::Job& job)
{
    if (job.error() == QKeychain::NoError || job.error() == QKeychain::EntryNotFound)
        return false;
    qWarning() << "Keychain: Secret Service unavailable for" << job.key() << "-" << job.errorString();
    return true;
}

// Jobs delete themselves once finished, so a job that outlives a time-out is
// never left dangling.
Keychain::Entry SecretServiceKeychain::read(const QString& key)
{
    auto* job = new QKeychain::ReadPasswordJob(m_service);
    job->setKey(key);
    if (!runToEnd(*job))
        return {Status::Unavailable, {}};
    if (job->error() == QKeychain::EntryNotFound)
        return {Status::Absent, {}};
    if (isUnreachable(*job))
        return {Status::Unavailable, {}};
    return {Status::Found, job->textData()};
}

bool SecretServiceKeychain::write(const QString& key, const QString& value)
{
    auto* job = new QKeychain::WritePasswordJob(m_service);
    job->setKey(key);
    job->setTextData(value);
    return runToEnd(*job) && !isUnreachable(*job) && job->error() == QKeychain::NoError;
}

bool SecretServiceKeychain::remove(const QString& key)
{
    auto* job = new QKeychain::DeletePasswordJob(m_service);
    job->setKey(key);
    return runToEnd(*job) && !isUnreachable(*job);
}

bool SecretServiceKeychain::writeIfAbsent(const QString& key, const QString& value)
{
    const Entry existing = read(key);
    if (existing.status == Status::Unavailable)
        return false;
    return existing.found() || write(key, value);
}

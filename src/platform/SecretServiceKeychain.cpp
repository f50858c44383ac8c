/*
 * Reads, writes and removes secrets in the desktop's Secret Service through QtKeychain, in two
 * styles. The plain calls wait in a local event loop until the job ends or time runs out; the
 * Later calls return and pass the result to a callback tied to a context object. Both look for a
 * session bus before starting a job, and both turn the job's error into a problem and an Entry
 * through the same three converters, so the two styles report alike.
 */
#include "platform/SecretServiceKeychain.h"

#include <qt6keychain/keychain.h>

#include <QDebug>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>

#include <memory>

Keychain &Keychain::system()
{
    static SecretServiceKeychain keychain;
    return keychain;
}

QString Keychain::problemText(Problem problem)
{
    switch (problem) {
    case Problem::NoService:
        return QStringLiteral("O chaveiro do sistema (Secret Service) não está disponível nesta "
                              "sessão.");
    case Problem::Locked:
        return QStringLiteral("O chaveiro do sistema está bloqueado ou não respondeu; "
                              "desbloqueie-o e tente novamente.");
    case Problem::None:
        break;
    }
    // Problem::None has no text, so callers get an empty string.
    return {};
}

SecretServiceKeychain::SecretServiceKeychain(const QString &service) : m_service(service) {}

// The Secret Service lives on the session bus: with neither an address nor
// the user's bus socket there is none, and asking would only start a search
// for one (a dbus-launch process per call).
Keychain::Problem SecretServiceKeychain::knownProblem() const
{
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return Problem::None;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // With XDG_RUNTIME_DIR at /run/user/1000 this looks for /run/user/1000/bus. Finding it only
    // says that asking makes sense; the service may still fail to answer.
    if (!runtime.isEmpty() && QFileInfo::exists(QDir(runtime).filePath(QStringLiteral("bus"))))
        return Problem::None;
    return Problem::NoService;
}

void SecretServiceKeychain::logNoService(const QString &key)
{
    qInfo() << "Keychain: no session bus, the Secret Service is not asked for" << key;
}

// Returns true when the job ended, with or without an error, and false on time-out; the caller
// reads the error from the job.
bool SecretServiceKeychain::runToEnd(QKeychain::Job &job) const
{
    // Without this QtKeychain could fall back to storing the secret unencrypted when no service is
    // there; now the job fails instead.
    job.setInsecureFallback(false);
    QEventLoop loop;
    bool finished = false;
    // The loop is the context of this connection and of the timer below, so both end with it. A
    // job that finishes after a time-out cannot reach the local variables captured here.
    QObject::connect(&job, &QKeychain::Job::finished, &loop, [&finished, &loop] {
        finished = true;
        loop.quit();
    });
    QTimer::singleShot(m_answerTimeoutMs, &loop, &QEventLoop::quit);
    job.start();
    // A job that finished inside start() has already called quit(), which does nothing on a loop
    // not yet running; entering it then would wait for the whole time-out. User input is held back
    // meanwhile, but other events still run, so code may be re-entered during the wait.
    if (!finished)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (!finished)
        qWarning() << "Keychain: no answer from the Secret Service for" << job.key();
    return finished;
}

// Calls answer at most once, from the job or the timer, whichever comes first. If the context is
// destroyed before that, answer is not called at all.
void SecretServiceKeychain::startLater(QKeychain::Job *job, QObject *context, Reading reading,
                                       Answer answer) const
{
    const Problem known = knownProblem();
    if (known != Problem::None) {
        logNoService(job->key());
        // A job that is never started never finishes, so it would not delete itself. The answer is
        // queued so that it does not run inside the caller's own call.
        delete job;
        QMetaObject::invokeMethod(
            context,
            [answer, known] {
                answer({Status::Unavailable, {}, known});
            },
            Qt::QueuedConnection);
        return;
    }
    job->setInsecureFallback(false);
    // Shared by both handlers: the first to run sets it, and the other then leaves without
    // answering.
    auto answered = std::make_shared<bool>(false);
    auto *timer = new QTimer(context);
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, context, [answered, answer, timer, key = job->key()] {
        timer->deleteLater();
        if (*answered)
            return;
        *answered = true;
        qWarning() << "Keychain: no answer from the Secret Service for" << key;
        // Silence is reported as Locked, whose text covers both a locked keychain and one that did
        // not respond.
        answer({Status::Unavailable, {}, Problem::Locked});
    });
    // The timer may be gone when a late job finishes, deleted after its time-out; the guard is
    // null then.
    QPointer<QTimer> guard(timer);
    QObject::connect(job, &QKeychain::Job::finished, context,
                     [answered, answer, reading, guard](QKeychain::Job *done) {
                         if (guard)
                             guard->deleteLater();
                         if (*answered)
                             return;
                         *answered = true;
                         answer(reading(*done));
                     });
    timer->start(m_answerTimeoutMs);
    job->start();
}

Keychain::Problem SecretServiceKeychain::problemOf(const QKeychain::Job &job)
{
    switch (job.error()) {
    case QKeychain::NoError:
    // A missing entry means the service did answer, so it is no problem here; readingOf() tells it
    // apart itself.
    case QKeychain::EntryNotFound:
        return Problem::None;
    case QKeychain::NoBackendAvailable:
    case QKeychain::NotImplemented:
        break;
    // Any other error, such as a refused access, counts as Locked, as the service exists but did
    // not give what was asked.
    default:
        qWarning() << "Keychain: the Secret Service refused" << job.key() << "-"
                   << job.errorString();
        return Problem::Locked;
    }
    qWarning() << "Keychain: Secret Service unavailable for" << job.key() << "-"
               << job.errorString();
    return Problem::NoService;
}

Keychain::Entry SecretServiceKeychain::readingOf(const QKeychain::Job &job)
{
    // Must come before problemOf(), which maps this error to None: a missing entry would otherwise
    // be reported as found with empty text.
    if (job.error() == QKeychain::EntryNotFound)
        return {Status::Absent, {}, Problem::None};
    const Problem problem = problemOf(job);
    if (problem != Problem::None)
        return {Status::Unavailable, {}, problem};
    // The cast is valid only for a read job, so pass this converter to no other kind.
    return {Status::Found, static_cast<const QKeychain::ReadPasswordJob &>(job).textData(),
            Problem::None};
}

Keychain::Entry SecretServiceKeychain::writingOf(const QKeychain::Job &job)
{
    const Problem problem = problemOf(job);
    if (problem != Problem::None)
        return {Status::Unavailable, {}, problem};
    return {Status::Found, {}, Problem::None};
}

// Absent is the success here. Removing a key that does not exist also ends as Absent, so remove()
// returns true for it.
Keychain::Entry SecretServiceKeychain::removalOf(const QKeychain::Job &job)
{
    const Problem problem = problemOf(job);
    if (problem != Problem::None)
        return {Status::Unavailable, {}, problem};
    return {Status::Absent, {}, Problem::None};
}

// Jobs delete themselves once finished, so a job that outlives a time-out is
// never left dangling.
Keychain::Entry SecretServiceKeychain::read(const QString &key)
{
    if (knownProblem() != Problem::None) {
        logNoService(key);
        return {Status::Unavailable, {}, knownProblem()};
    }
    auto *job = new QKeychain::ReadPasswordJob(m_service);
    job->setKey(key);
    if (!runToEnd(*job))
        return {Status::Unavailable, {}, Problem::Locked};
    return readingOf(*job);
}

bool SecretServiceKeychain::write(const QString &key, const QString &value)
{
    if (knownProblem() != Problem::None) {
        logNoService(key);
        return false;
    }
    auto *job = new QKeychain::WritePasswordJob(m_service);
    job->setKey(key);
    job->setTextData(value);
    return runToEnd(*job) && writingOf(*job).found();
}

bool SecretServiceKeychain::remove(const QString &key)
{
    if (knownProblem() != Problem::None) {
        logNoService(key);
        return false;
    }
    auto *job = new QKeychain::DeletePasswordJob(m_service);
    job->setKey(key);
    return runToEnd(*job) && removalOf(*job).status == Status::Absent;
}

// True means that the key holds a value, old or new; an existing one is left alone. An unreadable
// keychain gives false without writing, since a value might be there and would be overwritten.
// Reading and writing are two separate requests, each with its own time-out.
bool SecretServiceKeychain::writeIfAbsent(const QString &key, const QString &value)
{
    const Entry existing = read(key);
    if (existing.status == Status::Unavailable)
        return false;
    return existing.found() || write(key, value);
}

void SecretServiceKeychain::readLater(const QString &key, QObject *context, Answer answer)
{
    auto *job = new QKeychain::ReadPasswordJob(m_service);
    job->setKey(key);
    startLater(job, context, readingOf, std::move(answer));
}

void SecretServiceKeychain::writeLater(const QString &key, const QString &value, QObject *context,
                                       Answer answer)
{
    auto *job = new QKeychain::WritePasswordJob(m_service);
    job->setKey(key);
    job->setTextData(value);
    startLater(job, context, writingOf, std::move(answer));
}

void SecretServiceKeychain::removeLater(const QString &key, QObject *context, Answer answer)
{
    auto *job = new QKeychain::DeletePasswordJob(m_service);
    job->setKey(key);
    startLater(job, context, removalOf, std::move(answer));
}

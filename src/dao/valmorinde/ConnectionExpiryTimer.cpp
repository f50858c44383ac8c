/*
 * Ends a certificate connection after the configured time with one QTimer, found by name among the
 * children of Config instead of being held in a static pointer. start() reads the setting at each
 * call and restarts the countdown, and the timeout leads to expire(), which clears the connection.
 */
#include "dao/valmorinde/ConnectionExpiryTimer.h"

#include "Config.h"
#include "dao/CertificateTransaction.h"

#include <QDebug>
#include <QTimer>

#include <algorithm>
#include <climits>

namespace {

const QString kTimerName = QStringLiteral("connectionExpiryTimer");
constexpr int kDefaultSeconds = 1800;
constexpr qint64 kLongestIntervalMs =
    qint64(ConnectionExpiryTimer::longestConnectionSeconds) * 1000;

QTimer *findTimer(Config *config)
{
    return config ? config->findChild<QTimer *>(kTimerName, Qt::FindDirectChildrenOnly) : nullptr;
}

} // namespace

QTimer *ConnectionExpiryTimer::timer()
{
    QTimer *existing = findTimer(Config::getInstance());
    return existing ? existing : create();
}

QTimer *ConnectionExpiryTimer::create()
{
    // Config as parent owns the timer, and findTimer() relies on both this parent and the name.
    auto *timer = new QTimer(Config::getInstance());
    timer->setObjectName(kTimerName);
    QObject::connect(timer, &QTimer::timeout, timer, &ConnectionExpiryTimer::expire);
    return timer;
}

void ConnectionExpiryTimer::start()
{
    int seconds = secondsCertificateConnection();
    // A damaged setting must not keep a certificate connected for ever.
    if (seconds <= 0)
        seconds = kDefaultSeconds;
    qInfo().noquote()
        << QStringLiteral(
               "Iniciando contador para expiracao de certificado conectado, tempo total: ")
               + QString::number(seconds) + QStringLiteral(" segundos");
    // Multiplying in 64 bits avoids overflow before the cap. Code 2 gives 7200 s and 7200000 ms;
    // code 48 gives 172800 s and is cut to one day, 86400000 ms, which fits an int.
    const qint64 interval = std::min(qint64(seconds) * 1000, kLongestIntervalMs);
    timer()->start(int(interval));
}

void ConnectionExpiryTimer::stop()
{
    // instanceIfCreated() keeps a stop from creating Config.
    if (QTimer *existing = findTimer(Config::instanceIfCreated()))
        existing->stop();
}

void ConnectionExpiryTimer::replace()
{
    // Pointers obtained earlier from timer() dangle after this.
    delete findTimer(Config::getInstance());
    create();
}

void ConnectionExpiryTimer::expire()
{
    qInfo().noquote() << QStringLiteral(
        "Acabou o tempo de conexao, removendo certificado conectado");
    CertificateTransaction::cleanConnectionCertificate();
}

int ConnectionExpiryTimer::secondsForCode(int code)
{
    if (code == 0)
        return kDefaultSeconds;
    if (code == 10)
        return longestConnectionSeconds;
    // Codes from 596524 upwards would pass INT_MAX and are held there. Negative codes give
    // negative seconds, which start() replaces by the default.
    return int(std::clamp<qint64>(qint64(code) * 3600, INT_MIN, INT_MAX));
}

int ConnectionExpiryTimer::secondsCertificateConnection()
{
    // A value that is not a number reads as 0 and so gives 1800 seconds.
    return secondsForCode(Config::getConfigValue(Config::N_TEMPOCONEXAO).toInt());
}

int ConnectionExpiryTimer::secondsOTP()
{
    return secondsForCode(Config::getConfigValue(Config::N_TEMPOOTP).toInt());
}

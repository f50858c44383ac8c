/*
 * Passes the timer calls of Config straight on to static functions of ConnectionExpiryTimer; the
 * methods keep no state of their own and add no checks.
 */
#include "Config.h"
#include "dao/valmorinde/ConnectionExpiryTimer.h"

void Config::startTimer()
{
    ConnectionExpiryTimer::start();
}

void Config::stopTimer()
{
    ConnectionExpiryTimer::stop();
}

void Config::connectionVerification()
{
    ConnectionExpiryTimer::replace();
}

void Config::connectionVerificationSlot()
{
    ConnectionExpiryTimer::expire();
}

int Config::getSecondsCertificateConnection()
{
    return ConnectionExpiryTimer::secondsCertificateConnection();
}

int Config::getSecondsOTP()
{
    return ConnectionExpiryTimer::secondsOTP();
}

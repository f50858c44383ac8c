#pragma once

class QTimer;

// The timer that ends the life of the connected certificate. It lives as a
// child of Config, created on first use; these operations carry the logic of
// Config's startTimer, stopTimer and connectionVerificationSlot. GUI thread only.
class ConnectionExpiryTimer
{
public:
    static void start();
    // Does nothing while Config does not exist yet.
    static void stop();
    // Replaces the timer by a new, stopped one.
    static void replace();
    // The timer's handler: forgets the connected certificate.
    static void expire();

    static QTimer *timer();

    // The longest connection time the settings offer (a day), which also
    // bounds the session time a link may ask for.
    static constexpr int longestConnectionSeconds = 86400;

    // Seconds for the stored time codes: 0 is 1800, 10 is 86400, others are hours.
    static int secondsForCode(int code);
    static int secondsCertificateConnection();
    static int secondsOTP();

private:
    static QTimer *create();
};

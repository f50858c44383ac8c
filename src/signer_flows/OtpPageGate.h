#pragma once

#include <functional>

// The gate of the one-time-password page as the settings object drives it.
// The object behind it is a QObject child of the settings object.
class OtpPageGate
{
public:
    virtual ~OtpPageGate() = default;
    virtual bool isAuthenticated() const = 0;
    virtual void startAuthentication() = 0;
    virtual void deAuthenticate() = 0;

    // Called each time the gate opens, also when a dialog's answer opens it
    // later; the settings object tells the page.
    std::function<void()> onOpened;
};

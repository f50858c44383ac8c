#pragma once

// The gate of the one-time-password page as the settings object drives it.
// The object behind it is a QObject child of the settings object.
class OtpPageGate
{
public:
    virtual ~OtpPageGate() = default;
    virtual bool isAuthenticated() const = 0;
    virtual void startAuthentication() = 0;
    virtual void deAuthenticate() = 0;
};

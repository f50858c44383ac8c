/*
 * Guards the OTP page with a gate object that gateFactory creates on first need; without a gate
 * nothing counts as authenticated. startAuthentication begins the check, and the gate's onOpened
 * callback sets m_authenticated and emits otpGateOpened. getAuthenticated asks the gate again on
 * each call instead of relying on the flag.
 */
#include "Config.h"
#include "signer_flows/OtpPageGate.h"

#include <QDebug>

OtpPageGate *Config::gate()
{
    // A factory that returns null is asked again on the next call.
    if (!m_gate && gateFactory) {
        m_gate = gateFactory(this);
        if (m_gate)
            m_gate->onOpened = [this] {
                m_authenticated = true;
                emit otpGateOpened();
            };
    }
    return m_gate;
}

void Config::beginTokenBio()
{
    m_authenticated = gate() && m_gate->isAuthenticated();
}

bool Config::getAuthenticated()
{
    beginTokenBio();
    // A negative answer also ends the authenticating state, so this getter has a side effect.
    if (!m_authenticated)
        m_authenticating = false;
    return m_authenticated;
}

void Config::startAuthentication()
{
    gate();
    m_authenticating = true;
    if (!m_gate) {
        qWarning().noquote() << "Gate of the OTP page unavailable";
        m_authenticated = false;
        return;
    }
    m_gate->startAuthentication();
    m_authenticated = m_gate->isAuthenticated();
}

void Config::deAuthenticate()
{
    m_authenticated = false;
    // Uses the member, not gate(), so locking does not create a gate.
    if (m_gate)
        m_gate->deAuthenticate();
}

bool Config::getAuthenticating() const
{
    return m_authenticating;
}

void Config::setAuthenticating(bool authenticating)
{
    m_authenticating = authenticating;
}

void Config::otpPageStartedLoading()
{
    m_otpPageLoading = true;
}

void Config::otpPageDoneLoading()
{
    m_otpPageLoading = false;
}

bool Config::isOtpPageLoading() const
{
    return m_otpPageLoading;
}

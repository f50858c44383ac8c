/*
 * Holds the proxy settings, stores each change and applies it to the whole process through Qt. A
 * setter changes its member, persists it, emits the signal if it has one and calls
 * setApplicationProxy, which rebuilds the proxy from all the members. An empty host means the
 * proxy configuration of the system. The password can arrive later from the keychain through
 * proxyPasswordArrived, and whenProxyReady lets a caller wait for it for a limited time.
 */
#include "Config.h"
#include "KeychainValues.h"

#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QTimer>

#include <memory>
#include <utility>

bool Config::manualProxy() const
{
    return m_manualProxy;
}

void Config::setManualProxy(bool manual)
{
    // Switching off wipes host, port and credentials, in storage too; switching on leaves them as
    // they are.
    if (!manual)
        resetProxy();
    m_manualProxy = manual;
    persistManualProxy();
    emit manualProxyChanged();
    setApplicationProxy();
}

void Config::resetProxy()
{
    // With the host cleared first, the setApplicationProxy calls of the following steps all end at
    // the system configuration, so no half-reset proxy is applied.
    m_proxyHost.clear();
    persistProxyHost();
    emit proxyHostChanged();
    setApplicationProxy();
    setProxyPort(QStringLiteral("443"));
    setAnonymousUser(false);
}

QString Config::proxyHost() const
{
    return m_proxyHost;
}

void Config::setProxyHost(const QString &host)
{
    m_proxyHost = host;
    persistProxyHost();
    emit proxyHostChanged();
    setApplicationProxy();
}

QString Config::proxyPort() const
{
    return m_proxyPort;
}

void Config::setProxyPort(const QString &port)
{
    // An empty port falls back to 443, so the member and the stored value are not empty after this
    // call.
    m_proxyPort = port.isEmpty() ? QStringLiteral("443") : port;
    persistProxyPort();
    emit proxyPortChanged();
    setApplicationProxy();
}

bool Config::anonymousUser() const
{
    return m_anonymousUser;
}

// Despite the name, true is the state in which user name and password are loaded and sent to the
// proxy; false erases both from members and storage.
void Config::setAnonymousUser(bool anonymous)
{
    if (!anonymous)
        clearProxyCredentials();
    m_anonymousUser = anonymous;
    persistAnonymousUser();
    emit anonymousUserChanged();
    setApplicationProxy();
}

void Config::clearProxyCredentials()
{
    m_proxyUsername.clear();
    m_proxyPassword.clear();
    persistProxyUsernameAndPassword();
    emit proxyUsernameChanged();
    setApplicationProxy();
}

QString Config::proxyUsername() const
{
    return m_proxyUsername;
}

void Config::setProxyUsername(const QString &username)
{
    m_proxyUsername = username;
    persistProxyUsername();
    emit proxyUsernameChanged();
    setApplicationProxy();
}

QString Config::proxyPassword() const
{
    return m_proxyPassword;
}

void Config::setProxyPassword(const QString &password)
{
    m_proxyPassword = password;
    persistProxyPassword();
    setApplicationProxy();
}

void Config::setProxyUsernameAndPassword(const QString &username, const QString &password)
{
    m_proxyUsername = username;
    m_proxyPassword = password;
    persistProxyUsernameAndPassword();
    emit proxyUsernameChanged();
    setApplicationProxy();
}

// The credentials of the last run: the user name from the table at once, the
// password from the keychain when it answers (keychainValueArrived).
void Config::loadProxyUsername()
{
    if (!m_anonymousUser)
        return;
    m_proxyUsername = getConfigValue(USERNAME).toString();
    emit proxyUsernameChanged();
    setApplicationProxy();
}

void Config::loadProxyPassword()
{
    if (!m_anonymousUser)
        return;
    m_proxyPassword = getConfigValue(USER_PASSWORD).toString();
    setApplicationProxy();
}

// Takes over the keychain's answer without writing it back. The user hears of a locked keychain
// just when credentials are in use; the password is replaced in either case, also by an empty one.
void Config::proxyPasswordArrived(const QString &password, Keychain::Problem problem)
{
    if (problem == Keychain::Problem::Locked && m_anonymousUser)
        warnUser(QStringLiteral("Não foi possível ler a senha do proxy do chaveiro do sistema. ")
                 + Keychain::problemText(problem));
    m_proxyPassword = password;
    setApplicationProxy();
#if !defined(SIGNER_OZM_BUILD)
    // Emitted after the proxy has been applied, so callers released by whenProxyReady already run
    // with the password in place.
    emit proxyPasswordKnown();
#endif
}

#if !defined(SIGNER_OZM_BUILD)
// Runs then at once if no credentials are used, there is no m_keychainValues or the password is
// already known. Otherwise it runs on proxyPasswordKnown or after waitMs milliseconds. If context
// is destroyed before that, it does not run at all.
void Config::whenProxyReady(QObject *context, std::function<void()> then, int waitMs)
{
    if (!m_anonymousUser || !m_keychainValues || m_keychainValues->known(USER_PASSWORD)) {
        then();
        return;
    }
    // Whichever comes first runs then; the other finds it gone.
    auto pending = std::make_shared<std::function<void()>>(std::move(then));
    const auto runOnce = [pending] {
        // The shared function is emptied before it is called, so a signal or timeout that comes
        // while it runs finds nothing left to do.
        if (auto run = std::exchange(*pending, nullptr))
            run();
    };
    // If the timeout wins, this connection stays until the next signal, which then meets the
    // emptied function.
    connect(this, &Config::proxyPasswordKnown, context, runOnce, Qt::SingleShotConnection);
    QTimer::singleShot(waitMs, context, [pending, runOnce] {
        if (*pending)
            qWarning()
                << "Config: the keychain has not given the proxy password; going on without it";
        runOnce();
    });
}
#endif

void Config::persistManualProxy()
{
    setConfigValue(MANUAL_PROXY, m_manualProxy ? "true" : "false");
}

void Config::persistProxyHost()
{
    setConfigValue(PROXY_HOST, m_proxyHost);
}

void Config::persistProxyPort()
{
    setConfigValue(PROXY_PORT, m_proxyPort);
}

void Config::persistAnonymousUser()
{
    setConfigValue(ANONYMOUS_USER, m_anonymousUser ? "true" : "false");
}

void Config::persistProxyUsername()
{
    setConfigValue(USERNAME, m_proxyUsername);
}

bool Config::persistProxyPassword()
{
    // An empty password that could not be stored counts as success, since nothing of the user's is
    // lost.
    if (setConfigValue(USER_PASSWORD, m_proxyPassword) || m_proxyPassword.isEmpty())
        return true;
    warnUser(keychainFailureText(USER_PASSWORD, Keychain::system().knownProblem()));
    return false;
}

void Config::persistProxyUsernameAndPassword()
{
    persistProxyUsername();
    persistProxyPassword();
}

void Config::setApplicationProxy()
{
    // Without a host the other members are ignored and Qt asks the system for the proxy.
    if (m_proxyHost.isEmpty()) {
        QNetworkProxyFactory::setUseSystemConfiguration(true);
        return;
    }
    QNetworkProxy proxy(QNetworkProxy::HttpProxy, m_proxyHost);
    // Text that is not a number, or one above 65535 such as 70000, turns into port 0.
    if (!m_proxyPort.isEmpty())
        proxy.setPort(m_proxyPort.toUShort());
    if (m_anonymousUser) {
        if (!m_proxyUsername.isEmpty())
            proxy.setUser(m_proxyUsername);
        if (!m_proxyPassword.isEmpty())
            proxy.setPassword(m_proxyPassword);
    }
    // The system configuration is switched off before the proxy built from the members takes its
    // place.
    QNetworkProxyFactory::setUseSystemConfiguration(false);
    QNetworkProxy::setApplicationProxy(proxy);
}

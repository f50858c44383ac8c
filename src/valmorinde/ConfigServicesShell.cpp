/*
 * Opens the onboarding and product pages and reports the proxy Qt is using. openOnboarding resumes
 * at m_onboardingSavePoint if isProductPage accepts it and otherwise starts at the default page;
 * the web view gets two slots as text, and these just log. closeApplication opens the product site
 * and then ends the event loop.
 */
#include "Config.h"

#include "dialogs/UtilsFactory.h"
#include "signer_build_settings.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDesktopServices>
#include <QNetworkProxy>
#include <QUrl>

namespace {

QString productSite()
{
    return QStringLiteral("https://") + QStringLiteral(SIGNER_PRODUCT_DOMAIN);
}

// Only pages of the product's own site over https are reopened.
bool isProductPage(const QString &address)
{
    // Strict mode makes a malformed address invalid instead of repairing it.
    const QUrl url(address, QUrl::StrictMode);
    const QString domain = QStringLiteral(SIGNER_PRODUCT_DOMAIN);
    const QString host = url.host().toLower();
    return url.isValid() && url.scheme() == QLatin1String("https") && url.userInfo().isEmpty()
           && (host == domain || host.endsWith(QLatin1Char('.') + domain));
}

} // namespace

QString Config::getSOProxyHost() const
{
    // Reads the proxy of the whole process, which setApplicationProxy fills from a configured
    // host.
    return QNetworkProxy::applicationProxy().hostName();
}

QString Config::getSOProxyPort() const
{
    return QString::number(QNetworkProxy::applicationProxy().port());
}

QString Config::linkHost()
{
    return QStringLiteral(SIGNER_LINK_HOST);
}

QString Config::onboardingDefaultPage()
{
    return productSite() + QStringLiteral("/onboarding/index.html");
}

void Config::openOnboarding()
{
    QString url = onboardingDefaultPage();
    if (!m_onboardingSavePoint.isEmpty()) {
        if (isProductPage(m_onboardingSavePoint))
            url = m_onboardingSavePoint;
        else
            qWarning().noquote() << "Onboarding save point ignored: not a page of the product site";
    }
    // Both slot texts have to match the signatures below, misspelling included, as Qt resolves
    // them at run time.
    UtilsFactory::getUtils()->webViewAuthorize(url, this, "1recievedOnboarding(QString)",
                                               "1recievedOnboardingClose()", true);
}

void Config::recievedOnboarding(const QString &url)
{
    qInfo().noquote() << "Recieved Onboarding url " + url;
}

void Config::recievedOnboardingClose()
{
    qInfo().noquote() << "Recieved Onboarding close";
}

void Config::closeApplication()
{
    qInfo().noquote() << "Closing application";
    QDesktopServices::openUrl(QUrl(productSite()));
    QCoreApplication::exit(0);
}

void Config::retry() {}

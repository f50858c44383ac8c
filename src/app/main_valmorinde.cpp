// Entry point of Valmorinde.

#include "app/StartupSteps.h"
#include "signer_build_settings.h"
#include "utils/ScreenProbe.h"

#include <QApplication>
#include <QDebug>
#include <QIcon>
#include <QLibrary>
#include <QtWebEngineQuick/qtwebenginequickglobal.h>

#include <memory>

namespace {

constexpr const char* kProgramKey = "Valmorinde";

// The web engine's library (and the many it needs) is loaded only here, in
// the primary instance: a later launch hands its link over without loading
// it. The program is linked with --as-needed, so nothing loads it earlier.
void initializeWebEngine()
{
    using Initialize = decltype(&QtWebEngineQuick::initialize);
    QLibrary library(QStringLiteral("Qt6WebEngineQuick"), 6);
    // QtWebEngineQuick::initialize() under the C++ ABI's name.
    const auto initialize = reinterpret_cast<Initialize>(library.resolve("_ZN16QtWebEngineQuick10initializeEv"));
    if (initialize)
        initialize();
    else
        qCritical().noquote() << "Web engine unavailable: " + library.errorString();
}

void setApplicationNames()
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QCoreApplication::setOrganizationName(QStringLiteral("Valmorinde"));
    QCoreApplication::setApplicationName(QStringLiteral("Valmorinde"));
    QCoreApplication::setOrganizationDomain(QStringLiteral(SIGNER_PRODUCT_DOMAIN));
}

} // namespace

int main(int argc, char* argv[])
{
    Q_INIT_RESOURCE(resources);
    Q_INIT_RESOURCE(screens);
    StartupSteps::prepareLogging(true);
    setApplicationNames();
    return StartupSteps::runSingleInstance(argc, argv, QString::fromLatin1(kProgramKey), [&argc, argv] {
        // Qt 6 needs the web engine set up before the application object exists.
        initializeWebEngine();
        auto app = std::make_unique<QApplication>(argc, argv);
        app->setWindowIcon(QIcon(QStringLiteral(":images/icon.png")));
        app->setQuitOnLastWindowClosed(false);
        ScreenProbe::listenWhenAsked();
        return app;
    });
}

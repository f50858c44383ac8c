// Entry point of Valmorinde.

#include "StartupArguments.h"
#include "app/ProgramStartup.h"
#include "app/StartupSteps.h"
#include "platform/SingleInstance.h"
#include "signer_build_settings.h"
#include "utils/ScreenProbe.h"
#include "utils/Utils.h"

#include <QApplication>
#include <QIcon>
#include <QtWebEngineQuick/qtwebenginequickglobal.h>

#include <memory>

namespace {

constexpr const char* kProgramKey = "Valmorinde";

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
    // Qt 6 needs the web engine set up before the application object exists.
    QtWebEngineQuick::initialize();
    QApplication app(argc, argv);
    const StartupArguments args = StartupArguments::parse(app.arguments());
    app.setWindowIcon(QIcon(QStringLiteral(":images/icon.png")));
    app.setQuitOnLastWindowClosed(false);

    std::unique_ptr<SingleInstance> instance(
        SingleInstance::create(QString::fromLatin1(kProgramKey), Utils::getSignerHome()));
    if (const auto exitCode = StartupSteps::handOverToPrimary(*instance, app.arguments()))
        return *exitCode;
    ScreenProbe::listenWhenAsked();
    return StartupSteps::runGuarded([&] {
        ProgramStartup startup(args, *instance);
        return startup.start() ? QCoreApplication::exec() : 1;
    });
}

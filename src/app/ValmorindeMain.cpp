#include "app/ValmorindeMain.h"

#include "StartupArguments.h"
#include "app/ProgramStartup.h"
#include "app/StartupCommon.h"
#include "platform/CoreDumps.h"
#include "signer_build_settings.h"

#include <QApplication>
#include <QQuickWindow>

#include <memory>

namespace {

constexpr const char *kProgramKey = "Valmorinde";

// What the web engine needs before the application object exists: contexts
// shared between threads (set with the names below) and the OpenGL scene
// graph. Its libraries then load with the first web view, in the primary
// instance only; a start that shows none never maps them.
void prepareForWebEngine()
{
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
}

void setApplicationNames()
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QCoreApplication::setOrganizationName(QStringLiteral("Valmorinde"));
    QCoreApplication::setApplicationName(QStringLiteral("Valmorinde"));
    QCoreApplication::setOrganizationDomain(QStringLiteral(SIGNER_PRODUCT_DOMAIN));
}

} // namespace

int runValmorinde(int &argc, char **argv, const std::function<void()> &whenBuilt)
{
    CoreDumps::forbid();
    Q_INIT_RESOURCE(resources);
    StartupCommon::prepareLogging(true);
    setApplicationNames();
    return StartupCommon::runSingleInstance(
        argc, argv, QString::fromLatin1(kProgramKey),
        [&argc, argv] {
            prepareForWebEngine();
            auto app = std::make_unique<QApplication>(argc, argv);
            app->setQuitOnLastWindowClosed(false);
            return app;
        },
        [&whenBuilt](const StartupArguments &args, SingleInstance &instance) {
            ProgramStartup startup(args, instance);
            if (!startup.start())
                return 1;
            if (whenBuilt)
                startup.whenBuilt(whenBuilt);
            return QCoreApplication::exec();
        });
}

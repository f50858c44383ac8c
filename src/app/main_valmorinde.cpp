// Entry point of Valmorinde.

#include "StartupArguments.h"
#include "app/ProgramModule.h"
#include "app/StartupSteps.h"
#include "app/ValmorindeWindow.h"
#include "app/WindowFonts.h"
#include "platform/CoreDumps.h"
#include "platform/FontCache.h"
#include "platform/HeapGrowth.h"
#include "signer_build_settings.h"

#include <QApplication>
#include <QDebug>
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

int main(int argc, char *argv[])
{
    CoreDumps::forbid();
    HeapGrowth::growInLargeSteps();
    FontCache::warmUpInBackground();
    Q_INIT_RESOURCE(resources);
    Q_INIT_RESOURCE(screens);
    StartupSteps::prepareLogging(true);
    setApplicationNames();
    return StartupSteps::runSingleInstance(
        argc, argv, QString::fromLatin1(kProgramKey),
        [&argc, argv] {
            prepareForWebEngine();
            auto app = std::make_unique<QApplication>(argc, argv);
            app->setQuitOnLastWindowClosed(false);
            WindowFonts::loadInBackground();
            return app;
        },
        [](const StartupArguments &args, SingleInstance &instance) {
            ValmorindeWindow window;
            if (!window.load(args.show))
                return 1;
            ProgramModule program;
            window.whenDrawn([&] {
                if (!program.start(args, instance, window, StartupSteps::homeCheck()))
                    QCoreApplication::exit(1);
            });
            const int status = QCoreApplication::exec();
            program.stop();
            return status;
        });
}

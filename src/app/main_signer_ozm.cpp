// Entry point of signer-ozm, the earlier build.

#include "StartupArguments.h"
#include "app/ProgramStartup.h"
#include "app/StartupSteps.h"
#include "platform/SingleInstance.h"
#include "utils/Utils.h"

#include <QApplication>

#include <memory>

namespace {

constexpr const char* kProgramKey = "signer-ozm";

} // namespace

int main(int argc, char* argv[])
{
    Q_INIT_RESOURCE(resources);
    Q_INIT_RESOURCE(screens);
    StartupSteps::prepareLogging(false);
    QApplication app(argc, argv);
    const StartupArguments args = StartupArguments::parse(app.arguments());

    std::unique_ptr<SingleInstance> instance(
        SingleInstance::create(QString::fromLatin1(kProgramKey), Utils::getSignerHome()));
    if (const auto exitCode = StartupSteps::handOverToPrimary(*instance, app.arguments()))
        return *exitCode;
    return StartupSteps::runGuarded([&] {
        ProgramStartup startup(args, *instance);
        return startup.start() ? QCoreApplication::exec() : 1;
    });
}

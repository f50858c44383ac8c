// Entry point of signer-ozm.

#include "StartupArguments.h"
#include "app/ProgramStartup.h"
#include "app/StartupCommon.h"
#include "platform/CoreDumps.h"

#include <QApplication>

#include <memory>

namespace {

constexpr const char *kProgramKey = "signer-ozm";

} // namespace

int main(int argc, char *argv[])
{
    CoreDumps::forbid();
    Q_INIT_RESOURCE(resources);
    StartupCommon::prepareLogging(false);
    StartupCommon::pruneOldLogs();
    return StartupCommon::runSingleInstance(
        argc, argv, QString::fromLatin1(kProgramKey),
        [&argc, argv] { return std::make_unique<QApplication>(argc, argv); },
        [](const StartupArguments &args, SingleInstance &instance) {
            ProgramStartup startup(args, instance);
            return startup.start() ? QCoreApplication::exec() : 1;
        });
}

// Entry point of signer-ozm, the earlier build.

#include "app/StartupSteps.h"

#include <QApplication>

#include <memory>

namespace {

constexpr const char *kProgramKey = "signer-ozm";

} // namespace

int main(int argc, char *argv[])
{
    Q_INIT_RESOURCE(resources);
    Q_INIT_RESOURCE(screens);
    StartupSteps::prepareLogging(false);
    return StartupSteps::runSingleInstance(
        argc, argv, QString::fromLatin1(kProgramKey),
        [&argc, argv] { return std::make_unique<QApplication>(argc, argv); });
}

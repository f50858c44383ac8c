// Entry points of the module Valmorinde's executable loads after its first
// frame (ProgramModule): the program, with its own copy of the log handler,
// which follows the settings.

#include "app/ValmorindeProgram.h"
#include "utils/ScreenProbe.h"
#include "utils/Utils.h"

#include <QQmlApplicationEngine>

extern "C" Q_DECL_EXPORT ValmorindeProgram *valmorindeProgramStart(const StartupArguments *args,
                                                                   SingleInstance *instance,
                                                                   QQmlApplicationEngine *engine,
                                                                   QObject *root,
                                                                   const SignerHomeCheck *homeCheck)
{
    qInstallMessageHandler(Utils::logOutput);
    ScreenProbe::listenWhenAsked();
    auto *program = new ValmorindeProgram(
        *args, *instance, std::unique_ptr<QQmlApplicationEngine>(engine), root, *homeCheck);
    program->start();
    return program;
}

extern "C" Q_DECL_EXPORT void valmorindeProgramStop(ValmorindeProgram *program)
{
    delete program;
}

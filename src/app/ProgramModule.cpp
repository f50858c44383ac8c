/*
 * Finds the library's start and stop functions by name, creates the program through one and frees
 * it through the other, keeping the pointer in between.
 */
#include "app/ProgramModule.h"

#include "app/ValmorindeProgram.h"
#include "app/ValmorindeWindow.h"

#include <QCoreApplication>
#include <QDebug>
#include <QQmlApplicationEngine>

namespace {

constexpr const char *kModuleFile = "/libValmorinde-program.so";

} // namespace

ProgramModule::~ProgramModule()
{
    stop();
}

bool ProgramModule::start(const StartupArguments &args, SingleInstance &instance,
                          ValmorindeWindow &window, const SignerHomeCheck &homeCheck)
{
    // Only the file installed beside the executable, never one found on a search path.
    m_library.setFileName(QCoreApplication::applicationDirPath()
                          + QString::fromLatin1(kModuleFile));
    const auto start =
        reinterpret_cast<ValmorindeProgramStart>(m_library.resolve(kValmorindeProgramStart));
    m_stop = reinterpret_cast<ValmorindeProgramStop>(m_library.resolve(kValmorindeProgramStop));
    // Both are required: a program that could be started but not stopped would never be freed.
    if (!start || !m_stop) {
        qCritical().noquote() << "The program could not be loaded:" << m_library.errorString();
        m_stop = nullptr;
        return false;
    }
    // Read in its own statement because arguments are evaluated in no fixed order, and
    // takeEngine() might otherwise run first.
    QObject *root = window.root();
    m_program = start(&args, &instance, window.takeEngine().release(), root, &homeCheck);
    return m_program != nullptr;
}

void ProgramModule::stop()
{
    if (m_program && m_stop)
        m_stop(m_program);
    // Cleared so that the destructor does nothing after an explicit stop().
    m_program = nullptr;
}

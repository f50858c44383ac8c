#pragma once

#include <QLibrary>

class SignerHomeCheck;
class SingleInstance;
class ValmorindeProgram;
class ValmorindeWindow;
struct StartupArguments;

// The part of Valmorinde its first frame does not need, with the libraries
// only it uses (database, cryptography, smart cards, keychain, gateway),
// loaded from the library beside the executable once that frame is drawn.
class ProgramModule
{
public:
    ~ProgramModule();

    // Loads the module and starts the program in it, which takes the
    // window's engine over; false, logged, when the module or its entry
    // points are missing.
    bool start(const StartupArguments &args, SingleInstance &instance, ValmorindeWindow &window,
               const SignerHomeCheck &homeCheck);
    // Frees the program and, with it, the engine.
    void stop();

private:
    QLibrary m_library;
    ValmorindeProgram *m_program = nullptr;
    void (*m_stop)(ValmorindeProgram *) = nullptr;
};

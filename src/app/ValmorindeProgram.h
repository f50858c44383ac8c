#pragma once

#include "StartupArguments.h"

#include <memory>

class QObject;
class QQmlApplicationEngine;
class SignerHomeCheck;
class SingleInstance;

// Everything of Valmorinde after its window's first frame: the database and
// settings, the lists, the controllers and the page first, then later
// launches' messages, the rest of the window and the services. It takes the window's engine over
// and frees everything in reverse order of creation. GUI thread only.
class ValmorindeProgram
{
public:
    ValmorindeProgram(const StartupArguments &args, SingleInstance &instance,
                      std::unique_ptr<QQmlApplicationEngine> engine, QObject *root,
                      const SignerHomeCheck &homeCheck);
    ~ValmorindeProgram();

    // Builds what the page needs and the page itself.
    void start();
    // Builds the rest once the page is drawn: the dialogs, the tray, the
    // routing of links and later launches, the services.
    void finish();

    class Objects;

private:
    std::unique_ptr<Objects> m_objects;
};

#include "app/ProgramStartup.h"

ProgramStartup::~ProgramStartup() = default;

bool ProgramStartup::start()
{
    return m_steps->start();
}

QObject *ProgramStartup::mainWindow() const
{
    return m_steps->root();
}

QQmlApplicationEngine *ProgramStartup::engine() const
{
    return m_steps->engine();
}

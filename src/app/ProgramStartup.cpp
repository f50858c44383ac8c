/*
 * Passes each call on to the Steps object, so what start-up does depends on the steps the program
 * supplies.
 */
#include "app/ProgramStartup.h"

ProgramStartup::~ProgramStartup() = default;

bool ProgramStartup::start()
{
    return m_steps->start();
}

void ProgramStartup::whenBuilt(std::function<void()> next)
{
    m_steps->whenBuilt(std::move(next));
}

QObject *ProgramStartup::mainWindow() const
{
    return m_steps->root();
}

QQmlApplicationEngine *ProgramStartup::engine() const
{
    return m_steps->engine();
}

#pragma once

#include <functional>
#include <memory>

class QObject;
class QQmlApplicationEngine;
class SingleInstance;
struct StartupArguments;

// Start-up and shutdown of the program's primary instance: start() builds
// every long-lived object in start-up order and loads the main window; the
// destructor frees them in reverse. The event loop is the caller's. Each
// program's own start-up file supplies the steps (ValmorindeStartup.cpp,
// SignerOzmStartup.cpp). GUI thread only.
class ProgramStartup
{
public:
    class Steps
    {
    public:
        virtual ~Steps() = default;
        virtual bool start() = 0;
        virtual QObject *root() const = 0;
        virtual QQmlApplicationEngine *engine() const = 0;
        // Runs next once everything start() builds is there: at once, unless
        // part of it comes later.
        virtual void whenBuilt(std::function<void()> next) { next(); }
    };

    ProgramStartup(const StartupArguments &args, SingleInstance &instance);
    ~ProgramStartup();

    // False when the main window could not be loaded.
    bool start();

    // Runs next once the whole program is built (Steps::whenBuilt).
    void whenBuilt(std::function<void()> next);

    QObject *mainWindow() const;
    QQmlApplicationEngine *engine() const;

private:
    std::unique_ptr<Steps> m_steps;
};

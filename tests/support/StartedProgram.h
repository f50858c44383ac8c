#pragma once

#include "FreshDatabase.h"
#include "StartupArguments.h"
#include "Wait.h"
#include "WindowWalk.h"
#include "app/ProgramStartup.h"
#include "dialogs/Utils.h"
#include "dialogs/UtilsFactory.h"
#include "platform/SingleInstance.h"

#include <QCoreApplication>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickWindow>
#include <QTest>

#include <memory>

// The current program as its own start-up builds it, over a fresh home: the
// one running instance, the real main window, every context object and link
// route start-up makes, and the real desktop dialogs unless the test records
// them. The window is loaded at once; the rest of the program comes once its
// first frame is drawn (waitUntilBuilt). QML problems are recorded from the
// start (WindowWalk). Start-up's own services run too: give the test the
// netns rig, so that nothing leaves the machine.
class StartedProgram
{
public:
    enum class Dialogs { Real, Recorded };
    // Later: the test prepares the database first, then calls start().
    enum class Start { Now, Later };

    explicit StartedProgram(Dialogs dialogs = Dialogs::Real, Start when = Start::Now)
        : m_database(FreshDatabase::Start::DatabaseOnly)
    {
        WindowWalk::install();
        WindowWalk::problems().clear();
        if (dialogs == Dialogs::Real)
            UtilsFactory::setUtilsForTesting(nullptr);
        m_instance.reset(
            SingleInstance::create(QStringLiteral("started-program-test"), Utils::getSignerHome()));
        if (when == Start::Now)
            start();
    }

    // Runs start-up: true once the window is loaded (nothing drawn yet).
    bool start()
    {
        if (m_startup || !m_instance->isPrimary())
            return false;
        m_startup = std::make_unique<ProgramStartup>(
            StartupArguments::parse({QCoreApplication::applicationFilePath()}), *m_instance);
        if (!m_startup->start())
            return false;
        m_window = qobject_cast<QQuickWindow *>(m_startup->mainWindow());
        m_startup->whenBuilt([this] { m_built = true; });
        return !m_window.isNull();
    }
    bool built() const { return m_built; }

    ~StartedProgram()
    {
        if (m_window)
            m_window->hide();
        WindowWalk::closePopups();
        m_startup.reset();
        m_instance.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    StartedProgram(const StartedProgram &) = delete;
    StartedProgram &operator=(const StartedProgram &) = delete;

    // Shows the window and waits until the whole program is built.
    bool showAndWaitUntilBuilt()
    {
        if (!m_window)
            return false;
        m_window->show();
        return QTest::qWaitForWindowExposed(m_window, scaledWait(5000)) && waitUntilBuilt();
    }
    bool waitUntilBuilt()
    {
        return waitUntil([this] { return m_built; }, 10000);
    }

    // The start of a window test: a program started, its window shown and the
    // whole program built; null when any of that failed.
    static std::unique_ptr<StartedProgram> shownAndBuilt(Dialogs dialogs = Dialogs::Real)
    {
        auto program = std::make_unique<StartedProgram>(dialogs);
        if (!program->showAndWaitUntilBuilt())
            return nullptr;
        return program;
    }

    // The end of a window test: ends the program and fails the test on any
    // QML problem recorded until then.
    static void endWithoutProblems(std::unique_ptr<StartedProgram> &program)
    {
        const QStringList recorded = problems();
        program.reset();
        QVERIFY2(recorded.isEmpty(), qPrintable(recorded.join(QLatin1Char('\n'))));
    }

    QQuickWindow *window() const { return m_window; }
    QQmlApplicationEngine *engine() const { return m_startup ? m_startup->engine() : nullptr; }
    FreshDatabase &database() { return m_database; }

    // A context object start-up set, by its name in the screens.
    template <typename T>
    T *contextObject(const char *name) const
    {
        QQmlApplicationEngine *qml = engine();
        return qml ? qobject_cast<T *>(qml->rootContext()
                                           ->contextProperty(QString::fromLatin1(name))
                                           .template value<QObject *>())
                   : nullptr;
    }

    QObject *child(const char *name) const
    {
        return WindowWalk::child(m_window, QString::fromLatin1(name));
    }
    QObject *stack() const { return child("StackView"); }
    QObject *currentItem() const { return WindowWalk::currentPage(m_window); }
    QString currentPage() const { return WindowWalk::currentPageName(m_window); }

    // QML warnings and errors since the program started (or the last clear).
    static QStringList problems() { return WindowWalk::problems(); }

private:
    FreshDatabase m_database;
    std::unique_ptr<SingleInstance> m_instance;
    std::unique_ptr<ProgramStartup> m_startup;
    QPointer<QQuickWindow> m_window;
    bool m_built = false;
};

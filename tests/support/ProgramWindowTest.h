#pragma once

#include "ScreenMembers.h"
#include "StartupArguments.h"
#include "WindowWalk.h"
#include "app/ProgramStartup.h"
#include "dialogs/Utils.h"
#include "platform/SingleInstance.h"

#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickWindow>
#include <QTest>

#include <memory>

// The base of the tests that walk a program's real start-up and main window:
// it starts the program as the one running instance and reaches the window's
// items by object name. QML warnings are recorded from the start.
class ProgramWindowTest : public QObject
{
protected:
    std::unique_ptr<SingleInstance> m_instance;
    std::unique_ptr<ProgramStartup> m_startup;
    QQuickWindow *m_window = nullptr;

    void startProgram(const QString &instanceName, const QStringList &arguments)
    {
        WindowWalk::install();
        m_instance.reset(SingleInstance::create(instanceName, Utils::getSignerHome()));
        QVERIFY(m_instance->isPrimary());
        m_startup =
            std::make_unique<ProgramStartup>(StartupArguments::parse(arguments), *m_instance);
        QVERIFY(m_startup->start());
        m_window = qobject_cast<QQuickWindow *>(m_startup->mainWindow());
        QVERIFY(m_window);
    }

    void stopProgram()
    {
        m_startup.reset();
        m_instance.reset();
    }

    // Fails the running test on any QML problem recorded since the last check.
    static void checkNoQmlProblems()
    {
        const QString problems = WindowWalk::takeProblems();
        QVERIFY2(problems.isEmpty(), qPrintable(problems));
    }

    // Members the screen's file uses that this program's context lacks.
    QStringList missingMembers(const QString &screen) const
    {
        return ScreenMembers::missingMembers(m_startup->engine()->rootContext(), {screen});
    }

    QObject *page() const { return WindowWalk::currentPage(m_window); }
    QObject *onPage(const char *name) const
    {
        return WindowWalk::child(page(), QString::fromLatin1(name));
    }
    QObject *inWindow(const char *name) const
    {
        return WindowWalk::child(m_window, QString::fromLatin1(name));
    }

    void goTo(const char *entry, const char *pageName)
    {
        QVERIFY(WindowWalk::chooseMenu(m_window, QString::fromLatin1(entry)));
        QCOMPARE(WindowWalk::currentPageName(m_window), QString::fromLatin1(pageName));
    }

    static bool opened(QObject *popup) { return popup && popup->property("visible").toBool(); }
};

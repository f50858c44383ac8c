#include "app/ValmorindeWindow.h"

#include "app/StartupSteps.h"
#include "app/WindowFonts.h"
#include "utils/Utils.h"

#include <QDebug>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTimer>

ValmorindeWindow::ValmorindeWindow() = default;

ValmorindeWindow::~ValmorindeWindow() = default;

bool ValmorindeWindow::load(bool show)
{
    WindowFonts::ensureLoaded();
    m_engine = std::make_unique<QQmlApplicationEngine>();
    m_root = StartupSteps::loadMainWindow(*m_engine, m_mainUrl);
    if (!m_root)
        return false;
    StartupSteps::bringToFront(m_root);
    StartupSteps::exitWhenMainWindowFails(*m_engine, m_mainUrl, 1);
    if (!Utils::runningOnDesktop() || show)
        m_root->setProperty("visible", true);
    return true;
}

void ValmorindeWindow::whenDrawn(std::function<void()> next)
{
    m_next = std::move(next);
    auto *window = qobject_cast<QQuickWindow *>(m_root);
    if (!window || !window->isVisible()) {
        drawn(false);
        return;
    }
    m_firstFrame = QObject::connect(
        window, &QQuickWindow::frameSwapped, m_engine.get(), [this] { drawn(true); },
        Qt::QueuedConnection);
    QTimer::singleShot(kFirstFrameWaitMs, m_engine.get(), [this] { drawn(false); });
}

void ValmorindeWindow::drawn(bool frame)
{
    if (!m_next)
        return;
    QObject::disconnect(m_firstFrame);
    qInfo() << (frame ? "First frame drawn" : "No frame drawn yet");
    const std::function<void()> next = std::move(m_next);
    m_next = nullptr;
    next();
}

void ValmorindeWindow::logWhenReady()
{
    auto *window = qobject_cast<QQuickWindow *>(m_root);
    if (!window || !window->isVisible())
        return;
    QObject::connect(
        window, &QQuickWindow::frameSwapped, window, [] { qInfo() << "Window ready"; },
        static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::SingleShotConnection));
    window->update();
}

std::unique_ptr<QQmlApplicationEngine> ValmorindeWindow::takeEngine()
{
    return std::move(m_engine);
}

#include "app/ValmorindeWindowLoader.h"

#include "app/StartupCommon.h"
#include "app/WindowFonts.h"
#include "dialogs/Utils.h"

#include <QDebug>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTimer>

ValmorindeWindowLoader::ValmorindeWindowLoader() = default;

ValmorindeWindowLoader::~ValmorindeWindowLoader() = default;

bool ValmorindeWindowLoader::load(bool show)
{
    WindowFonts::ensureLoaded();
    m_engine = std::make_unique<QQmlApplicationEngine>();
    m_root = StartupCommon::loadMainWindow(*m_engine, m_mainUrl);
    if (!m_root)
        return false;
    StartupCommon::bringToFront(m_root);
    StartupCommon::exitWhenMainWindowFails(*m_engine, m_mainUrl, 1);
    if (!Utils::runningOnDesktop() || show)
        m_root->setProperty("visible", true);
    return true;
}

void ValmorindeWindowLoader::whenDrawn(std::function<void()> next, const char *drawnLine)
{
    m_next = std::move(next);
    m_drawnLine = drawnLine;
    auto *window = qobject_cast<QQuickWindow *>(m_root);
    if (!window || !window->isVisible()) {
        drawn(false);
        return;
    }
    // The window, not the engine: the program takes the engine after the first frame.
    m_firstFrame = QObject::connect(
        window, &QQuickWindow::frameSwapped, window, [this] { drawn(true); }, Qt::QueuedConnection);
    QTimer::singleShot(kFirstFrameWaitMs, window, [this] { drawn(false); });
    window->update();
}

void ValmorindeWindowLoader::drawn(bool frame)
{
    if (!m_next)
        return;
    QObject::disconnect(m_firstFrame);
    // Only the first wait says when no frame came: the log's start marker.
    if (frame)
        qInfo() << m_drawnLine;
    else if (m_drawnLine == kFirstFrameLine)
        qInfo() << "No frame drawn yet";
    const std::function<void()> next = std::move(m_next);
    m_next = nullptr;
    next();
}

std::unique_ptr<QQmlApplicationEngine> ValmorindeWindowLoader::takeEngine()
{
    return std::move(m_engine);
}

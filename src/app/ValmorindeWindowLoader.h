#pragma once

#include <QMetaObject>
#include <QUrl>

#include <functional>
#include <memory>

class QObject;
class QQmlApplicationEngine;

// Loads Valmorinde's main window before the rest of the program: the engine
// and main.qml, whose first frame needs nothing else. Whatever
// comes next is started by whenDrawn. GUI thread only.
class ValmorindeWindowLoader
{
public:
    ValmorindeWindowLoader();
    ~ValmorindeWindowLoader();

    // Loads and shows the window (hidden on a desktop unless show); false,
    // logged, when main.qml could not be loaded.
    bool load(bool show);

    // Runs next once, after the window's next frame (drawnLine in the log),
    // or at once for a window that is not shown, or after a second for one
    // that draws nothing ("No frame drawn yet"). Start-up waits so for the
    // first frame, then for the one with the page ("Window ready").
    static constexpr const char *kFirstFrameLine = "First frame drawn";
    void whenDrawn(std::function<void()> next, const char *drawnLine = kFirstFrameLine);

    QQmlApplicationEngine *engine() const { return m_engine.get(); }
    QObject *root() const { return m_root; }
    // The engine, with its window, for the program to keep: the objects the
    // screens use must outlive it.
    std::unique_ptr<QQmlApplicationEngine> takeEngine();

private:
    void drawn(bool frame);

    std::unique_ptr<QQmlApplicationEngine> m_engine;
    QObject *m_root = nullptr;
    const QUrl m_mainUrl{QStringLiteral("qrc:/qml/main.qml")};
    std::function<void()> m_next;
    const char *m_drawnLine = nullptr;
    QMetaObject::Connection m_firstFrame;
    static constexpr int kFirstFrameWaitMs = 1000;
};

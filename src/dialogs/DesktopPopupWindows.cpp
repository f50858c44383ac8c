/*
 * Keeps a list of the open pop-ups for each kind, oldest first, and ties a window's lifetime to
 * its visibility. Hiding a window leads through hidden to releaseWindow, which drops it from its
 * list at once but leaves the deletion to the event loop, so a caller may still use the pointer
 * until control returns there. Lookups first prune the windows deleted elsewhere.
 */
#include "dialogs/DesktopPopupWindows.h"

#include <QQuickItem>
#include <QQuickView>

#include <utility>

namespace {

// Every tracked window is a live QQuickView whenever a caller asks for one.
QQuickView *viewOf(const QPointer<QWindow> &window)
{
    return static_cast<QQuickView *>(window.data());
}

} // namespace

DesktopPopupWindows::DesktopPopupWindows(QObject *parent) : QObject(parent) {}

DesktopPopupWindows::~DesktopPopupWindows()
{
    // The table is emptied first: a window that hides while it is being deleted is then not found
    // by hidden and not scheduled for a second deletion.
    const auto windows = std::exchange(m_windows, {});
    for (const QList<QPointer<QWindow>> &kind : windows) {
        for (const QPointer<QWindow> &window : kind)
            delete window.data();
    }
}

void DesktopPopupWindows::add(Kind kind, QQuickView *view)
{
    prune(kind);
    QWindow *window = view;
    m_windows[kind].append(window);
    connect(window, &QWindow::visibleChanged, this, [this, window](bool visible) {
        if (!visible)
            hidden(window);
    });
}

void DesktopPopupWindows::hidden(QWindow *window)
{
    for (auto it = m_windows.begin(); it != m_windows.end(); ++it) {
        if (it->contains(window)) {
            releaseWindow(static_cast<Kind>(it.key()), window);
            return;
        }
    }
}

QQuickView *DesktopPopupWindows::latest(Kind kind) const
{
    prune(kind);
    const QList<QPointer<QWindow>> windows = m_windows.value(kind);
    return windows.isEmpty() ? nullptr : viewOf(windows.constLast());
}

QQuickView *DesktopPopupWindows::find(Kind kind, QObject *source) const
{
    prune(kind);
    const QList<QPointer<QWindow>> windows = m_windows.value(kind);
    if (!source)
        return windows.isEmpty() ? nullptr : viewOf(windows.constLast());
    // A signal may come from the window (closing) or from its scene root (close, done), so both
    // are compared. No match gives null, not the latest, so a late signal cannot release another
    // window.
    for (const QPointer<QWindow> &window : windows) {
        QQuickView *view = viewOf(window);
        if (window.data() == source || view->rootObject() == source)
            return view;
    }
    return nullptr;
}

void DesktopPopupWindows::release(Kind kind, QQuickView *view)
{
    releaseWindow(kind, view);
}

void DesktopPopupWindows::releaseWindow(Kind kind, QWindow *window)
{
    if (!window)
        return;
    m_windows[kind].removeAll(QPointer<QWindow>(window));
    window->deleteLater();
}

int DesktopPopupWindows::count(Kind kind) const
{
    prune(kind);
    return static_cast<int>(m_windows.value(kind).size());
}

void DesktopPopupWindows::prune(Kind kind) const
{
    auto it = m_windows.find(kind);
    if (it != m_windows.end())
        it->removeAll(QPointer<QWindow>());
}

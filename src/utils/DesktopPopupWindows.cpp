/*
 * Keeps the open pop-up windows in one list per kind, oldest first, and deletes each once it is
 * hidden. add hooks a window's visibility to hidden, which passes it to release. QPointer entries
 * turn null when a window is deleted elsewhere, so the lookups prune first.
 */
#include "utils/DesktopPopupWindows.h"

#include <QQuickItem>
#include <QQuickView>

DesktopPopupWindows::DesktopPopupWindows(QObject *parent)
    : QObject(parent)
{
}

DesktopPopupWindows::~DesktopPopupWindows()
{
    for (const auto &windows : std::as_const(m_windows)) {
        // A window already deleted elsewhere reads as null here, and deleting null does nothing.
        for (const QPointer<QQuickView> &view : windows)
            delete view.data();
    }
}

void DesktopPopupWindows::add(Kind kind, QQuickView *view)
{
    prune(kind);
    m_windows[kind].append(view);
    connect(view, &QWindow::visibleChanged, this, [this, view](bool visible) {
        if (!visible)
            hidden(view);
    });
}

void DesktopPopupWindows::hidden(QQuickView *view)
{
    for (auto it = m_windows.begin(); it != m_windows.end(); ++it) {
        if (it->contains(view)) {
            release(static_cast<Kind>(it.key()), view);
            return;
        }
    }
}

QQuickView *DesktopPopupWindows::latest(Kind kind) const
{
    prune(kind);
    const QList<QPointer<QQuickView>> windows = m_windows.value(kind);
    return windows.isEmpty() ? nullptr : windows.constLast().data();
}

// source may be the window itself or the root of its scene; without a source the newest window is
// returned.
QQuickView *DesktopPopupWindows::find(Kind kind, QObject *source) const
{
    prune(kind);
    const QList<QPointer<QQuickView>> windows = m_windows.value(kind);
    if (!source)
        return windows.isEmpty() ? nullptr : windows.constLast().data();
    for (const QPointer<QQuickView> &view : windows) {
        if (view.data() == source || view->rootObject() == source)
            return view.data();
    }
    return nullptr;
}

void DesktopPopupWindows::release(Kind kind, QQuickView *view)
{
    if (!view)
        return;
    // Leaves the list at once, so no lookup returns a dying window. Deletion is deferred because
    // this can run inside the window's own visibleChanged signal.
    m_windows[kind].removeAll(QPointer<QQuickView>(view));
    view->deleteLater();
}

int DesktopPopupWindows::count(Kind kind) const
{
    prune(kind);
    return m_windows.value(kind).size();
}

void DesktopPopupWindows::prune(Kind kind) const
{
    auto it = m_windows.find(kind);
    if (it != m_windows.end())
        it->removeAll(QPointer<QQuickView>());
}

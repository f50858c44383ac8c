#pragma once

#include <QGuiApplication>
#include <QList>
#include <QQuickItem>
#include <QQuickView>
#include <QString>

// Finds the pop-up windows that are open and the items of their scenes.
namespace PopupFinder {

inline QList<QQuickView *> views()
{
    QList<QQuickView *> found;
    const QWindowList windows = QGuiApplication::topLevelWindows();
    for (QWindow *window : windows) {
        if (auto *view = qobject_cast<QQuickView *>(window))
            found << view;
    }
    return found;
}

// The views whose scene file is named scene ("Warning.qml"), oldest first.
inline QList<QQuickView *> views(const QString &scene)
{
    QList<QQuickView *> found;
    const QList<QQuickView *> all = views();
    for (QQuickView *view : all) {
        if (view->source().fileName() == scene)
            found << view;
    }
    return found;
}

inline QList<QQuickView *> visibleViews(const QString &scene)
{
    QList<QQuickView *> found;
    const QList<QQuickView *> all = views(scene);
    for (QQuickView *view : all) {
        if (view->isVisible())
            found << view;
    }
    return found;
}

// The one showing view of the scene; null when none or several show.
inline QQuickView *onlyVisible(const QString &scene)
{
    const QList<QQuickView *> views = visibleViews(scene);
    return views.size() == 1 ? views.constFirst() : nullptr;
}

inline QObject *child(QQuickView *view, const char *name)
{
    if (!view || !view->rootObject())
        return nullptr;
    return view->rootObject()->findChild<QObject *>(QString::fromLatin1(name));
}

inline bool click(QQuickView *view, const char *buttonName)
{
    QObject *button = child(view, buttonName);
    return button && QMetaObject::invokeMethod(button, "clicked");
}

} // namespace PopupFinder

#pragma once

#include "PopupFinder.h"

#include <QCoreApplication>
#include <QQuickItem>
#include <QQuickView>
#include <QStringList>
#include <QTest>

// Helpers of the tests that walk a program's real main window: a recorder of
// QML warnings and ways to reach the window's items by object name.
namespace WindowWalk {

// A warning or error that a QML file, binding or script raised.
inline bool fromQml(const QMessageLogContext &context, const QString &message)
{
    const QByteArray category = context.category ? QByteArray(context.category) : QByteArray();
    const QString file = context.file ? QString::fromUtf8(context.file) : QString();
    return category.startsWith("qml") || category.startsWith("js") || category.startsWith("qt.qml")
           || category.startsWith("qt.quick") || file.endsWith(QLatin1String(".qml"))
           || message.contains(QLatin1String(".qml")) || message.startsWith(QLatin1String("QML "));
}

inline QStringList &problems()
{
    static QStringList list;
    return list;
}

inline QtMessageHandler &previousHandler()
{
    static QtMessageHandler handler = nullptr;
    return handler;
}

inline void record(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type != QtDebugMsg && type != QtInfoMsg && fromQml(context, message))
        problems() << message;
    if (previousHandler())
        previousHandler()(type, context, message);
}

// Once per process: a second handler over the first would record twice.
inline void install()
{
    static const bool installed = [] {
        previousHandler() = qInstallMessageHandler(record);
        return true;
    }();
    Q_UNUSED(installed);
}

inline QObject *child(QObject *root, const QString &name)
{
    return root ? root->findChild<QObject *>(name) : nullptr;
}

// The first item with that object name among the item's visual descendants:
// the rows a view makes are child items only, not QObject children.
inline QQuickItem *itemNamed(QObject *root, const QString &name)
{
    auto *item = qobject_cast<QQuickItem *>(root);
    if (!item)
        return nullptr;
    const QList<QQuickItem *> children = item->childItems();
    for (QQuickItem *child : children) {
        if (child->objectName() == name)
            return child;
        if (QQuickItem *found = itemNamed(child, name))
            return found;
    }
    return nullptr;
}

inline QObject *currentPage(QObject *root)
{
    QObject *stack = child(root, QStringLiteral("StackView"));
    return stack ? stack->property("currentItem").value<QObject *>() : nullptr;
}

inline QString currentPageName(QObject *root)
{
    QObject *page = currentPage(root);
    return page ? page->objectName() : QString();
}

inline int stackDepth(QObject *root)
{
    return child(root, QStringLiteral("StackView"))->property("depth").toInt();
}

// Runs a menu entry as a click does.
inline bool chooseMenu(QObject *root, const QString &entry)
{
    QObject *item = child(root, entry);
    return item && QMetaObject::invokeMethod(item, "activate");
}

inline bool press(QObject *button)
{
    return button && QMetaObject::invokeMethod(button, "clicked");
}

// Opens an in-window dialog and closes it again; true when it showed.
inline bool openAndClose(QObject *popup)
{
    if (!popup || !QMetaObject::invokeMethod(popup, "open"))
        return false;
    QCoreApplication::processEvents();
    const bool shown = popup->property("opened").toBool() || popup->property("visible").toBool();
    QMetaObject::invokeMethod(popup, "close");
    QCoreApplication::processEvents();
    return shown;
}

// The names of the desktop pop-up scenes that are showing.
inline QStringList shownPopups()
{
    QStringList names;
    for (QQuickView *view : PopupFinder::views()) {
        if (view->isVisible())
            names << view->source().fileName();
    }
    return names;
}

inline void closePopups()
{
    for (QQuickView *view : PopupFinder::views()) {
        if (view->isVisible())
            view->close();
    }
    QCoreApplication::processEvents();
}

// The QML problems recorded since the last call, one a line; pop-ups closed first.
inline QString takeProblems()
{
    closePopups();
    const QStringList recorded = problems();
    problems().clear();
    return recorded.join(QLatin1Char('\n'));
}

} // namespace WindowWalk

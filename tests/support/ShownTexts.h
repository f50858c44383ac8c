#pragma once

#include <QList>
#include <QQuickItem>
#include <QQuickWindow>
#include <QString>

// The visible text items of a window (pop-up contents included) that show a
// given piece of text, to check how outside text is shown.
namespace ShownTexts {

inline void collect(QQuickItem *item, const QString &piece, QList<QQuickItem *> &found)
{
    if (!item)
        return;
    if ((item->inherits("QQuickText") || item->inherits("QQuickTextEdit")) && item->isVisible()
        && item->property("text").toString().contains(piece))
        found << item;
    const QList<QQuickItem *> children = item->childItems();
    for (QQuickItem *child : children)
        collect(child, piece, found);
}

inline QList<QQuickItem *> showing(QQuickWindow *window, const QString &piece)
{
    QList<QQuickItem *> found;
    if (window)
        collect(window->contentItem(), piece, found);
    return found;
}

// Text.PlainText and TextEdit.PlainText alike.
inline bool isPlain(const QQuickItem *text)
{
    return text->property("textFormat").toInt() == Qt::PlainText;
}

} // namespace ShownTexts

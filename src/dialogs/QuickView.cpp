/*
 * Answers a close event by ignoring it and hiding the window instead.
 */
#include "dialogs/QuickView.h"

#include <QEvent>

QuickView::QuickView(QWindow *parent) : QQuickView(parent) {}

bool QuickView::event(QEvent *event)
{
    if (event->type() == QEvent::Close) {
        event->ignore();
        hide();
    }
    return QQuickView::event(event);
}

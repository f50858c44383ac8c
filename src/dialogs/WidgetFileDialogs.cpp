/*
 * Strips the completers from a file dialog's line edits through one event filter on the
 * application, acting each time such a dialog is shown.
 */
#include "dialogs/WidgetFileDialogs.h"

#include <QApplication>
#include <QEvent>
#include <QFileDialog>
#include <QLineEdit>

void WidgetFileDialogs::install()
{
    auto *application = qobject_cast<QApplication *>(QCoreApplication::instance());
    // The filter is a direct child of the application, so finding one means it is already
    // installed.
    if (!application
        || application->findChild<WidgetFileDialogs *>(QString(), Qt::FindDirectChildrenOnly))
        return;
    application->installEventFilter(new WidgetFileDialogs(application));
}

bool WidgetFileDialogs::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::Show)
        return false;
    auto *dialog = qobject_cast<QFileDialog *>(watched);
    if (!dialog)
        return false;
    const QList<QLineEdit *> edits = dialog->findChildren<QLineEdit *>();
    for (QLineEdit *edit : edits) {
        if (edit->completer())
            edit->setCompleter(nullptr);
    }
    // The event is only observed; returning true would stop the dialog from receiving it.
    return false;
}

#pragma once

#include <QObject>

// Qt's widget file dialog stands in where the desktop offers no native one.
// Its file-name completion list is a pop-up window of its own that can come
// up after the dialog has closed (the folder is read in the background) and
// then takes the next click in the main window, so completion is turned off
// in every such dialog. GUI thread only.
class WidgetFileDialogs : public QObject
{
    Q_OBJECT

public:
    // Watches the dialogs of a widget application from now on; once per
    // process, nothing without a QApplication.
    static void install();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    using QObject::QObject;
};

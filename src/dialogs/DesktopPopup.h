#pragma once

#include <QSize>
#include <QString>
#include <QUrl>
#include <QVariantMap>

class QObject;
class QQuickView;
class QWindow;

// Builds one pop-up window: an application-modal dialog window titled with the
// product name, its scene loaded from the resources, its size fixed. It is
// transient for the program's main window, so the window manager keeps it
// above that window and minimises and restores it along with it; it offers no
// minimise or maximise button of its own.
class DesktopPopup
{
public:
    enum class Window { Plain, HideOnClose };

    struct Setup
    {
        QString scene;
        QSize minimum;
        // The largest size, which the window opens at; a resizable window
        // opens at it without being limited to it.
        QSize maximum;
        Window window = Window::Plain;
        QVariantMap contextProperties;
        bool resizable = false;
        bool titled = true;
    };

    static const QString productName;

    // Creates the window and loads the scene; not shown yet.
    static QQuickView *create(const Setup &setup);
    // Sets each property on the scene's root, when the scene loaded.
    static void setRootProperties(QQuickView *view, const QVariantMap &properties);
    // Connects signal to slot (SIGNAL/SLOT-macro strings) when both exist;
    // a missing receiver, slot or signal leaves that answer unconnected.
    static bool connectAnswer(QObject *sender, const char *signal, QObject *receiver,
                              const char *slot);
    // Shows the window modal for the application, centred over the main
    // window (on the screen while that is hidden), raised and active.
    static void show(QQuickView *view);

    // Makes window a dialog owned by the main window, centred over it (on the
    // screen while it is hidden); for any secondary window of the program.
    static void placeOverMainWindow(QWindow *window);
    // The program's main window, or null before it exists.
    static QWindow *mainWindow();
    // The open modal window (a pop-up, a file dialog) comes to the front
    // above the main window, with the keyboard focus.
    static void raisePopups();
    // From now on, whenever the main window gets the keyboard focus while a
    // modal window shows, the modal window takes it (raisePopups).
    static void keepFocusOnModalWindows();
};

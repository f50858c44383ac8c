#pragma once

#include <QSize>
#include <QString>
#include <QUrl>
#include <QVariantMap>

class QObject;
class QQuickView;

// Builds one pop-up window: an application-modal view titled with the product
// name, its scene loaded from the resources, its size fixed.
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
    static void show(QQuickView *view);
};

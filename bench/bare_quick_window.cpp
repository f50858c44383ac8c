// The bare baseline of a window start: a Qt Quick window with a text, loaded
// from QML and shown; prints "first frame" once the window drew its first frame, then
// runs until it is told to end.
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>

#include <cstdio>

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    QQmlApplicationEngine engine;
    engine.loadData("import QtQuick\nWindow { width: 640; height: 480; visible: true\n"
                    "    Text { anchors.centerIn: parent; text: \"Assinaturas\" } }");
    auto *window = engine.rootObjects().isEmpty()
                       ? nullptr
                       : qobject_cast<QQuickWindow *>(engine.rootObjects().first());
    if (!window)
        return 1;
    QObject::connect(
        window, &QQuickWindow::frameSwapped, &app,
        [] {
            static bool printed = false;
            if (!printed) {
                printed = true;
                std::printf("first frame\n");
                std::fflush(stdout);
            }
        },
        Qt::QueuedConnection);
    return QGuiApplication::exec();
}

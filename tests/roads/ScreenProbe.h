#pragma once

#include <QJsonObject>
#include <QObject>

class QLocalServer;
class QLocalSocket;

// A read-only window on the program's screens for the tests that drive the
// real binary with real input: where each window and item is on the screen,
// whether it shows, and a few of its properties. Only the roads' own build
// of the program has it (probed_valmorinde.cpp), and it listens only when
// the environment variable SIGNER_SCREEN_PROBE names a socket path;
// otherwise nothing is created. It never changes the screens and
// never reports what a password field holds.
// Protocol: one JSON object a line each way.
//   {"op":"windows"} -> {"windows":[{name,title,id,visible,active,exposed,x,y,w,h}],
//                        "page":"<current page of the main window>"}
//   {"op":"item","window":"<name>","path":["a","b"],"props":["text"]}
//     -> {"found":true,"visible":..,"enabled":..,"x":..,"y":..,"w":..,"h":..,
//         "props":{...}}
// A window's name is its QML scene's file name ("Warning.qml"), else its
// object name ("MainWindow"), else its class name ("QFileDialog"). Path
// entries are object names, each looked up under the one before; "@page" is
// the main window's current page. GUI thread only.
class ScreenProbe : public QObject
{
    Q_OBJECT

public:
    // Starts listening when the variable is set; logs that it did.
    static void listenWhenAsked();

private:
    explicit ScreenProbe(QObject *parent);
    bool listen(const QString &path);
    void serve(QLocalSocket *socket);
    static QJsonObject answer(const QJsonObject &request);

    QLocalServer *m_server = nullptr;
};

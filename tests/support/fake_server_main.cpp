#include "FakeSignatureServer.h"

#include <QCoreApplication>
#include <QTextStream>

// Runs the fake signature server so the client can be tried by hand:
//   fake-signature-server [port]
// then set the client's host to the printed address.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const quint16 port = argc > 1 ? quint16(QString::fromLocal8Bit(argv[1]).toUInt()) : 0;
    FakeSignatureServer server;
    QTextStream out(stdout);
    if (!server.listen(port)) {
        QTextStream(stderr) << "cannot listen on 127.0.0.1:" << port << Qt::endl;
        return 1;
    }
    out << "fake signature server at " << server.baseUrl() << Qt::endl;
    QObject::connect(&server.http(), &HttpFakeServer::requestReceived, &app,
                     [&out](const HttpFakeRequest &request) {
                         out << request.method << ' ' << request.path << Qt::endl;
                     });
    return app.exec();
}

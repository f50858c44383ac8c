#include "FakeGateway.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QTextStream>

// The fake gateway on its own, for trying the client by hand: it accepts the
// client's identification, authorisation and reconnections and prints every
// frame the client sends.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const quint16 port = argc > 1 ? quint16(QString::fromLocal8Bit(argv[1]).toUShort()) : 0;
    FakeGateway gateway;
    if (!gateway.listen(port)) {
        QTextStream(stderr) << "cannot listen on 127.0.0.1:" << port << "\n";
        return 1;
    }
    QTextStream out(stdout);
    out << "fake gateway at " << gateway.url().toString() << "\n";
    out.flush();
    QObject::connect(&gateway, &FakeGateway::frameReceived, [&out](const QJsonObject &frame) {
        out << QJsonDocument(frame).toJson(QJsonDocument::Indented) << "\n";
        out.flush();
    });
    return app.exec();
}

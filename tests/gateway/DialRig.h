#pragma once

#include <QFile>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>
#include <QUrlQuery>

// What the trust road tests share inside the netns rig: the hosts file that
// names the gateways, a listener on port 443 that records the local address
// of every connection, and authorisation links for a server.
namespace DialRig {

inline const QHostAddress controlGateway{QStringLiteral("127.0.0.2")};
inline const QString server = QStringLiteral("https://assinador.valmorinde.com.br");

// The configured server's gateway at 127.0.0.2, an attacker's at 127.0.0.3.
// The server itself is left unnamed: its REST calls are not looked at here.
// Empty when the hosts file cannot be written; otherwise the reason.
inline QString nameGateways()
{
    const QString hosts = qEnvironmentVariable("SIGNER_TEST_HOSTS");
    if (hosts.isEmpty())
        return QStringLiteral("needs the netns rig (run through run-test.sh)");
    QFile file(hosts);
    // Rewritten in place: the bind mount over /etc/hosts follows the file.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return file.errorString();
    file.write("127.0.0.1 localhost\n"
               "127.0.0.2 assinadorv.valmorinde.com.br\n"
               "127.0.0.3 attackerv.example attacker.example\n");
    return QString();
}

// A gateway link; without a server URL it carries no "ozm_url".
inline QByteArray link(const QString &serverUrl)
{
    QUrlQuery query;
    query.addQueryItem("response_type", "code");
    query.addQueryItem("code_challenge", "challenge");
    query.addQueryItem("state", "s");
    if (!serverUrl.isEmpty())
        query.addQueryItem("ozm_url", QString::fromLatin1(QUrl::toPercentEncoding(serverUrl)));
    return "ozm://signer.valmorinde.com.br/oauth/authorize?"
           + query.toString(QUrl::FullyEncoded).toLatin1();
}

// Records the local address of every connection, then drops it.
struct Listener
{
    QTcpServer server;
    QList<QHostAddress> dialled;

    bool listen()
    {
        QObject::connect(&server, &QTcpServer::newConnection, &server, [this] {
            while (QTcpSocket *socket = server.nextPendingConnection()) {
                dialled.append(socket->localAddress());
                socket->abort();
                socket->deleteLater();
            }
        });
        return server.listen(QHostAddress::AnyIPv4, 443);
    }
};

} // namespace DialRig

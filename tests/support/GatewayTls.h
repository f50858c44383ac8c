#pragma once

#include <QFile>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QString>

// Inside the netns rig (SIGNER_TEST_HOSTS, SIGNER_TEST_TMP): the gateway's
// host name at 127.0.0.2 in the hosts file, a throw-away CA mounted as the
// only trusted certificate and the server certificate it issued for that host
// in tls. Empty on success, else what failed. Needs SIGNER_TEST_CA_SCRIPT.
inline QString nameAndTrustTheGateway(const QString &host, QSslConfiguration &tls)
{
    QFile hosts(qEnvironmentVariable("SIGNER_TEST_HOSTS"));
    if (hosts.fileName().isEmpty() || !hosts.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return QStringLiteral("needs the netns rig");
    hosts.write("127.0.0.1 localhost\n127.0.0.2 " + host.toLatin1() + "\n");
    hosts.close();
    const QString ca = qEnvironmentVariable("SIGNER_TEST_TMP") + QStringLiteral("/tls");
    if (QProcess::execute(QStringLiteral(SIGNER_TEST_CA_SCRIPT), {ca, host}) != 0)
        return QStringLiteral("the test CA could not be made");
    // The netns rig runs in its own mount namespace: this mount ends with it.
    if (QProcess::execute(QStringLiteral("mount"),
                          {QStringLiteral("--bind"), ca + QStringLiteral("/certs"),
                           QStringLiteral("/etc/ssl/certs")})
        != 0)
        return QStringLiteral("the trusted folder could not be mounted");
    QFile certificate(ca + QStringLiteral("/server.pem"));
    QFile key(ca + QStringLiteral("/server.key"));
    if (!certificate.open(QIODevice::ReadOnly) || !key.open(QIODevice::ReadOnly))
        return QStringLiteral("the server certificate is missing");
    tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificate(QSslCertificate(certificate.readAll()));
    tls.setPrivateKey(QSslKey(key.readAll(), QSsl::Rsa));
    return QString();
}

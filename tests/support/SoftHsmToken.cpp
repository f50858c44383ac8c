/*
 * Builds a private SoftHSM2 setup by writing its configuration and then running command-line
 * tools, which inherit SOFTHSM2_CONF from this process. create() initialises a token, imports the
 * key and then writes the certificate, stopping at the first failure and returning its text.
 */
#include "SoftHsmToken.h"

#include "CertFactory.h"

#include <QDir>
#include <QFile>
#include <QProcess>

SoftHsmToken::SoftHsmToken(const QString &modulePath) : m_modulePath(modulePath)
{
    QDir(m_dir.path()).mkpath(QStringLiteral("tokens"));
    const QString conf = m_dir.filePath(QStringLiteral("softhsm2.conf"));
    QFile file(conf);
    if (file.open(QIODevice::WriteOnly)) {
        file.write("directories.tokendir = " + QFile::encodeName(m_dir.filePath("tokens")) + "\n");
        file.write("objectstore.backend = file\nlog.level = ERROR\n");
    }
    qputenv("SOFTHSM2_CONF", QFile::encodeName(conf));
}

QString SoftHsmToken::run(const QString &program, const QStringList &arguments) const
{
    QProcess process;
    process.start(program, arguments);
    // A program that cannot start also lands here, as waitForFinished() then returns false;
    // errorString() gives the cause when standard error is empty. Each command may take up to 30
    // s.
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0) {
        return program + QStringLiteral(" failed: ")
               + QString::fromLocal8Bit(process.readAllStandardError()) + process.errorString();
    }
    return {};
}

QString SoftHsmToken::addEmptyToken(const QString &label, const QString &pin)
{
    if (!m_dir.isValid())
        return QStringLiteral("no temporary folder");
    // With --free the tool picks a slot that holds no initialised token, so repeated calls add
    // tokens instead of overwriting one.
    return run(QStringLiteral("softhsm2-util"),
               {"--init-token", "--free", "--label", label, "--pin", pin, "--so-pin", soPin()});
}

QString SoftHsmToken::deleteToken(const QString &serial)
{
    return run(QStringLiteral("softhsm2-util"), {"--delete-token", "--serial", serial});
}

QString SoftHsmToken::create(const TestIdentity &identity, const QString &label, const QString &pin)
{
    m_label = label;
    m_pin = pin;
    QString error = addEmptyToken(label, pin);
    if (!error.isEmpty())
        return error;
    const QString key =
        CertFactory::writeFile(m_dir.path(), QStringLiteral("key.p8"), identity.keyPem());
    const QString cert =
        CertFactory::writeFile(m_dir.path(), QStringLiteral("cert.der"), identity.certDer());
    if (key.isEmpty() || cert.isEmpty())
        return QStringLiteral("cannot write the key and certificate files");
    error = run(QStringLiteral("softhsm2-util"), {"--import", key, "--token", label, "--id", "01",
                                                  "--label", "userkey", "--pin", pin});
    // Removed before the result is checked, so the private key file goes whether or not the import
    // worked.
    QFile::remove(key);
    if (!error.isEmpty())
        return error;
    // Id 01 is the one the key was imported under; PKCS#11 users pair a certificate with its
    // private key by this id.
    return run(QStringLiteral("pkcs11-tool"),
               {"--module", m_modulePath, "--token-label", label, "--login", "--pin", pin,
                "--write-object", cert, "--type", "cert", "--id", "01"});
}

#pragma once

#include "CertFactory.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

// NSS database fixtures made with the NSS command-line tools, and certificate
// shapes the certificate factory does not make itself.
namespace KeychainStoreTestSupport {

struct ToolResult
{
    int exitCode = -1;
    QString output;
};

inline ToolResult runTool(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    ToolResult result;
    if (!process.waitForStarted() || !process.waitForFinished(30000))
        return result;
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.output = QString::fromUtf8(process.readAll());
    return result;
}

inline QString databaseDir()
{
    return QDir::homePath() + QStringLiteral("/.pki/nssdb");
}

inline QString sqlDir(const QString &dir = databaseDir())
{
    return QStringLiteral("sql:") + dir;
}

// A file holding the database password, for the tools' -f/-k options.
inline QString passwordFile(const QString &password)
{
    const QString path = QDir::homePath() + QStringLiteral("/dbpassword.txt");
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(password.toUtf8() + "\n");
    return path;
}

// Creates the database, with a password when one is given.
inline bool createDatabase(const QString &password = QString())
{
    QDir().mkpath(databaseDir());
    QStringList args = {QStringLiteral("-N"), QStringLiteral("-d"), sqlDir()};
    if (password.isEmpty())
        args << QStringLiteral("--empty-password");
    else
        args << QStringLiteral("-f") << passwordFile(password);
    return runTool(QStringLiteral("certutil"), args).exitCode == 0;
}

inline ToolResult importWithTool(const QString &p12Path, const QString &p12Password,
                                 const QString &dbPassword = QString())
{
    QStringList args = {QStringLiteral("-i"), p12Path,    QStringLiteral("-d"), sqlDir(),
                        QStringLiteral("-W"), p12Password};
    if (!dbPassword.isEmpty())
        args << QStringLiteral("-k") << passwordFile(dbPassword);
    return runTool(QStringLiteral("pk12util"), args);
}

// Adds a certificate without its key.
inline bool addCertificateOnly(const TestIdentity &identity, const QString &nickname)
{
    const QString path = CertFactory::writeFile(QDir::homePath(), nickname + QStringLiteral(".der"),
                                                identity.certDer());
    return runTool(QStringLiteral("certutil"),
                   {QStringLiteral("-A"), QStringLiteral("-d"), sqlDir(), QStringLiteral("-n"),
                    nickname, QStringLiteral("-t"), QStringLiteral(",,"), QStringLiteral("-i"),
                    path})
               .exitCode
           == 0;
}

inline QString listCertificates()
{
    return runTool(QStringLiteral("certutil"),
                   {QStringLiteral("-L"), QStringLiteral("-d"), sqlDir()})
        .output;
}

inline QString listKeys(const QString &dbPassword = QString())
{
    QStringList args = {QStringLiteral("-K"), QStringLiteral("-d"), sqlDir()};
    if (!dbPassword.isEmpty())
        args << QStringLiteral("-f") << passwordFile(dbPassword);
    return runTool(QStringLiteral("certutil"), args).output;
}

// Gives the certificate another organisation and, if asked, marks it as a CA;
// the certificate is signed again with its own key.
inline void reshape(TestIdentity &identity, const QString &organization, bool ca)
{
    X509 *cert = identity.cert();
    X509_NAME *subject = X509_get_subject_name(cert);
    const int index = X509_NAME_get_index_by_NID(subject, NID_organizationName, -1);
    if (index >= 0)
        X509_NAME_ENTRY_free(X509_NAME_delete_entry(subject, index));
    const QByteArray org = organization.toUtf8();
    X509_NAME_add_entry_by_NID(subject, NID_organizationName, MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char *>(org.constData()),
                               int(org.size()), 1, 0);
    if (ca) {
        X509_EXTENSION *extension =
            X509V3_EXT_conf_nid(nullptr, nullptr, NID_basic_constraints, "critical,CA:TRUE");
        X509_add_ext(cert, extension, -1);
        X509_EXTENSION_free(extension);
    }
    X509_sign(cert, identity.key(), EVP_sha256());
}

// RSA PKCS#1 v1.5 signature of a SHA-256 digest made by OpenSSL with the key.
inline QByteArray opensslSignature(EVP_PKEY *key, const QByteArray &digest)
{
    EVP_PKEY_CTX *context = EVP_PKEY_CTX_new(key, nullptr);
    QByteArray signature(EVP_PKEY_get_size(key), '\0');
    size_t length = size_t(signature.size());
    const bool ok =
        context && EVP_PKEY_sign_init(context) > 0
        && EVP_PKEY_CTX_set_rsa_padding(context, RSA_PKCS1_PADDING) > 0
        && EVP_PKEY_CTX_set_signature_md(context, EVP_sha256()) > 0
        && EVP_PKEY_sign(context, reinterpret_cast<unsigned char *>(signature.data()), &length,
                         reinterpret_cast<const unsigned char *>(digest.constData()),
                         size_t(digest.size()))
               > 0;
    EVP_PKEY_CTX_free(context);
    return ok ? signature.left(int(length)) : QByteArray();
}

inline bool opensslVerifies(X509 *cert, const QByteArray &digest, const QByteArray &signature)
{
    EVP_PKEY_CTX *context = EVP_PKEY_CTX_new(X509_get0_pubkey(cert), nullptr);
    const bool ok =
        context && EVP_PKEY_verify_init(context) > 0
        && EVP_PKEY_CTX_set_rsa_padding(context, RSA_PKCS1_PADDING) > 0
        && EVP_PKEY_CTX_set_signature_md(context, EVP_sha256()) > 0
        && EVP_PKEY_verify(context, reinterpret_cast<const unsigned char *>(signature.constData()),
                           size_t(signature.size()),
                           reinterpret_cast<const unsigned char *>(digest.constData()),
                           size_t(digest.size()))
               == 1;
    EVP_PKEY_CTX_free(context);
    return ok;
}

} // namespace KeychainStoreTestSupport

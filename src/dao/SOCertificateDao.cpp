/*
 * Lists the ICP-Brasil identities of an IdentityStore as certificate records and has that store
 * sign with their keys. A listing parses only the DER values that the previous listing did not
 * hold, then drops serials that an unexpired smart card certificate also has. Lookup and signing
 * by serial share certificateBySerial(), which reads the store afresh and does not use the
 * m_listed cache. Key material is not handled here: signDigest() gets the DER to tell which
 * identity must sign.
 */
#include "SOCertificateDao.h"

#include "Config.h"
#include "crypto/OpenSslPtr.h"
#include "dao/SmartCardCertificateSource.h"
#include "platform/IdentityStore.h"
#include "utils/Clock.h"
#include "utils/UtilsFactory.h"

#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QUrl>

#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace {

const QString kIcpBrasil = QStringLiteral("ICP-Brasil");
const QString kSignatureFailedText =
    QStringLiteral("Erro ao fazer a assinatura utilizando o certificado do sistema operacional.");

X509Ptr parse(const QByteArray &der)
{
    // d2i_X509 moves the pointer it is given past the parsed bytes, so it gets a local one. Bytes
    // that do not parse give a null result, which callers must test.
    const auto *data = reinterpret_cast<const unsigned char *>(der.constData());
    return X509Ptr(d2i_X509(nullptr, &data, long(der.size())));
}

bool isIcpBrasil(X509 *cert)
{
    return SOCertificateDao::getOrganizationName(cert).contains(kIcpBrasil);
}

QStringList validCardSerials()
{
    QStringList serials;
    const QDateTime now = Clock::currentDateTimeUtc();
    for (const CertificateDAO &cert : SmartCardCertificateSource::certificates()) {
        // An expired card certificate does not hide its keychain twin. A validity equal to now
        // already counts as expired.
        if (now < cert.validity)
            serials.append(cert.serial);
    }
    return serials;
}

} // namespace

bool SOCertificateDao::isListedKind(X509 *cert)
{
    // X509_check_ca returns 0 for a certificate that is no CA and a positive number for the
    // various kinds of CA.
    return cert && X509_check_ca(cert) <= 0 && isIcpBrasil(cert);
}

SOCertificateDao::SOCertificateDao(IdentityStore *store)
    : m_store(store ? store : &IdentityStore::system())
{
}

std::optional<CertificateDAO> SOCertificateDao::listedRecord(const QByteArray &der)
{
    X509Ptr cert = parse(der);
    if (!cert || !isListedKind(cert.get()))
        return std::nullopt;
    return getCertificateDetails(cert.get());
}

QList<CertificateDAO> SOCertificateDao::findSOCertificates()
{
    QList<CertificateDAO> result;
    QStringList cardSerials;
    bool cardsScanned = false;
    const QDateTime now = Clock::currentDateTime();
    QHash<QByteArray, std::optional<CertificateDAO>> listed;
    for (const QByteArray &der : m_store->identities()) {
        const auto known = m_listed.constFind(der);
        const std::optional<CertificateDAO> parsed =
            known != m_listed.cend() ? *known : listedRecord(der);
        // Rejected certificates are cached too, as an empty optional, so the next listing does not
        // parse them again.
        listed.insert(der, parsed);
        if (!parsed)
            continue;
        // A copy, because the expired text set below depends on the time of this listing and must
        // not enter the cache.
        CertificateDAO record = *parsed;
        // Cards are scanned at most once per listing, and not at all when no identity qualifies.
        if (!cardsScanned) {
            cardSerials = validCardSerials();
            cardsScanned = true;
        }
        if (cardSerials.contains(record.serial))
            continue;
        if (!(now < record.validity))
            record.statusDescription = Config::expiredStatusText;
        result.append(record);
    }
    // Replacing the whole cache forgets identities that have left the store.
    m_listed = listed;
    return result;
}

// The first match in store order wins. Expired certificates are passed over, so their serials give
// the same empty result as unknown ones.
QByteArray SOCertificateDao::certificateBySerial(const QString &serial)
{
    qInfo().noquote() << "Find SO certificate by serial: " + serial;
    const QDateTime now = Clock::currentDateTime();
    for (const QByteArray &der : m_store->identities()) {
        X509Ptr cert = parse(der);
        if (!cert || !isIcpBrasil(cert.get()))
            continue;
        const CertificateDAO record = getCertificateDetails(cert.get());
        if (now < record.validity && record.serial == serial)
            return der;
    }
    return QByteArray();
}

CertificateDAO SOCertificateDao::findCertificateBySerial(const QString &serial)
{
    const QByteArray der = certificateBySerial(serial);
    if (der.isEmpty())
        return CertificateDAO();
    qInfo() << "Signature with SO certificate";
    // The same bytes already parsed in certificateBySerial(), so cert is not null here.
    X509Ptr cert = parse(der);
    return getCertificateDetails(cert.get());
}

QString SOCertificateDao::SOSign(const QString &base64Hash, const QString &serial)
{
    qInfo().noquote() << "Sign hash " + base64Hash << "with SO certificate by serial " + serial;
    const QByteArray der = certificateBySerial(serial);
    QByteArray signature;
    // A serial without a usable certificate never reaches the store and is treated like an
    // identity without a key.
    const IdentityStore::SignResult result =
        der.isEmpty()
            ? IdentityStore::SignResult::NoKey
            : m_store->signDigest(der, QByteArray::fromBase64(base64Hash.toUtf8()), &signature);
    switch (result) {
    case IdentityStore::SignResult::NoKey:
        qInfo() << "Failed to obtain private key.";
        // This text is not a signature, so callers must compare the result with it before using
        // it.
        return Config::keyUnavailableText;
    case IdentityStore::SignResult::Unsupported:
        qInfo() << "Signature not possible";
        return QString();
    case IdentityStore::SignResult::Failed:
        UtilsFactory::getUtils()->showWarningDialog(kSignatureFailedText, true,
                                                    QStringLiteral("Assinatura Local"));
        return QString();
    case IdentityStore::SignResult::Signed:
        break;
    }
    const QString encoded = QString::fromLatin1(signature.toBase64());
    qInfo() << "Success in SO signature";
    qInfo().noquote() << "Signature in base64 " + encoded;
    return encoded;
}

QString SOCertificateDao::sign(const QString &base64Hash, const QString &serial)
{
    return SOSign(base64Hash, serial);
}

bool SOCertificateDao::saveCertificateInKeyStore(const QString &fileUrl, const QString &password)
{
    QFile file(QUrl(fileUrl).toLocalFile());
    if (!file.open(QIODevice::ReadOnly))
        return false;
    return m_store->importPkcs12(file.readAll(), password) == IdentityStore::ImportResult::Imported;
}

bool SOCertificateDao::needsLogin()
{
    return m_store->needsLogin();
}

bool SOCertificateDao::login(const QString &password)
{
    return m_store->login(password);
}

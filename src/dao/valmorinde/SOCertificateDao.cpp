#include "dao/valmorinde/SOCertificateDao.h"

#include "Config.h"
#include "base/Clock.h"
#include "base/UserWarning.h"
#include "crypto/OpenSslPtr.h"
#include "dao/valmorinde/SmartCardCertificateSource.h"
#include "platform/IdentityStore.h"

#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QUrl>

#include <limits>
#include <optional>
#include <utility>

#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace {

const QString kIcpBrasil = QStringLiteral("ICP-Brasil");
const QString kSignatureFailedText =
    QStringLiteral("Erro ao fazer a assinatura utilizando o certificado do sistema operacional.");

X509Ptr parse(const QByteArray &der)
{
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
        if (now < cert.validity)
            serials.append(cert.serial);
    }
    return serials;
}

// The answer for one digest signed with the key (none: the identity has no usable key).
QString signedText(IdentityStore::Key *key, const QString &base64Hash)
{
    QByteArray signature;
    const IdentityStore::SignResult result =
        key ? key->sign(QByteArray::fromBase64(base64Hash.toUtf8()), &signature)
            : IdentityStore::SignResult::NoKey;
    switch (result) {
    case IdentityStore::SignResult::NoKey:
        qInfo() << "Failed to obtain private key.";
        return Config::keyUnavailableText;
    case IdentityStore::SignResult::Unsupported:
        qInfo() << "Signature not possible";
        return QString();
    case IdentityStore::SignResult::Failed:
        UserWarning::show(kSignatureFailedText, QStringLiteral("Assinatura Local"));
        return QString();
    case IdentityStore::SignResult::Signed:
        break;
    }
    const QString encoded = QString::fromLatin1(signature.toBase64());
    qInfo() << "Success in SO signature";
    qInfo().noquote() << "Signature in base64 " + encoded;
    return encoded;
}

void logSignHash(const QString &base64Hash, const QString &serial)
{
    qInfo().noquote() << "Sign hash " + base64Hash << "with SO certificate by serial " + serial;
}

// One request's digests signed with the key found when it began.
class KeySigning : public KeychainSigner::Signing
{
public:
    KeySigning(std::unique_ptr<IdentityStore::Key> key, const QString &serial)
        : m_key(std::move(key)), m_serial(serial)
    {
    }
    QString sign(const QString &base64Hash) override
    {
        logSignHash(base64Hash, m_serial);
        return signedText(m_key.get(), base64Hash);
    }

private:
    std::unique_ptr<IdentityStore::Key> m_key;
    QString m_serial;
};

} // namespace

bool SOCertificateDao::isListedKind(X509 *cert)
{
    return cert && X509_check_ca(cert) <= 0 && isIcpBrasil(cert);
}

SOCertificateDao::SOCertificateDao(IdentityStore *store)
    : m_store(store ? store : &IdentityStore::system())
{
}

SOCertificateDao::~SOCertificateDao()
{
    // A listing still running is waited for; its result is dropped with the receiver.
    if (m_worker.joinable())
        m_worker.join();
}

void SOCertificateDao::whenCurrent(QObject *context, std::function<void()> done)
{
    if (!m_worker.joinable() && m_store->identitiesCurrent()) {
        done();
        return;
    }
    m_waiting.append({QPointer<QObject>(context), std::move(done)});
    if (!m_worker.joinable())
        listOffThread();
}

// The store lists on the thread (NSS is thread-safe, the store guards its
// listing) and the new identities are parsed there, the records put in the
// store's order; the records known so far are read from a copy. At 2000
// identities the window's thread otherwise walked them all again at the
// first answer (bench/list_certificates: held up to 54 ms).
void SOCertificateDao::listOffThread()
{
    if (!m_receiver)
        m_receiver = std::make_unique<QObject>();
    QObject *receiver = m_receiver.get();
    IdentityStore *store = m_store;
    const QHash<QByteArray, Parsed> known = m_parsed;
    m_worker = std::thread([this, receiver, store, known] {
        const Listing listing = listingOf(store->identities(), known);
        QMetaObject::invokeMethod(
            receiver, [this, listing] { listed(listing); }, Qt::QueuedConnection);
    });
}

void SOCertificateDao::listed(const Listing &listing)
{
    m_worker.join();
    m_listing = listing;
    m_parsed = listing.parsed;
    const auto waiting = std::exchange(m_waiting, {});
    for (const auto &[context, done] : waiting) {
        if (context)
            done();
    }
}

SOCertificateDao::Parsed SOCertificateDao::readIdentity(const QByteArray &der)
{
    Parsed parsed;
    X509Ptr cert = parse(der);
    parsed.icpBrasil = cert && isIcpBrasil(cert.get());
    if (!parsed.icpBrasil)
        return parsed;
    parsed.listed = isListedKind(cert.get());
    parsed.record = getCertificateDetails(cert.get());
    return parsed;
}

const SOCertificateDao::Parsed &SOCertificateDao::parsedOf(const QByteArray &der)
{
    auto known = m_parsed.find(der);
    if (known == m_parsed.end())
        known = m_parsed.insert(der, readIdentity(der));
    return *known;
}

// While the store answers with its last listing, the cards hold the same
// certificates and no record reached its expiry, the last answer stands: the
// page's 3-second refresh then does not walk every identity again. A clock
// set back also asks again. bench/idle_certificates at 2000 identities: 0.93 %
// of a core on the certificates page, 1.23 % before (under load).
QList<CertificateDAO> SOCertificateDao::findSOCertificates()
{
    const QList<QByteArray> identities = m_store->identities();
    std::optional<QStringList> cardSerials;
    const qint64 nowMs = Clock::currentDateTime().toMSecsSinceEpoch();
    if (identities.isSharedWith(m_answer.identities) && m_answer.since <= nowMs
        && nowMs < m_answer.until) {
        cardSerials = m_answer.anyListed ? validCardSerials() : QStringList();
        if (*cardSerials == m_answer.cardSerials)
            return m_answer.records;
    }
    // A listing made off the window's thread already holds the records;
    // identities gone from the keychain are forgotten.
    if (!identities.isSharedWith(m_listing.identities)) {
        m_listing = listingOf(identities, m_parsed);
        m_parsed = m_listing.parsed;
    }
    Answer answer;
    answer.identities = identities;
    answer.since = nowMs;
    bool asListed = true;
    for (const CertificateDAO &record : std::as_const(m_listing.records)) {
        if (!cardSerials)
            cardSerials = validCardSerials();
        answer.anyListed = true;
        const qint64 validity = record.validity.toMSecsSinceEpoch();
        if (cardSerials->contains(record.serial) || nowMs >= validity)
            asListed = false;
        else
            answer.until = qMin(answer.until, validity);
    }
    // The listing's own records when none is left out or marked: a copy of
    // thousands touches memory the process never used yet (at its first fill).
    if (asListed)
        answer.records = m_listing.records;
    for (qsizetype i = 0; !asListed && i < m_listing.records.size(); ++i) {
        CertificateDAO record = m_listing.records.at(i);
        if (cardSerials->contains(record.serial))
            continue;
        if (nowMs >= record.validity.toMSecsSinceEpoch())
            record.statusDescription = Config::expiredStatusText;
        answer.records.append(record);
    }
    answer.cardSerials = answer.anyListed ? cardSerials.value_or(QStringList()) : QStringList();
    m_answer = answer;
    return answer.records;
}

// The listed kind's records in the store's order, each identity parsed
// unless known: what a listing leaves for the answers until the store changes.
SOCertificateDao::Listing SOCertificateDao::listingOf(const QList<QByteArray> &identities,
                                                      const QHash<QByteArray, Parsed> &known)
{
    Listing listing;
    listing.identities = identities;
    listing.parsed.reserve(identities.size());
    for (const QByteArray &der : identities) {
        const auto found = known.constFind(der);
        const Parsed &parsed =
            *listing.parsed.insert(der, found != known.cend() ? *found : readIdentity(der));
        if (parsed.listed)
            listing.records.append(parsed.record);
    }
    return listing;
}

// Each identity is parsed once, when a listing or a search first meets it.
QByteArray SOCertificateDao::certificateBySerial(const QString &serial)
{
    qInfo().noquote() << "Find SO certificate by serial: " + serial;
    const QDateTime now = Clock::currentDateTime();
    for (const QByteArray &der : m_store->identities()) {
        const Parsed &parsed = parsedOf(der);
        if (parsed.icpBrasil && now < parsed.record.validity && parsed.record.serial == serial)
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
    return parsedOf(der).record;
}

QString SOCertificateDao::SOSign(const QString &base64Hash, const QString &serial)
{
    logSignHash(base64Hash, serial);
    const QByteArray der = certificateBySerial(serial);
    const std::unique_ptr<IdentityStore::Key> key = der.isEmpty() ? nullptr : m_store->keyOf(der);
    return signedText(key.get(), base64Hash);
}

QString SOCertificateDao::sign(const QString &base64Hash, const QString &serial)
{
    return SOSign(base64Hash, serial);
}

std::unique_ptr<KeychainSigner::Signing> SOCertificateDao::signingWith(const QString &serial)
{
    const QByteArray der = certificateBySerial(serial);
    return std::make_unique<KeySigning>(der.isEmpty() ? nullptr : m_store->keyOf(der), serial);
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

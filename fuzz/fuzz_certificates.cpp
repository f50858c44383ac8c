// Certificate files and stored texts: PKCS#12 files, PEM certificates, DER
// certificates and encrypted PEM keys, and every field the certificate record
// reads from a certificate. The first byte picks the form.
#include "FuzzSupport.h"

#include "crypto/X509Manager.h"

#include <QByteArray>
#include <QString>

#include <openssl/err.h>
#include <openssl/x509.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

namespace {

// The password of the seed PKCS#12 files and keys.
const QString seedPassword = QStringLiteral("1234");

void readFields(X509 *cert)
{
    X509Manager *manager = X509Manager::getInstace();
    (void)manager->subject(cert);
    (void)manager->issuer(cert);
    (void)manager->subject_one_line(cert);
    (void)manager->issuer_one_line(cert);
    const QDateTime from = manager->notBefore(cert);
    const QDateTime until = manager->notAfter(cert);
    FUZZ_CHECK(!from.isValid() || from.timeSpec() == Qt::UTC);
    FUZZ_CHECK(!until.isValid() || until.timeSpec() == Qt::UTC);
    const QString serial = manager->serial(cert);
    for (const QChar c : serial)
        FUZZ_CHECK((c >= QLatin1Char('0') && c <= QLatin1Char('9'))
                   || (c >= QLatin1Char('A') && c <= QLatin1Char('F')));
    (void)manager->subject_alt_names(cert);
    (void)manager->legalIdentifier(cert);
    const QString pem = manager->pem(cert);
    if (!pem.isEmpty()) {
        X509 *again = manager->read_pem(pem);
        FUZZ_CHECK(again);
        X509_free(again);
    }
}

// libFuzzer hands bytes; the reader wants a path.
void readPkcs12(const QByteArray &bytes, const QString &password)
{
    static const int fd = memfd_create("fuzz-p12", 0);
    FUZZ_CHECK(fd >= 0);
    FUZZ_CHECK(ftruncate(fd, 0) == 0);
    FUZZ_CHECK(pwrite(fd, bytes.constData(), size_t(bytes.size()), 0) == bytes.size());
    const QString path = QStringLiteral("/proc/self/fd/%1").arg(fd);
    try {
        certificate *record = X509Manager::getInstace()->openP12(path, password);
        if (record) {
            FUZZ_CHECK(record->pkey && record->cert);
            readFields(record->cert.get());
            delete record;
        }
    } catch (const PasswordError &) {
    }
}

void readKey(const QByteArray &bytes)
{
    // The key text, then the password after the first NUL.
    const qsizetype split = bytes.indexOf('\0');
    const QString keyPem = QString::fromLatin1(split < 0 ? bytes : bytes.left(split));
    const QString password = split < 0 ? seedPassword : QString::fromLatin1(bytes.mid(split + 1));
    X509Manager *manager = X509Manager::getInstace();
    EVP_PKEY *key = manager->read_pkey(keyPem, password);
    if (key) {
        // A key that could be stored again reads back with its password.
        const QString again = manager->pkey(key, password);
        if (!again.isEmpty()) {
            EVP_PKEY *reread = manager->read_pkey(again, password);
            FUZZ_CHECK(reread);
            EVP_PKEY_free(reread);
        }
        EVP_PKEY_free(key);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1));
    switch (data[0] % 4) {
    case 0:
        readPkcs12(bytes, seedPassword);
        break;
    case 1: {
        X509 *cert = X509Manager::getInstace()->read_pem(QString::fromLatin1(bytes));
        if (cert) {
            readFields(cert);
            X509_free(cert);
        }
        break;
    }
    case 2: {
        const unsigned char *at = reinterpret_cast<const unsigned char *>(bytes.constData());
        X509 *cert = d2i_X509(nullptr, &at, long(bytes.size()));
        if (cert) {
            readFields(cert);
            X509_free(cert);
        }
        break;
    }
    case 3:
        readKey(bytes);
        break;
    }
    ERR_clear_error();
    return 0;
}

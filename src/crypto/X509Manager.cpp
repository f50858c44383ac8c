/*
 * Turns PKCS#12 files and PEM texts into certificate and key objects and back, and reads names,
 * dates, serials and holder identifiers out of certificates. openP12() decodes the file, measures
 * the key derivation work it asks for and then lets PKCS12_parse do that work. readX509() takes
 * the kind of PEM texts that pem() and pkey() write. The public field readers accept a null
 * certificate and answer with an empty value. subject_alt_names() relies on two identifiers
 * registered by the constructor, and legalIdentifier() builds on its map.
 */
#include "crypto/X509Manager.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QFile>
#include <QList>
#include <QMutex>
#include <QSet>

#include <cstdio>
#include <memory>

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/objects.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include "base/UserWarning.h"
#include "crypto/OpenSslProviders.h"
#include "crypto/OpenSslPtr.h"

namespace {

const QString kImportTitle = QStringLiteral("Importação");
const QString kNoticeTitle = QStringLiteral("Aviso");

BioPtr memoryBio()
{
    return BioPtr(BIO_new(BIO_s_mem()));
}

// The BIO reads the array's own memory without copying it, so the array must outlive the BIO.
BioPtr readOnlyBio(const QByteArray &bytes)
{
    return BioPtr(BIO_new_mem_buf(bytes.constData(), int(bytes.size())));
}

// The result is a copy, because the memory behind data belongs to the BIO and goes away with it.
QByteArray bioBytes(BIO *bio)
{
    char *data = nullptr;
    const long length = BIO_get_mem_data(bio, &data);
    return length > 0 ? QByteArray(data, int(length)) : QByteArray();
}

// An identifier OpenSSL already knows keeps its number, since OBJ_create() refuses to register one
// twice.
int registerOid(const char *oid, const char *shortName, const char *longName)
{
    const int existing = OBJ_txt2nid(oid);
    if (existing != NID_undef)
        return existing;
    return OBJ_create(oid, shortName, longName);
}

// UTF-8 text is read in place. Other string types are converted by OpenSSL into a new buffer that
// has to be freed here, and a failed conversion, told by a negative length, gives a null string.
QString entryText(const ASN1_STRING *value)
{
    if (ASN1_STRING_type(value) == V_ASN1_UTF8STRING) {
        return QString::fromUtf8(reinterpret_cast<const char *>(ASN1_STRING_get0_data(value)),
                                 ASN1_STRING_length(value));
    }
    unsigned char *utf8 = nullptr;
    const int length = ASN1_STRING_to_UTF8(&utf8, value);
    if (length < 0)
        return QString();
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(utf8), length);
    OPENSSL_free(utf8);
    return text;
}

// Reads the bytes as UTF-8 whatever string type is declared. The length is passed along because an
// ASN.1 string may contain zero bytes.
QString asn1Bytes(const ASN1_STRING *value)
{
    return QString::fromUtf8(reinterpret_cast<const char *>(ASN1_STRING_get0_data(value)),
                             ASN1_STRING_length(value));
}

// Other-name values whose content is a plain byte string.
const ASN1_STRING *otherNameString(const ASN1_TYPE *value)
{
    if (!value)
        return nullptr;
    // The listed types all keep their content in the union's asn1_string member. For a type such
    // as a boolean the same memory is no string pointer, so the others must give null.
    switch (value->type) {
    case V_ASN1_OCTET_STRING:
    case V_ASN1_UTF8STRING:
    case V_ASN1_PRINTABLESTRING:
    case V_ASN1_IA5STRING:
    case V_ASN1_VISIBLESTRING:
    case V_ASN1_T61STRING:
    case V_ASN1_NUMERICSTRING:
        return value->value.asn1_string;
    default:
        return nullptr;
    }
}

// Needs two ASCII digits, which callers check with allDigits() beforehand: '4' and '7' give 4 * 10
// + 7 = 47.
int twoDigits(const unsigned char *at)
{
    return (at[0] - '0') * 10 + (at[1] - '0');
}

// The caller must make sure that data holds at least count bytes.
bool allDigits(const unsigned char *data, int count)
{
    for (int i = 0; i < count; ++i) {
        if (data[i] < '0' || data[i] > '9')
            return false;
    }
    return true;
}

// The iterations a PKCS#12 file asks for, counted before any of them runs,
// against a budget. Encrypted parts are opened (each within the budget) only
// to count the keys inside them; PKCS12_parse opens them again.
class Pkcs12Budget
{
public:
    explicit Pkcs12Budget(const QByteArray &password) : m_password(password) {}

    // False when the file asks for more than the bound, or names a count
    // or a derivation whose work cannot be told.
    bool fits(PKCS12 *p12)
    {
        if (PKCS12_mac_present(p12)) {
            const ASN1_INTEGER *count = nullptr;
            PKCS12_get0_mac(nullptr, nullptr, nullptr, &count, p12);
            // Without a password the MAC is tried twice: no password, then "".
            const int tries = m_password.isEmpty() ? 2 : 1;
            for (int i = 0; i < tries; ++i) {
                // A MAC without a count uses one iteration, the default of the format, and is
                // charged as such.
                if (!(count ? spend(count) : spend(1)))
                    return false;
            }
        }
        STACK_OF(PKCS7) *parts = PKCS12_unpack_authsafes(p12);
        if (!parts)
            return true; // PKCS12_parse refuses it on its own
        // What the file shows first, then the keys inside its encrypted
        // parts: a file that asks too much in plain sight is refused at once.
        bool fits = true;
        for (int i = 0; fits && i < sk_PKCS7_num(parts); ++i)
            fits = partFits(sk_PKCS7_value(parts, i));
        // Runs only if the first loop left fits true, so by now the derivation that opens each
        // encrypted part has been charged.
        for (int i = 0; fits && i < sk_PKCS7_num(parts); ++i)
            fits = encryptedKeysFit(sk_PKCS7_value(parts, i));
        sk_PKCS7_pop_free(parts, PKCS7_free);
        return fits;
    }

private:
    static constexpr int maximumDepth = 8;

    bool spend(long count)
    {
        // Subtracting from the bound, instead of adding to m_spent, keeps a huge count from
        // overflowing. With a bound of 100 and 60 already spent, a count of 40 passes and 41 is
        // refused, as are zero and negative counts.
        if (count < 1 || count > X509Manager::maximumPkcs12Iterations - m_spent)
            return false;
        m_spent += count;
        return true;
    }

    bool spend(const ASN1_INTEGER *count)
    {
        int64_t value = 0;
        // The value is compared while still 64 bits wide. Where long has 32 bits, casting first
        // could turn a huge count into a small one that fits.
        return ASN1_INTEGER_get_int64(&value, count) == 1
               && value <= X509Manager::maximumPkcs12Iterations && spend(long(value));
    }

    // The count of one password-based encryption: PBES2 with PBKDF2, or the
    // older schemes whose parameters are a salt and a count.
    bool spend(const X509_ALGOR *algorithm)
    {
        const ASN1_OBJECT *oid = nullptr;
        int type = 0;
        const void *value = nullptr;
        X509_ALGOR_get0(&oid, &type, &value, algorithm);
        // Both parameter layouts read below are DER sequences. Anything else offers no count to
        // charge, so it is refused.
        if (type != V_ASN1_SEQUENCE)
            return false;
        const auto *sequence = static_cast<const ASN1_STRING *>(value);
        const unsigned char *der = ASN1_STRING_get0_data(sequence);
        const long length = ASN1_STRING_length(sequence);
        if (OBJ_obj2nid(oid) != NID_pbes2) {
            // The d2i functions advance the pointer they are given, which is why they get the
            // local der and not the string's own data pointer.
            std::unique_ptr<PBEPARAM, OpenSslFree<&PBEPARAM_free>> pbe(
                d2i_PBEPARAM(nullptr, &der, length));
            return pbe && spend(pbe->iter);
        }
        std::unique_ptr<PBE2PARAM, OpenSslFree<&PBE2PARAM_free>> pbe2(
            d2i_PBE2PARAM(nullptr, &der, length));
        // PBES2 names its key derivation separately. Only PBKDF2 is measured: the cost of another
        // one, such as scrypt, does not come down to an iteration count.
        if (!pbe2 || OBJ_obj2nid(pbe2->keyfunc->algorithm) != NID_id_pbkdf2)
            return false;
        const ASN1_TYPE *parameter = pbe2->keyfunc->parameter;
        if (!parameter || parameter->type != V_ASN1_SEQUENCE)
            return false;
        const unsigned char *kdfDer = ASN1_STRING_get0_data(parameter->value.sequence);
        std::unique_ptr<PBKDF2PARAM, OpenSslFree<&PBKDF2PARAM_free>> kdf(
            d2i_PBKDF2PARAM(nullptr, &kdfDer, ASN1_STRING_length(parameter->value.sequence)));
        return kdf && spend(kdf->iter);
    }

    // Charges what can be seen without a password: the key bags of a plain part, or the encryption
    // around an encrypted one.
    bool partFits(PKCS7 *part)
    {
        const int nid = OBJ_obj2nid(part->type);
        if (nid == NID_pkcs7_data) {
            STACK_OF(PKCS12_SAFEBAG) *bags = PKCS12_unpack_p7data(part);
            // A plain part that does not unpack has no bags to charge and counts as fitting. The
            // free below accepts null.
            const bool fits = !bags || bagsFit(bags, 0);
            sk_PKCS12_SAFEBAG_pop_free(bags, PKCS12_SAFEBAG_free);
            return fits;
        }
        if (nid != NID_pkcs7_encrypted)
            return true; // PKCS12_parse passes over other kinds
        return part->d.encrypted && part->d.encrypted->enc_data
               && spend(part->d.encrypted->enc_data->algorithm);
    }

    // PKCS12_parse opens a part with the password that checked the MAC;
    // without one that is either no password or "", so both are looked into.
    bool encryptedKeysFit(PKCS7 *part)
    {
        if (OBJ_obj2nid(part->type) != NID_pkcs7_encrypted)
            return true;
        const QList<const char *> passwords = m_password.isEmpty()
                                                  ? QList<const char *>{nullptr, ""}
                                                  : QList<const char *>{m_password.constData()};
        for (const char *password : passwords) {
            // This call really runs the part's key derivation, so partFits() must have accepted
            // the part first.
            STACK_OF(PKCS12_SAFEBAG) *bags = PKCS12_unpack_p7encdata(part, password, -1);
            // A password that does not open the part is an ordinary outcome here, and its error
            // must not stay queued for later callers.
            ERR_clear_error();
            if (!bags)
                continue; // PKCS12_parse stops at this part as well
            const bool fits = bagsFit(bags, 0);
            sk_PKCS12_SAFEBAG_pop_free(bags, PKCS12_SAFEBAG_free);
            if (!fits)
                return false;
        }
        return true;
    }

    // Walks the bags and, by recursion, the safes nested in them. The limit keeps a deeply nested
    // file from exhausting the stack: depths 0 to 8 are walked and a safe at depth 9 makes the
    // file misfit.
    bool bagsFit(const STACK_OF(PKCS12_SAFEBAG) * bags, int depth)
    {
        if (depth > maximumDepth)
            return false;
        for (int i = 0; i < sk_PKCS12_SAFEBAG_num(bags); ++i) {
            const PKCS12_SAFEBAG *bag = sk_PKCS12_SAFEBAG_value(bags, i);
            const int nid = PKCS12_SAFEBAG_get_nid(bag);
            // A shrouded key bag carries an encryption of its own, with its own count. Plain keys
            // and certificates need no derivation and cost nothing.
            if (nid == NID_pkcs8ShroudedKeyBag) {
                const X509_ALGOR *algorithm = nullptr;
                X509_SIG_get0(PKCS12_SAFEBAG_get0_pkcs8(bag), &algorithm, nullptr);
                if (!algorithm || !spend(algorithm))
                    return false;
            } else if (nid == NID_safeContentsBag
                       && !bagsFit(PKCS12_SAFEBAG_get0_safes(bag), depth + 1)) {
                return false;
            }
        }
        return true;
    }

    const QByteArray m_password;
    // Adds up over the whole file and is never reset, so an object serves for one call of fits().
    long m_spent = 0;
};

} // namespace

// Created on first use, which the language performs once even with several threads, and never
// deleted, so it can still be used while other static objects are being destroyed.
X509Manager *X509Manager::getInstace()
{
    static X509Manager *instance = new X509Manager();
    return instance;
}

X509Manager::X509Manager()
{
    OpenSslProviders::load();
    // OpenSSL hands out these numbers at run time, so they are kept in members for
    // subject_alt_names() to compare with.
    m_cpfNid = registerOid("2.16.76.1.3.1", "CPF", "cpfIdentifier");
    m_cnpjNid = registerOid("2.16.76.1.3.3", "CNPJ", "cnpjIdentifier");
}

QString X509Manager::costlyPkcs12Text()
{
    return QStringLiteral("O arquivo do certificado exige um processamento muito acima do usual "
                          "e não pode ser aberto.");
}

// The caller owns the record. Null means that a warning has already been shown. Without
// SIGNER_OZM_BUILD a failed parse throws PasswordError instead, so callers must be ready for both.
certificate *X509Manager::openP12(const QString &path, const QString &password)
{
    OpenSslProviders::load();
    FILE *file = std::fopen(QFile::encodeName(path).constData(), "rb");
    if (!file) {
        qDebug() << "Error opening file";
        UserWarning::show(QStringLiteral("Não foi possível abrir o arquivo do certificado"),
                          kImportTitle);
        return nullptr;
    }
    Pkcs12Ptr p12(d2i_PKCS12_fp(file, nullptr));
    // The structure has been read in full by now, so closing before the check covers the failing
    // path too.
    std::fclose(file);
    if (!p12) {
        ERR_clear_error();
        UserWarning::show(QStringLiteral("O arquivo não é o pkcs12"), kImportTitle);
        return nullptr;
    }

    const QByteArray pass = password.toLocal8Bit();
    if (!Pkcs12Budget(pass).fits(p12.get())) {
        ERR_clear_error();
        qInfo().noquote() << "PKCS#12 recusado: iterações acima do limite";
        UserWarning::show(costlyPkcs12Text(), kImportTitle);
        return nullptr;
    }
    EVP_PKEY *key = nullptr;
    X509 *cert = nullptr;
    const int parsed = PKCS12_parse(p12.get(), pass.constData(), &key, &cert, nullptr);
    p12.reset();
    if (!parsed) {
        ERR_clear_error();
#if defined(SIGNER_OZM_BUILD)
        UserWarning::show(QStringLiteral("Senha do certificado inválida"), kImportTitle);
        return nullptr;
#else
        throw PasswordError(1, QStringLiteral("Senha do certificado inválida"));
#endif
    }

    auto record = std::make_unique<certificate>(key, cert);
    // PKCS12_parse can succeed with the key or the certificate missing, so each is tested on its
    // own before the record is handed out.
    if (!key) {
        UserWarning::show(QStringLiteral("O arquivo não contém a chave privada"), kImportTitle);
        return nullptr;
    }
    if (!cert) {
        UserWarning::show(QStringLiteral("O arquivo não contém o certificado de usuário"),
                          kImportTitle);
        return nullptr;
    }
    return record.release();
}

certificate *X509Manager::readX509(const QString &certificatePem, const QString &keyPem,
                                   const QString &password)
{
    auto record =
        std::make_unique<certificate>(read_pkey(keyPem, password), read_pem(certificatePem));
    // The key is tested first: when neither text can be read, the password message is the one
    // given.
    if (!record->pkey) {
#if defined(SIGNER_OZM_BUILD)
        UserWarning::show(QStringLiteral("Senha inválida"), kNoticeTitle);
        return nullptr;
#else
        throw PasswordError(1, QStringLiteral("Senha inválida"));
#endif
    }
    if (!record->cert) {
        UserWarning::show(
            QStringLiteral("Error ao ler o certificado de usuário, tente importa-lo novamente."),
            kNoticeTitle);
        return nullptr;
    }
    return record.release();
}

// The caller frees the result with X509_free. Text that holds no readable certificate gives null
// and leaves no error queued.
X509 *X509Manager::read_pem(const QString &pemText)
{
    const QByteArray bytes = pemText.toLocal8Bit();
    BioPtr bio = readOnlyBio(bytes);
    X509 *cert = bio ? PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr) : nullptr;
    if (!cert)
        ERR_clear_error();
    return cert;
}

EVP_PKEY *X509Manager::read_pkey(const QString &keyPem, const QString &password)
{
    OpenSslProviders::load();
    const QByteArray bytes = keyPem.toLocal8Bit();
    // An empty password becomes an empty string, not a null pointer, which the read below depends
    // on.
    QByteArray pass = password.toLocal8Bit();
    BioPtr bio = readOnlyBio(bytes);
    // A non-null pass phrase: with none the library would prompt on the terminal.
    EVP_PKEY *key =
        bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, pass.data()) : nullptr;
    if (!key)
        ERR_clear_error();
    // Overwrites this function's copy of the pass phrase on success and failure alike. The
    // caller's string is left as it is.
    pass.fill('\0');
    return key;
}

namespace {

// Texts already read back, by digest: the lists are made again every few
// seconds from the same certificates, and reading one back costs a whole decode.
class ReadBackTexts
{
public:
    bool contains(const QString &text)
    {
        // Hashing happens before the lock is taken, so threads wait for each other only during the
        // lookup.
        const QByteArray key = digest(text);
        const QMutexLocker lock(&m_mutex);
        return m_digests.contains(key);
    }
    void insert(const QString &text)
    {
        const QByteArray key = digest(text);
        const QMutexLocker lock(&m_mutex);
        // A full set is emptied whole: with 1024 digests held, the next insert leaves one. A
        // forgotten text costs no more than another read-back.
        if (m_digests.size() >= kMaximum)
            m_digests.clear();
        m_digests.insert(key);
    }

private:
    // A digest takes 32 bytes however long the text is, which bounds the memory the set can use.
    static QByteArray digest(const QString &text)
    {
        return QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256);
    }

    static constexpr qsizetype kMaximum = 1024;
    QMutex m_mutex;
    QSet<QByteArray> m_digests;
};

ReadBackTexts &readBackTexts()
{
    static ReadBackTexts texts;
    return texts;
}

} // namespace

QString X509Manager::pem(X509 *cert)
{
    BioPtr bio = memoryBio();
    if (!cert || !bio || !PEM_write_bio_X509(bio.get(), cert))
        return QString();
    // A certificate with broken fields can decode yet write a text that no
    // longer reads back: such a text is never handed out to be stored.
    const QString text = QString::fromLocal8Bit(bioBytes(bio.get()));
    // Texts enter the set only after read_pem() has accepted them, so a hit can skip the decode.
    if (readBackTexts().contains(text))
        return text;
    X509 *again = read_pem(text);
    if (!again)
        return QString();
    // Only the fact that the text decodes matters, so the second certificate is freed at once.
    X509_free(again);
    readBackTexts().insert(text);
    return text;
}

// Writes encrypted PKCS#8 text that read_pkey() reads back with the same password. A null key or a
// failed write gives a null string.
QString X509Manager::pkey(EVP_PKEY *key, const QString &password)
{
    QByteArray pass = password.toLocal8Bit();
    BioPtr bio = memoryBio();
    // With no pass phrase buffer and no callback, OpenSSL takes the last argument as a
    // null-terminated pass phrase.
    const bool written = key && bio
                         && PEM_write_bio_PKCS8PrivateKey(bio.get(), key, EVP_aes_256_cbc(),
                                                          nullptr, 0, nullptr, pass.data());
    pass.fill('\0');
    if (!written) {
        ERR_clear_error();
        return QString();
    }
    return QString::fromLocal8Bit(bioBytes(bio.get()));
}

QMap<QString, QString> X509Manager::nameMap(const X509_NAME *name)
{
    QMap<QString, QString> map;
    const int count = name ? X509_NAME_entry_count(name) : 0;
    for (int i = 0; i < count; ++i) {
        const X509_NAME_ENTRY *entry = X509_NAME_get_entry(name, i);
        const int nid = OBJ_obj2nid(X509_NAME_ENTRY_get_object(entry));
        // Keys are OpenSSL's short names, such as CN or O. insert() replaces, so of two OU entries
        // the later one stays, and attributes OpenSSL does not know share the key UNDEF.
        map.insert(QString::fromLatin1(OBJ_nid2sn(nid)),
                   entryText(X509_NAME_ENTRY_get_data(entry)));
    }
    return map;
}

QString X509Manager::nameOneLine(const X509_NAME *name)
{
    BioPtr bio = memoryBio();
    if (!name || !bio || !X509_NAME_print(bio.get(), name, 0))
        return QString();
    return QString::fromLocal8Bit(bioBytes(bio.get()));
}

QMap<QString, QString> X509Manager::subject(X509 *cert)
{
    return cert ? nameMap(X509_get_subject_name(cert)) : QMap<QString, QString>();
}

QMap<QString, QString> X509Manager::issuer(X509 *cert)
{
    return cert ? nameMap(X509_get_issuer_name(cert)) : QMap<QString, QString>();
}

QString X509Manager::subject_one_line(X509 *cert)
{
    return cert ? nameOneLine(X509_get_subject_name(cert)) : QString();
}

QString X509Manager::issuer_one_line(X509 *cert)
{
    return cert ? nameOneLine(X509_get_issuer_name(cert)) : QString();
}

// Handles both ASN.1 time forms, and gives an invalid QDateTime for null or malformed input.
// 20500101000000Z as GeneralizedTime gives 20 * 100 + 50 = 2050 with at = 4, while 491231235959Z
// as UTCTime gives 2049 with at = 2. From at onwards both hold month, day, hour, minute and second
// as digit pairs.
QDateTime X509Manager::fromAsn1Time(const ASN1_TIME *time)
{
    if (!time)
        return QDateTime();
    const unsigned char *digits = ASN1_STRING_get0_data(time);
    const int length = ASN1_STRING_length(time);
    int year = 0;
    int at = 0;
    if (ASN1_STRING_type(time) == V_ASN1_GENERALIZEDTIME) {
        // The length is tested first, so that allDigits() and twoDigits() stay inside the string.
        if (length < 14 || !allDigits(digits, 14))
            return QDateTime();
        year = twoDigits(digits) * 100 + twoDigits(digits + 2);
        at = 4;
    } else if (ASN1_STRING_type(time) == V_ASN1_UTCTIME) {
        if (length < 12 || !allDigits(digits, 12))
            return QDateTime();
        year = twoDigits(digits);
        year += year < 70 ? 2000 : 1900;
        at = 2;
    } else {
        return QDateTime();
    }
    // Zero padding fixes the width, as in "2049-12-31 23:59:59", so the first ten characters are
    // the date and the clock starts at position 11.
    const QString text = QString::asprintf(
        "%04d-%02d-%02d %02d:%02d:%02d", year, twoDigits(digits + at), twoDigits(digits + at + 2),
        twoDigits(digits + at + 4), twoDigits(digits + at + 6), twoDigits(digits + at + 8));
    // Read as UTC directly: a local-time parse would lose instants in a DST gap.
    const QDate date = QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd"));
    const QTime clock = QTime::fromString(text.mid(11), QStringLiteral("hh:mm:ss"));
    // Digits alone do not make a date: month 13 or 30 February gets past allDigits() and is
    // stopped here.
    if (!date.isValid() || !clock.isValid())
        return QDateTime();
    return QDateTime(date, clock, Qt::UTC);
}

QDateTime X509Manager::notBefore(X509 *cert)
{
    return cert ? fromAsn1Time(X509_get0_notBefore(cert)) : QDateTime();
}

QDateTime X509Manager::notAfter(X509 *cert)
{
    return cert ? fromAsn1Time(X509_get0_notAfter(cert)) : QDateTime();
}

QString X509Manager::serial(X509 *cert)
{
    if (!cert)
        return QString();
    const ASN1_INTEGER *number = X509_get0_serialNumber(cert);
    const QByteArray bytes(reinterpret_cast<const char *>(ASN1_STRING_get0_data(number)),
                           ASN1_STRING_length(number));
    // Two uppercase digits for each byte, leading zeros kept: the bytes 0A 1F give "0A1F".
    // SmartCard::findCertificate() compares serials as this text, so a change of format would
    // break its matches with serials written earlier.
    return QString::fromLatin1(bytes.toHex().toUpper());
}

QMap<QString, QString> X509Manager::subject_alt_names(X509 *cert)
{
    QMap<QString, QString> map;
    if (!cert)
        return map;
    const GeneralNamesPtr names(static_cast<GENERAL_NAMES *>(
        X509_get_ext_d2i(cert, NID_subject_alt_name, nullptr, nullptr)));
    // Null stands for an extension that is absent, does not decode or occurs more than once. Each
    // case gives an empty map.
    if (!names) {
        ERR_clear_error();
        return map;
    }
    for (int i = 0; i < sk_GENERAL_NAME_num(names.get()); ++i) {
        const GENERAL_NAME *name = sk_GENERAL_NAME_value(names.get(), i);
        if (name->type == GEN_EMAIL || name->type == GEN_DNS || name->type == GEN_URI) {
            // These three kinds are all IA5 strings in the union, so one member serves them. They
            // also share one key, under which the last entry read remains.
            map.insert(QStringLiteral("URI"), asn1Bytes(name->d.ia5));
            continue;
        }
        if (name->type != GEN_OTHERNAME)
            continue;
        const int nid = OBJ_obj2nid(name->d.otherName->type_id);
        const ASN1_STRING *value = otherNameString(name->d.otherName->value);
        if (nid == m_cpfNid) {
            // Skips eight characters and takes the next eleven: "abcdefgh12345678901xyz" gives
            // "12345678901". A text shorter than eight characters gives a null string.
            QString cpf = value ? asn1Bytes(value).mid(8, 11) : QString();
            // A null result is stored as an empty string, so the key still shows that the
            // certificate carries the entry.
            map.insert(QStringLiteral("CPF"), cpf.isNull() ? QStringLiteral("") : cpf);
        } else if (nid == m_cnpjNid) {
            map.insert(QStringLiteral("CNPJ"), value ? asn1Bytes(value) : QStringLiteral(""));
        }
    }
    return map;
}

QString X509Manager::legalIdentifier(X509 *cert)
{
    const QMap<QString, QString> names = subject_alt_names(cert);
    // Presence decides, not content: a CPF entry with an empty value still comes before a CNPJ
    // one. With neither entry the result is a null string.
    if (names.contains(QStringLiteral("CPF")))
        return names.value(QStringLiteral("CPF"));
    if (names.contains(QStringLiteral("CNPJ")))
        return names.value(QStringLiteral("CNPJ"));
    return QString();
}

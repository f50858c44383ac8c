/*
 * Turns an OpenSSL certificate into the A1 record that the keychain lists show, and reads the
 * organisation name by which ICP-Brasil certificates are told from others. The helpers read one
 * name entry, the CPF or CNPJ of the alternative name, and the serial; getCertificateDetails()
 * joins them with the expiry and PEM text from X509Manager. A part that cannot be read by the
 * helpers becomes an empty string, not an error.
 */
#include "dao/valmorinde/SOCertificateDao.h"

#include "crypto/OpenSslPtr.h"
#include "crypto/X509Manager.h"

#include <QDebug>

#include <openssl/asn1.h>
#include <openssl/bn.h>
#include <openssl/crypto.h>
#include <openssl/objects.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace {

const char kCpfOid[] = "2.16.76.1.3.1";
const char kCnpjOid[] = "2.16.76.1.3.3";

QString nameEntry(X509_NAME *name, int nid)
{
    // Room for 255 bytes and the terminator; a longer entry is cut there.
    char buffer[256] = {};
    if (!name || X509_NAME_get_text_by_NID(name, nid, buffer, sizeof(buffer)) < 0)
        return QString();
    return QString::fromUtf8(buffer);
}

QString otherNameValue(const OTHERNAME *other)
{
    const ASN1_TYPE *value = other->value;
    // Booleans, nulls and object identifiers are not held as an ASN1_STRING in the value's union,
    // so reading them as one would misuse the pointer.
    if (!value || value->type == V_ASN1_BOOLEAN || value->type == V_ASN1_NULL
        || value->type == V_ASN1_OBJECT || !value->value.asn1_string)
        return QString();
    const ASN1_STRING *string = value->value.asn1_string;
    return QString::fromUtf8(reinterpret_cast<const char *>(ASN1_STRING_get0_data(string)),
                             ASN1_STRING_length(string));
}

// The CPF or CNPJ of the subject alternative name's other-names; a later one wins.
QString alternativeIdentifier(X509 *cert)
{
    QString identifier;
    const GeneralNamesPtr names(static_cast<GENERAL_NAMES *>(
        X509_get_ext_d2i(cert, NID_subject_alt_name, nullptr, nullptr)));
    // Without the extension the stack is null and its count is -1, so the loop does not run and
    // the identifier stays empty.
    for (int i = 0; i < sk_GENERAL_NAME_num(names.get()); ++i) {
        const GENERAL_NAME *name = sk_GENERAL_NAME_value(names.get(), i);
        if (name->type != GEN_OTHERNAME)
            continue;
        char oid[80] = {};
        // The last argument asks for the dotted number even where OpenSSL knows a name for the
        // type; the comparisons below depend on that form.
        OBJ_obj2txt(oid, sizeof(oid), name->d.otherName->type_id, 1);
        const QString value = otherNameValue(name->d.otherName);
        if (qstrcmp(oid, kCpfOid) == 0)
            identifier = value.mid(8, 11);
        else if (qstrcmp(oid, kCnpjOid) == 0)
            identifier = value;
    }
    return identifier;
}

QString serialText(X509 *cert)
{
    // The hex text has upper-case digits, two to a byte, so serial 10 becomes "0A". Searches by
    // serial compare this text exactly. Both the number and the text belong to this function; the
    // two frees accept null.
    BIGNUM *number = ASN1_INTEGER_to_BN(X509_get0_serialNumber(cert), nullptr);
    char *hex = number ? BN_bn2hex(number) : nullptr;
    const QString text = hex ? QString::fromLatin1(hex) : QString();
    OPENSSL_free(hex);
    BN_free(number);
    return text;
}

} // namespace

// Takes the first organisation entry of the subject. Each failure gives an empty string, which
// SOCertificateDao's ICP-Brasil check then treats as not matching.
QString SOCertificateDao::getOrganizationName(X509 *cert)
{
    if (!cert) {
        qDebug() << "Certificate is null";
        return QString();
    }
    X509_NAME *subject = X509_get_subject_name(cert);
    if (!subject) {
        qDebug() << "Error getting subject name";
        return QString();
    }
    const int index = X509_NAME_get_index_by_NID(subject, NID_organizationName, -1);
    if (index < 0) {
        qDebug() << "Organization Name not found in certificate";
        return QString();
    }
    X509_NAME_ENTRY *entry = X509_NAME_get_entry(subject, index);
    if (!entry) {
        qDebug() << "Error getting organization name entry";
        return QString();
    }
    ASN1_STRING *data = X509_NAME_ENTRY_get_data(entry);
    if (!data) {
        qDebug() << "Error getting organization name data";
        return QString();
    }
    // OpenSSL allocates this buffer on success, so it is freed once the QString has copied it; a
    // negative length leaves nothing to free.
    unsigned char *utf8 = nullptr;
    const int length = ASN1_STRING_to_UTF8(&utf8, data);
    if (length < 0) {
        qDebug() << "Error converting organization name to UTF-8";
        return QString();
    }
    const QString name = QString::fromUtf8(reinterpret_cast<const char *>(utf8), length);
    OPENSSL_free(utf8);
    return name;
}

CertificateDAO SOCertificateDao::getCertificateDetails(X509 *cert)
{
    CertificateDAO record;
    record.type = QStringLiteral("A1");
    if (!cert)
        return record;
    const QString commonName = nameEntry(X509_get_subject_name(cert), NID_commonName);
    const QString identifier = alternativeIdentifier(cert);
    const bool hasColon = commonName.contains(QLatin1Char(':'));
    X509Manager *manager = X509Manager::getInstace();
    record.serial = serialText(cert);
    record.validity = manager->notAfter(cert);
    record.issuer = nameEntry(X509_get_issuer_name(cert), NID_commonName);
    // "MARIA:123" gives the name "MARIA" and, when the alternative name holds no identifier, the
    // identifier "123". With neither source the record's identifier keeps its default.
    record.common_name = hasColon ? commonName.section(QLatin1Char(':'), 0, 0) : commonName;
    if (!identifier.isEmpty())
        record.identifier = identifier;
    else if (hasColon)
        record.identifier = commonName.section(QLatin1Char(':'), 1, 1);
    record.certificate = manager->pem(cert);
    return record;
}

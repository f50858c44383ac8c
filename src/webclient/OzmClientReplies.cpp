/*
 * Turns the server's JSON objects into the plain records that the reply handlers emit or inspect.
 * The readers keep no state and report no failure themselves, so deciding whether a reply is an
 * error stays with the handlers, which look at the HTTP status and the parsed codes.
 */
#include "webclient/OzmClient.h"

#include <QJsonArray>

// Readers of the server's JSON replies. They take any object, however
// malformed: a missing or mistyped field reads as empty or zero.

status OzmClient::parseStatus(const QJsonObject &object)
{
    // Code 0 means success to the callers, and a missing status object also reads as 0. The same
    // holds for a code sent as text: "1001" in quotes gives 0, since toInt does not convert
    // strings.
    status record;
    record.code = object.value(QStringLiteral("code")).toInt(0);
    record.name = object.value(QStringLiteral("name")).toString();
    record.detail = object.value(QStringLiteral("detail")).toString();
    return record;
}

signatureResponse OzmClient::parseSignatureResponse(const QJsonObject &object)
{
    signatureResponse response;
    response.status = parseStatus(object.value(QStringLiteral("status")).toObject());
    // QJsonArray::first() on an empty array yields an undefined value, unlike QList::first(),
    // which needs an element. So "signatures": [] ends as an empty raw_signature and transaction
    // 0. Signatures after the first are not read.
    const QJsonObject first =
        object.value(QStringLiteral("signatures")).toArray().first().toObject();
    response.raw_signature = first.value(QStringLiteral("raw_signature")).toString();
    response.transaction = first.value(QStringLiteral("transaction")).toInt(0);
    return response;
}

QList<Hash> OzmClient::parseHashes(const QJsonObject &object)
{
    QList<Hash> hashes;
    for (const QJsonValue &value : object.value(QStringLiteral("hashes")).toArray()) {
        const QJsonObject item = value.toObject();
        // The values are matched to Hash by position, so their order must follow the order of its
        // fields. An array item that is not an object still adds an entry, with every text empty.
        hashes.append({item.value(QStringLiteral("id")).toString(),
                       item.value(QStringLiteral("alias")).toString(),
                       item.value(QStringLiteral("hash")).toString(),
                       item.value(QStringLiteral("transaction_id")).toString(),
                       item.value(QStringLiteral("document_hash")).toString()});
    }
    return hashes;
}

tokenResponse OzmClient::parseToken(const QJsonObject &json)
{
    // Success and error fields are read side by side, and one reply can fill both. The caller must
    // test error before it trusts access_token.
    tokenResponse token;
    token.access_token = json.value(QStringLiteral("access_token")).toString();
    token.expires_in = json.value(QStringLiteral("expires_in")).toInt(0);
    token.token_type = json.value(QStringLiteral("token_type")).toString();
    token.scope = json.value(QStringLiteral("scope")).toString();
    token.authorized_identification_type =
        json.value(QStringLiteral("authorized_identification_type")).toString();
    token.authorized_identification =
        json.value(QStringLiteral("authorized_identification")).toString();
    token.error = json.value(QStringLiteral("error")).toString();
    token.error_description = json.value(QStringLiteral("error_description")).toString();
    token.error_uri = json.value(QStringLiteral("error_uri")).toString();
    return token;
}

QList<pscCertificate> OzmClient::parseCertificates(const QJsonObject &object)
{
    QList<pscCertificate> certificates;
    for (const QJsonValue &value : object.value(QStringLiteral("certificates")).toArray()) {
        const QJsonObject json = value.toObject();
        // Validity dates stay as the text the server sent; nothing here parses or checks them.
        // Server order and duplicates are kept.
        pscCertificate certificate;
        certificate.alias = json.value(QStringLiteral("alias")).toString();
        certificate.status = json.value(QStringLiteral("status")).toString();
        certificate.issuer_dn = json.value(QStringLiteral("issuer_dn")).toString();
        certificate.not_after = json.value(QStringLiteral("not_after")).toString();
        certificate.not_before = json.value(QStringLiteral("not_before")).toString();
        certificate.subject_dn = json.value(QStringLiteral("subject_dn")).toString();
        certificate.certificate = json.value(QStringLiteral("certificate")).toString();
        certificate.serial_number = json.value(QStringLiteral("serial_number")).toString();
        certificates.append(certificate);
    }
    return certificates;
}

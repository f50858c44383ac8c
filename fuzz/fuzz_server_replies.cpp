// Replies of the signature server: the record readers, the check of signed
// content before it is saved, and the log forms of a reply body and of
// remote text.
#include "FuzzSupport.h"

#include "crypto/SignedContent.h"
#include "webclient/LogRedaction.h"
#include "webclient/OzmClient.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

#include <cstddef>
#include <cstdint>

namespace {

const QSet<QString> secretKeys{"access_token",  "refresh_token", "id_token",      "token",
                               "code",          "password",      "code_verifier", "client_secret",
                               "authorization", "otp_seed",      "seed"};

// Every string of a value; those under a secret key go to secrets, the rest
// (and every key) to visible.
void collect(const QJsonValue &value, bool underSecret, QStringList &secrets, QStringList &visible)
{
    if (value.isString()) {
        (underSecret ? secrets : visible).append(value.toString());
    } else if (value.isArray()) {
        for (const QJsonValue &item : value.toArray())
            collect(item, underSecret, secrets, visible);
    } else if (value.isObject()) {
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            visible.append(it.key());
            collect(it.value(), underSecret || secretKeys.contains(it.key().toLower()), secrets,
                    visible);
        }
    }
}

QString asJson(const QString &text)
{
    return QString::fromUtf8(QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact));
}

// A credential in a reply never reaches the log: a secret of plain letters
// and digits that no visible text holds must not appear in the logged body.
void checkBodyLog(const QByteArray &body)
{
    const QString logged = LogRedaction::body(body);
    FUZZ_CHECK(logged.size() <= LogRedaction::bodyLimit + 32);
    FUZZ_CHECK(!FuzzSupport::breaksLogLine(logged));
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (document.isNull())
        return;
    QStringList secrets;
    QStringList visible;
    collect(document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object()),
            false, secrets, visible);
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9]{6,}$"));
    for (const QString &secret : std::as_const(secrets)) {
        if (!plain.match(secret).hasMatch())
            continue;
        // Visible text is logged JSON-escaped: "t\tok" shows as t\\tok.
        const bool shown = std::any_of(visible.cbegin(), visible.cend(), [&](const QString &text) {
            return text.contains(secret) || asJson(text).contains(secret);
        });
        if (!shown)
            FUZZ_CHECK(!logged.contains(secret));
    }
}

void checkRemoteLog(const QString &text)
{
    for (const int limit : {0, 1, 7, 200}) {
        const QString line = LogRedaction::remote(text, limit);
        FUZZ_CHECK(!FuzzSupport::breaksLogLine(line));
        // Each kept character escapes to at most six, plus the count of the rest.
        FUZZ_CHECK(line.size() <= 6 * limit + 32);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray body(reinterpret_cast<const char *>(data), qsizetype(size));
    const QJsonObject json = QJsonDocument::fromJson(body).object();

    const status record = OzmClient::parseStatus(json.value(QStringLiteral("status")).toObject());
    const signatureResponse response = OzmClient::parseSignatureResponse(json);
    FUZZ_CHECK(response.status.code == record.code);
    const QList<Hash> hashes = OzmClient::parseHashes(json);
    FUZZ_CHECK(hashes.size() == json.value(QStringLiteral("hashes")).toArray().size());
    const tokenResponse token = OzmClient::parseToken(json);
    const QList<pscCertificate> certificates = OzmClient::parseCertificates(json);
    FUZZ_CHECK(certificates.size() == json.value(QStringLiteral("certificates")).toArray().size());

    // What a signing reply hands back is saved only when it is what was asked for.
    const QByteArray signature = QByteArray::fromBase64(response.raw_signature.toLatin1());
    for (const QByteArray &bytes : {signature, body}) {
        if (SignedContent::isCmsSignedData(bytes))
            FUZZ_CHECK(bytes.startsWith('\x30'));
        FUZZ_CHECK(SignedContent::isPdf(bytes) == bytes.startsWith("%PDF-"));
    }

    checkBodyLog(body);
    checkRemoteLog(QString::fromUtf8(body));
    checkRemoteLog(record.detail);
    checkRemoteLog(token.error_description);
    return 0;
}

// Messages from the gateway: the reader that classifies them, the log forms
// of what they carry and the identifiers a token answer names.
#include "FuzzSupport.h"

#include "gateway/GatewayIdentifiers.h"
#include "gateway/GatewayMessage.h"
#include "webclient/LogRedaction.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cstddef>
#include <cstdint>

namespace {

constexpr qint64 maximumBytes = 64 * 1024;

// True for empty text as well, so callers check the length too. The range is compared directly
// because QChar::isDigit also accepts digits of other scripts.
bool asciiDigits(const QString &text)
{
    return std::all_of(text.cbegin(), text.cend(),
                       [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); });
}

// One-way checks: an accepted text must have the exact length in ASCII digits, while a refused one
// proves nothing.
void checkIdentifier(const QString &text)
{
    if (isValidCPF(text))
        FUZZ_CHECK(text.size() == 11 && asciiDigits(text));
    if (isValidCNPJ(text))
        FUZZ_CHECK(text.size() == 14 && asciiDigits(text));
}

void checkLogLine(const QString &text)
{
    const QString line = LogRedaction::remote(text);
    FUZZ_CHECK(!FuzzSupport::breaksLogLine(line));
    // At most 1232 characters: 200 kept ones at up to six each, plus 32 for the note on the rest.
    FUZZ_CHECK(line.size() <= 6 * 200 + 32);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const GatewayMessage message = GatewayMessage::parse(text, maximumBytes);
    // The size counts UTF-16 units after decoding, not input bytes: 65536 units still pass, 65537
    // are too large.
    FUZZ_CHECK(message.tooLarge == (text.size() > maximumBytes));
    if (message.tooLarge) {
        FUZZ_CHECK(message.object.isEmpty() && !message.hasRequestId);
        return 0;
    }
    FUZZ_CHECK(message.hasRequestId || message.requestId.isEmpty());
    FUZZ_CHECK(message.isRequest || message.request.isEmpty());
    // Only a JSON string counts as an id: with "request_id": 7 the flag must be false and, by the
    // check above, requestId empty.
    FUZZ_CHECK(message.hasRequestId
               == message.object.value(QLatin1String("request_id")).isString());

    // What the session logs of a message: its id, its name and its status.
    checkLogLine(message.requestId);
    checkLogLine(message.request);
    // A missing or non-object status becomes an empty object, so the log checks below still run.
    const QJsonObject status = message.object.value(QLatin1String("status")).toObject();
    checkLogLine(QString::fromUtf8(QJsonDocument(status).toJson(QJsonDocument::Compact)));
    checkLogLine(status.value(QLatin1String("name")).toString());

    const QJsonObject payload = message.object.value(QLatin1String("payload")).toObject();
    // The decoded bytes are dropped; this only exercises the decoder on arbitrary text.
    for (const QJsonValue &entry : payload.value(QLatin1String("hashes")).toArray()) {
        const QString hash = entry.toObject().value(QLatin1String("hash")).toString();
        (void)QByteArray::fromBase64(hash.toLatin1());
    }
    checkIdentifier(payload.value(QLatin1String("authorized_identification")).toString());
    checkIdentifier(message.requestId);
    return 0;
}

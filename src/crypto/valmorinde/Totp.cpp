/*
 * Computes a six-digit code from a Base32 seed and a time. The seed is copied to a stack buffer
 * and decoded in place into the HMAC key; the number of the 30-second step is the message, and
 * four bytes picked from the MAC give the digits. The overload without a time reads Clock and
 * hands over to the one that takes seconds, so a fixed moment can be passed in directly. An empty
 * string means that no code was made.
 */
#include "crypto/valmorinde/Totp.h"

#include "base/Clock.h"

#include <QDateTime>
#include <QDebug>

#include <cstring>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

namespace {

// One more than kMaxSeedLength, so the longest accepted seed fits.
constexpr int kBufferSize = 48;
constexpr qint64 kStep = 30;

constexpr std::array<unsigned char, 256> makeTable()
{
    std::array<unsigned char, 256> table{};
    for (auto &entry : table)
        entry = 255;
    for (int i = 0; i < 26; ++i) {
        table['A' + i] = static_cast<unsigned char>(i);
        table['a' + i] = static_cast<unsigned char>(i);
    }
    for (int i = 0; i < 6; ++i)
        table['2' + i] = static_cast<unsigned char>(26 + i);
    // 0, 1 and 8 are not in the Base32 alphabet; they take the values of the letters O, L and B.
    table['0'] = 14;
    table['1'] = 11;
    table['8'] = 1;
    table['='] = 0;
    table['{'] = 26;
    return table;
}

constexpr std::array<unsigned char, 256> kBase32Table = makeTable();

qint64 stepOf(qint64 unixSeconds)
{
    // Division truncates toward zero, so times before 1970 need one step less: 59 gives step 1,
    // while -1 gives 0 with a negative remainder and becomes -1.
    const qint64 step = unixSeconds / kStep;
    return (unixSeconds % kStep < 0) ? step - 1 : step;
}

} // namespace

Totp::Totp() : m_base32(kBase32Table) {}

QString Totp::generateTOTP(std::string seed)
{
    return generateTOTP(seed, Clock::currentDateTimeUtc().toSecsSinceEpoch());
}

// Decodes groups of 8 characters into 5 bytes each, in place; returns the byte count.
int Totp::decodeBase32(unsigned char *buffer, int length) const
{
    int out = 0;
    for (int at = 0; at == 0 || at + 8 <= length; at += 8) {
        const unsigned char *c = buffer + at;
        int v[8];
        for (int i = 0; i < 8; ++i)
            v[i] = m_base32[c[i]] & 31;
        // Symbols and padding marks are taken before the first write, because the first group's
        // output lands on the bytes it is read from. The position of the first '=' sets how many
        // whole bytes remain: at c[4] there are four symbols, 20 bits, hence two bytes.
        const bool end2 = c[2] == '=', end4 = c[4] == '=', end5 = c[5] == '=', end7 = c[7] == '=';
        buffer[out++] = static_cast<unsigned char>((v[0] << 3) | (v[1] >> 2));
        if (end2)
            break;
        buffer[out++] = static_cast<unsigned char>(((v[1] & 3) << 6) | (v[2] << 1) | (v[3] >> 4));
        if (end4)
            break;
        buffer[out++] = static_cast<unsigned char>(((v[3] & 15) << 4) | (v[4] >> 1));
        if (end5)
            break;
        buffer[out++] = static_cast<unsigned char>(((v[4] & 1) << 7) | (v[5] << 2) | (v[6] >> 3));
        if (end7)
            break;
        buffer[out++] = static_cast<unsigned char>(((v[6] & 7) << 5) | v[7]);
    }
    return out;
}

QString Totp::generateTOTP(const std::string &seed, qint64 unixSeconds)
{
    const int length = int(seed.size());
    // Must come before the memcpy, which relies on this bound to stay inside the buffer.
    if (length < kMinSeedLength || length > kMaxSeedLength) {
        qWarning() << "TOTP seed refused: length out of range";
        return QString();
    }
    unsigned char buffer[kBufferSize] = {};
    std::memcpy(buffer, seed.data(), size_t(length));
    const int keyLength = decodeBase32(buffer, length);

    unsigned char counter[8];
    // Big-endian, filled from the last byte: step 1 becomes seven zero bytes and a 1.
    quint64 step = quint64(stepOf(unixSeconds));
    for (int i = 7; i >= 0; --i, step >>= 8)
        counter[i] = static_cast<unsigned char>(step & 0xff);

    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int macLength = 0;
    const bool ok = HMAC(EVP_sha1(), buffer, keyLength, counter, sizeof counter, mac, &macLength);
    // Wiped before the result is checked, so the key is cleared on the failure path too.
    OPENSSL_cleanse(buffer, sizeof buffer);
    if (!ok || macLength < 20)
        return QString();

    // The low four bits of the last SHA-1 byte give an offset of 0 to 15, so the four bytes read
    // end at index 18 at most. The 0x7f mask drops the top bit, keeping the number within 31 bits.
    // A number of 1357872921 gives "872921", and 1000042 gives "000042" thanks to the padding.
    const int offset = mac[19] & 0x0f;
    const quint32 number = (quint32(mac[offset] & 0x7f) << 24) | (quint32(mac[offset + 1]) << 16)
                           | (quint32(mac[offset + 2]) << 8) | quint32(mac[offset + 3]);
    OPENSSL_cleanse(mac, sizeof mac);
    return QString::number(number % 1000000).rightJustified(6, QLatin1Char('0'));
}

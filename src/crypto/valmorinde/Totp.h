#pragma once

#include <QString>

#include <array>
#include <string>

// Six-digit RFC 6238 codes (HMAC-SHA1, 30-second steps) from a Base32 seed.
class Totp
{
public:
    static constexpr int kMinSeedLength = 8;
    static constexpr int kMaxSeedLength = 47;

    Totp();

    // Empty text when the seed is shorter than 8 or longer than 47 characters.
    QString generateTOTP(std::string seed);
    QString generateTOTP(const std::string &seed, qint64 unixSeconds);

private:
    int decodeBase32(unsigned char *buffer, int length) const;

    std::array<unsigned char, 256> m_base32;
};

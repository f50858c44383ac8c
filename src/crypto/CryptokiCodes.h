#pragma once

#include <openssl/err.h>

// The PKCS#11 result codes the token layer tells apart. libp11 queues them as
// the reason of an OpenSSL error.
namespace CryptokiCodes {

constexpr unsigned long PinIncorrect = 0xA0;
constexpr unsigned long PinInvalid = 0xA1;
constexpr unsigned long PinLenRange = 0xA2;
constexpr unsigned long PinLocked = 0xA4;
constexpr unsigned long TokenNotPresent = 0xE0;
constexpr unsigned long TokenNotRecognized = 0xE1;
constexpr unsigned long UserNotLoggedIn = 0x101;

// The PKCS#11 code of the newest queued OpenSSL error, 0 when none.
inline unsigned long lastReason()
{
    const unsigned long error = ERR_peek_last_error();
    return error ? ERR_GET_REASON(error) : 0;
}

} // namespace CryptokiCodes

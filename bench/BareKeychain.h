#pragma once

namespace Bench {

// The user certificates of the NSS databases open in the process, listed the
// way a bare program lists them (and, if asked, each one parsed by OpenSSL as
// a list needs for its names); how many were listed.
int bareKeychainListing(bool parse);

} // namespace Bench

#pragma once

// Loads OpenSSL's "legacy" and "default" providers into the default library
// context, once per process. Older PKCS#12 files (RC2, 3DES) open only with
// the legacy provider. Safe to call any number of times from the GUI thread.
namespace OpenSslProviders {
bool load();
}

/*
 * Expands the key table into one list and answers from it where a value is kept. Both queries go
 * through keptOf, a linear search by name, so Keychain keys count as secret too.
 */
#include "ConfigKeys.h"

namespace {

ConfigKeys::Kept keptOf(const QString &name)
{
    for (const ConfigKeys::Key &key : ConfigKeys::allKeys()) {
        if (key.name == name)
            return key.kept;
    }
    // A name without a row counts as Table, so a new secret key needs its row before use.
    return ConfigKeys::Kept::Table;
}

} // namespace

const QList<ConfigKeys::Key> &ConfigKeys::allKeys()
{
#define SIGNER_CONFIG_KEY_ROW(constant, name, seed, kept) Key{constant, Seed::seed, Kept::kept},
    static const QList<Key> keys{SIGNER_CONFIG_KEYS(SIGNER_CONFIG_KEY_ROW)};
#undef SIGNER_CONFIG_KEY_ROW
    return keys;
}

bool ConfigKeys::isSecret(const QString &key)
{
    return keptOf(key) != Kept::Table;
}

bool ConfigKeys::isKeptInKeychain(const QString &key)
{
    return keptOf(key) == Kept::Keychain;
}

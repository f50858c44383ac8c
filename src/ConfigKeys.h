#pragma once

#include <QList>
#include <QString>

// Every key of the configuration table, one row each: its constant, the name
// stored in the table, the row a new database starts with, and where the
// value is kept. A new database gets the seeded rows in this order.
//   seed: none, text (both programs), valmorindeText (Valmorinde only),
//         serverHost (the program's server), documentsFolder (Valmorinde only)
//   kept: Table, Secret (in the table, never logged),
//         Keychain (in the keychain, never in the table nor the log)
// clang-format off
#define SIGNER_CONFIG_KEYS(KEY)                                                                    \
    KEY(SAVE_PASSWORD,              "save_password_duration_in_minutes", text("5"),             Table)    \
    KEY(N_HISTORICO,                "n_historico",                       text("15"),            Table)    \
    KEY(HOST,                       "host",                              serverHost(),          Table)    \
    KEY(UPDATE_OPTION,              "update_option",                     text("Automatic"),     Table)    \
    KEY(PROXY_HOST,                 "proxy_host",                        valmorindeText(""),    Table)    \
    KEY(PROXY_PORT,                 "proxy_port",                        valmorindeText(""),    Table)    \
    KEY(MANUAL_PROXY,               "manual_proxy",                      valmorindeText("false"), Table)  \
    KEY(ANONYMOUS_USER,             "anonymous_user",                    valmorindeText("false"), Table)  \
    KEY(SIGNATURE_FOLDER,           "signature_folder",                  documentsFolder(),     Table)    \
    KEY(N_TEMPOCONEXAO,             "n_tempoconexao",                    none(),                Table)    \
    KEY(N_TEMPOOTP,                 "n_tempo_otp",                       none(),                Table)    \
    KEY(PASSWORD_CHECKER,           "password_checker",                  none(),                Secret)   \
    KEY(SALT,                       "salt",                              none(),                Secret)   \
    KEY(ONBOARDING_SAVE_POINT,      "onboarding_save_point",             none(),                Table)    \
    KEY(BIOMETRIC_CRYPTOGRAM,       "biometric_cryptogram",              none(),                Table)    \
    KEY(BIOMETRIC_IV,               "biometric_iv",                      none(),                Table)    \
    KEY(USED_BIOMETRY,              "used_biometry",                     none(),                Table)    \
    KEY(SO_PASS,                    "so_pass",                           none(),                Secret)   \
    KEY(USERNAME,                   "username",                          none(),                Table)    \
    KEY(USER_PASSWORD,              "user_password",                     none(),                Keychain) \
    KEY(STANDARD_CREDENTIAL_METHOD, "standard_credential_method",        none(),                Table)    \
    KEY(TOTP_SEED,                  "totp_seed",                         none(),                Keychain) \
    KEY(TOTP_TIME_CREATED,          "totp_time_created",                 none(),                Table)    \
    KEY(TOTP_LIFETIME,              "totp_lifetime",                     none(),                Table)    \
    KEY(TOTP_CERTIFICATE,           "totp_certificate",                  none(),                Table)    \
    KEY(TOTP_CODE,                  "totp_code",                         none(),                Secret)   \
    KEY(TOTP_TYPE,                  "totp_type",                         none(),                Table)    \
    KEY(OTP_ENABLE,                 "otp_enable",                        none(),                Table)    \
    KEY(MACHINE_ID,                 "machine_id",                        none(),                Table)    \
    KEY(LOG_DEBUG,                  "log_debug",                         none(),                Table)
// clang-format on

struct ConfigKeys
{
#define SIGNER_CONFIG_KEY_NAME(constant, name, seed, kept)                                         \
    static inline const QString constant = QStringLiteral(name);
    SIGNER_CONFIG_KEYS(SIGNER_CONFIG_KEY_NAME)
#undef SIGNER_CONFIG_KEY_NAME

    // The row a new database starts with for a key.
    struct Seed
    {
        enum Kind { None, Text, ServerHost, DocumentsFolder };
        Kind kind = None;
        const char *value = "";   // of a Text seed
        bool inSignerOzm = false; // signer-ozm seeds it too

        static constexpr Seed none() { return {}; }
        static constexpr Seed text(const char *value) { return {Text, value, true}; }
        static constexpr Seed valmorindeText(const char *value) { return {Text, value, false}; }
        static constexpr Seed serverHost() { return {ServerHost, "", true}; }
        static constexpr Seed documentsFolder() { return {DocumentsFolder, "", false}; }
    };
    enum class Kept { Table, Secret, Keychain };
    struct Key
    {
        QString name;
        Seed seed;
        Kept kept;
    };

    // The rows of the table above, in its order.
    static const QList<Key> &allKeys();
    // Values of these keys never reach the log.
    static bool isSecret(const QString &key);
    // Values of these keys live in the keychain, never in the table.
    static bool isKeptInKeychain(const QString &key);
};

#pragma once

#include <QString>

// Names of the rows of the configuration table, one row per key.
struct ConfigKeys
{
    static inline const QString SAVE_PASSWORD = QStringLiteral("save_password_duration_in_minutes");
    static inline const QString N_HISTORICO = QStringLiteral("n_historico");
    static inline const QString N_TEMPOCONEXAO = QStringLiteral("n_tempoconexao");
    static inline const QString N_TEMPOOTP = QStringLiteral("n_tempo_otp");
    static inline const QString HOST = QStringLiteral("host");
    static inline const QString PASSWORD_CHECKER = QStringLiteral("password_checker");
    static inline const QString SALT = QStringLiteral("salt");
    static inline const QString UPDATE_OPTION = QStringLiteral("update_option");
    static inline const QString ONBOARDING_SAVE_POINT = QStringLiteral("onboarding_save_point");
    static inline const QString BIOMETRIC_CRYPTOGRAM = QStringLiteral("biometric_cryptogram");
    static inline const QString BIOMETRIC_IV = QStringLiteral("biometric_iv");
    static inline const QString USED_BIOMETRY = QStringLiteral("used_biometry");
    static inline const QString SO_PASS = QStringLiteral("so_pass");
    static inline const QString MANUAL_PROXY = QStringLiteral("manual_proxy");
    static inline const QString PROXY_HOST = QStringLiteral("proxy_host");
    static inline const QString PROXY_PORT = QStringLiteral("proxy_port");
    static inline const QString ANONYMOUS_USER = QStringLiteral("anonymous_user");
    static inline const QString USERNAME = QStringLiteral("username");
    static inline const QString USER_PASSWORD = QStringLiteral("user_password");
    static inline const QString STANDARD_CREDENTIAL_METHOD = QStringLiteral("standard_credential_method");
    static inline const QString SIGNATURE_FOLDER = QStringLiteral("signature_folder");
    static inline const QString TOTP_SEED = QStringLiteral("totp_seed");
    static inline const QString TOTP_TIME_CREATED = QStringLiteral("totp_time_created");
    static inline const QString TOTP_LIFETIME = QStringLiteral("totp_lifetime");
    static inline const QString TOTP_CERTIFICATE = QStringLiteral("totp_certificate");
    static inline const QString TOTP_CODE = QStringLiteral("totp_code");
    static inline const QString TOTP_TYPE = QStringLiteral("totp_type");
    static inline const QString OTP_ENABLE = QStringLiteral("otp_enable");
    static inline const QString MACHINE_ID = QStringLiteral("machine_id");
    static inline const QString LOG_DEBUG = QStringLiteral("log_debug");

    // Values of these keys never reach the log.
    static bool isSecret(const QString& key);
    // Values of these keys live in the keychain, never in the table.
    static bool isKeptInKeychain(const QString& key);
};

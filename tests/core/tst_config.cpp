/*
 * Checks how Config turns its settings into rows of the configuration table, signals, display
 * texts and the application's network proxy, and how it reads them back. Tests that touch the
 * table first build a FreshDatabase, change settings through a Config object or its static
 * functions, then compare the object's answers with the rows read straight from the table. Calling
 * startConfig() part way through shows what survives a restart, so a value must be set and, for
 * some settings, explicitly persisted before that call. Signals are counted with QSignalSpy, or
 * logged by name where their order matters. Log output is captured where a value must or must not
 * appear in it.
 */
#include "Config.h"
#include "FreshDatabase.h"
#include "LogCapture.h"
#include "signer_build_settings.h"

#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QUrl>
#include <QtTest>

namespace {

// Records the names of the signals it is connected to, in firing order.
class SignalLog : public QObject
{
    Q_OBJECT

public:
    // Appended to by record() alone, so a signal that fires twice appears twice.
    QStringList fired;

public slots:
    // Works only when called through a signal connection: outside one, sender() is null and
    // senderSignalIndex() is -1. Only the bare signal name is kept, without its parameter list.
    void record()
    {
        fired << QString::fromLatin1(sender()->metaObject()->method(senderSignalIndex()).name());
    }
};

// Returns the names of the listed signals in the order they fired while action ran. The log lives
// on the stack, so its destructor removes the connections and a later call on the same object
// starts empty. Signals that are not in names are ignored.
QStringList firedInOrder(QObject *object, const QList<QByteArray> &names,
                         const std::function<void()> &action)
{
    SignalLog log;
    for (const QByteArray &name : names) {
        // The leading "2" is the mark that Qt's SIGNAL() macro puts before a signature, needed
        // here because the name is built at run time. The signature has empty parentheses, so
        // "hostChanged" becomes "2hostChanged()". A wrong name is not a compile error: connect()
        // only prints a warning, and the signal is then absent from the result.
        const QByteArray signal = "2" + name + "()";
        QObject::connect(object, signal.constData(), &log, SLOT(record()));
    }
    // Sender and log share a thread, so the slot runs inside each emission and the list is
    // complete when action returns.
    action();
    return log.fired;
}

// Duplicates are kept on purpose: a name stored in two rows appears twice, which is what lets a
// comparison of two such lists notice an extra row.
QStringList rowNames()
{
    QStringList names;
    for (const auto &row : FreshDatabase::configurationRows())
        names << row.first;
    return names;
}

// Asks Qt for the folder at run time, since the path differs between users and systems and cannot
// be written as a literal.
QString documents()
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

} // namespace

// QtTest runs each private slot as a test, in declaration order. A slot ending in _data is not a
// test itself: it fills the table whose rows the slot of the same name is run with, once per row.
class TestConfig : public QObject
{
    Q_OBJECT

private slots:
    void keyNames_data();
    void keyNames();
    void instanceOnlyOnRequest();
    void newDatabaseLeavesOneRowPerKey();
    void restartKeepsOneRowPerKey();
    void missingKeyGivesInvalidValue();
    void timeCodes_data();
    void timeCodes();
    void storedTimeCodeSurvivesRestart();
    void passwordPolicyFromTable_data();
    void passwordPolicyFromTable();
    void unknownPolicyIndexKeepsMinutes();
    void historyTextAndSignals();
    void emptyHostIsRefused();
    void hostIsPersisted();
    void updateOptionTexts_data();
    void updateOptionTexts();
    void updateOptionConversions_data();
    void updateOptionConversions();
    void emptyProxyPortBecomes443();
    void manualProxyOffResetsProxy();
    void applicationProxyFollowsSettings();
    void apostropheValueRoundTrips();
    void failedInsertKeepsRow();
    void deleteConfigRemovesEveryRow();
    void secretValuesAreRedacted_data();
    void secretValuesAreRedacted();
    void signatureFolderFallsBackToDocuments();
    void usedBiometric_data();
    void usedBiometric();
    void simpleSettersPersistAndSignal();
    void onboardingSavePointWritesOnlyChanges();
    void logDebugIsReadable();
};

// The right-hand strings are the names under which values sit in users' databases. They are
// spelled out again so that changing a constant fails here; with a changed key, a value stored
// under the old name would no longer be found.
void TestConfig::keyNames_data()
{
    QTest::addColumn<QString>("constant");
    QTest::addColumn<QString>("key");
    QTest::newRow("SAVE_PASSWORD") << Config::SAVE_PASSWORD << "save_password_duration_in_minutes";
    QTest::newRow("N_HISTORICO") << Config::N_HISTORICO << "n_historico";
    QTest::newRow("N_TEMPOCONEXAO") << Config::N_TEMPOCONEXAO << "n_tempoconexao";
    QTest::newRow("N_TEMPOOTP") << Config::N_TEMPOOTP << "n_tempo_otp";
    QTest::newRow("HOST") << Config::HOST << "host";
    QTest::newRow("PASSWORD_CHECKER") << Config::PASSWORD_CHECKER << "password_checker";
    QTest::newRow("SALT") << Config::SALT << "salt";
    QTest::newRow("UPDATE_OPTION") << Config::UPDATE_OPTION << "update_option";
    QTest::newRow("ONBOARDING_SAVE_POINT")
        << Config::ONBOARDING_SAVE_POINT << "onboarding_save_point";
    QTest::newRow("BIOMETRIC_CRYPTOGRAM") << Config::BIOMETRIC_CRYPTOGRAM << "biometric_cryptogram";
    QTest::newRow("BIOMETRIC_IV") << Config::BIOMETRIC_IV << "biometric_iv";
    QTest::newRow("USED_BIOMETRY") << Config::USED_BIOMETRY << "used_biometry";
    QTest::newRow("SO_PASS") << Config::SO_PASS << "so_pass";
    QTest::newRow("MANUAL_PROXY") << Config::MANUAL_PROXY << "manual_proxy";
    QTest::newRow("PROXY_HOST") << Config::PROXY_HOST << "proxy_host";
    QTest::newRow("PROXY_PORT") << Config::PROXY_PORT << "proxy_port";
    QTest::newRow("ANONYMOUS_USER") << Config::ANONYMOUS_USER << "anonymous_user";
    QTest::newRow("USERNAME") << Config::USERNAME << "username";
    QTest::newRow("USER_PASSWORD") << Config::USER_PASSWORD << "user_password";
    QTest::newRow("STANDARD_CREDENTIAL_METHOD")
        << Config::STANDARD_CREDENTIAL_METHOD << "standard_credential_method";
    QTest::newRow("SIGNATURE_FOLDER") << Config::SIGNATURE_FOLDER << "signature_folder";
    QTest::newRow("TOTP_SEED") << Config::TOTP_SEED << "totp_seed";
    QTest::newRow("TOTP_TIME_CREATED") << Config::TOTP_TIME_CREATED << "totp_time_created";
    QTest::newRow("TOTP_LIFETIME") << Config::TOTP_LIFETIME << "totp_lifetime";
    QTest::newRow("TOTP_CERTIFICATE") << Config::TOTP_CERTIFICATE << "totp_certificate";
    QTest::newRow("TOTP_CODE") << Config::TOTP_CODE << "totp_code";
    QTest::newRow("TOTP_TYPE") << Config::TOTP_TYPE << "totp_type";
    QTest::newRow("OTP_ENABLE") << Config::OTP_ENABLE << "otp_enable";
    QTest::newRow("MACHINE_ID") << Config::MACHINE_ID << "machine_id";
    QTest::newRow("LOG_DEBUG") << Config::LOG_DEBUG << "log_debug";
}

void TestConfig::keyNames()
{
    QFETCH(QString, constant);
    QFETCH(QString, key);
    QCOMPARE(constant, key);
}

void TestConfig::instanceOnlyOnRequest()
{
    // DatabaseOnly matters: with the default start a Config could already exist, and the next
    // check needs there to be none.
    FreshDatabase db(FreshDatabase::Start::DatabaseOnly);
    // Has to come before getInstance(), which creates the object. The later comparisons show that
    // both functions then hand out that same pointer.
    QVERIFY(!Config::instanceIfCreated());
    Config *config = Config::getInstance();
    QVERIFY(config);
    QCOMPARE(Config::instanceIfCreated(), config);
    QCOMPARE(Config::getInstance(), config);
    QCOMPARE(Config::expiredStatusText, QString("Expirado"));
    QCOMPARE(Config::keyUnavailableText, QString("Chave Indisponível"));
    QVERIFY(Config::pendingOtpSerial.isEmpty());
    QVERIFY(!Config::redirectClient);
}

// Pins the complete content of a new table, so adding a default setting means extending the map
// below. The two time codes have no row, yet their texts read 30 minutes, the same text that code
// 0 gives in timeCodes().
void TestConfig::newDatabaseLeavesOneRowPerKey()
{
    FreshDatabase db;
    const QMap<QString, QString> expected{
        {"save_password_duration_in_minutes", "5"},
        {"n_historico", "15"},
        {"host", SIGNER_PRODUCTION_HOST},
        {"update_option", "Automatic"},
        {"manual_proxy", "false"},
        {"proxy_host", ""},
        {"proxy_port", "443"},
        {"anonymous_user", "false"},
        {"username", ""},
        {"machine_id", ""},
        {"so_pass", ""},
        {"otp_enable", ""},
        {"log_debug", "false"},
        {"signature_folder", documents()},
    };
    QMap<QString, QString> rows;
    for (const auto &[name, value] : FreshDatabase::configurationRows()) {
        // Must run before the insert: QMap keeps one value per key, so a second row with the same
        // name would silently replace the first and the final comparison could not see it.
        QVERIFY2(!rows.contains(name), qPrintable("two rows for " + name));
        rows.insert(name, value);
    }
    QCOMPARE(rows, expected);

    Config *config = db.config();
    // The policy value is an index, not a duration: index 1 stands for the 5 minutes stored in the
    // row.
    QCOMPARE(config->politicaSenhaValue(), 1);
    QCOMPARE(config->politicaSenhaText(), QString("Guardar senha por 5 minutos"));
    QCOMPARE(config->savePasswordDurationInMinutes(), 5);
    QCOMPARE(config->historicoValue(), 15);
    QCOMPARE(config->historicoText(), QString("Guardar as últimas 15 mensagens"));
    QCOMPARE(config->tempoConexaoText(), QString("A conexão de certificado durará 30 minutos"));
    QCOMPARE(config->tempoOTPText(), QString("O OTP durará 30 minutos"));
    QCOMPARE(config->host(), QString(SIGNER_PRODUCTION_HOST));
    QCOMPARE(config->updateOptionText(), QString("Atualização automática"));
    QCOMPARE(config->proxyPort(), QString("443"));
    QVERIFY(!config->manualProxy());
    QVERIFY(!config->anonymousUser());
    QVERIFY(!config->logDebug());
    // A first start with default values must not bother the user with a warning.
    QCOMPARE(db.utils().count("showWarningDialog"), 0);
}

// Starting again on a filled table must neither add defaults a second time nor drop a row. Only
// names are compared, not values.
void TestConfig::restartKeepsOneRowPerKey()
{
    FreshDatabase db;
    const QStringList first = rowNames();
    db.startConfig();
    db.startConfig();
    QStringList after = rowNames();
    QStringList before = first;
    // Both lists are sorted because a row that is rewritten may come back in another position;
    // only the set of names and how often each occurs count.
    after.sort();
    before.sort();
    QCOMPARE(after, before);
}

// An absent row is reported as an invalid QVariant, which callers can tell apart from a stored
// empty string. Converted with toInt() it yields 0, and 0 is also a valid time code.
void TestConfig::missingKeyGivesInvalidValue()
{
    FreshDatabase db;
    QVERIFY(!Config::getConfigValue("no_such_key").isValid());
    QVERIFY(!Config::getConfigValue(Config::N_TEMPOCONEXAO).isValid());
    QCOMPARE(Config::getConfigValue(Config::N_TEMPOCONEXAO).toInt(), 0);
}

// Inputs are normalised to the codes 0, 1, 2, 4, 8 and 10. Small inputs are translated (3 gives 4,
// 5 gives 8, 6 gives 10), while 8 and 10 are accepted as they are. The remaining inputs tried, 7,
// 9, 11 and -1, end up as 4.
void TestConfig::timeCodes_data()
{
    QTest::addColumn<int>("input");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("amount");
    QTest::newRow("0") << 0 << 0 << "30 minutos";
    QTest::newRow("1") << 1 << 1 << "1 horas";
    QTest::newRow("2") << 2 << 2 << "2 horas";
    QTest::newRow("3") << 3 << 4 << "4 horas";
    QTest::newRow("4") << 4 << 4 << "4 horas";
    QTest::newRow("5") << 5 << 8 << "8 horas";
    QTest::newRow("6") << 6 << 10 << "1 dia";
    QTest::newRow("7") << 7 << 4 << "4 horas";
    QTest::newRow("8") << 8 << 8 << "8 horas";
    QTest::newRow("9") << 9 << 4 << "4 horas";
    QTest::newRow("10") << 10 << 10 << "1 dia";
    QTest::newRow("11") << 11 << 4 << "4 horas";
    QTest::newRow("-1") << -1 << 4 << "4 horas";
}

// Runs the same input through the connection time and the OTP time, which must share one mapping.
// For input 5 both getters return 8, both texts end in "8 horas" and both rows hold "8".
void TestConfig::timeCodes()
{
    QFETCH(int, input);
    QFETCH(int, code);
    QFETCH(QString, amount);
    FreshDatabase db;
    Config *config = db.config();

    const QStringList connection =
        firedInOrder(config, {"tempoConexaoTextChanged", "tempoConexaoValueChanged"},
                     [&] { config->setTempoConexaoValue(input); });
    // The order is part of the contract: the text signal precedes the value signal.
    QCOMPARE(connection, QStringList({"tempoConexaoTextChanged", "tempoConexaoValueChanged"}));
    QCOMPARE(config->tempoConexaoValue(), code);
    QCOMPARE(config->tempoConexaoText(), "A conexão de certificado durará " + amount);

    QSignalSpy otpValue(config, &Config::tempoOTPValueChanged);
    config->setTempoOTPValue(input);
    QCOMPARE(otpValue.count(), 1);
    QCOMPARE(config->tempoOTPValue(), code);
    QCOMPARE(config->tempoOTPText(), "O OTP durará " + amount);

    // The rows are checked only after these explicit calls, unlike the host, whose setter is
    // expected to write its row itself. They must hold the normalised code, not the raw input.
    config->persistTempoConexaoValue();
    config->persistTempoOTPValue();
    QCOMPARE(FreshDatabase::valuesOf("n_tempoconexao"), QStringList{QString::number(code)});
    QCOMPARE(FreshDatabase::valuesOf("n_tempo_otp"), QStringList{QString::number(code)});
}

// Uses exactly the codes that the setter maps to themselves, so a stored code is not shifted to
// another one when it is loaded. A 3 would fail here, because it is turned into 4 before being
// stored.
void TestConfig::storedTimeCodeSurvivesRestart()
{
    FreshDatabase db;
    for (int code : {0, 1, 2, 4, 8, 10}) {
        // The object is fetched anew on each pass, because startConfig() at the end of the
        // previous pass may have replaced it.
        db.config()->setTempoConexaoValue(code);
        db.config()->persistTempoConexaoValue();
        QCOMPARE(db.startConfig()->tempoConexaoValue(), code);
    }
}

// The table stores minutes while the program works with an index from 0 to 5. A duration without
// an index of its own, such as 60, and text that is not a number both fall back to index 0, which
// keeps no password.
void TestConfig::passwordPolicyFromTable_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("text");
    QTest::newRow("0") << "0" << 0 << "Não guardar senha";
    QTest::newRow("5") << "5" << 1 << "Guardar senha por 5 minutos";
    QTest::newRow("30") << "30" << 2 << "Guardar senha por 30 minutos";
    QTest::newRow("120") << "120" << 3 << "Guardar senha por 2 horas";
    QTest::newRow("480") << "480" << 4 << "Guardar senha por 8 horas";
    QTest::newRow("1440") << "1440" << 5 << "Guardar senha por 1 dia";
    QTest::newRow("60") << "60" << 0 << "Não guardar senha";
    QTest::newRow("not a number") << "abc" << 0 << "Não guardar senha";
}

void TestConfig::passwordPolicyFromTable()
{
    QFETCH(QString, stored);
    QFETCH(int, index);
    QFETCH(QString, text);
    FreshDatabase db;
    // The row is written before startConfig() so that the minutes are translated into an index
    // while loading, without a setter being involved.
    QVERIFY(Config::setConfigValue(Config::SAVE_PASSWORD, stored));
    Config *config = db.startConfig();
    QCOMPARE(config->politicaSenhaValue(), index);
    QCOMPARE(config->politicaSenhaText(), text);

    // Checks the opposite direction: index 3 must be written as 120 minutes, whatever the row held
    // before.
    config->setPoliticaSenhaValue(3);
    config->persistPasswordDurationValue();
    QCOMPARE(FreshDatabase::valuesOf(Config::SAVE_PASSWORD), QStringList{"120"});
}

// Index 4 first sets 480 minutes. The unknown index 6 then clears the text and still signals once,
// but leaves the duration at 480, so text and minutes no longer describe the same policy.
void TestConfig::unknownPolicyIndexKeepsMinutes()
{
    FreshDatabase db;
    Config *config = db.config();
    config->definePoliticaSenhaText(4);
    QSignalSpy text(config, &Config::politicaSenhaTextChanged);
    config->definePoliticaSenhaText(6);
    QCOMPARE(text.count(), 1);
    QCOMPARE(config->politicaSenhaText(), QString());
    QCOMPARE(config->savePasswordDurationInMinutes(), 480);
}

// Unlike the time codes, the history length is kept as given: 40 appears unchanged in the text, in
// the row and after a restart.
void TestConfig::historyTextAndSignals()
{
    FreshDatabase db;
    Config *config = db.config();
    const QStringList fired =
        firedInOrder(config, {"historicoTextChanged", "historicoValueChanged"},
                     [&] { config->setHistoricoValue(40); });
    QCOMPARE(fired, QStringList({"historicoTextChanged", "historicoValueChanged"}));
    QCOMPARE(config->historicoText(), QString("Guardar as últimas 40 mensagens"));
    config->persistHistoricoValue();
    QCOMPARE(FreshDatabase::valuesOf(Config::N_HISTORICO), QStringList{"40"});
    QCOMPARE(db.startConfig()->historicoValue(), 40);
}

void TestConfig::emptyHostIsRefused()
{
    FreshDatabase db;
    Config *config = db.config();
    config->setHost("https://a.example");
    // Created after the valid host is set, so that this change is not counted and the expected
    // number stays 0.
    QSignalSpy changed(config, &Config::hostChanged);
    config->setHost(QString());
    QCOMPARE(changed.count(), 0);
    QCOMPARE(config->host(), QString("https://a.example"));
    // A refused value must leave the row alone as well as the object; otherwise the host would be
    // lost at the next start.
    QCOMPARE(FreshDatabase::valuesOf("host"), QStringList{"https://a.example"});
    const FakeUtils::Call warning = db.utils().last("showWarningDialog");
    QCOMPARE(warning.arguments.value(0).toString(), QString("O Endereço não pode ser vazio"));
    QCOMPARE(warning.arguments.value(1).toBool(), true);
    QCOMPARE(warning.arguments.value(2).toString(), QString());
}

void TestConfig::hostIsPersisted()
{
    FreshDatabase db;
    QSignalSpy changed(db.config(), &Config::hostChanged);
    // Goes through Qt's property system rather than calling setHost(). Were "host" not a declared
    // property, Qt would just attach a dynamic one, and hostChanged would not fire.
    db.config()->setProperty("host", "https://b.example");
    QCOMPARE(changed.count(), 1);
    QCOMPARE(FreshDatabase::valuesOf("host"), QStringList{"https://b.example"});
    QCOMPARE(db.startConfig()->host(), QString("https://b.example"));
}

void TestConfig::updateOptionTexts_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("text");
    QTest::newRow("Disabled") << "Disabled"
                              << "Atualização desabilitada";
    QTest::newRow("Confirmation") << "Confirmation"
                                  << "Atualizar após confirmação";
    QTest::newRow("Automatic") << "Automatic"
                               << "Atualização automática";
    QTest::newRow("unknown") << "sometimes"
                             << "Atualização automática";
}

// The option is stored exactly as passed in, even when it is unknown: "sometimes" shows the
// automatic text but stays "sometimes" in the row. The fallback affects what is shown, not what is
// saved.
void TestConfig::updateOptionTexts()
{
    QFETCH(QString, option);
    QFETCH(QString, text);
    FreshDatabase db;
    Config *config = db.config();
    const QStringList fired =
        firedInOrder(config, {"updateOptionTextChanged", "updateOptionChanged"},
                     [&] { config->setUpdateOption(option); });
    QCOMPARE(fired, QStringList({"updateOptionTextChanged", "updateOptionChanged"}));
    QCOMPARE(config->updateOptionText(), text);
    QCOMPARE(FreshDatabase::valuesOf("update_option"), QStringList{option});
}

// Matching is case sensitive, so "disabled" is not recognised and yields 2 (Automatic) instead of
// 0.
void TestConfig::updateOptionConversions_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("value");
    QTest::newRow("Automatic") << "Automatic" << 2;
    QTest::newRow("Confirmation") << "Confirmation" << 1;
    QTest::newRow("Disabled") << "Disabled" << 0;
    QTest::newRow("lower case falls back") << "automatic" << 2;
    QTest::newRow("lower case disabled falls back") << "disabled" << 2;
    QTest::newRow("empty") << "" << 2;
}

void TestConfig::updateOptionConversions()
{
    QFETCH(QString, text);
    QFETCH(int, value);
    QCOMPARE(int(Config::stringToEnum(text)), value);
    QCOMPARE(Config::enumToString(Config::Disabled), QString("Disabled"));
    QCOMPARE(Config::enumToString(Config::Confirmation), QString("Confirmation"));
    QCOMPARE(Config::enumToString(Config::Automatic), QString("Automatic"));
    // The two directions treat unknown input differently: an unknown string becomes Automatic,
    // whereas an unknown number becomes the string "Unknown".
    QCOMPARE(Config::enumToString(Config::UpdateOption(7)), QString("Unknown"));
}

void TestConfig::emptyProxyPortBecomes443()
{
    FreshDatabase db;
    // A new table already holds 443, so a different port is stored first; otherwise the reset
    // could not be told from no change at all.
    db.config()->setProxyPort("3128");
    QCOMPARE(FreshDatabase::valuesOf("proxy_port"), QStringList{"3128"});
    QSignalSpy changed(db.config(), &Config::proxyPortChanged);
    db.config()->setProxyPort(QString());
    QCOMPARE(changed.count(), 1);
    QCOMPARE(db.config()->proxyPort(), QString("443"));
    QCOMPARE(FreshDatabase::valuesOf("proxy_port"), QStringList{"443"});
}

// Fills every proxy setting, confirms through a restart that they were stored, then turns the
// manual proxy off and expects all of them back at their defaults, both in the object and in the
// table.
void TestConfig::manualProxyOffResetsProxy()
{
    FreshDatabase db;
    Config *config = db.config();
    config->setManualProxy(true);
    config->setProxyHost("proxy.local");
    config->setProxyPort("3128");
    config->setAnonymousUser(true);
    config->setProxyUsername("ana");
    QCOMPARE(db.startConfig()->proxyHost(), QString("proxy.local"));
    // Fetched again after the restart, as the earlier pointer may refer to an object that has been
    // replaced.
    config = db.config();
    QVERIFY(config->manualProxy());
    QVERIFY(config->anonymousUser());

    QSignalSpy user(config, &Config::proxyUsernameChanged);
    config->setManualProxy(false);
    // Only a lower bound, because switching off may announce the user name more than once, for
    // example if several steps of the reset touch it.
    QVERIFY(user.count() >= 1);
    QCOMPARE(config->proxyHost(), QString());
    QCOMPARE(config->proxyPort(), QString("443"));
    QVERIFY(!config->anonymousUser());
    QCOMPARE(config->proxyUsername(), QString());
    // The rows are expected to remain with empty or default values; a deleted row would give an
    // empty list, not a list with one empty string.
    QCOMPARE(FreshDatabase::valuesOf("proxy_host"), QStringList{""});
    QCOMPARE(FreshDatabase::valuesOf("proxy_port"), QStringList{"443"});
    QCOMPARE(FreshDatabase::valuesOf("anonymous_user"), QStringList{"false"});
    QCOMPARE(FreshDatabase::valuesOf("username"), QStringList{""});
    QCOMPARE(FreshDatabase::valuesOf("manual_proxy"), QStringList{"false"});
}

// The application proxy belongs to the whole process, not to the Config object, so changes made
// here outlast this test's objects.
void TestConfig::applicationProxyFollowsSettings()
{
    FreshDatabase db;
    Config *config = db.config();
    config->setManualProxy(true);
    config->setProxyHost("proxy.local");
    config->setProxyPort("3128");
    QCOMPARE(QNetworkProxy::applicationProxy().type(), QNetworkProxy::HttpProxy);
    QCOMPARE(QNetworkProxy::applicationProxy().hostName(), QString("proxy.local"));
    QCOMPARE(QNetworkProxy::applicationProxy().port(), quint16(3128));
    config->setProxyPort("not a port");
    // Text that is not a number gives port 0 while the proxy stays set.
    QCOMPARE(QNetworkProxy::applicationProxy().port(), quint16(0));
    // The manual proxy is still switched on at this point; an empty host alone is enough to go
    // back to the system's proxy configuration.
    config->setProxyHost(QString());
    QVERIFY(QNetworkProxyFactory::usesSystemConfiguration());
}

void TestConfig::apostropheValueRoundTrips()
{
    FreshDatabase db;
    // The apostrophe would end a quoted SQL string early and the rest would run as a statement of
    // its own. The text comes back unchanged only if it reaches the database as data. The key gets
    // the same check further down.
    const QString value = "o'brien.example'; DROP TABLE configuration; --";
    QVERIFY(Config::setConfigValue("proxy_host", value));
    QCOMPARE(Config::getConfigValue("proxy_host").toString(), value);
    QVERIFY(Config::setConfigValue("key with ' quote", value));
    QCOMPARE(Config::getConfigValue("key with ' quote").toString(), value);
    db.config()->setSignatureFolder("/tmp/pasta d'Ana");
    QCOMPARE(FreshDatabase::valuesOf("signature_folder"), QStringList{"/tmp/pasta d'Ana"});
}

// A failed write must report false and keep the previous value. RAISE(ABORT) undoes only the
// failing INSERT, so if the old row were deleted first without a rollback, the list would be empty
// instead of holding "15".
void TestConfig::failedInsertKeepsRow()
{
    FreshDatabase db;
    // Without arguments QSqlQuery uses the default connection, so the trigger lands in the
    // database that Config writes to only if both use that connection.
    QSqlQuery trigger;
    QVERIFY(trigger.exec(
        "CREATE TRIGGER refuse BEFORE INSERT ON configuration "
        "WHEN NEW.configuration_name = 'n_historico' BEGIN SELECT RAISE(ABORT, 'full'); END"));
    QVERIFY(!Config::setConfigValue(Config::N_HISTORICO, "99"));
    QCOMPARE(FreshDatabase::valuesOf(Config::N_HISTORICO), QStringList{"15"});
    QVERIFY(trigger.exec("DROP TRIGGER refuse"));
    // The same write has to succeed once the trigger is gone, which also shows that the failure
    // did not leave the connection in an unusable state.
    QVERIFY(Config::setConfigValue(Config::N_HISTORICO, "99"));
    QCOMPARE(FreshDatabase::valuesOf(Config::N_HISTORICO), QStringList{"99"});
}

void TestConfig::deleteConfigRemovesEveryRow()
{
    FreshDatabase db;
    QSqlQuery insert;
    // Succeeds only because the table does not force names to be unique. With such a duplicate,
    // reading gives the first row's "a", and deleting must remove both, or the later write of "c"
    // would leave an old value beside it.
    QVERIFY(insert.exec("INSERT INTO configuration VALUES ('twice', 'a'), ('twice', 'b')"));
    QCOMPARE(Config::getConfigValue("twice").toString(), QString("a"));
    QVERIFY(Config::deleteConfig("twice"));
    QVERIFY(FreshDatabase::valuesOf("twice").isEmpty());
    QVERIFY(Config::setConfigValue("twice", "c"));
    QCOMPARE(FreshDatabase::valuesOf("twice"), QStringList{"c"});
}

void TestConfig::secretValuesAreRedacted_data()
{
    QTest::addColumn<QString>("key");
    QTest::newRow("password_checker") << "password_checker";
    QTest::newRow("salt") << "salt";
    QTest::newRow("so_pass") << "so_pass";
    QTest::newRow("user_password") << "user_password";
    QTest::newRow("totp_seed") << "totp_seed";
    QTest::newRow("totp_code") << "totp_code";
}

// Writes, reads and restarts with a secret in the row, then searches every captured line for it.
// The key's name may be logged, the value may not.
void TestConfig::secretValuesAreRedacted()
{
    QFETCH(QString, key);
    FreshDatabase db;
    const QString secret = "Segredo-9f3a7c";
    // Starts capturing before the write, since all three following calls could log the value.
    LogCapture log;
    Config::setConfigValue(key, secret);
    Config::getConfigValue(key);
    db.startConfig();
    // Guards the loop below: with nothing logged, the search for the secret would pass without
    // proving anything.
    QVERIFY(log.contains("Set config value: " + key));
    for (const QString &line : log.lines())
        QVERIFY2(!line.contains(secret), qPrintable(line));

    log.clear();
    // The counterpart: an ordinary key is logged together with its value, so hiding depends on the
    // key and is not applied to all settings.
    Config::setConfigValue("n_historico", "42");
    QVERIFY(log.contains("Set config value: n_historico - 42"));
}

void TestConfig::signatureFolderFallsBackToDocuments()
{
    FreshDatabase db;
    Config *config = db.config();
    QVERIFY(Config::setConfigValue(Config::SIGNATURE_FOLDER, ""));
    QCOMPARE(config->signatureFolder(), QUrl::fromLocalFile(documents()).toString());
    QCOMPARE(FreshDatabase::valuesOf(Config::SIGNATURE_FOLDER), QStringList{documents()});

    QSignalSpy changed(config, &Config::signatureFolderChanged);
    config->setSignatureFolder("/srv/assinados");
    QCOMPARE(changed.count(), 1);
    QCOMPARE(config->signatureFolder(), QString("file:///srv/assinados"));
    config->setSignatureFolder(QString());
    QCOMPARE(FreshDatabase::valuesOf(Config::SIGNATURE_FOLDER), QStringList{documents()});
}

void TestConfig::usedBiometric_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("used");
    // A null QString marks the case without a row. It differs from an empty string, which would be
    // stored as a value.
    QTest::newRow("no row") << QString() << false;
    QTest::newRow("true") << "true" << true;
    QTest::newRow("false") << "false" << false;
}

void TestConfig::usedBiometric()
{
    QFETCH(QString, stored);
    QFETCH(bool, used);
    FreshDatabase db;
    if (!stored.isNull())
        Config::setConfigValue(Config::USED_BIOMETRY, stored);
    LogCapture log;
    QCOMPARE(db.config()->getUsedBiometric(), used);
    // Tests both directions at once: the log line must appear when a row exists and must be absent
    // when there is none.
    QCOMPARE(log.contains("Get used_biometry: " + stored), !stored.isNull());
}

void TestConfig::simpleSettersPersistAndSignal()
{
    FreshDatabase db;
    Config *config = db.config();

    QSignalSpy soPass(config, &Config::SOPassChanged);
    config->setSOPass("gate");
    QCOMPARE(soPass.count(), 1);
    QCOMPARE(FreshDatabase::valuesOf("so_pass"), QStringList{"gate"});

    QSignalSpy machine(config, &Config::machineIdChanged);
    config->setMachineId("abc:123");
    QCOMPARE(machine.count(), 1);
    QCOMPARE(FreshDatabase::valuesOf("machine_id"), QStringList{"abc:123"});

    QSignalSpy otp(config, &Config::otpEnableChanged);
    config->setProperty("otpEnable", "true");
    QCOMPARE(otp.count(), 1);
    QCOMPARE(FreshDatabase::valuesOf("otp_enable"), QStringList{"true"});

    QSignalSpy anonymous(config, &Config::anonymousUserChanged);
    config->setAnonymousUser(true);
    QCOMPARE(anonymous.count(), 1);
    config->setProxyUsername("ana");
    QCOMPARE(FreshDatabase::valuesOf("username"), QStringList{"ana"});

    Config *restarted = db.startConfig();
    QCOMPARE(restarted->SOPass(), QString("gate"));
    QCOMPARE(restarted->machineId(), QString("abc:123"));
    QCOMPARE(restarted->otpEnable(), QString("true"));
    // The row held "ana" before the restart, yet the new object reports no user name. At that
    // moment the anonymous user is on and the manual proxy is still off, so a stored name does not
    // always come back.
    QVERIFY(restarted->proxyUsername().isEmpty());
}

// A new table has no row for this key. Setting an empty save point changes nothing and must not
// create one; the first real value does.
void TestConfig::onboardingSavePointWritesOnlyChanges()
{
    FreshDatabase db;
    Config *config = db.config();
    LogCapture log;
    config->setOnboardingSavePoint(QString());
    QVERIFY(FreshDatabase::valuesOf("onboarding_save_point").isEmpty());
    config->setOnboardingSavePoint("https://valmorinde.example/onboarding/3");
    QVERIFY(log.contains("Persisting Save point"));
    QCOMPARE(FreshDatabase::valuesOf("onboarding_save_point"),
             QStringList{"https://valmorinde.example/onboarding/3"});
    QCOMPARE(db.startConfig()->onboardingSavePoint(),
             QString("https://valmorinde.example/onboarding/3"));
}

void TestConfig::logDebugIsReadable()
{
    FreshDatabase db;
    QSignalSpy changed(db.config(), &Config::logDebugChanged);
    db.config()->setLogDebug(true);
    QCOMPARE(changed.count(), 1);
    // Reads the flag through the accessor that does not create an object, so code that merely asks
    // for it can do so without starting a Config.
    QVERIFY(Config::instanceIfCreated()->logDebug());
    QCOMPARE(FreshDatabase::valuesOf("log_debug"), QStringList{"true"});
    QVERIFY(db.startConfig()->logDebug());
}

// Supplies main(), which creates the application object and runs the test class. The moc include
// has to follow because classes with Q_OBJECT are defined in this .cpp and their generated code
// needs those definitions.
QTEST_MAIN(TestConfig)
#include "tst_config.moc"

/*
 * Drives the page gate through scripted dialogs and checks what it asks, stores and logs. Each
 * test queues passwords and button answers in the fake dialog object, starts the gate, then reads
 * the recorded calls, the Config values and the keychain entry. Those outlive a single gate, so
 * init() resets them and every test begins at first use; tests that need an existing password call
 * choosePassword(). Answers have to be queued before the call that opens the dialog.
 */
#include "FreshDatabase.h"
#include "LogCapture.h"

#include "Config.h"
#include "platform/Keychain.h"
#include "signer_flows/OtpPageGate.h"
#include "signer_flows/valmorinde/tokenizarBiometric.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

const QString kPassword = QStringLiteral("senha-otp-1");
// The keychain account the gate itself uses: secretOpensAfterPasswordExists() finds the gate's
// entry under it. With another name the tests would prepare and inspect an entry that the gate
// ignores.
const QString kAccount = QStringLiteral("user");

} // namespace

// The gate of the one-time-password page over the session keyring.
class OtpGateTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void firstUseChoosesPassword();
    void secretOpensAfterPasswordExists();
    void differentSecretAsksPassword();
    void wrongPasswordRefused();
    void resetAnswers_data();
    void resetAnswers();
    void cancelEmits();
    void configDrivesGate();
    void secretsNeverLogged();
    void linuxAsksEveryTime();
    void editionDecidesKeychain_data();
    void editionDecidesKeychain();

private:
    void choosePassword();

    FreshDatabase m_db;
    std::unique_ptr<tokenizarBiometric> m_gate;
};

void OtpGateTest::initTestCase()
{
    // Dialogs are answered inside the call that opens them, so a test can check the gate right
    // after startAuthentication() without running an event loop.
    m_db.utils().setDirectAnswers(true);
    // A missing entry is fine here; only an unreachable keyring stops the run, because Qt Test
    // skips the test functions once initTestCase() fails.
    QVERIFY2(Keychain::system().read(kAccount).status != Keychain::Status::Unavailable,
             "session keyring unreachable");
}

void OtpGateTest::init()
{
    // The keychain road belongs to systems with a keychain; Linux has its own test.
    tokenizarBiometric::editionOverride = QStringLiteral("macOS 14.5");
    QVERIFY(Keychain::system().remove(kAccount));
    // Without these two resets a password chosen by an earlier test would remain in Config, and
    // firstUseChoosesPassword() would no longer meet a first use.
    Config::setConfigValue(Config::PASSWORD_CHECKER, QString());
    Config::getInstance()->setSOPass(QString());
    m_db.utils().clear();
    m_gate = std::make_unique<tokenizarBiometric>();
}

void OtpGateTest::cleanup()
{
    tokenizarBiometric::editionOverride.clear();
    m_gate.reset();
}

// A password chosen in an earlier session: the gate starts closed again.
void OtpGateTest::choosePassword()
{
    m_db.utils().addPassword(kPassword);
    m_gate->startAuthentication();
    m_gate->deAuthenticate();
    // Drops the recorded creation dialog, so that callers count from zero.
    m_db.utils().clear();
}

void OtpGateTest::firstUseChoosesPassword()
{
    m_db.utils().addPassword(kPassword);
    m_gate->startAuthentication();
    const FakeUtils::Call call = m_db.utils().last("createPasswordDialog");
    // The leading 1 is the code Qt's SLOT() macro puts before a signature; the text is compared
    // exactly, down to the space after the comma.
    QCOMPARE(call.arguments.at(1).toString(), QStringLiteral("1masterKeyCallback(QString, bool)"));
    QCOMPARE(call.arguments.at(2).toString(),
             QStringLiteral("Como esta é sua primeira tokenização, será necessário cadastrar uma "
                            "nova senha OTP"));
    QCOMPARE(call.arguments.at(3).toBool(), false);
    QCOMPARE(call.arguments.at(4).toString(), QStringLiteral("Tokenização"));
    // The password just chosen opens the page without being asked again.
    QVERIFY(m_gate->isAuthenticated());
    QCOMPARE(m_db.utils().count("askPasswordDialog"), 0);
    QCOMPARE(Config::getConfigValue(Config::USED_BIOMETRY).toString(), QStringLiteral("false"));
    QVERIFY(m_db.utils().validMasterKey(kPassword));
    QVERIFY(!m_db.utils().validMasterKey(QStringLiteral("outra")));
    QVERIFY(!m_db.utils().validMasterKey(QString()));
}

void OtpGateTest::secretOpensAfterPasswordExists()
{
    choosePassword();
    m_gate->startAuthentication();
    QVERIFY(m_gate->isAuthenticated());
    // No recorded call means that no dialog was shown: the gate opened without asking.
    QCOMPARE(m_db.utils().calls().size(), 0);
    const Keychain::Entry entry = Keychain::system().read(kAccount);
    QVERIFY(entry.found());
    QCOMPARE(entry.value.size(), 36);
    QVERIFY(!Config::getInstance()->SOPass().isEmpty());
    // Config has to hold something other than the keychain value itself; a plain copy of the
    // secret would fail here.
    QVERIFY(Config::getInstance()->SOPass() != entry.value);

    m_gate->deAuthenticate();
    QVERIFY(!m_gate->isAuthenticated());
    m_gate->startAuthentication();
    QVERIFY(m_gate->isAuthenticated());
    QCOMPARE(m_db.utils().calls().size(), 0);
    // Closing and opening again must reuse the enrolled secret; a gate that enrolled a new one at
    // each start would change this value.
    QCOMPARE(Keychain::system().read(kAccount).value, entry.value);
}

void OtpGateTest::differentSecretAsksPassword()
{
    choosePassword();
    m_gate->startAuthentication();
    m_gate->deAuthenticate();
    // The gate now finds an entry that doesn't match what it enrolled, so it falls back to the
    // password dialog instead of opening or refusing outright.
    QVERIFY(Keychain::system().write(kAccount, QStringLiteral("outro-segredo")));
    m_db.utils().addPassword(kPassword);
    m_gate->startAuthentication();
    const FakeUtils::Call ask = m_db.utils().last("askPasswordDialog");
    QCOMPARE(ask.arguments.at(1).toString(), QStringLiteral("1checkMasterKey(QString)"));
    QCOMPARE(ask.arguments.at(2).toString(), QStringLiteral("Informe a senha OTP do Valmorinde."));
    QCOMPARE(ask.arguments.at(3).toString(), QStringLiteral("Liberação da página Tokenizar"));
    QVERIFY(m_gate->isAuthenticated());
}

void OtpGateTest::wrongPasswordRefused()
{
    choosePassword();
    QVERIFY(Keychain::system().write(kAccount, QStringLiteral("outro-segredo")));
    m_db.utils().addPassword(QStringLiteral("senha-errada"));
    m_gate->startAuthentication();
    QVERIFY(!m_gate->isAuthenticated());
    const FakeUtils::Call wrong = m_db.utils().last("showWrongPasswordDialog");
    QCOMPARE(wrong.arguments.at(0).toString(), QStringLiteral("Senha OTP inválida"));
    QCOMPARE(wrong.arguments.at(1).toBool(), true);
    QCOMPARE(wrong.arguments.at(2).toString(), QStringLiteral("Liberação"));
    QCOMPARE(wrong.arguments.at(4).toString(), QStringLiteral("1resetPasswordDialog()"));
    QVERIFY(!wrong.arguments.at(5).isValid());
    QCOMPARE(wrong.arguments.at(6).toString(), QStringLiteral("1authenticate()"));

    // "Try again" asks once more.
    m_db.utils().clear();
    // One start uses up all three answers: the wrong password, the retry, which runs
    // authenticate() again, then the right password. That makes two prompts, and the gate opens on
    // the second.
    m_db.utils().addPassword(QStringLiteral("senha-errada"));
    m_db.utils().addWarningAnswer(FakeUtils::Answer::TryAgain);
    m_db.utils().addPassword(kPassword);
    m_gate->startAuthentication();
    QCOMPARE(m_db.utils().count("askPasswordDialog"), 2);
    QVERIFY(m_gate->isAuthenticated());
}

void OtpGateTest::resetAnswers_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("resets");
    QTest::addColumn<int>("prompts");
    QTest::newRow("accepted") << int(FakeUtils::Answer::Accept) << 1 << 0;
    QTest::newRow("rejected") << int(FakeUtils::Answer::Reject) << 0 << 1;
}

void OtpGateTest::resetAnswers()
{
    QFETCH(int, answer);
    QFETCH(int, resets);
    QFETCH(int, prompts);
    choosePassword();
    QVERIFY(Keychain::system().write(kAccount, QStringLiteral("outro-segredo")));
    m_db.utils().addWarningAnswer(FakeUtils::Answer(answer));
    m_gate->resetPasswordDialog();
    // The warning is the first call; what the answer sets off is recorded after it, so last()
    // could return the prompt or the reset instead.
    const FakeUtils::Call warning = m_db.utils().calls().first();
    QVERIFY(warning.arguments.at(0).toString().startsWith(
        QStringLiteral("Reiniciar a senha OTP irá APAGAR")));
    QCOMPARE(warning.arguments.at(2).toString(), QStringLiteral("Importação"));
    QCOMPARE(warning.arguments.at(4).toString(), QStringLiteral("1resetPassword()"));
    QCOMPARE(warning.arguments.at(5).toString(), QStringLiteral("1requestPassword()"));
    QCOMPARE(m_db.utils().count("resetMasterPassword"), resets);
    QCOMPARE(m_db.utils().count("askPasswordDialog"), prompts);
    if (resets)
        QCOMPARE(m_db.utils().warningMessages().last(),
                 QStringLiteral("Realize a importação dos certificados novamente."));
}

void OtpGateTest::cancelEmits()
{
    QSignalSpy cancelled(m_gate.get(), &tokenizarBiometric::cancel);
    m_gate->closeConnection();
    QCOMPARE(cancelled.count(), 1);
    QVERIFY(!m_gate->isAuthenticated());
}

void OtpGateTest::configDrivesGate()
{
    choosePassword();
    // Config gets a gate of its own here, separate from m_gate and owned by the given parent. It
    // opens with no password queued, because what choosePassword() set up lives in Config and the
    // keychain and not in the gate object.
    Config::gateFactory = [](QObject *parent) -> OtpPageGate * {
        return new tokenizarBiometric(parent);
    };
    Config *config = Config::getInstance();
    QVERIFY(!config->getAuthenticated());
    config->startAuthentication();
    QVERIFY(config->getAuthenticated());
    config->deAuthenticate();
    QVERIFY(!config->getAuthenticated());
}

void OtpGateTest::secretsNeverLogged()
{
    LogCapture capture(false);
    choosePassword();
    m_gate->startAuthentication();
    m_gate->deAuthenticate();
    const QString enrolled = Keychain::system().read(kAccount).value;
    QVERIFY(!enrolled.isEmpty());
    QVERIFY(Keychain::system().write(kAccount, QStringLiteral("segredo-diferente")));
    m_db.utils().addPassword(QStringLiteral("senha-errada-2"));
    m_gate->startAuthentication();
    // These two lines show that the capture worked and that both the first use and the fallback
    // were reached; an empty log would pass the search below without proving anything.
    QVERIFY(capture.contains(QStringLiteral("Primeira tokenização: cadastre a Senha OTP")));
    QVERIFY(capture.contains(
        QStringLiteral("Error in SO tokenization auth - continuing with master password")));
    const QString joined = capture.messages().join(QLatin1Char('\n'));
    const QStringList secrets{kPassword,
                              enrolled,
                              QStringLiteral("senha-errada-2"),
                              QStringLiteral("segredo-diferente"),
                              Config::getInstance()->SOPass(),
                              Config::getConfigValue(Config::PASSWORD_CHECKER).toString(),
                              Config::getConfigValue(Config::SALT).toString()};
    // QString::contains() is true for an empty argument, so each of these values has to be set by
    // now; an empty one would fail as if it had been logged.
    for (const QString &secret : secrets)
        QVERIFY2(!joined.contains(secret), qPrintable(secret));
}

// The running system (Linux here) never opens the gate by the keychain
// secret: every start asks for the password, and nothing is enrolled.
void OtpGateTest::linuxAsksEveryTime()
{
    tokenizarBiometric::editionOverride.clear();
    QVERIFY(Config::getInstance()->getSystemEdition().toLower().contains("linux"));
    choosePassword();
    for (int start = 0; start < 2; ++start) {
        m_db.utils().addPassword(kPassword);
        m_gate->startAuthentication();
        // The calls aren't cleared between rounds, so the count adds up: 1 after the first start,
        // 2 after the second.
        QCOMPARE(m_db.utils().count("askPasswordDialog"), start + 1);
        QCOMPARE(m_db.utils().argument("askPasswordDialog", 2),
                 QStringLiteral("Informe a senha OTP do Valmorinde."));
        QVERIFY(m_gate->isAuthenticated());
        m_gate->deAuthenticate();
    }
    QVERIFY(!Keychain::system().read(kAccount).found());
    QVERIFY(Config::getInstance()->SOPass().isEmpty());

    m_db.utils().addPassword(QStringLiteral("senha-errada"));
    m_gate->startAuthentication();
    QVERIFY(!m_gate->isAuthenticated());
}

void OtpGateTest::editionDecidesKeychain_data()
{
    QTest::addColumn<QString>("edition");
    QTest::addColumn<bool>("keychain");
    QTest::newRow("debian") << "Debian GNU/Linux 12 (bookworm)" << false;
    // This name lacks the word Linux, so a search for that word alone wouldn't be enough to rule
    // the keychain out.
    QTest::newRow("ubuntu") << "Ubuntu 24.04 LTS" << false;
    QTest::newRow("ios") << "iOS 17.2" << false;
    QTest::newRow("macos") << "macOS Sonoma (14.5)" << true;
    QTest::newRow("windows") << "Windows 11 Version 23H2" << true;
}

void OtpGateTest::editionDecidesKeychain()
{
    QFETCH(QString, edition);
    QFETCH(bool, keychain);
    // The edition is passed in, so the macOS override from init() must not influence the answer;
    // the three false rows would fail if it did.
    QCOMPARE(tokenizarBiometric::keychainOpensGate(edition), keychain);
}

QTEST_MAIN(OtpGateTest)
#include "tst_otp_gate.moc"

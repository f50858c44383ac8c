/*
 * Drives the real certificate choice and its A1 and A3 managers with scripted dialogs, a fresh
 * database and SoftHSM2 tokens. A typical test stores or lists certificates, queues the dialog
 * answers, calls start() and waits for one of the four outcome signals; the recorded dialog calls
 * then show what the user would have seen. Answers must be queued before start(), and a dialog
 * with no queued answer stays open. The two token records are made once in initTestCase() and
 * shared by the tests, while each test builds its own database. The last tests leave the choice
 * out and call a manager directly.
 */
#include "ChoiceRig.h"
#include "LogCapture.h"
#include "Wait.h"
#include "crypto/CryptoErrors.h"
#include "crypto/X509Manager.h"
#include "gateway/GatewayCrypto.h"
#include "signer_flows/valmorinde/A1Manager.h"
#include "signer_flows/valmorinde/A3Manager.h"

#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>

#include <openssl/evp.h>

#include <memory>

// The certificate choice of a gateway session and its certificate managers.
class TestGatewayChoice : public QObject
{
    Q_OBJECT

private:
    using Answer = FakeUtils::Answer;
    // wrongPinWarnsAndAsksAgain() looks for this text in every log line, so a value that also
    // turns up in ordinary log output would make it fail.
    static inline const QString pin = QStringLiteral("735194");

    // Members are built in this order: the database before what is stored in it, the card list
    // before the choice that may ask for it, and the spies after the choice they watch.
    struct Fixture
    {
        FreshDatabase database;
        StoredCertificates stored;
        ListedCards cards;
        SlotCertificateToken choice;
        // The spies connect before start() can be called, so they also catch a signal emitted
        // inside start() itself, which emptyOrExcluded() relies on.
        QSignalSpy loaded{&choice, &GatewayCertificateChoice::loaded};
        QSignalSpy cancel{&choice, &GatewayCertificateChoice::cancel};
        QSignalSpy noA1A3{&choice, &GatewayCertificateChoice::noA1A3};
        QSignalSpy onlyA1{&choice, &GatewayCertificateChoice::onlyA1};

        Fixture() { StoredCertificates::registerMasterPassword(); }
        FakeUtils &utils() { return database.utils(); }

        void start(bool confirm, bool a3Only = false)
        {
            GatewayChoiceRequest request;
            request.confirmWithUser = confirm;
            request.a3Only = a3Only;
            // Carries markup and a line break on purpose: linkSessionConfirmsEvenOne() checks what
            // is left of them in the question put to the user.
            request.company = QStringLiteral("ACME <b>Ltda</b>\n");
            request.host = QStringLiteral("assinador.valmorinde.com.br");
            choice.start(request);
        }
        int outcomes() const
        {
            // Adds up all four signals, so a total of 1 next to one loaded signal shows that no
            // other outcome followed or came before.
            return int(loaded.size() + cancel.size() + noA1A3.size() + onlyA1.size());
        }
    };

    std::unique_ptr<TestIdentity> m_tokenIdentity;
    std::unique_ptr<TestIdentity> m_pulledIdentity;
    std::unique_ptr<SoftHsmToken> m_token;
    CertificateDAO m_tokenRecord;
    CertificateDAO m_pulledRecord; // on a second token, pulled out by one test

private slots:
    void initTestCase()
    {
        CertSpec spec;
        spec.commonName = QStringLiteral("TOKEN DE TESTE:52998224725");
        spec.serial = QByteArray::fromHex("3A3A3A02");
        m_tokenIdentity = std::make_unique<TestIdentity>(spec);
        m_token = std::make_unique<SoftHsmToken>(QStringLiteral(SIGNER_SOFTHSM2_MODULE));
        CertSpec pulledSpec;
        pulledSpec.commonName = QStringLiteral("TOKEN RETIRADO:52998224725");
        pulledSpec.serial = QByteArray::fromHex("3A3A3A03");
        m_pulledIdentity = std::make_unique<TestIdentity>(pulledSpec);
        // Both tokens exist before the module first loads, as SoftHSM2 only
        // then reads tokens another process made.
        QString made = m_token->create(*m_pulledIdentity, QStringLiteral("A3PULLED"), pin);
        QVERIFY2(made.isEmpty(), qPrintable(made));
        made = m_token->create(*m_tokenIdentity, QStringLiteral("A3CHOICE"), pin);
        QVERIFY2(made.isEmpty(), qPrintable(made));
        // The same resolved path is used to look up the serials and stored as each record's
        // driver, so both speak of one module.
        const QString module =
            QFileInfo(QStringLiteral(SIGNER_SOFTHSM2_MODULE)).canonicalFilePath();
        const auto record = [&module](const TestIdentity &identity, const QString &label) {
            CertificateDAO made(identity.cert());
            made.type = QStringLiteral("A3");
            // The serial is read back from the module by label, because the two tokens share that
            // module and the first one found could be the other.
            made.token_serial = tokenSerialOf(module, label);
            made.token_driver = module;
            return made;
        };
        m_tokenRecord = record(*m_tokenIdentity, QStringLiteral("A3CHOICE"));
        m_pulledRecord = record(*m_pulledIdentity, QStringLiteral("A3PULLED"));
        // tokenSerialOf() gives an empty string when the module does not load or the label is not
        // found. Stopping here keeps the token tests from running with records that match no
        // token.
        QVERIFY(!m_tokenRecord.token_serial.isEmpty());
        QVERIFY(!m_pulledRecord.token_serial.isEmpty());
    }

    void registeredAsTheProductionChoice()
    {
        GatewayEnvironment::setChoiceFactory(
            [](QObject *parent) { return new SlotCertificateToken(parent); });
        QObject owner;
        GatewayCertificateChoice *made = GatewayEnvironment::standard()->createChoice(&owner);
        QVERIFY(qobject_cast<SlotCertificateToken *>(made));
        // With the owner as parent, the choice is deleted when owner leaves scope.
        QCOMPARE(made->parent(), &owner);
        // The factory is set for the whole process, so it is emptied again before other tests run.
        GatewayEnvironment::setChoiceFactory({});
    }

    // One certificate and no confirmation asked for: the choice dialog is skipped and the master
    // password is the only thing requested.
    void automaticChoiceOfOneAsksAtOnce()
    {
        Fixture choosing;
        const CertificateDAO stored = choosing.stored.storeA1();
        choosing.utils().addPassword(StoredCertificates::master);
        choosing.start(false);
        TRY_COMPARE(choosing.loaded.size(), 1);
        QCOMPARE(choosing.utils().count("showChooseCertAuth"), 0);
        QVERIFY(choosing.choice.hasCertificate());
        QCOMPARE(choosing.choice.certificate().serial, stored.serial);
        QCOMPARE(choosing.outcomes(), 1);
    }

    void linkSessionConfirmsEvenOne()
    {
        Fixture choosing;
        choosing.stored.storeA1();
        // No answer is queued, so the choice dialog stays open and the session must wait there,
        // even with a single certificate to pick.
        choosing.start(true);
        TRY_VERIFY(choosing.utils().count("showChooseCertAuth") > 0);
        // Gives a wrongly opened password dialog 20 ms to show up; checking the count at once
        // could miss one that is still queued.
        QVERIFY(nothingHappensWithin(
            20, [&choosing] { return choosing.utils().count("askPasswordDialog") > 0; }));
        const FakeUtils::Call shown = choosing.utils().last("showChooseCertAuth");
        QCOMPARE(shown.arguments.value(0).toStringList().size(), 1);
        const QString question = shown.arguments.value(2).toString();
        // The angle brackets and the line break are gone while the other characters stay:
        // "<b>Ltda</b>" comes out as "bLtda/b", so the company name cannot format the dialog text.
        QVERIFY(question.startsWith(QStringLiteral("ACME bLtda/b (assinador.valmorinde.com.br)")));
        QCOMPARE(choosing.utils().count("askPasswordDialog"), 0);
        QVERIFY(!choosing.choice.hasCertificate());
        QCOMPARE(choosing.outcomes(), 0);
    }

    void pendingOtpSerial_data()
    {
        QTest::addColumn<bool>("matchSecond");
        QTest::newRow("matches the second") << true;
        QTest::newRow("matches none") << false;
    }
    // Two certificates would normally need a choice, but a pending serial settles it without a
    // dialog. In the first row the second certificate is taken; in the second row "FFFF" matches
    // neither and the first one is used.
    void pendingOtpSerial()
    {
        QFETCH(bool, matchSecond);
        Fixture choosing;
        const CertificateDAO first =
            choosing.stored.storeA1(QByteArray::fromHex("01"), "PRIMEIRO:52998224725");
        const CertificateDAO second =
            choosing.stored.storeA1(QByteArray::fromHex("02"), "SEGUNDO:52998224725");
        Config::pendingOtpSerial = matchSecond ? second.serial : QStringLiteral("FFFF");
        choosing.utils().addPassword(StoredCertificates::master);
        choosing.start(false);
        TRY_COMPARE(choosing.loaded.size(), 1);
        QCOMPARE(choosing.utils().count("showChooseCertAuth"), 0);
        // Cleared in both rows, so a serial that matched nothing cannot steer a later choice.
        QVERIFY(Config::pendingOtpSerial.isEmpty());
        QCOMPARE(choosing.choice.certificate().serial, matchSecond ? second.serial : first.serial);
    }

    // The two A1 certificates are left out of the list, the token picked from the rest cannot be
    // reached, and the user is warned and sent back to the choice dialog. Rejecting that second
    // dialog ends the session's choice with cancel.
    void a3OnlyNamesTokensAndFailingTokenReturnsToChoice()
    {
        LogCapture logs;
        Fixture choosing;
        choosing.stored.storeA1(QByteArray::fromHex("01"), "PRIMEIRO:52998224725");
        choosing.stored.storeA1(QByteArray::fromHex("02"), "SEGUNDO:52998224725");
        const CertificateDAO third =
            choosing.stored.a3Record(QByteArray::fromHex("03"), "T3", "no-such-driver");
        const CertificateDAO fourth =
            choosing.stored.a3Record(QByteArray::fromHex("04"), "T4", "no-such-driver");
        choosing.cards.cards = {third, fourth};
        // The index counts within the list as shown. With the A1 entries left out, 1 is the fourth
        // certificate, not the second one stored.
        choosing.utils().addCertificateChoice(1);
        choosing.utils().addWarningAnswer(Answer::Accept);
        // -1 rejects the dialog. Without this answer the second dialog would stay open and cancel
        // would not arrive.
        choosing.utils().addCertificateChoice(-1);
        choosing.start(false, true);
        TRY_COMPARE(choosing.cancel.size(), 1);
        QCOMPARE(choosing.utils().count("showChooseCertAuth"), 2);
        QCOMPARE(choosing.utils().last("showChooseCertAuth").arguments.value(0).toStringList(),
                 (QStringList{third.common_name + " - A3", fourth.common_name + " - A3"}));
        QVERIFY(logs.contains("Certificado escolhido: " + fourth.common_name + " - A3 - "
                              + fourth.serial));
        QVERIFY(choosing.utils()
                    .last("showWarningDialog")
                    .arguments.value(0)
                    .toString()
                    .endsWith(QStringLiteral("Escolha o certificado novamente.")));
        QCOMPARE(choosing.loaded.size(), 0);
        QVERIFY(!choosing.choice.hasCertificate());
    }

    void emptyOrExcluded_data()
    {
        QTest::addColumn<bool>("withA1");
        QTest::addColumn<bool>("a3Only");
        QTest::addColumn<QString>("outcome");
        QTest::newRow("nothing valid") << false << false << "noA1A3";
        QTest::newRow("only A1 while excluded") << true << true << "onlyA1";
    }
    void emptyOrExcluded()
    {
        QFETCH(bool, withA1);
        QFETCH(bool, a3Only);
        QFETCH(QString, outcome);
        Fixture choosing;
        if (withA1)
            choosing.stored.storeA1();
        // The comparisons below do not wait, so the outcome has to be emitted before start()
        // returns.
        choosing.start(true, a3Only);
        QCOMPARE(choosing.noA1A3.size(), outcome == "noA1A3" ? 1 : 0);
        QCOMPARE(choosing.onlyA1.size(), outcome == "onlyA1" ? 1 : 0);
        QCOMPARE(choosing.utils().count("showChooseCertAuth"), 0);
    }

    void cancelAnswers_data()
    {
        QTest::addColumn<bool>("rejectChoice");
        QTest::newRow("choice dialog rejected") << true;
        QTest::newRow("password dialog rejected") << false;
    }
    void cancelAnswers()
    {
        QFETCH(bool, rejectChoice);
        Fixture choosing;
        choosing.stored.storeA1();
        choosing.utils().addCertificateChoice(rejectChoice ? -1 : 0);
        // Queued in both rows. When the choice dialog is rejected this answer must stay unused,
        // which the count of 0 password dialogs confirms.
        choosing.utils().addPassword(CertificateManager::rejected);
        choosing.start(true);
        TRY_COMPARE(choosing.cancel.size(), 1);
        // Keeps watching after the first cancel, as a second outcome or one more password dialog
        // could still be on its way.
        QVERIFY(nothingHappensWithin(20, [&] {
            return choosing.outcomes() > 1
                   || choosing.utils().count("askPasswordDialog") > (rejectChoice ? 0 : 1);
        }));
        QCOMPARE(choosing.outcomes(), 1);
        QCOMPARE(choosing.utils().count("askPasswordDialog"), rejectChoice ? 0 : 1);
    }

    // The first password fails, the user picks to try again, and the second password loads the
    // same certificate. One choice answer is enough, because a wrong password leads back to the
    // password dialog and not to the list.
    void wrongMasterPasswordThenTryAgain()
    {
        LogCapture logs;
        Fixture choosing;
        choosing.stored.storeA1();
        choosing.utils().addCertificateChoice(0);
        choosing.utils().addPassword(QStringLiteral("errada-123"));
        choosing.utils().addWarningAnswer(Answer::TryAgain);
        choosing.utils().addPassword(StoredCertificates::master);
        choosing.start(true);
        TRY_COMPARE(choosing.loaded.size(), 1);
        QCOMPARE(choosing.utils().count("askPasswordDialog"), 2);
        const FakeUtils::Call wrong = choosing.utils().last("showWrongPasswordDialog");
        QCOMPARE(wrong.arguments.value(0).toString(), QStringLiteral("Senha inválida"));
        QCOMPARE(wrong.arguments.value(2).toString(), QStringLiteral("Conexão"));
        // Neither the wrong nor the right password may reach the log.
        for (const QString &line : logs.messages()) {
            QVERIFY(!line.contains("errada-123"));
            QVERIFY(!line.contains(StoredCertificates::master));
        }
    }

    void keyOfTheChosenA1()
    {
        Fixture choosing;
        choosing.stored.storeA1();
        choosing.utils().addCertificateChoice(0);
        choosing.utils().addPassword(StoredCertificates::master);
        choosing.start(true);
        TRY_COMPARE(choosing.loaded.size(), 1);
        // A copy, because loadPkey() takes a non-const reference and certificate() returns a
        // value.
        CertificateDAO chosen = choosing.choice.certificate();
        EVP_PKEY *key = choosing.choice.loadPkey(chosen);
        QVERIFY(key);
        // Compared with 1 and not just tested for truth: EVP_PKEY_eq() also returns negative
        // values when the keys cannot be compared.
        QCOMPARE(EVP_PKEY_eq(key, choosing.stored.identities.front()->key()), 1);
        // A key obtained through the choice goes back through releaseKey(), unlike one from a
        // manager's own loadPkey(), which the caller frees.
        choosing.choice.releaseKey();
    }

    void connectedCertificateNeedsNoPrompt()
    {
        // Typed at run time, as a person types it: a literal's buffer is
        // static and no wipe ever reaches it.
        QString typed = QStringLiteral("conexao-");
        typed += QString::number(QRandomGenerator::global()->bounded(1000, 10000));
        // Built from the characters to get a buffer of its own. A plain copy would share the
        // buffer of typed, and a wipe in place would then change the expected value along with it.
        const QString expected(typed.constData(), typed.size());
        CertSpec spec;
        spec.serial = QByteArray::fromHex("C0C0");
        TestIdentity identity(spec);
        {
            // The inner scope makes the fixture, and with it the choice, go away before the
            // password is read again below.
            Fixture choosing;
            CertificateDAO connected(identity.cert());
            connected.pkey = X509Manager::getInstace()->pkey(identity.key(), typed);
            connected.connection = true;
            CertificateTransaction::setConnectionCertificate(connected);
            CertificateTransaction::setConnectionCertificatePassword(typed);
            // Gives up the test's own reference, so the password lives on only where the program
            // keeps it.
            typed.clear();
            choosing.utils().addCertificateChoice(0);
            choosing.start(true);
            TRY_COMPARE(choosing.loaded.size(), 1);
            QCOMPARE(choosing.utils().count("askPasswordDialog"), 0);
            CertificateDAO chosen = choosing.choice.certificate();
            EVP_PKEY *key = choosing.choice.loadPkey(chosen);
            QVERIFY(key);
            QCOMPARE(EVP_PKEY_eq(key, identity.key()), 1);
            choosing.choice.releaseKey();
        } // the session ends and wipes what it kept
        // The session must wipe only what is its own: the connection's password has to survive it
        // unchanged.
        QCOMPARE(CertificateTransaction::getConnectionCertificatePassword(), expected);
        // The connection certificate is not part of the fixture, so it is removed by hand to keep
        // it out of later tests.
        CertificateTransaction::cleanConnectionCertificate();
    }

    // The same certificate is present twice, as a stored A1 and on a token. The alias is computed
    // from the certificate, so both entries share it, and the lookup must settle on the token
    // entry.
    void aliasPrefersTokenEntry()
    {
        Fixture choosing;
        // The error is thrown by pointer: whoever catches it deletes it.
        std::unique_ptr<CertificateError> error;
        // With nothing stored and no cards listed there is nothing to fall back on, so even an
        // empty alias ends in an error.
        try {
            choosing.choice.getCertificate(QString());
        } catch (CertificateError *thrown) {
            error.reset(thrown);
        }
        QVERIFY(error);
        QCOMPARE(error->getErrorMessage(), QStringLiteral("There aren't available certificate"));
        const CertificateDAO other =
            choosing.stored.storeA1(QByteArray::fromHex("01"), "OUTRO:52998224725");
        CertificateDAO a1(m_tokenIdentity->cert());
        a1.pkey =
            X509Manager::getInstace()->pkey(m_tokenIdentity->key(), StoredCertificates::master);
        QVERIFY(CertificateTransaction::insertCertificate(a1));
        choosing.cards.cards = {m_tokenRecord};
        // The dialog is rejected, as the lookups below need no chosen certificate.
        choosing.utils().addCertificateChoice(-1);
        choosing.start(true);
        const QString alias = GatewayCrypto::certificateAlias(m_tokenRecord.certificate);
        QCOMPARE(GatewayCrypto::certificateAlias(a1.certificate), alias);
        QCOMPARE(choosing.choice.getCertificate(alias).type, QStringLiteral("A3"));
        // An unknown alias and an empty one both fall back to the certificate stored first, not to
        // an error.
        QCOMPARE(choosing.choice.getCertificate(QStringLiteral("nada")).serial, other.serial);
        QCOMPARE(choosing.choice.getCertificate(QString()).serial, other.serial);
    }

    // The wrong PIN leads to a warning, and accepting it opens the PIN dialog again for the same
    // token. The right PIN then loads the certificate, so two password dialogs and one choice are
    // expected.
    void wrongPinWarnsAndAsksAgain()
    {
        LogCapture logs;
        Fixture choosing;
        choosing.cards.cards = {m_tokenRecord};
        choosing.utils().addCertificateChoice(0);
        choosing.utils().addPassword(QStringLiteral("000000"));
        choosing.utils().addWarningAnswer(Answer::Accept);
        choosing.utils().addPassword(pin);
        choosing.start(true);
        TRY_COMPARE(choosing.loaded.size(), 1);
        QCOMPARE(choosing.utils().count("askPasswordDialog"), 2);
        const FakeUtils::Call warning = choosing.utils().last("showWarningDialog");
        QCOMPARE(warning.arguments.value(0).toString(),
                 QStringLiteral("A senha informada está incorreta."));
        QCOMPARE(warning.arguments.value(2).toString(), QStringLiteral("Senha Incorreta"));
        CertificateDAO chosen = choosing.choice.certificate();
        EVP_PKEY *key = choosing.choice.loadPkey(chosen);
        QVERIFY(key);
        choosing.choice.releaseKey();
        for (const QString &line : logs.messages())
            QVERIFY2(!line.contains(pin), qPrintable(line));
    }

    // The token leaves while its PIN dialog is open: the answer finds it gone,
    // says so and ends nothing (no wrong-PIN warning, no outcome).
    void tokenPulledWhileItsPinIsAsked()
    {
        Fixture choosing;
        choosing.cards.cards = {m_pulledRecord};
        choosing.utils().addCertificateChoice(0);
        // No PIN is queued, so the dialog stays open and the test can remove the token before it
        // answers.
        choosing.start(true);
        TRY_COMPARE(choosing.utils().count("askPasswordDialog"), 1);
        const FakeUtils::Call asked = choosing.utils().last("askPasswordDialog");
        // The recorded call holds the object that asked and the name of the slot that takes the
        // answer, which lets the test reply later in place of the dialog.
        QObject *manager = asked.arguments.value(0).value<QObject *>();
        QVERIFY(manager);
        // Deletes the token for good, so the pulled record is of no use to a test that runs after
        // this one. The shared token of the other tests is left alone.
        QCOMPARE(m_token->deleteToken(m_pulledRecord.token_serial), QString());
        // A direct connection runs the slot inside this call, so the PIN is tried while the token
        // is already gone.
        QVERIFY(FakeUtils::invokeSlot(manager, qPrintable(asked.arguments.value(1).toString()),
                                      {pin}, Qt::DirectConnection));
        // Lets queued follow-ups run first, so the checks below would also see a late second
        // warning or outcome.
        QCoreApplication::processEvents();
        // Comparing the whole list shows that this was the only warning, with none about a wrong
        // PIN.
        QCOMPARE(
            choosing.utils().warningMessages(),
            QStringList{QStringLiteral("Não foi possível recuperar o certificado, verifique "
                                       "se a leitora/smartcard está conectado ao dispositivo.")});
        const FakeUtils::Call warning = choosing.utils().last("showWarningDialog");
        QCOMPARE(warning.arguments.value(1).toBool(), true);
        QCOMPARE(warning.arguments.value(2).toString(),
                 QStringLiteral("Erro ao recuperar certificado"));
        QCOMPARE(choosing.outcomes(), 0);
        QVERIFY(!choosing.choice.hasCertificate());
    }

    void keptPinAsksNothing_data()
    {
        QTest::addColumn<QString>("kept");
        QTest::addColumn<bool>("right");
        QTest::newRow("right PIN") << pin << true;
        QTest::newRow("wrong PIN") << QStringLiteral("111111") << false;
    }
    // A PIN set before authenticate() is used without a dialog. A wrong one is reported through
    // wrongPassword and does not make the manager ask by itself. Both signals are checked without
    // waiting, so they must be emitted during the call.
    void keptPinAsksNothing()
    {
        QFETCH(QString, kept);
        QFETCH(bool, right);
        FreshDatabase database;
        A3Manager manager(m_tokenRecord, QStringLiteral("Conexão"));
        QSignalSpy password(&manager, &CertificateManager::certificatePassword);
        QSignalSpy wrong(&manager, &CertificateManager::wrongPassword);
        manager.setPassword(kept);
        manager.authenticate();
        QCOMPARE(database.utils().count("askPasswordDialog"), 0);
        QCOMPARE(password.size(), right ? 1 : 0);
        QCOMPARE(wrong.size(), right ? 0 : 1);
    }

    void tokenMissingThrows()
    {
        FreshDatabase database;
        // Only the serial is changed. The driver still loads, so the error comes from the search
        // for the token.
        CertificateDAO gone = m_tokenRecord;
        gone.token_serial = QStringLiteral("NO-SUCH-TOKEN");
        A3Manager manager(gone, QStringLiteral("Conexão"));
        try {
            manager.authenticate();
            // Reached only when authenticate() returns normally, which would mean the missing
            // token went unnoticed.
            QFAIL("no error");
        } catch (const P11Error &error) {
            QVERIFY(error.getErrorMessage().startsWith(QStringLiteral("SmartCard não encontrado")));
        }
        // The right PIN makes no difference: loading the key looks for the token as well and fails
        // the same way.
        QVERIFY_THROWS_EXCEPTION(P11Error, manager.loadPkey(pin));
    }

    void a1KeyWithWrongPasswordThrows()
    {
        FreshDatabase database;
        StoredCertificates stored;
        const CertificateDAO record = stored.storeA1();
        A1Manager manager(record, QStringLiteral("Conexão"));
        // The failed attempt comes first on purpose: the same manager must still give the key for
        // the right password afterwards.
        QVERIFY_THROWS_EXCEPTION(PasswordError, manager.loadPkey(QStringLiteral("errada")));
        EVP_PKEY *key = manager.loadPkey(StoredCertificates::master);
        QVERIFY(key);
        // The manager hands the key over to its caller, who has to free it.
        EVP_PKEY_free(key);
    }

    void masterPasswordReset()
    {
        FreshDatabase database;
        StoredCertificates stored;
        const CertificateDAO record = stored.storeA1();
        // The reset goes through a warning first, so its answer has to be ready before the dialog
        // opens.
        database.utils().addWarningAnswer(Answer::Accept);
        A1Manager manager(record, QStringLiteral("Conexão"));
        manager.resetPasswordDialog();
        // Waited for, as the reset may follow the accepted warning only once the event loop runs.
        TRY_COMPARE(database.utils().count("resetMasterPassword"), 1);
        QCOMPARE(database.utils().last("showWarningDialog").arguments.value(0).toString(),
                 QStringLiteral("Realize a importação dos certificados novamente."));
    }
};

// Runs initTestCase() first and then the other private slots in the order they are declared. The
// moc file is included below because the Q_OBJECT class is defined in this source file and not in
// a header.
QTEST_MAIN(TestGatewayChoice)
#include "tst_gateway_choice.moc"

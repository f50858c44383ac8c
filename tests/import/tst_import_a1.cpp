/*
 * Runs ImportFlow against scripted dialogs: a test queues the passwords and button answers, makes
 * one call that plays through them, and then looks at the recorded dialog calls, the NSS listings
 * and the certificate table. Opening a PKCS#12 file leads to the keychain, while the
 * master-password path takes the content the flow still holds and puts it in the table or in the
 * in-memory connection. The file must therefore be opened before masterKeyDecider() is called. The
 * NSS database and the table are shared by all tests and keep what earlier ones stored, so checks
 * use particular serials or compare listings taken before and after.
 */
#include "../dao/KeychainStoreTestSupport.h"
#include "CertFactory.h"
#include "FreshDatabase.h"
#include "LogCapture.h"

#include "CertificadoModel.h"
#include "Config.h"
#include "ImportFlow.h"
#include "crypto/RSAEncryption.h"
#include "dao/CertificateTransaction.h"
#include "dao/valmorinde/SOCertificateDao.h"
#include "dialogs/Utils.h"

#include <QSignalSpy>
#include <QSqlQuery>
#include <QTest>
#include <QUrl>

#include <memory>

using namespace KeychainStoreTestSupport;

namespace {

// Protects every file written by writeP12() and is the answer the tests queue when the right
// password is wanted.
const QString kP12Password = QStringLiteral("senha-do-p12");
const QString kImportedText = QStringLiteral("Certificado importado com sucesso");

// Takes the serial as raw bytes, while the table and the lists give it as upper-case hex text: the
// bytes 0x2A 0x01 are looked up later as "2A01". The name goes in front of the colon, so a listing
// can be searched for the name alone.
CertSpec specFor(const QString &name, const QByteArray &serial)
{
    CertSpec spec;
    spec.commonName = name + QStringLiteral(":52998224725");
    spec.serial = serial;
    spec.freshKey = true;
    return spec;
}

// The encrypted key text of the table row, empty when there is no row.
QString tablePkey(const QString &serial)
{
    // A failed query, a missing row and a row without a key all give the same empty text. An
    // isEmpty() check thus says that no key was stored, not that no row exists, and it also holds
    // for a misspelt serial.
    QSqlQuery query;
    query.prepare(QStringLiteral("SELECT pkey FROM certificate WHERE serial = ?"));
    query.addBindValue(serial);
    return query.exec() && query.next() ? query.value(0).toString() : QString();
}

// A certificate the keychain lists ignore, so only the table or the
// connection can hold it.
void outsideKeychainLists(TestIdentity &identity)
{
    reshape(identity, QStringLiteral("Outra Organizacao"), false);
}

} // namespace

// A1 import from PKCS#12 files into an NSS database, and the master-password
// path.
class ImportA1Test : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs the slots in the order of declaration. That matters for serial 2F01, which
    // onlyIcpBrasilEndUserCertificatesAreStored() expects to be absent from the table and
    // wrongMasterKeyOffersRetry() later stores there.
    void initTestCase();
    void init();

    void importsIntoKeychain_data();
    void importsIntoKeychain();
    void wrongPasswordAsksAgain_data();
    void wrongPasswordAsksAgain();
    void secondImportOfSameFile();
    void unreadableFileStoresNothing();
    void onlyIcpBrasilEndUserCertificatesAreStored_data();
    void onlyIcpBrasilEndUserCertificatesAreStored();
    void passwordsNeverLogged();

    void firstMasterKeyRegistersAndStores();
    void masterKeyChecker();
    void wrongMasterKeyOffersRetry();
    void rejectedResetReturnsToPrompt();
    void acceptedResetClearsPassword();
    void connectionKeepsPasswordInMemory();
    void connectionOfImportedCertificateRefused();

private:
    QString writeP12(const TestIdentity &identity, const QString &name,
                     TestIdentity::P12Kind kind = TestIdentity::P12Kind::Modern);
    void loadP12(ImportFlow &flow, const QString &path);

    // Declared before the models, so it is destroyed after them.
    FreshDatabase m_db;
    // Flows get these as raw pointers. Each flow is local to its test and is gone before init()
    // replaces the models.
    std::unique_ptr<CertificadoModel> m_model;
    std::unique_ptr<CertificadoModel> m_choose;
};

QString ImportA1Test::writeP12(const TestIdentity &identity, const QString &name,
                               TestIdentity::P12Kind kind)
{
    return identity.writeP12(m_db.homePath(), name, kP12Password, kind);
}

// Opens the file through the A1 import so that the master-password path has
// content.
void ImportA1Test::loadP12(ImportFlow &flow, const QString &path)
{
    // The password must be queued before the call, since the prompt is answered while the import
    // runs. The clear() at the end drops the calls recorded here, so later counts and messages
    // belong to the master-password path alone. It also hides the refusal of a certificate that is
    // not ICP-Brasil, which does not stop the flow from keeping the opened content.
    m_db.utils().addPassword(kP12Password);
    flow.importA1Certificate(path);
    m_db.utils().clear();
}

void ImportA1Test::initTestCase()
{
    QVERIFY(createDatabase());
    // With direct answers a flow has run to its end when the call returns, so the tests check
    // results without waiting. It is set once, and the tests rely on clear() leaving it on.
    m_db.utils().setDirectAnswers(true);
}

void ImportA1Test::init()
{
    m_db.utils().clear();
    // Without a checker and a salt no master password counts as registered, so each test starts as
    // on a first import. Certificates stored by earlier tests stay.
    Config::setConfigValue(Config::PASSWORD_CHECKER, QString());
    Config::setConfigValue(Config::SALT, QString());
    m_model = std::make_unique<CertificadoModel>();
    m_choose = std::make_unique<CertificadoModel>();
}

void ImportA1Test::importsIntoKeychain_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QByteArray>("serial");
    QTest::addColumn<bool>("asUrl");
    // Each row has its own serial because the database is kept between rows: a certificate left by
    // one row must not satisfy the check of the next. The last row goes through the QString
    // overload, the others through the QUrl one.
    QTest::newRow("modern-url") << int(TestIdentity::P12Kind::Modern) << QByteArray("2A01") << true;
    QTest::newRow("legacy-url") << int(TestIdentity::P12Kind::Legacy) << QByteArray("2A02") << true;
    QTest::newRow("modern-path") << int(TestIdentity::P12Kind::Modern) << QByteArray("2A03")
                                 << false;
}

void ImportA1Test::importsIntoKeychain()
{
    QFETCH(int, kind);
    QFETCH(QByteArray, serial);
    QFETCH(bool, asUrl);
    const QString name = QStringLiteral("IMPORTADO ") + QString::fromLatin1(serial);
    const TestIdentity identity(specFor(name, QByteArray::fromHex(serial)));
    const QString path =
        writeP12(identity, QString::fromLatin1(serial) + ".p12", TestIdentity::P12Kind(kind));
    QVERIFY(!path.isEmpty());

    ImportFlow flow(m_choose.get(), m_model.get());
    m_db.utils().addPassword(kP12Password);
    if (asUrl)
        flow.importA1Certificate(QUrl::fromLocalFile(path));
    else
        flow.importA1Certificate(path);

    // Slots are recorded as Qt's SLOT() macro spells them, with a leading 1 in front of the
    // signature.
    QCOMPARE(m_db.utils().argument("askPasswordDialog", 1),
             QStringLiteral("1importA1CertificateStep2(QString)"));
    QCOMPARE(m_db.utils().argument("askPasswordDialog", 2),
             QStringLiteral("Informe a senha do certificado"));
    QCOMPARE(m_db.utils().argument("askPasswordDialog", 3), QStringLiteral("Importação"));
    QCOMPARE(m_db.utils().warningMessages(), QStringList{kImportedText});
    // The second argument is false for this success message and true for the error messages
    // checked in the other tests.
    QCOMPARE(m_db.utils().last("showWarningDialog").arguments.at(1).toBool(), false);
    QVERIFY(listCertificates().contains(name));
    // An import that ends in the keychain leaves no key in the table.
    QVERIFY(tablePkey(QString::fromLatin1(serial)).isEmpty());
    QStringList keychainSerials;
    for (const CertificateDAO &cert : SOCertificateDao().findSOCertificates())
        keychainSerials.append(cert.serial);
    QVERIFY(keychainSerials.contains(QString::fromLatin1(serial)));
}

void ImportA1Test::wrongPasswordAsksAgain_data()
{
    QTest::addColumn<bool>("connection");
    QTest::addColumn<QString>("title");
    QTest::newRow("import") << false << "Importação";
    QTest::newRow("connection") << true << "Conexão";
}

void ImportA1Test::wrongPasswordAsksAgain()
{
    QFETCH(bool, connection);
    QFETCH(QString, title);
    const QByteArray serial = connection ? "2B02" : "2B01";
    const QString name = QStringLiteral("SENHA ERRADA ") + QString::fromLatin1(serial);
    const TestIdentity identity(specFor(name, QByteArray::fromHex(serial)));
    const QString path = writeP12(identity, QString::fromLatin1(serial) + ".p12");

    ImportFlow flow(m_choose.get(), m_model.get());
    // The answers are used up in this order: the wrong password, the button that reopens the
    // prompt, then the right password.
    m_db.utils().addPassword(QStringLiteral("senha-errada"));
    m_db.utils().addWarningAnswer(FakeUtils::Answer::Accept);
    m_db.utils().addPassword(kP12Password);
    flow.importA1Certificate(path, connection);

    QCOMPARE(m_db.utils().count("askPasswordDialog"), 2);
    QCOMPARE(m_db.utils().argument("askPasswordDialog", 3), title);
    // The recorded calls are the first prompt at 0, the error at 1, the second prompt at 2 and the
    // success message at 3.
    const FakeUtils::Call warning = m_db.utils().calls().at(1);
    QCOMPARE(warning.operation, QStringLiteral("showWarningDialog"));
    QVERIFY(!warning.arguments.at(0).toString().isEmpty());
    QCOMPARE(warning.arguments.at(1).toBool(), true);
    QCOMPARE(warning.arguments.at(2).toString(), title);
    QCOMPARE(warning.arguments.at(4).toString(), QStringLiteral("1openA1PasswordDialog()"));
    QCOMPARE(m_db.utils().warningMessages().last(), kImportedText);
    // Holds for both rows: a file opened for a connection also goes into the keychain when its
    // certificate qualifies.
    QVERIFY(listCertificates().contains(name));
}

void ImportA1Test::secondImportOfSameFile()
{
    const TestIdentity identity(specFor(QStringLiteral("DUAS VEZES"), QByteArray::fromHex("2C01")));
    const QString path = writeP12(identity, QStringLiteral("twice.p12"));
    ImportFlow flow(m_choose.get(), m_model.get());
    m_db.utils().addPassword(kP12Password);
    flow.importA1Certificate(path);
    // Taken between the two imports, so the comparison below shows that the repeat reports success
    // without adding a second copy of the key.
    const QString keys = listKeys();
    m_db.utils().addPassword(kP12Password);
    flow.importA1Certificate(path);
    QCOMPARE(m_db.utils().warningMessages(), (QStringList{kImportedText, kImportedText}));
    QCOMPARE(listKeys(), keys);
}

void ImportA1Test::unreadableFileStoresNothing()
{
    const QString path = CertFactory::writeFile(m_db.homePath(), QStringLiteral("lixo.p12"),
                                                QByteArray("not a pkcs12 file"));
    ImportFlow flow(m_choose.get(), m_model.get());
    // Earlier tests have filled the database, so "nothing stored" is checked as an unchanged
    // listing and not as an empty one.
    const QString certs = listCertificates();
    m_db.utils().addPassword(kP12Password);
    flow.importA1Certificate(path);
    QCOMPARE(listCertificates(), certs);
    QVERIFY(!m_db.utils().warningMessages().contains(kImportedText));
}

void ImportA1Test::onlyIcpBrasilEndUserCertificatesAreStored_data()
{
    QTest::addColumn<QString>("organization");
    QTest::addColumn<bool>("ca");
    QTest::addColumn<bool>("connection");
    QTest::newRow("other organization") << QStringLiteral("Outra Organizacao") << false << false;
    QTest::newRow("other organization, connection")
        << QStringLiteral("Outra Organizacao") << false << true;
    // The right organization is not enough: a certificate of an authority is refused as well.
    QTest::newRow("ICP-Brasil authority") << QStringLiteral("ICP-Brasil") << true << false;
}

void ImportA1Test::onlyIcpBrasilEndUserCertificatesAreStored()
{
    QFETCH(QString, organization);
    QFETCH(bool, ca);
    QFETCH(bool, connection);
    // All three rows can use the same serial because none of them stores anything. The identity is
    // not const, since reshape() changes it.
    TestIdentity identity(specFor(QStringLiteral("FORA DA ICP"), QByteArray::fromHex("2F01")));
    reshape(identity, organization, ca);
    const QString path = writeP12(identity, QStringLiteral("fora.p12"));
    const QString certs = listCertificates();
    const QString keys = listKeys();
    ImportFlow flow(m_choose.get(), m_model.get());
    m_db.utils().addPassword(kP12Password);
    flow.importA1Certificate(path, connection);
    QCOMPARE(m_db.utils().warningMessages(),
             QStringList{QStringLiteral("Este certificado não é ICP-Brasil e não pode ser usado "
                                        "pelo Valmorinde. Nada foi importado.")});
    QCOMPARE(m_db.utils().last("showWarningDialog").arguments.at(1).toBool(), true);
    QCOMPARE(listCertificates(), certs);
    QCOMPARE(listKeys(), keys);
    QVERIFY(tablePkey(QStringLiteral("2F01")).isEmpty());
}

void ImportA1Test::passwordsNeverLogged()
{
    const TestIdentity identity(specFor(QStringLiteral("SEM LOG"), QByteArray::fromHex("2D01")));
    const QString path = writeP12(identity, QStringLiteral("log.p12"));
    const QString wrong = QStringLiteral("errada-nao-logar");
    const QString master = QStringLiteral("mestra-nao-logar");
    LogCapture capture(false);
    {
        // The inner scope ends the flow before the messages are read, so anything logged during
        // its destruction is checked too.
        ImportFlow flow(m_choose.get(), m_model.get());
        m_db.utils().addPassword(wrong);
        m_db.utils().addWarningAnswer(FakeUtils::Answer::Accept);
        m_db.utils().addPassword(kP12Password);
        flow.importA1Certificate(path);
        m_db.utils().addPassword(master);
        flow.masterKeyDecider();
        // A master password is registered by now, so this wrong one is compared with the checker
        // and takes the failing path.
        m_db.utils().addPassword(wrong);
        flow.requestMasterKey();
    }
    // Proves that the capture works; with no message captured, the absence of secrets would show
    // nothing.
    QVERIFY(capture.contains(QStringLiteral("Importação de certificado A1 iniciada")));
    const QString joined = capture.messages().join(QLatin1Char('\n'));
    const QString checker = Config::getConfigValue(Config::PASSWORD_CHECKER).toString();
    const QString salt = Config::getConfigValue(Config::SALT).toString();
    QVERIFY(!checker.isEmpty());
    // The stored checker and salt count as secrets here, next to the three passwords that were
    // typed.
    for (const QString &secret : {kP12Password, wrong, master, checker, salt})
        QVERIFY2(!joined.contains(secret), qPrintable(secret));
}

void ImportA1Test::firstMasterKeyRegistersAndStores()
{
    const TestIdentity identity(specFor(QStringLiteral("MESTRA"), QByteArray::fromHex("2E01")));
    ImportFlow flow(m_choose.get(), m_model.get());
    loadP12(flow, writeP12(identity, QStringLiteral("mestra.p12")));
    // Created after the file was opened, so the count starts with the master-password path.
    QSignalSpy finished(&flow, &ImportFlow::importFinished);
    m_db.utils().addPassword(QStringLiteral("senha-mestra"));
    flow.masterKeyDecider();

    QCOMPARE(m_db.utils().argument("createPasswordDialog", 1),
             QStringLiteral("1masterKeyCallback(QString, bool)"));
    QCOMPARE(m_db.utils().argument("createPasswordDialog", 2),
             QStringLiteral("Como esta é sua primeira importação, será necessário cadastrar uma "
                            "nova senha mestra"));
    QCOMPARE(m_db.utils().argument("createPasswordDialog", 4), QStringLiteral("Importação"));
    QCOMPARE(Config::getConfigValue(Config::USED_BIOMETRY).toString(), QStringLiteral("false"));
    QVERIFY(m_db.utils().validMasterKey(QStringLiteral("senha-mestra")));
    // One changed letter and an empty password must both fail, or a checker that accepts
    // everything would go unnoticed.
    QVERIFY(!m_db.utils().validMasterKey(QStringLiteral("senha-mestre")));
    QVERIFY(!m_db.utils().validMasterKey(QString()));

    // PEM marks a key protected by a password with the word ENCRYPTED, so a key stored in the
    // clear fails here.
    QVERIFY(tablePkey(QStringLiteral("2E01")).contains(QStringLiteral("ENCRYPTED")));
    QCOMPARE(finished.count(), 1);
    QCOMPARE(m_model->rowCount(), 1);
    QCOMPARE(m_db.utils().warningMessages(), QStringList{kImportedText});

    // The next import asks for the registered password.
    m_db.utils().clear();
    const TestIdentity second(specFor(QStringLiteral("MESTRA DOIS"), QByteArray::fromHex("2E02")));
    loadP12(flow, writeP12(second, QStringLiteral("mestra2.p12")));
    m_db.utils().addPassword(QStringLiteral("senha-mestra"));
    flow.masterKeyDecider();
    // The checker written by the first import makes masterKeyDecider() ask for the password
    // instead of creating one.
    QCOMPARE(m_db.utils().count("createPasswordDialog"), 0);
    QCOMPARE(m_db.utils().argument("askPasswordDialog", 1), QStringLiteral("1checkKey(QString)"));
    QCOMPARE(m_db.utils().argument("askPasswordDialog", 2),
             QStringLiteral("Informe a senha mestra do Valmorinde."));
    QVERIFY(!tablePkey(QStringLiteral("2E02")).isEmpty());

    // Importing the same certificate again is refused by the table.
    m_db.utils().clear();
    m_db.utils().addPassword(QStringLiteral("senha-mestra"));
    // No file is opened again: the flow still holds the second certificate and tries to store it
    // once more.
    flow.requestMasterKey();
    QVERIFY(!m_db.utils().warningMessages().contains(kImportedText));
    // One signal for each certificate stored in the table. Opening the second file into the
    // keychain and the refused repeat added none.
    QCOMPARE(finished.count(), 2);
}

void ImportA1Test::masterKeyChecker()
{
    Utils::writeMasterKeyChecker(QStringLiteral("abc"));
    const QString first = Config::getConfigValue(Config::PASSWORD_CHECKER).toString();
    const QString salt = Config::getConfigValue(Config::SALT).toString();
    // Accepts lengths from 20 to 39.
    QVERIFY(salt.size() >= 20 && salt.size() < 40);
    RSAEncryption rsa;
    const QString plain =
        rsa.dencrypt_with_password(QByteArray::fromBase64(first.toLatin1()), "abc", salt);
    // The plain text may have 145 to 194 characters and must hold exactly one colon, so its length
    // can vary between writes.
    QVERIFY(plain.size() >= 145 && plain.size() < 195);
    QCOMPARE(plain.count(QLatin1Char(':')), 1);
    QVERIFY(Utils::checkerMatches(plain));

    Utils::writeMasterKeyChecker(QStringLiteral("abc"));
    // The same password gives another text each time, so a password can only be checked by
    // decrypting, not by comparing stored texts.
    QVERIFY(Config::getConfigValue(Config::PASSWORD_CHECKER).toString() != first);
    QVERIFY(m_db.utils().validMasterKey(QStringLiteral("abc")));
}

void ImportA1Test::wrongMasterKeyOffersRetry()
{
    // With a checker in place the flow asks for the password; without it, the first answer would
    // be registered as a new one.
    Utils::writeMasterKeyChecker(QStringLiteral("certa"));
    const TestIdentity identity(specFor(QStringLiteral("RETRY"), QByteArray::fromHex("2F01")));
    ImportFlow flow(m_choose.get(), m_model.get());
    loadP12(flow, writeP12(identity, QStringLiteral("retry.p12")));
    m_db.utils().addPassword(QStringLiteral("errada"));
    m_db.utils().addWarningAnswer(FakeUtils::Answer::TryAgain);
    m_db.utils().addPassword(QStringLiteral("certa"));
    flow.masterKeyDecider();

    const FakeUtils::Call wrong = m_db.utils().last("showWrongPasswordDialog");
    QCOMPARE(wrong.arguments.at(0).toString(), QStringLiteral("Senha mestra inválida"));
    QCOMPARE(wrong.arguments.at(1).toBool(), true);
    // The following arguments tie the buttons to slots: the fifth resets the password, the sixth
    // is left unset and the seventh asks again.
    QCOMPARE(wrong.arguments.at(2).toString(), QStringLiteral("Importação"));
    QCOMPARE(wrong.arguments.at(4).toString(), QStringLiteral("1resetPasswordDialog()"));
    QVERIFY(!wrong.arguments.at(5).isValid());
    QCOMPARE(wrong.arguments.at(6).toString(), QStringLiteral("1requestMasterKey()"));
    // The wrong try and the retry; the prompt for the file's password was dropped by loadP12().
    QCOMPARE(m_db.utils().count("askPasswordDialog"), 2);
    QVERIFY(!tablePkey(QStringLiteral("2F01")).isEmpty());
}

void ImportA1Test::rejectedResetReturnsToPrompt()
{
    ImportFlow flow(m_choose.get(), m_model.get());
    m_db.utils().addWarningAnswer(FakeUtils::Answer::Reject);
    flow.resetPasswordDialog();
    const FakeUtils::Call warning = m_db.utils().last("showWarningDialog");
    QVERIFY(warning.arguments.at(0).toString().startsWith(
        QStringLiteral("Reiniciar a senha mestra irá APAGAR")));
    QCOMPARE(warning.arguments.at(4).toString(), QStringLiteral("1resetPassword()"));
    QCOMPARE(warning.arguments.at(5).toString(), QStringLiteral("1requestMasterKey()"));
    // No master password is registered in this test, yet requestMasterKey() still asks for one:
    // the choice between asking and creating is made in masterKeyDecider().
    QCOMPARE(m_db.utils().argument("askPasswordDialog", 1), QStringLiteral("1checkKey(QString)"));
    QCOMPARE(m_db.utils().count("resetMasterPassword"), 0);
}

void ImportA1Test::acceptedResetClearsPassword()
{
    ImportFlow flow(m_choose.get(), m_model.get());
    m_db.utils().addWarningAnswer(FakeUtils::Answer::Accept);
    flow.resetPasswordDialog();
    QCOMPARE(m_db.utils().count("resetMasterPassword"), 1);
    // The confirmation is itself a warning dialog, so only the last message tells that the reset
    // went through.
    QCOMPARE(m_db.utils().warningMessages().last(),
             QStringLiteral("Realize a importação dos certificados novamente."));
}

void ImportA1Test::connectionKeepsPasswordInMemory()
{
    Utils::writeMasterKeyChecker(QStringLiteral("mestra"));
    TestIdentity identity(specFor(QStringLiteral("CONECTADO"), QByteArray::fromHex("3A01")));
    outsideKeychainLists(identity);
    ImportFlow flow(m_choose.get(), m_model.get());
    m_db.utils().addPassword(kP12Password);
    // The flow remembers that the file was opened for a connection, and masterKeyDecider() then
    // connects the certificate instead of storing it.
    flow.importA1Certificate(writeP12(identity, QStringLiteral("conn.p12")), true);
    m_db.utils().clear();
    m_db.utils().addPassword(QStringLiteral("mestra"));
    flow.masterKeyDecider();
    QCOMPARE(m_db.utils().warningMessages(),
             QStringList{QStringLiteral("Conexão de certificado feita com sucesso")});
    const CertificateDAO connected = CertificateTransaction::getConnectionCertificate();
    QCOMPARE(connected.serial, QStringLiteral("3A01"));
    QVERIFY(connected.connection);
    QCOMPARE(CertificateTransaction::getConnectionCertificatePassword(), QStringLiteral("mestra"));
    // The connection leaves no key in the table.
    QVERIFY(tablePkey(QStringLiteral("3A01")).isEmpty());
    // The connection is held outside the flow and would last into the next test, so it is ended by
    // hand together with Config's timer.
    Config::getInstance()->stopTimer();
    CertificateTransaction::cleanConnectionCertificate();
}

void ImportA1Test::connectionOfImportedCertificateRefused()
{
    Utils::writeMasterKeyChecker(QStringLiteral("mestra"));
    TestIdentity identity(specFor(QStringLiteral("JA IMPORTADO"), QByteArray::fromHex("3B01")));
    outsideKeychainLists(identity);
    const QString path = writeP12(identity, QStringLiteral("dup.p12"));
    ImportFlow flow(m_choose.get(), m_model.get());
    // Opened as an import first, so that the master password puts 3B01 in the table; the same file
    // is then opened again as a connection.
    loadP12(flow, path);
    m_db.utils().addPassword(QStringLiteral("mestra"));
    flow.masterKeyDecider();
    m_db.utils().addPassword(kP12Password);
    flow.importA1Certificate(path, true);
    m_db.utils().clear();
    m_db.utils().addPassword(QStringLiteral("mestra"));
    flow.masterKeyDecider();
    QCOMPARE(m_db.utils().warningMessages(),
             QStringList{QStringLiteral("Certificado já importado")});
    QCOMPARE(m_db.utils().argument("showWarningDialog", 2), QStringLiteral("Conexão"));
    // The message alone would not show that the refusal came before the certificate was connected.
    QVERIFY(CertificateTransaction::getConnectionCertificate().serial != QStringLiteral("3B01"));
}

QTEST_MAIN(ImportA1Test)
#include "tst_import_a1.moc"

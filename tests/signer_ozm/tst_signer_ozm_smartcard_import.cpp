/*
 * Runs the smart-card import from card detection to the stored certificate, and then signs a
 * document with the imported card. Most tests fill a SoftHSM token with generated certificates,
 * insert virtual cards, start the import with a queued PIN and compare the warnings that the fake
 * utils recorded. The card's ATR picks the driver through the table written in init(), so a token
 * must exist before an import that reaches the driver can find certificates. The two signing tests
 * share one helper that imports first and then uploads to a fake server. Cards are removed and the
 * readers seen empty before the next test starts.
 */
#include "SignerOzmSigningFixture.h"
#include "Wait.h"

#include "CertFactory.h"
#include "CmsFactory.h"
#include "FreshDatabase.h"
#include "LogCapture.h"
#include "PcscWait.h"
#include "SoftHsmToken.h"
#include "VirtualCard.h"

#include "CertificadoModel.h"
#include "ImportFlow.h"
#include "crypto/X509Manager.h"
#include "dao/CertificateTransaction.h"
#include "dialogs/Utils.h"
#include "signer_ozm/SignatureController.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <list>
#include <memory>

namespace {

// init() lists this ATR in the table; the next one is left out of it, so a card carrying that one
// has no driver unless a test rewrites the table.
const QByteArray tokenAtr = QByteArray::fromHex("3B8F8001804F0CA000000306030001000000006A");
const QByteArray unlistedAtr = QByteArray::fromHex("3B9F958131FE9F006646530400003A");
const QString pin = QStringLiteral("582046");
const QString importedText = QStringLiteral("Certificado importado com sucesso");

// Formats an ATR as upper-case hex pairs with spaces, such as "3B 9F 95". The table, the wait for
// inserted cards and the support message all have to use this same form.
QString atrText(const QByteArray &atr)
{
    return QString::fromLatin1(atr.toHex(' ').toUpper());
}

// Carries a CNPJ in place of the CPF, which the import must store as the identifier. Its own
// serial lets a test tell it from the default certificate.
CertSpec companySpec()
{
    CertSpec spec;
    spec.commonName = QStringLiteral("EMPRESA EXEMPLO LTDA:11222333000181");
    spec.cpfField.clear();
    spec.cnpjField = "11222333000181";
    spec.serial = QByteArray::fromHex("0B0B0B0B02");
    return spec;
}

// Clears the CPF and sets no CNPJ, so the import has no identifier to take and must leave this
// certificate out.
CertSpec unidentifiedSpec()
{
    CertSpec spec;
    spec.commonName = QStringLiteral("SEM IDENTIFICADOR");
    spec.cpfField.clear();
    spec.serial = QByteArray::fromHex("0C0C0C0C03");
    return spec;
}

} // namespace

// The smart-card import of signer-ozm over the pcsc rig: a vpcd card
// whose ATR the table maps to SoftHSM2, which holds the certificates.
class SignerOzmSmartCardImportTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void oneValidCertificateIsImportedWithoutChoice();
    void sameCertificateTwiceIsRefused();
    void severalCertificatesAreOfferedForChoice();
    void onlyCertificatesWithoutIdentifier();
    void wrongPinIsRefused();
    void twoCardsAreRefusedBeforeAnyDriver();
    void noCardWarns();
    void unlistedAtrShowsTheSupportMessage();
    void driverThatDoesNotLoadShowsTheLayersError();
    void pinNeverReachesTheLog();
    void importedCardSignsThroughUpload();
    void wrongPinEndsTheSigning();

private:
    // Imports the token's one certificate, then signs a document through the
    // upload with the typed PIN against the fake server.
    void signWithImportedCard(const QString &typed);
    // Returns an empty string on success and the error text otherwise.
    QString makeToken(const QList<CertSpec> &specs);
    bool insert(const QList<QByteArray> &atrs);
    QStringList warnings() const;
    // Returns whether exactly one password dialog has been recorded since the last clear(), so a
    // second import within a test needs a clear() before it.
    bool importWithPin(const QString &typed);

    std::unique_ptr<FreshDatabase> db;
    std::unique_ptr<SoftHsmToken> token;
    // Index 0 is the identity the token was created with; the rest follow the order of the specs,
    // which lets tests pick a certificate by position.
    std::vector<std::unique_ptr<TestIdentity>> identities;
    // A list builds its elements in place and does not move them when it grows, so an inserted
    // card stays at its address while others are added.
    std::list<VirtualCard> cards;
    // The flow gets raw pointers to this model and the next, so both must outlive it; choices
    // receives the certificates to pick from and list the imported ones.
    std::unique_ptr<CertificadoModel> choices;
    std::unique_ptr<CertificadoModel> list;
    std::unique_ptr<ImportFlow> flow;
    std::unique_ptr<FakeSignatureServer> server;
    std::unique_ptr<CertificadoModel> filtered;
    std::unique_ptr<SignatureController> controller;
    std::unique_ptr<QSignalSpy> history;
    QTemporaryDir documents;
    const QByteArray document = "%PDF-1.4 documento do token\n";
};

void SignerOzmSmartCardImportTest::init()
{
    // Without the rig there are no readers, so init() fails with a clear message, and QtTest then
    // skips the test body.
    QVERIFY2(VirtualCard::rigPort() != 0, "SIGNER_VPCD_PORT is not set: run under the pcsc rig");
    db = std::make_unique<FreshDatabase>();
    choices = std::make_unique<CertificadoModel>();
    list = std::make_unique<CertificadoModel>();
    flow = std::make_unique<ImportFlow>(choices.get(), list.get());
    // One table line has the ATR, the driver name and the platform separated by colons, here
    // ending in ":softhsm2:LINUX_OS".
    const QByteArray table = atrText(tokenAtr).toLatin1() + ":softhsm2:LINUX_OS\n";
    QVERIFY(!CertFactory::writeFile(Utils::getSignerHome(), "knowns_atr", table).isEmpty());
}

// Tears down users before what they use: the spy before the controller, the controller before its
// model, and the flow before its two models. The database goes last.
void SignerOzmSmartCardImportTest::cleanup()
{
    history.reset();
    controller.reset();
    filtered.reset();
    server.reset();
    flow.reset();
    cards.clear();
    // Removal reaches the PC/SC service with a delay. Waiting until no ATR is reported keeps a
    // card of this test from being seen by the next one, which matters most where no card is
    // expected.
    QCOMPARE(waitForAtrs({}), QStringList());
    list.reset();
    choices.reset();
    token.reset();
    identities.clear();
    db.reset();
}

// The first spec becomes the identity the token is created with, and the others are added as bare
// certificates without a private key. The list must not be empty, since its first element is used
// unconditionally.
QString SignerOzmSmartCardImportTest::makeToken(const QList<CertSpec> &specs)
{
    for (const CertSpec &spec : specs)
        identities.push_back(std::make_unique<TestIdentity>(spec));
    token = std::make_unique<SoftHsmToken>(QStringLiteral(SIGNER_SOFTHSM2_MODULE));
    QString error = token->create(*identities.front(), QStringLiteral("A3TEST"), pin);
    // Starts at 1 because the token already holds the first identity, and stops at the first
    // error. The id is the position counted from one, so i = 1 gives "02".
    for (size_t i = 1; error.isEmpty() && i < identities.size(); ++i) {
        const QString id = QStringLiteral("0%1").arg(i + 1);
        const QString path =
            CertFactory::writeFile(token->folder(), "cert" + id + ".der", identities[i]->certDer());
        QProcess process;
        process.start("pkcs11-tool",
                      {"--module", token->modulePath(), "--token-label", "A3TEST", "--login",
                       "--pin", pin, "--write-object", path, "--type", "cert", "--id", id});
        // Covers a tool that does not finish within 30 seconds as well as one that ends with a
        // non-zero code.
        if (!process.waitForFinished(30000) || process.exitCode() != 0)
            error = "pkcs11-tool failed: " + process.readAllStandardError();
    }
    return error;
}

// Puts one card in each reader, counting ports up from the rig's base port, and succeeds only when
// the reported ATRs equal the inserted ones in the same order.
bool SignerOzmSmartCardImportTest::insert(const QList<QByteArray> &atrs)
{
    QStringList expected;
    for (int i = 0; i < atrs.size(); ++i) {
        cards.emplace_back(atrs.at(i));
        if (!cards.back().insert(5000, quint16(VirtualCard::rigPort() + i)))
            return false;
        expected << atrText(atrs.at(i));
    }
    return waitForAtrs(expected) == expected;
}

// Collects the texts of the warning dialogs in call order, so comparing with a one-item list also
// proves that no other warning appeared.
QStringList SignerOzmSmartCardImportTest::warnings() const
{
    QStringList texts;
    for (const FakeUtils::Call &call : db->utils().calls()) {
        if (call.operation == QLatin1String("showWarningDialog"))
            texts << call.arguments.value(0).toString();
    }
    return texts;
}

bool SignerOzmSmartCardImportTest::importWithPin(const QString &typed)
{
    // The queued PIN is answered within importA3Certificate(), so callers can check the result as
    // soon as this returns.
    db->utils().setDirectAnswers(true);
    db->utils().addPassword(typed);
    flow->importA3Certificate();
    return db->utils().count("askPasswordDialog") == 1;
}

void SignerOzmSmartCardImportTest::oneValidCertificateIsImportedWithoutChoice()
{
    // The token holds two certificates, but one has no identifier. The other is therefore the
    // single candidate and is imported without a choice.
    const QString error = makeToken({CertSpec(), unidentifiedSpec()});
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QVERIFY(insert({tokenAtr}));
    QVERIFY(importWithPin(pin));
    const FakeUtils::Call ask = db->utils().last("askPasswordDialog");
    // The leading "1" is what Qt's SLOT() macro adds, so the dialog hands the PIN to
    // importA3CertificateStep2.
    QCOMPARE(ask.arguments.value(1).toString(), QString("1importA3CertificateStep2(QString)"));
    QCOMPARE(ask.arguments.value(2).toString(), QString("Informe a senha do seu smart card."));
    QCOMPARE(ask.arguments.value(3).toString(), QString("Importação"));
    QCOMPARE(warnings(), QStringList{importedText});
    QCOMPARE(db->utils().last("showWarningDialog").arguments.value(1).toBool(), false);
    QCOMPARE(list->getLength(), 1);
    // The serial is taken from the generated certificate, so the row is looked up independently of
    // what the import reported.
    const QString serial = X509Manager::getInstace()->serial(identities.front()->cert());
    const CertificateDAO stored = CertificateTransaction::getCertBySerial(serial);
    QCOMPARE(stored.type, QString("A3"));
    QVERIFY(!stored.token_serial.isEmpty());
    QVERIFY(stored.token_driver.contains("softhsm2"));
    QCOMPARE(flow->candidates().size(), 1);
}

void SignerOzmSmartCardImportTest::sameCertificateTwiceIsRefused()
{
    const QString error = makeToken({CertSpec()});
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QVERIFY(insert({tokenAtr}));
    QVERIFY(importWithPin(pin));
    // Drops the dialogs of the first import; otherwise the password count would reach two and the
    // success text would still be among the warnings.
    db->utils().clear();
    QVERIFY(importWithPin(pin));
    QCOMPARE(warnings(), QStringList{"Certificado já importado"});
    QCOMPARE(list->getLength(), 1);
}

void SignerOzmSmartCardImportTest::severalCertificatesAreOfferedForChoice()
{
    const QString error = makeToken({CertSpec(), companySpec()});
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QVERIFY(insert({tokenAtr}));
    QVERIFY(importWithPin(pin));
    // Both certificates are offered, and until a row is chosen nothing is imported and no message
    // is shown.
    QCOMPARE(choices->getLength(), 2);
    QCOMPARE(list->getLength(), 0);
    QVERIFY(warnings().isEmpty());
    // The choice dialog answers with the row it showed.
    const QString company = X509Manager::getInstace()->serial(identities.at(1)->cert());
    // The row is searched by serial because the order in which the token lists its certificates is
    // not assumed. A value of -1 means the company certificate was not offered.
    int row = -1;
    for (int i = 0; i < flow->candidates().size(); ++i) {
        if (flow->candidates().at(i).serial == company)
            row = i;
    }
    QVERIFY(row >= 0);
    flow->importA3CertificateStep3(row, QString());
    QCOMPARE(warnings(), QStringList{importedText});
    QCOMPARE(CertificateTransaction::getCertBySerial(company).identifier,
             QString("11222333000181"));
}

void SignerOzmSmartCardImportTest::onlyCertificatesWithoutIdentifier()
{
    const QString error = makeToken({unidentifiedSpec()});
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QVERIFY(insert({tokenAtr}));
    QVERIFY(importWithPin(pin));
    QCOMPARE(warnings(), QStringList{"Não há certificados válidos no seu smart card"});
    QCOMPARE(list->getLength(), 0);
}

void SignerOzmSmartCardImportTest::wrongPinIsRefused()
{
    const QString error = makeToken({CertSpec()});
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QVERIFY(insert({tokenAtr}));
    // Differs from the PIN the token was created with, so the login is refused and nothing is
    // added to the list.
    QVERIFY(importWithPin("000000"));
    QCOMPARE(warnings(), QStringList{"Senha inválida."});
    QCOMPARE(db->utils().last("showWarningDialog").arguments.value(2).toString(),
             QString("Importação"));
    QCOMPARE(list->getLength(), 0);
}

void SignerOzmSmartCardImportTest::twoCardsAreRefusedBeforeAnyDriver()
{
    // No token is made, because the import has to stop at the number of cards, before a driver or
    // a PIN is needed.
    QVERIFY(insert({tokenAtr, unlistedAtr}));
    LogCapture log;
    flow->importA3Certificate();
    QCOMPARE(
        warnings(),
        QStringList{"Durante a importação manter apenas 1 SmartCard conectado ao computador."});
    // The absence of this log line shows that the driver search was not reached.
    QVERIFY(!log.contains("P11 lib finded:"));
    QCOMPARE(db->utils().count("askPasswordDialog"), 0);
}

void SignerOzmSmartCardImportTest::noCardWarns()
{
    // No card is inserted; the wait in cleanup() ensures that none is left over from an earlier
    // test.
    flow->importA3Certificate();
    QCOMPARE(
        warnings(),
        QStringList{"Não há SmartCard conectado, por favor insira um SmartCard no computador."});
}

void SignerOzmSmartCardImportTest::unlistedAtrShowsTheSupportMessage()
{
    QVERIFY(insert({unlistedAtr}));
    flow->importA3Certificate();
    QCOMPARE(warnings(),
             QStringList{"Não foi encontrado uma biblioteca para seu smart card, por favor "
                         "entre em contato com o suporte informando: \nATR = "
                         + atrText(unlistedAtr)});
    QCOMPARE(db->utils().last("showWarningDialog").arguments.value(1).toBool(), true);
}

// The table knows the card, but none of its drivers loads: the step ends with
// the PKCS#11 layer's own error.
void SignerOzmSmartCardImportTest::driverThatDoesNotLoadShowsTheLayersError()
{
    // Replaces the table from init() with one that knows this card but names a driver that does
    // not exist.
    const QByteArray table = atrText(unlistedAtr).toLatin1() + ":no-such-driver:LINUX_OS\n";
    QVERIFY(!CertFactory::writeFile(Utils::getSignerHome(), "knowns_atr", table).isEmpty());
    QVERIFY(insert({unlistedAtr}));
    flow->importA3Certificate();
    const QStringList shown = warnings();
    QCOMPARE(shown.size(), 1);
    // Only the start of the message is fixed here, and the full text is printed if the check
    // fails.
    QVERIFY2(shown.first().startsWith(QStringLiteral("Error loading slots:")),
             qPrintable(shown.first()));
    QCOMPARE(db->utils().last("showWarningDialog").arguments.value(1).toBool(), true);
    QCOMPARE(db->utils().last("showWarningDialog").arguments.value(2).toString(),
             QStringLiteral("Importação"));
    QCOMPARE(db->utils().count("askPasswordDialog"), 0);
}

void SignerOzmSmartCardImportTest::pinNeverReachesTheLog()
{
    const QString error = makeToken({CertSpec()});
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QVERIFY(insert({tokenAtr}));
    // Capturing starts after the token is made, so the log covers the import and not the setup,
    // which handles the PIN as well.
    LogCapture log;
    QVERIFY(importWithPin(pin));
    QCOMPARE(warnings(), QStringList{importedText});
    QVERIFY(!log.lines().join('\n').contains(pin));
}

// Stops once the token's password dialog has been requested; callers wait for the outcome
// themselves. A failed check in here returns from this helper alone, so callers must test
// currentTestFailed() before going on.
void SignerOzmSmartCardImportTest::signWithImportedCard(const QString &typed)
{
    const QString error = makeToken({CertSpec()});
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QVERIFY(insert({tokenAtr}));
    QVERIFY(importWithPin(pin));
    QCOMPARE(warnings(), QStringList{importedText});
    // Forgets the import's dialogs so that the counts below concern the signing alone. Direct
    // answers are then turned off, which is why the password dialog is awaited instead of checked
    // at once.
    db->utils().clear();
    db->utils().setDirectAnswers(false);

    server = std::make_unique<FakeSignatureServer>();
    QVERIFY(server->listen());
    // Two hashes per transaction mean two signatures, which the successful test expects back as
    // two checks on the server.
    server->setHashesPerTransaction(2);
    Config::getInstance()->setHost(server->baseUrl());
    Config::setConfigValue(Config::SAVE_PASSWORD, "0");
    filtered = std::make_unique<CertificadoModel>();
    controller = std::make_unique<SignatureController>(filtered.get());
    history = std::make_unique<QSignalSpy>(controller.get(), &SignatureController::signatureToSave);
    const QString path = CertFactory::writeFile(documents.path(), "contrato.pdf", document);
    QVERIFY(!path.isEmpty());
    // Queued before the signing starts, so the answer is ready when the dialog is requested.
    db->utils().addPassword(typed);
    controller->signLocalDoc(QUrl::fromLocalFile(path));
    QTRY_VERIFY_WITH_TIMEOUT(db->utils().count("askPasswordDialog") == 1, scaledWait(30000));
    const FakeUtils::Call ask = db->utils().last("askPasswordDialog");
    QCOMPARE(ask.arguments.value(1).toString(), QString("1loadPrivateKey(QString)"));
    QCOMPARE(ask.arguments.value(2).toString(), QString("Digite a senha do token."));
    QCOMPARE(ask.arguments.value(3).toString(), QString("Assinatura Local"));
}

void SignerOzmSmartCardImportTest::importedCardSignsThroughUpload()
{
    LogCapture log;
    signWithImportedCard(pin);
    if (QTest::currentTestFailed())
        return;
    QTRY_VERIFY_WITH_TIMEOUT(db->utils().count("saveFile") == 1, scaledWait(30000));
    // The saved file is a CMS container, and the content inside it must equal the original
    // document byte for byte.
    QCOMPARE(CmsFactory::content(db->utils().last("saveFile").arguments.value(0).toByteArray()),
             document);
    QCOMPARE(server->checks().size(), 2);
    for (const FakeSignatureServer::Check &check : server->checks())
        QVERIFY(check.valid);
    // One document gives one history entry, although two hashes were signed for it.
    QCOMPARE(history->size(), 1);
    QVERIFY(warnings().isEmpty());
    // The capture began before the helper ran, so this covers the token setup, the import and the
    // signing together.
    QVERIFY(!log.lines().join('\n').contains(pin));
}

// This build offers no second try: the request ends with the warning.
void SignerOzmSmartCardImportTest::wrongPinEndsTheSigning()
{
    signWithImportedCard("000000");
    if (QTest::currentTestFailed())
        return;
    // The controller drops its current flow when the request is over, so a null flow marks the
    // point from which the results can be checked.
    QTRY_VERIFY_WITH_TIMEOUT(controller->currentFlow() == nullptr, scaledWait(30000));
    QCOMPARE(warnings(), QStringList{"Senha inválida."});
    const FakeUtils::Call warning = db->utils().last("showWarningDialog");
    QCOMPARE(warning.arguments.value(2).toString(), QString("Assinatura Local"));
    // Accepts either a missing fourth argument or one that holds no object.
    QVERIFY(warning.arguments.value(3).isNull() || !warning.arguments.value(3).value<QObject *>());
    QVERIFY(!db->utils().loadingVisible());
    // The lambda names what must not happen: a second password dialog, a request to the second
    // phase or a saved file. Watching for 100 ms catches a late reaction that a single check could
    // miss.
    QVERIFY(nothingHappensWithin(100, [&] {
        return db->utils().count("askPasswordDialog") > 1
               || !server->http().requestsTo("/ozm/signer/syncphase2").isEmpty()
               || db->utils().count("saveFile") > 0;
    }));
    // Repeats the three conditions one by one, so a failure names the one that broke.
    QCOMPARE(db->utils().count("askPasswordDialog"), 1);
    QVERIFY(server->http().requestsTo("/ozm/signer/syncphase2").isEmpty());
    QCOMPARE(db->utils().count("saveFile"), 0);
}

QTEST_MAIN(SignerOzmSmartCardImportTest)
#include "tst_signer_ozm_smartcard_import.moc"

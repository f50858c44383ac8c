/*
 * Runs ImportFlow against a fake server and scripted dialogs, then checks what reached the
 * certificate table, the screen and the log. init() builds a fresh server, two models and a flow
 * for each test. Passwords queued on the fake Utils are the answers the flow's dialogs get, so a
 * test queues them before it starts the import. The A1 tests read the results as soon as the call
 * returns, while the cloud tests wait, because their grant goes over HTTP. Success is also shown
 * through showWarningDialog, so one wait serves both outcomes.
 */
#include "CertFactory.h"
#include "LogCapture.h"
#include "ServerFixture.h"
#include "Wait.h"

#include "CertificadoModel.h"
#include "Config.h"
#include "ImportFlow.h"
#include "crypto/X509Manager.h"
#include "dao/CertificateTransaction.h"
#include "dialogs/Utils.h"
#include "signer_build_settings.h"
#include "webclient/OzmClient.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

#include <list>
#include <memory>

#include <openssl/evp.h>

namespace {

// Differs from masterKey, so a private key stored under the file's own password would fail to open
// with the master key.
const QString p12Password = QStringLiteral("senha-do-p12");
const QString masterKey = QStringLiteral("Chave-Mestra-3");
const QString importedText = QStringLiteral("Certificado importado com sucesso");
const QString pwdGrantPath = QStringLiteral("/ozm/restful/application/oauth/pwd_authorize");

// Flattens each warning dialog to "text | title", from arguments 0 and 2, in call order. Comparing
// the whole list therefore also checks that no extra dialog was shown.
QStringList warnings(const FakeUtils &utils)
{
    QStringList messages;
    for (const FakeUtils::Call &call : utils.calls()) {
        if (call.operation == QLatin1String("showWarningDialog"))
            messages << call.arguments.value(0).toString() + " | "
                            + call.arguments.value(2).toString();
    }
    return messages;
}

} // namespace

// signer-ozm's imports: A1 files into the table under the master key, and
// cloud certificates through the password grant, against the fake server.
class SignerOzmImportTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void a1FirstImportRegistersTheMasterKey();
    void a1LaterImportAsksForTheMasterKey();
    void a1WrongMasterKeyWarns();

    void cloudImportSendsTheGrant_data();
    void cloudImportSendsTheGrant();
    void cloudImportRefusesBadIdentifiers_data();
    void cloudImportRefusesBadIdentifiers();
    void cloudImportWithSeveralCertificatesAsks();
    void cloudImportRefusedGrant();
    void cloudSecretsNeverLogged();

private:
    QString writeP12(const QByteArray &serial);
    bool waitForWarning(int count = 1);

    std::unique_ptr<ServerFixture> m_serverRig;
    std::unique_ptr<CertificadoModel> model;
    // Receives the certificates offered when the provider returns several; model above holds the
    // ones already imported.
    std::unique_ptr<CertificadoModel> choices;
    std::unique_ptr<ImportFlow> flow;
    // Identities made by writeP12() live here until cleanup(); a std::list never moves its
    // elements as it grows.
    std::list<TestIdentity> identities;
};

void SignerOzmImportTest::init()
{
    m_serverRig = std::make_unique<ServerFixture>();
    // A failed start leaves init() here, and Qt Test then skips the test function, so it never
    // runs with null models.
    QVERIFY(m_serverRig->start());
    // The A1 tests check their results right after the import call, so the dialogs have to answer
    // within it.
    m_serverRig->utils().setDirectAnswers(true);
    model = std::make_unique<CertificadoModel>();
    choices = std::make_unique<CertificadoModel>();
    flow = std::make_unique<ImportFlow>(choices.get(), model.get());
}

// Tears down in the reverse order of init(): the flow was given raw pointers to both models, so it
// goes before them, and the server rig goes last.
void SignerOzmImportTest::cleanup()
{
    flow.reset();
    choices.reset();
    model.reset();
    m_serverRig.reset();
    identities.clear();
}

QString SignerOzmImportTest::writeP12(const QByteArray &serial)
{
    CertSpec spec;
    spec.serial = serial;
    spec.freshKey = true;
    identities.emplace_back(spec);
    // The name is the serial in lower-case hex, so 0A 01 01 gives "0a0101.p12", while the table is
    // queried with "0A0101".
    return identities.back().writeP12(m_serverRig->database->homePath(),
                                      QString::fromLatin1(serial.toHex()) + ".p12", p12Password);
}

// Returns once at least count warnings were shown, or false on timeout. The exact number is left
// to the callers, which compare the list from warnings().
bool SignerOzmImportTest::waitForWarning(int count)
{
    return waitUntil(
        [this, count] { return m_serverRig->utils().count("showWarningDialog") >= count; }, 5000);
}

void SignerOzmImportTest::a1FirstImportRegistersTheMasterKey()
{
    LogCapture log;
    const QString path = writeP12(QByteArray::fromHex("0A0101"));
    // Answers are used in the order the flow asks: first the password of the file, then the master
    // key.
    m_serverRig->utils().addPassword(p12Password);
    m_serverRig->utils().addPassword(masterKey);
    flow->importA1Certificate(QUrl::fromLocalFile(path));

    const FakeUtils::Call create = m_serverRig->utils().last("createPasswordDialog");
    QCOMPARE(create.arguments.value(2).toString(),
             QString("Como esta é sua primeira importação, será necessário cadastrar uma nova "
                     "chave mestra"));
    QCOMPARE(warnings(m_serverRig->utils()), QStringList{importedText + " | Importação"});
    const CertificateDAO stored = CertificateTransaction::getCertBySerial("0A0101");
    QCOMPARE(stored.type, QString("A1"));
    QVERIFY(!stored.pkey.isEmpty());
    // Opening the stored key with masterKey proves which password protects it. The returned key
    // belongs to the caller, hence the free below.
    EVP_PKEY *key = X509Manager::getInstace()->read_pkey(stored.pkey, masterKey);
    QVERIFY(key);
    EVP_PKEY_free(key);
    QCOMPARE(model->getLength(), 1);
    // The import must also register the master key, or the next one would ask to create it again.
    QVERIFY(m_serverRig->utils().validMasterKey(masterKey));
    const QString all = log.lines().join('\n');
    QVERIFY(!all.contains(masterKey));
    QVERIFY(!all.contains(p12Password));
}

void SignerOzmImportTest::a1LaterImportAsksForTheMasterKey()
{
    // Makes the master key count as registered without a first import, so the flow asks for it
    // instead of creating one.
    Utils::writeMasterKeyChecker(masterKey);
    const QString path = writeP12(QByteArray::fromHex("0A0102"));
    m_serverRig->utils().addPassword(p12Password);
    m_serverRig->utils().addPassword(masterKey);
    flow->importA1Certificate(path);
    const FakeUtils::Call ask = m_serverRig->utils().last("askPasswordDialog");
    // This is what Qt's SLOT(checkKey(QString)) expands to. The slot is found by name at run time,
    // so renaming it breaks the call without a compile error.
    QCOMPARE(ask.arguments.value(1).toString(), QString("1checkKey(QString)"));
    QCOMPARE(ask.arguments.value(2).toString(), QString("Informe a chave mestra do Valmorinde."));
    QCOMPARE(warnings(m_serverRig->utils()), QStringList{importedText + " | Importação"});
    QCOMPARE(CertificateTransaction::getCertBySerial("0A0102").type, QString("A1"));
}

void SignerOzmImportTest::a1WrongMasterKeyWarns()
{
    Utils::writeMasterKeyChecker(masterKey);
    const QString path = writeP12(QByteArray::fromHex("0A0103"));
    m_serverRig->utils().addPassword(p12Password);
    m_serverRig->utils().addPassword("outra-chave");
    flow->importA1Certificate(path);
    QCOMPARE(warnings(m_serverRig->utils()), QStringList{"Chave mestra inválida | Aviso"});
    // A serial that is not in the table comes back as a CertificateDAO with an empty serial.
    QVERIFY(CertificateTransaction::getCertBySerial("0A0103").serial.isEmpty());
}

void SignerOzmImportTest::cloudImportSendsTheGrant_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("sent");
    QTest::addColumn<QString>("psc");
    QTest::addColumn<QString>("pscSent");
    QTest::newRow("cpf digits") << "52998224725"
                                << "52998224725"
                                << "Quartox"
                                << "QUARTOX";
    QTest::newRow("cpf punctuated") << "529.982.247-25"
                                    << "52998224725"
                                    << "BirdID"
                                    << "BIRDID";
    QTest::newRow("cnpj punctuated") << "11.222.333/0001-81"
                                     << "11222333000181"
                                     << "birdid"
                                     << "BIRDID";
    // An unknown provider is sent as QUARTOX, yet the stored row keeps "Outro". The spaces around
    // the number show that trimming is part of the clean-up.
    QTest::newRow("unknown provider") << " 52998224725 "
                                      << "52998224725"
                                      << "Outro"
                                      << "QUARTOX";
}

void SignerOzmImportTest::cloudImportSendsTheGrant()
{
    QFETCH(QString, typed);
    QFETCH(QString, sent);
    QFETCH(QString, psc);
    QFETCH(QString, pscSent);
    m_serverRig->server->cloud().setCertificates(
        QJsonArray{FakeCloudProvider::certificateEntry("5B01", 300)});
    flow->importHsmCertificate(psc, typed, "246810");
    QVERIFY(waitForWarning());
    QCOMPARE(warnings(m_serverRig->utils()), QStringList{importedText + " | Importação"});
    QCOMPARE(m_serverRig->utils().count("chooseCertToImport"), 0);
    const FakeUtils::Call loading = m_serverRig->utils().last("showLoadingDialog");
    QCOMPARE(loading.arguments.value(0).toString(), QString("Importação"));
    QCOMPARE(loading.arguments.value(1).toString(),
             QString("Realizando comunicação com PSC para importação de certificado..."));
    QVERIFY(!m_serverRig->utils().loadingVisible());

    const QList<FakeCloudProvider::PasswordGrant> grants =
        m_serverRig->server->cloud().passwordGrants();
    QCOMPARE(grants.size(), 1);
    QVERIFY(grants.first().import);
    QCOMPARE(grants.first().username, sent);
    QCOMPARE(grants.first().password, QString("246810"));
    QCOMPARE(grants.first().psc, pscSent);
    QCOMPARE(grants.first().scope, QString("signature_session"));
    QCOMPARE(grants.first().lifetime, 300);
    QCOMPARE(grants.first().clientId, QString(SIGNER_OZM_CLIENT_ID));
    QCOMPARE(grants.first().clientSecret, QString(SIGNER_OZM_CLIENT_SECRET));
    // The password grant goes out as JSON, unlike the client token request of local signing, which
    // is a form.
    const HttpFakeRequest request = m_serverRig->http().requestsTo(pwdGrantPath).first();
    QCOMPARE(request.header("Content-Type"), QByteArray("application/json"));

    const CertificateDAO stored = CertificateTransaction::getCertBySerial("5B01");
    QCOMPARE(stored.type, QString("HSM"));
    QCOMPARE(stored.psc, psc);
    QCOMPARE(stored.identifier, sent);
    QCOMPARE(model->getLength(), 1);
}

// Only 11 or 14 digits pass. The numeric rows sit just beside those lengths: 10, 12 and, once the
// punctuation is dropped, 15 digits.
void SignerOzmImportTest::cloudImportRefusesBadIdentifiers_data()
{
    QTest::addColumn<QString>("typed");
    QTest::newRow("empty") << "";
    QTest::newRow("letters") << "FULANO";
    QTest::newRow("ten digits") << "5299822472";
    QTest::newRow("twelve digits") << "529.982.247-251";
    QTest::newRow("fifteen digits") << "11.222.333/0001-819";
}

void SignerOzmImportTest::cloudImportRefusesBadIdentifiers()
{
    QFETCH(QString, typed);
    flow->importHsmCertificate("Quartox", typed, "246810");
    // The condition describes what must not happen: a request, or a second warning after the
    // expected one. The short wait gives a late request the chance to show up.
    QVERIFY(nothingHappensWithin(50, [this] {
        return !m_serverRig->http().requests().isEmpty()
               || warnings(m_serverRig->utils()).size() > 1;
    }));
    QCOMPARE(warnings(m_serverRig->utils()),
             QStringList{"CPF ou CNPJ inválido. Informe os 11 dígitos do CPF ou os 14 dígitos do "
                         "CNPJ. | Importação"});
    QVERIFY(m_serverRig->http().requests().isEmpty());
    QVERIFY(!m_serverRig->utils().loadingVisible());
}

void SignerOzmImportTest::cloudImportWithSeveralCertificatesAsks()
{
    m_serverRig->server->cloud().setCertificates(
        QJsonArray{FakeCloudProvider::certificateEntry("5B01", 300),
                   FakeCloudProvider::certificateEntry("5B02", -1),
                   FakeCloudProvider::certificateEntry("5B03", 30)});
    flow->importHsmCertificate("BirdID", "52998224725", "246810");
    // Three entries are served but two are offered: the one made with -1 is left out.
    QTRY_VERIFY_WITH_TIMEOUT(choices->getLength() == 2, scaledWait(5000));
    QCOMPARE(m_serverRig->utils().count("showWarningDialog"), 0);
    // Answers the choice directly. The index counts the offered list, 5B01 then 5B03, so 1 means
    // 5B03; in the server's list it would be 5B02.
    flow->importHsmCertificateStep4(1, QString());
    QCOMPARE(warnings(m_serverRig->utils()), QStringList{importedText + " | Importação"});
    QCOMPARE(CertificateTransaction::getCertBySerial("5B03").type, QString("HSM"));
    QVERIFY(CertificateTransaction::getCertBySerial("5B01").serial.isEmpty());
}

void SignerOzmImportTest::cloudImportRefusedGrant()
{
    flow->importHsmCertificate("Quartox", "52998224725", "000000");
    QVERIFY(waitForWarning());
    const QStringList shown = warnings(m_serverRig->utils());
    QCOMPARE(shown.size(), 1);
    QVERIFY2(shown.first().startsWith("Erro durante a importação: "), qPrintable(shown.first()));
    QVERIFY(shown.first().endsWith(" | Importação"));
    QVERIFY(!m_serverRig->utils().loadingVisible());
    // Discovery follows a granted token, so a refused grant must end the import before this
    // request.
    QVERIFY(
        m_serverRig->http().requestsTo("/ozm/restful/application/certificate-discovery").isEmpty());
}

void SignerOzmImportTest::cloudSecretsNeverLogged()
{
    LogCapture log;
    m_serverRig->server->cloud().setCertificates(
        QJsonArray{FakeCloudProvider::certificateEntry("5B01", 300)});
    flow->importHsmCertificate("Quartox", "529.982.247-25", "246810");
    QVERIFY(waitForWarning());
    const QString all = log.lines().join('\n');
    QVERIFY2(!all.contains("246810"), "one-time code logged");
    for (const QString &token : m_serverRig->server->cloud().accessTokens())
        QVERIFY2(!all.contains(token), "provider token logged");
    const QString secret = QStringLiteral(SIGNER_OZM_CLIENT_SECRET);
    // QString::contains() is true for an empty string, so without this guard a build with no
    // secret would fail here.
    if (!secret.isEmpty())
        QVERIFY2(!all.contains(secret), "client secret logged");
    // Shows that the capture was working, without which the absence checks above would prove
    // nothing.
    QVERIFY(all.contains("Importação de certificado HSM iniciada"));
}

QTEST_MAIN(SignerOzmImportTest)
#include "tst_signer_ozm_import.moc"

/*
 * Hands ImportFlow made-up certificate lists at the point where a provider would have answered,
 * then reads the outcome from the recorded dialogs, the two list models and the certificate
 * database. QtTest runs init() before each test function and each data row, so models and flow are
 * new every time, while the database member lasts for the whole run and each test uses serials of
 * its own. Dialog checks count recorded calls, so a test that starts a second import clears the
 * record in between.
 */
#include "CertFactory.h"
#include "FreshDatabase.h"
#include "LogCapture.h"

#include "CertificadoModel.h"
#include "Config.h"
#include "ImportFlow.h"
#include "dao/CertificateTransaction.h"

#include <QTest>

#include <memory>

namespace {

// Builds one entry as a provider would list it. The PEM comes from an identity generated with the
// same serial and common name as the text fields, but notAfter goes only into not_before and
// not_after. Apart from the serial, an expired entry therefore differs from a valid one only in
// those two texts.
PSCCertificate cloudCertificate(const QString &serial, const QDateTime &notAfter)
{
    CertSpec spec;
    spec.commonName = QStringLiteral("NUVEM ") + serial + QStringLiteral(":52998224725");
    // The serial is read as hex digits, so "4A01" becomes the two bytes 0x4A and 0x01.
    spec.serial = QByteArray::fromHex(serial.toLatin1());
    const TestIdentity identity(spec);
    PSCCertificate result;
    result.serial_number = serial;
    result.subject_dn = QStringLiteral("CN=NUVEM ") + serial + QStringLiteral(":52998224725");
    result.issuer_dn = QStringLiteral("CN=AC NUVEM");
    // The Z is copied into the text as it stands and converts nothing, so notAfter has to be in
    // UTC already, as future() and past() return it.
    result.not_before = notAfter.addYears(-1).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ssZ"));
    result.not_after = notAfter.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ssZ"));
    result.alias = serial;
    result.certificate = QString::fromLatin1(identity.certPem());
    return result;
}

// With 200 days left, the one-year validity began about 165 days ago, so the certificate is
// already valid and not merely unexpired.
QDateTime future()
{
    return QDateTime::currentDateTimeUtc().addDays(200);
}

// Two days back keeps the end date in the past whatever the time zone of the machine.
QDateTime past()
{
    return QDateTime::currentDateTimeUtc().addDays(-2);
}

// The name is the same for every status, so a difference between the resulting texts can come only
// from the code or the detail.
Status statusOf(int code, const QString &detail = QString())
{
    Status result;
    result.code = code;
    result.name = QStringLiteral("NOME");
    result.detail = detail;
    return result;
}

} // namespace

// The steps of a cloud import after the provider answered, and its error texts.
class ImportCloudTest : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void onlyExpiredCertificates();
    void oneValidCertificateStoredWithoutChoice();
    void severalCertificatesOfferChoice();
    void connectionOfStoredCertificateRefused();
    void errorTexts_data();
    void errorTexts();

private:
    FreshDatabase m_db;
    std::unique_ptr<CertificadoModel> m_model;
    std::unique_ptr<CertificadoModel> m_choose;
    // Declared after the models whose raw pointers it is given, so it is destroyed before them.
    std::unique_ptr<ImportFlow> m_flow;
};

void ImportCloudTest::init()
{
    // Dialogs recorded by an earlier test or data row would otherwise be counted again.
    m_db.utils().clear();
    m_db.utils().setDirectAnswers(true);
    m_model = std::make_unique<CertificadoModel>();
    m_choose = std::make_unique<CertificadoModel>();
    // The list to choose from comes first and the list of stored certificates second. Both have
    // the same type, so swapped arguments would still compile.
    m_flow = std::make_unique<ImportFlow>(m_choose.get(), m_model.get());
}

// Both entries ended two days ago, so step 3 has nothing to offer: it has to end the loading
// dialog once, warn once and store nothing.
void ImportCloudTest::onlyExpiredCertificates()
{
    m_flow->importHsmCertificateStep3(
        {cloudCertificate("4A01", past()), cloudCertificate("4A02", past())});
    QCOMPARE(m_db.utils().warningMessages(),
             QStringList{QStringLiteral("Não há certificados válidos no PSC")});
    // Argument 2 of the dialog is its title, and argument 1 is the flag that errorTexts() expects
    // to be true for errors.
    QCOMPARE(m_db.utils().argument("showWarningDialog", 2), QStringLiteral("Importação"));
    QCOMPARE(m_db.utils().count("closeLoadingDialog"), 1);
    // A serial that is not in the database comes back as a record with an empty certificate, and
    // absence is tested through that.
    QVERIFY(CertificateTransaction::getCertBySerial(QStringLiteral("4A01")).certificate.isEmpty());
}

// One of the two entries is expired, which leaves a single candidate. Step 3 then stores it by
// itself, without filling the choice list and without waiting for step 4.
void ImportCloudTest::oneValidCertificateStoredWithoutChoice()
{
    m_flow->importHsmCertificateStep3(
        {cloudCertificate("4B01", past()), cloudCertificate("4B02", future())});
    QCOMPARE(m_db.utils().warningMessages(),
             QStringList{QStringLiteral("Certificado importado com sucesso")});
    const CertificateDAO stored = CertificateTransaction::getCertBySerial(QStringLiteral("4B02"));
    QCOMPARE(stored.type, QStringLiteral("HSM"));
    QCOMPARE(m_model->rowCount(), 1);
    QCOMPARE(m_choose->rowCount(), 0);
}

// Two valid entries make step 3 stop after filling the choice list, with no dialog yet. Storing is
// left to step 4, which gets the chosen row.
void ImportCloudTest::severalCertificatesOfferChoice()
{
    m_flow->importHsmCertificateStep3(
        {cloudCertificate("4C01", future()), cloudCertificate("4C02", future())});
    QCOMPARE(m_choose->rowCount(), 2);
    QVERIFY(m_db.utils().warningMessages().isEmpty());
    // Rows count from zero, so 1 picks 4C02, and 4C01 must stay out of the database.
    m_flow->importHsmCertificateStep4(1, QStringLiteral("ignorado"));
    QCOMPARE(CertificateTransaction::getCertBySerial(QStringLiteral("4C02")).type,
             QStringLiteral("HSM"));
    QVERIFY(CertificateTransaction::getCertBySerial(QStringLiteral("4C01")).certificate.isEmpty());
    // Row 7 lies outside the two rows offered. The one dialog expected below is counted over both
    // calls of step 4.
    m_flow->importHsmCertificateStep4(7, QString());
    QCOMPARE(m_db.utils().warningMessages().size(), 1);
}

// Step 3 takes no connection flag; the flow remembers it from the call that began the import. The
// A1 import of a file that does not exist serves just to set that flag, and the second step 3 then
// meets a serial the first one stored.
void ImportCloudTest::connectionOfStoredCertificateRefused()
{
    m_flow->importHsmCertificateStep3({cloudCertificate("4D01", future())});
    m_db.utils().clear();
    // A connection import: the flag comes from the start of the import.
    m_flow->importA1Certificate(QStringLiteral("/nao/existe.p12"), true);
    // Drops what the failed A1 import reported, so that the comparison below sees only the dialog
    // of step 3.
    m_db.utils().clear();
    m_flow->importHsmCertificateStep3({cloudCertificate("4D01", future())});
    QCOMPARE(m_db.utils().warningMessages(),
             QStringList{QStringLiteral("Certificado já importado")});
    // The title changes from "Importação" to "Conexão", which shows that the flag was still set
    // when step 3 ran.
    QCOMPARE(m_db.utils().argument("showWarningDialog", 2), QStringLiteral("Conexão"));
    QVERIFY(CertificateTransaction::getConnectionCertificate().serial.isEmpty());
}

// Each row pairs a status code and detail with the complete dialog text. The texts are compared
// whole, so every space and line break in them counts.
void ImportCloudTest::errorTexts_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("detail");
    QTest::addColumn<QString>("text");
    const QString prefix = QStringLiteral("Erro durante a importação:\n\n");
    QTest::newRow("closed") << 10 << QString()
                            << prefix + "Janela de comunicação com o PSC fechada pelo usuário\n";
    // The detail holds "PSC: " twice and the expected text names VIDAAS, not a: the provider is
    // what follows the last one.
    QTest::newRow("provider-down")
        << 401 << QStringLiteral("falhou - PSC: a - PSC: VIDAAS")
        << prefix
               + "A autenticação no serviço VIDAAS está fora do ar. Entre em "
                 "contato com o "
                 "fornecedor.\n";
    QTest::newRow("outdated") << 426 << QString()
                              << prefix
                                     + "Não é possível executar a ação porque "
                                       "a versão deste aplicativo está muito "
                                       "antiga. Por favor, atualize para a "
                                       "mais atual e repita o procedimento.\n";
    // The one row without the common prefix, as a denied authorisation has an opening of its own.
    QTest::newRow("denied") << 1001 << QString()
                            << QStringLiteral("Erro durante o processo de Autorização: \n\n"
                                              "Autorização negada pelo PSC");
    QTest::newRow("unknown") << 555 << QString()
                             << prefix
                                    + "Erro desconhecido, entre em contato com suporte "
                                      "informando: \n {code: 555}";
    // The detail breaks the line and goes on in the shape of a log entry. The user must see the
    // same text as for the plain unknown code, and errorTexts() checks that the break does not
    // reach the log.
    QTest::newRow("unknown, the server's detail forges a log line")
        << 555 << QStringLiteral("x\n[2026.01.01 00:00:00] Info: forged")
        << prefix + "Erro desconhecido, entre em contato com suporte informando: \n {code: 555}";
}

void ImportCloudTest::errorTexts()
{
    QFETCH(int, code);
    QFETCH(QString, detail);
    QFETCH(QString, text);
    LogCapture capture(false);
    // The first argument is 400 in every row, so the differing texts have to come from the status.
    m_flow->error(400, statusOf(code, detail));
    QCOMPARE(m_db.utils().warningMessages(), QStringList{text});
    QCOMPARE(m_db.utils().argument("showWarningDialog", 2), QStringLiteral("Importação"));
    QCOMPARE(m_db.utils().last("showWarningDialog").arguments.at(1).toBool(), true);
    QVERIFY(capture.contains(QStringLiteral("Erro de importação de certificado. Código: ")
                             + QString::number(code)));
    // Compares two booleans, so the check works both ways: this log text has to appear for code
    // 555 and has to be missing for the other codes.
    QCOMPARE(capture.contains(QStringLiteral("[SIGNER ERROR] 400 - Importação555")), code == 555);
    // A line break right before the bracket would make the detail look like an entry of its own.
    for (const QString &message : capture.messages())
        QVERIFY2(!message.contains(QStringLiteral("\n[2026.01.01")), qPrintable(message));
}

QTEST_MAIN(ImportCloudTest)
#include "tst_import_cloud.moc"

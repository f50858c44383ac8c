/*
 * Checks how a signing flow ends when the server answers with an error. The key is put into the
 * cache beforehand, so the flow needs no password. The table test scripts the phase 1 reply and
 * compares the dialog, the signals and the log; the other test fails phase 2 for lack of credits
 * and follows the client after its flow is destroyed. Replies have to be scripted before
 * startFlow(), because the flow sends its requests from then on.
 */
#include "FlowFixture.h"
#include "LogCapture.h"
#include "Wait.h"

#include "signer_flows/A1SignerFlow.h"

#include <QPointer>
#include <QSignalSpy>

// The device flows' error table: every server failure ends the request with
// its dialog (or, for 217, the credit hand-over) and erroSigning.
class DeviceFlowErrorsTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void errorTable_data();
    void errorTable();
    void noCreditsHandsTheClientToTheCreditDialog();

private:
    std::unique_ptr<FlowFixture> m_signingRig;
    CertificateDAO m_cert;
};

namespace {

// Wraps the error in the object the client parses, for example {"status": {"code": 220, "name":
// "ERRO", "detail": "x"}}. The HTTP status and the code inside are set separately, as the table
// combines 400 with several codes.
HttpFakeReply statusReply(int httpStatus, int code, const QString &name, const QString &detail)
{
    const QJsonObject status{{"code", code}, {"name", name}, {"detail", detail}};
    return HttpFakeReply::json(httpStatus, {{"status", status}});
}

// The 1001 row spells out an opening of its own, and the 217 row has no fixed message.
const QString prefix = QStringLiteral("Erro durante o processo de assinatura:\n\n");

} // namespace

void DeviceFlowErrorsTest::init()
{
    m_signingRig = std::make_unique<FlowFixture>();
    QVERIFY(m_signingRig->start());
    m_cert = m_signingRig->storeA1();
    // Stands for an earlier password entry; the flow finds the key under the certificate's serial.
    TokenManager::getInstance()->createToken(m_cert.serial, m_signingRig->key(), 5);
}

void DeviceFlowErrorsTest::cleanup()
{
    m_signingRig.reset();
}

void DeviceFlowErrorsTest::errorTable_data()
{
    QTest::addColumn<int>("httpStatus");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("detail");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("loggedAsUnknown");

    QTest::newRow("220") << 400 << 220 << "x"
                         << prefix
                                + "Pedido de assinatura já tratado anteriomente, ou não registrado"
                         << false;
    QTest::newRow("600") << 400 << 600 << "x" << prefix + "Certificado inválido" << false;
    QTest::newRow("700") << 401 << 700 << "x" << prefix + "Credenciais inválidas! Tente novamente"
                         << false;
    QTest::newRow("711") << 404 << 711 << "x"
                         << prefix + "Documento para ser assinado não encontrado" << false;
    // The spaces at both ends and the line break must reach the dialog untouched, so trimming the
    // detail would fail this row.
    QTest::newRow("999 shows the detail unchanged")
        << 400 << 999 << "  Detalhe\ndo servidor " << prefix + "  Detalhe\ndo servidor " << false;
    QTest::newRow("1001 has its own prefix")
        << 403 << 1001 << "x"
        << "Erro durante o processo de Autorização: \n\nAutorização negada pelo PSC" << false;
    QTest::newRow("-1: no answer parsed")
        << 500 << -1 << "x" << prefix + "Não foi possível comunicar com o servidor\n"
        << false;
    QTest::newRow("404 unknown")
        << 404 << 404 << "x"
        << prefix + "Erro desconhecido, entre em contato com suporte informando: \n {code: 404}"
        << true;
    // The dialog text is the same as in the row above. What differs is the detail, whose second
    // line looks like the start of a log entry; the loop at the end of the test checks that it
    // does not begin a new line there.
    QTest::newRow("404 unknown, detail with a line break")
        << 404 << 404 << "x\n[2026.01.01 00:00:00] Info: forged"
        << prefix + "Erro desconhecido, entre em contato com suporte informando: \n {code: 404}"
        << true;
    // The null message is what sends this row into the credit branch of the test.
    QTest::newRow("217 asks for credits") << 400 << 217 << "sem créditos" << QString() << true;
}

void DeviceFlowErrorsTest::errorTable()
{
    QFETCH(int, httpStatus);
    QFETCH(int, code);
    QFETCH(QString, detail);
    QFETCH(QString, message);
    QFETCH(bool, loggedAsUnknown);

    m_signingRig->http().script("GET", "/ozm/signer/phase1",
                                statusReply(httpStatus, code, "ERRO", detail));
    LogCapture log(false);
    // Kept in a variable because the log is searched for it at the end: the request code must not
    // be logged.
    const QString requestCode = m_signingRig->newCode();
    auto flow = std::make_unique<A1SignerFlow>(requestCode, m_signingRig->server->baseUrl(),
                                               FlowFixture::company, true);
    QSignalSpy failed(flow.get(), &SignerFlow::erroSigning);
    QSignalSpy succeeded(flow.get(), &SignerFlow::successfullySigned);
    flow->startFlow(m_cert, false);
    QTRY_VERIFY_WITH_TIMEOUT(!failed.isEmpty(), scaledWait(10000));

    QCOMPARE(failed.size(), 1);
    QCOMPARE(succeeded.size(), 0);
    QVERIFY(!m_signingRig->utils().loadingVisible());
    const FakeUtils::Call warning = m_signingRig->utils().last("showWarningDialog");
    // Tests for null, the mark of the 217 row; every other row expects one plain warning with no
    // receiver to call back.
    if (message.isNull()) {
        QCOMPARE(warning.arguments.value(2).toString(), QStringLiteral("Créditos insuficientes"));
        QVERIFY(warning.arguments.value(0).toString().contains(m_cert.identifier));
        // The question outlives the flow; once answered, the client it holds goes.
        const QPointer<QObject> creditClient = warning.arguments.value(3).value<QObject *>();
        QVERIFY(creditClient);
        // Argument 5 names the slot for declining. The bytes are held in a local so that
        // constData() stays valid during the call.
        const QByteArray declined = warning.arguments.value(5).toString().toLatin1();
        QVERIFY(
            FakeUtils::invokeSlot(creditClient, declined.constData(), {}, Qt::DirectConnection));
        // Waits instead of checking once, since the client may be deleted through the event loop
        // after the slot returns.
        TRY_VERIFY(!creditClient);
    } else {
        QCOMPARE(m_signingRig->utils().count("showWarningDialog"), 1);
        QCOMPARE(warning.arguments.value(0).toString(), message);
        QCOMPARE(warning.arguments.value(1).toBool(), true);
        QCOMPARE(warning.arguments.value(2).toString(), FlowFixture::company);
        QVERIFY(warning.arguments.value(3).value<QObject *>() == nullptr);
    }
    QCOMPARE(log.contains(QStringLiteral("[SIGNER ERROR] ")), loggedAsUnknown);
    // The server's texts reach the log on one line.
    for (const QString &line : log.messages())
        QVERIFY2(!line.contains(QStringLiteral("\n[2026")), qPrintable(line));
    QVERIFY(!log.lines().join('\n').contains(requestCode));
    // An error in phase 1 stops the flow before anything is signed or sent.
    QCOMPARE(m_signingRig->requestsTo("/ozm/signer/syncphase2"), 0);
}

void DeviceFlowErrorsTest::noCreditsHandsTheClientToTheCreditDialog()
{
    // Only phase 2 is scripted to fail; phase 1 gets the server's normal answer, so the credit
    // error arrives after signing.
    m_signingRig->http().script("POST", "/ozm/signer/syncphase2",
                                statusReply(400, 217, "NO_CREDITS", "sem créditos"));
    m_signingRig->http().script("POST", "/ozm/signer/request_credit", HttpFakeReply::json(200, {}));
    auto flow = std::make_unique<A1SignerFlow>(
        m_signingRig->newCode(), m_signingRig->server->baseUrl(), FlowFixture::company, true);
    QSignalSpy failed(flow.get(), &SignerFlow::erroSigning);
    // A guarded pointer, because the test has to see both that the client outlives the flow and
    // that it is deleted in the end.
    QPointer<OzmClient> client = flow->serverClient();
    flow->startFlow(m_cert, false);
    QTRY_VERIFY_WITH_TIMEOUT(!failed.isEmpty(), scaledWait(10000));
    const FakeUtils::Call ask = m_signingRig->utils().last("showWarningDialog");
    QCOMPARE(ask.arguments.value(2).toString(), QStringLiteral("Créditos insuficientes"));
    QCOMPARE(ask.arguments.value(3).value<QObject *>(), client.data());

    // The flow goes at once; the credit dialogs still have its client to call back.
    flow.reset();
    // If the client were still destroyed with its flow, the dialog's callback would have no
    // receiver left.
    QVERIFY(!client.isNull());
    // The question waits for the person: "Solicitar Créditos", then the retry.
    m_signingRig->utils().addWarningAnswer(FakeUtils::Answer::Accept);
    // Calls the accept slot by the name given to the dialog, as a click would. The queued call
    // runs once the wait below spins the event loop. The answer queued just before is for the next
    // dialog, not for this question.
    QVERIFY(FakeUtils::invokeSlot(client, qPrintable(ask.arguments.value(4).toString()), {},
                                  Qt::QueuedConnection));
    QTRY_VERIFY_WITH_TIMEOUT(m_signingRig->requestsTo("/ozm/signer/request_credit") == 1,
                             scaledWait(10000));
    // Matches on the title because, until the new dialog appears, the last warning is still the
    // credit question.
    QTRY_VERIFY_WITH_TIMEOUT(
        m_signingRig->utils().last("showWarningDialog").arguments.value(2).toString()
            == QStringLiteral("Créditos adicionados"),
        scaledWait(10000));
    // Accepting starts the retry (no controller here) and ends the credit road.
    QTRY_VERIFY_WITH_TIMEOUT(client.isNull(), scaledWait(10000));
}

QTEST_MAIN(DeviceFlowErrorsTest)
#include "tst_device_flow_errors.moc"

/*
 * Runs whole signing requests through SignatureController against a fake server, with FakeUtils
 * answering and recording the dialogs. A test stores a certificate, queues the password or
 * one-time code, scripts a server reply if it needs a failure, and only then starts the signing.
 * The work goes on in the event loop, so the tests wait for a recorded request, dialog or save
 * before they compare anything. Where something must not happen, they also watch for a short
 * while, since a check made at once would miss a late event.
 */
#include "SignerOzmSigningFixture.h"
#include "Wait.h"

#include "CertificadoModel.h"
#include "LogCapture.h"
#include "dao/TokenTransaction.h"
#include "signer_ozm/SignatureController.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>

namespace {

const QString localTitle = QStringLiteral("Assinatura Local");
const QString signingPrefix = QStringLiteral("Erro durante o processo de assinatura:\n\n");
// The code the fake cloud accepts; cloudRefusedCodeEndsTheRequest() queues another one to be
// turned down with 401.
const QString otp = QStringLiteral("246810");

// The expected text for a code without wording of its own: 700 gives the sentence ending in
// "{code: 700}".
QString unknownText(int code)
{
    return QStringLiteral(
               "Erro desconhecido, entre em contato com suporte informando: \n {code: %1}")
        .arg(code);
}

// Inserts a cloud certificate and reads it back by serial, so the caller gets the row as the
// database holds it. A failed insert gives a default CertificateDAO, which the callers detect by
// its empty serial. The serial number is fixed because the token tests look up the kept token by
// it.
CertificateDAO storeCloud(const QString &psc)
{
    pscCertificate record;
    record.serial_number = QStringLiteral("0C1D2E3F");
    record.subject_dn = QStringLiteral("CN=FULANO DE TAL:52998224725,O=ICP-Brasil");
    record.issuer_dn = QStringLiteral("CN=AC Exemplo");
    record.not_after = QDateTime::currentDateTimeUtc().addYears(1).toString("yyyy-MM-ddTHH:mm:ssZ");
    record.certificate = QString::fromLatin1(TestIdentity(CertSpec()).certPem());
    const CertificateDAO cert(record, QStringLiteral("52998224725"), psc);
    if (!CertificateTransaction::insertCertificate(cert))
        return CertificateDAO();
    return CertificateTransaction::getCertBySerial(cert.serial);
}

} // namespace

// The signer flows of signer-ozm behind its local signing through
// upload, against the fake server: the A1 flow's failures, the cloud flow's
// password grant and the history row of a saved signature.
class SignerOzmFlowsTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void unsignableHashStopsTheRequest();
    void errorTable_data();
    void errorTable();
    void historyOnlyAfterTheFileIsSaved_data();
    void historyOnlyAfterTheFileIsSaved();
    void cloudSignsWithTheOneTimeCode();
    void cloudTokenIsKeptForTheConfiguredMinutes();
    void cloudRefusedCodeEndsTheRequest();
    void cloudSigningLeavesNoWaitOpen_data();
    void cloudSigningLeavesNoWaitOpen();

private:
    QUrl writeDocument(const QString &name);
    bool waitForSave(int count = 1);
    QJsonObject lastGrantBody() const;

    QByteArray document = "%PDF-1.4 documento de teste\n";
    std::unique_ptr<SignerOzmSigningFixture> m_signingRig;
    std::unique_ptr<CertificadoModel> model;
    std::unique_ptr<SignatureController> controller;
    std::unique_ptr<QSignalSpy> history;
    std::unique_ptr<QTemporaryDir> dir;
};

void SignerOzmFlowsTest::init()
{
    m_signingRig = std::make_unique<SignerOzmSigningFixture>();
    // On failure QVERIFY leaves init() here with the remaining pointers still null, which the
    // resets in cleanup() accept.
    QVERIFY(m_signingRig->start());
    dir = std::make_unique<QTemporaryDir>();
    model = std::make_unique<CertificadoModel>();
    controller = std::make_unique<SignatureController>(model.get());
    // The spy has to be attached before any signing starts; each signal it records stands for one
    // history row the controller asks for.
    history = std::make_unique<QSignalSpy>(controller.get(), &SignatureController::signatureToSave);
    // Set anew for each test, so the 5 used by cloudTokenIsKeptForTheConfiguredMinutes() does not
    // carry over.
    Config::setConfigValue(Config::SAVE_PASSWORD, "0");
}

void SignerOzmFlowsTest::cleanup()
{
    // Taken down against the order of init(): the controller was given a bare pointer to the model
    // and must go before it. The rig goes last, as its destructor still clears the token cache.
    history.reset();
    controller.reset();
    model.reset();
    dir.reset();
    m_signingRig.reset();
}

// Returns an empty URL if the file can't be opened. The bytes are flushed when the QFile is
// destroyed on return, so the caller can pass the URL on straight away.
QUrl SignerOzmFlowsTest::writeDocument(const QString &name)
{
    QFile file(dir->filePath(name));
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write(document);
    return QUrl::fromLocalFile(file.fileName());
}

// The count is the total since init(), not the saves since the last call: a test waiting for its
// second document must pass 2.
bool SignerOzmFlowsTest::waitForSave(int count)
{
    return waitUntil([this, count] { return m_signingRig->utils().count("saveFile") >= count; },
                     10000);
}

// Without a grant this gives an empty object, so a comparison on one of its values fails as a
// normal test failure instead of reading from an empty list.
QJsonObject SignerOzmFlowsTest::lastGrantBody() const
{
    const QList<HttpFakeRequest> grants =
        m_signingRig->http().requestsTo("/ozm/signer/pwd_authorize");
    return grants.isEmpty() ? QJsonObject() : grants.last().json();
}

void SignerOzmFlowsTest::unsignableHashStopsTheRequest()
{
    m_signingRig->storeA1();
    m_signingRig->utils().addPassword(SignerOzmSigningFixture::master);
    // A SHA-256 digest has 32 bytes and takes 44 characters in base64, while the second hash below
    // has only 8. One good and one bad hash together show that a single bad one stops the whole
    // request, with nothing sent for the good one either.
    const QByteArray good = QCryptographicHash::hash("a", QCryptographicHash::Sha256).toBase64();
    const QJsonArray hashes{
        QJsonObject{{"id", "1"}, {"hash", QString::fromLatin1(good)}, {"transaction_id", "1"}},
        QJsonObject{{"id", "2"}, {"hash", "c2hvcnQ="}, {"transaction_id", "2"}}};
    m_signingRig->http().script(
        "GET", "/ozm/signer/phase1",
        HttpFakeReply::json(200, {{"status", QJsonObject{{"code", 0}}}, {"hashes", hashes}}));
    controller->signLocalDoc(writeDocument("a.pdf"));
    QTRY_VERIFY_WITH_TIMEOUT(controller->currentFlow() == nullptr
                                 && m_signingRig->utils().count("showWarningDialog") == 1,
                             scaledWait(10000));
    // The flow has ended by now; the extra 100 ms catch a request or a save that was already
    // queued and would arrive late.
    QVERIFY(nothingHappensWithin(100, [this] {
        return !m_signingRig->http().requestsTo("/ozm/signer/syncphase2").isEmpty()
               || m_signingRig->utils().count("saveFile") > 0;
    }));
    QVERIFY(m_signingRig->http().requestsTo("/ozm/signer/syncphase2").isEmpty());
    const FakeUtils::Call warning = m_signingRig->utils().last("showWarningDialog");
    // Only the start is compared, so the wording of the reason after the prefix is left open.
    QVERIFY(warning.arguments.value(0).toString().startsWith(signingPrefix));
    QCOMPARE(warning.arguments.value(2).toString(), localTitle);
    QVERIFY(!m_signingRig->utils().loadingVisible());
    QCOMPARE(m_signingRig->utils().count("saveFile"), 0);
    QCOMPARE(history->size(), 0);
}

void SignerOzmFlowsTest::errorTable_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    // Both certificate types run through the same eight codes, which makes sixteen rows named like
    // "HSM 711".
    for (const char *type : {"A1", "HSM"}) {
        const QString t = QString::fromLatin1(type);
        QTest::addRow("%s -1", type) << t << -1 << "Não foi possível comunicar com o servidor\n";
        QTest::addRow("%s 220", type)
            << t << 220 << "Pedido de assinatura já tratado anteriomente, ou não registrado";
        QTest::addRow("%s 600", type) << t << 600 << "Certificado inválido";
        QTest::addRow("%s 711", type) << t << 711 << "Documento para ser assinado não encontrado";
        // Codes that only the current build names, and the credit request.
        for (const int code : {700, 999, 1001, 217})
            QTest::addRow("%s %d", type, code) << t << code << unknownText(code);
    }
}

// signer-ozm's table: -1, 220, 600, 711 and the text for any other
// code, with no credit request.
void SignerOzmFlowsTest::errorTable()
{
    QFETCH(QString, type);
    QFETCH(int, code);
    QFETCH(QString, text);
    const QJsonObject status{{"code", code}, {"name", "FALHA"}, {"detail", "detalhe"}};
    // -1: no server answers the request.
    const HttpFakeReply reply =
        code == -1 ? HttpFakeReply::drop() : HttpFakeReply::json(400, {{"status", status}});
    // The two types fail at different points. A1 gets the reply when it fetches the hashes, before
    // anything is signed; HSM must first get through the password grant, which is not scripted
    // here, and fails at the signing request.
    if (type == "A1") {
        m_signingRig->storeA1();
        m_signingRig->utils().addPassword(SignerOzmSigningFixture::master);
        m_signingRig->http().script("GET", "/ozm/signer/phase1", reply);
    } else {
        QVERIFY(!storeCloud("BIRDID").serial.isEmpty());
        m_signingRig->utils().addPassword(otp);
        m_signingRig->http().script("POST", "/ozm/signer/syncSign", reply);
    }
    controller->signLocalDoc(writeDocument("a.pdf"));
    QTRY_VERIFY_WITH_TIMEOUT(m_signingRig->utils().count("showWarningDialog") == 1,
                             scaledWait(10000));
    const FakeUtils::Call warning = m_signingRig->utils().last("showWarningDialog");
    // The comparison is exact, so for code 600 the dialog must show the prefix followed by
    // "Certificado inválido" and nothing more.
    QCOMPARE(warning.arguments.value(0).toString(), signingPrefix + text);
    QCOMPARE(warning.arguments.value(1).toBool(), true);
    QCOMPARE(warning.arguments.value(2).toString(), localTitle);
    // The dialog may be recorded before the flow is cleared, so the end of the flow gets a wait of
    // its own.
    QTRY_VERIFY_WITH_TIMEOUT(controller->currentFlow() == nullptr, scaledWait(10000));
    QVERIFY(m_signingRig->http().requestsTo("/ozm/signer/request_credit").isEmpty());
    QCOMPARE(m_signingRig->utils().count("saveFile"), 0);
    QCOMPARE(m_signingRig->utils().openLoadingDialogs(), 0);
}

void SignerOzmFlowsTest::historyOnlyAfterTheFileIsSaved_data()
{
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QStringList>("warnings");
    // The outcome travels as an int, which QTest can store without knowing the enum, and is cast
    // back in the test.
    QTest::newRow("saved") << int(FakeUtils::SaveOutcome::Saved) << QStringList();
    QTest::newRow("cancelled") << int(FakeUtils::SaveOutcome::Cancelled)
                               << QStringList{QStringLiteral("A assinatura não foi salva.")};
    QTest::newRow("failed") << int(FakeUtils::SaveOutcome::Failed) << QStringList();
}

void SignerOzmFlowsTest::historyOnlyAfterTheFileIsSaved()
{
    QFETCH(int, outcome);
    QFETCH(QStringList, warnings);
    const CertificateDAO cert = m_signingRig->storeA1();
    m_signingRig->utils().addPassword(SignerOzmSigningFixture::master);
    m_signingRig->utils().setSaveOutcome(FakeUtils::SaveOutcome(outcome));
    controller->signLocalDoc(writeDocument("contrato.pdf"));
    // The fake counts the saveFile call for all three outcomes, so this wait ends even when
    // nothing was saved. Whether a history row follows is decided after it.
    QVERIFY(waitForSave());
    const int entries = outcome == int(FakeUtils::SaveOutcome::Saved) ? 1 : 0;
    // With 0 entries expected this passes at once, which proves little; the 50 ms watch after it
    // is what catches a row added after a cancelled or failed save.
    QTRY_COMPARE_WITH_TIMEOUT(int(history->size()), entries, scaledWait(5000));
    QVERIFY(nothingHappensWithin(50, [&] { return history->size() > entries; }));
    const bool saved = outcome == int(FakeUtils::SaveOutcome::Saved);
    QCOMPARE(history->size(), saved ? 1 : 0);
    if (saved) {
        // The history takes the file name with its extension, while saveFile is given the name
        // without it, as cloudSignsWithTheOneTimeCode() checks.
        QCOMPARE(history->first().at(0).toString(), QString("contrato.pdf"));
        QCOMPARE(history->first().at(1).toString(), cert.common_name);
    }
    // Esc in the save pop-up is told; a failed write the dialog layer tells.
    QCOMPARE(m_signingRig->utils().warningMessages(), warnings);
    QCOMPARE(m_signingRig->utils().openLoadingDialogs(), 0);
}

void SignerOzmFlowsTest::cloudSignsWithTheOneTimeCode()
{
    // Created before anything else so that the search at the end covers the log of the whole run.
    LogCapture log;
    // Stored in lower case on purpose: the grant below must still name the provider as "BIRDID".
    QVERIFY(!storeCloud("birdid").serial.isEmpty());
    m_signingRig->utils().addPassword(otp);
    controller->signLocalDoc(writeDocument("contrato.pdf"));
    QVERIFY(waitForSave());
    const FakeUtils::Call ask = m_signingRig->utils().last("askPasswordDialog");
    // The leading 1 is what Qt's SLOT() macro puts before a slot's signature, so a renamed slot or
    // a changed parameter shows up here.
    QCOMPARE(ask.arguments.value(1).toString(), QString("1getAccessToken(QString)"));
    QCOMPARE(ask.arguments.value(2).toString(), QString("Digite o OTP"));
    QCOMPARE(ask.arguments.value(3).toString(), localTitle);

    const QList<HttpFakeRequest> grants =
        m_signingRig->http().requestsTo("/ozm/signer/pwd_authorize");
    QCOMPARE(grants.size(), 1);
    // The grant carries the transaction's code in a header and not in the body, and it must be the
    // transaction being signed.
    QCOMPARE(QString::fromUtf8(grants.first().header("code")), m_signingRig->server->lastCode());
    const QJsonObject body = grants.first().json();
    QCOMPARE(body.value("password").toString(), otp);
    QCOMPARE(body.value("psc").toString(), QString("BIRDID"));
    // The value is 300 with the setting at 0, and cloudTokenIsKeptForTheConfiguredMinutes()
    // expects the same with it at 5.
    QCOMPARE(body.value("lifetime").toInt(), 300);
    QCOMPARE(body.value("scope").toString(), QString("signature_session"));
    const QString token = m_signingRig->server->cloud().passwordGrants().first().accessToken;
    QVERIFY(!token.isEmpty());
    // Ties the two requests together: the token handed out by the grant must be the one presented
    // when signing.
    QCOMPARE(m_signingRig->server->cloudSignToken(m_signingRig->server->lastCode()), token);
    QVERIFY(m_signingRig->server->transaction(m_signingRig->server->lastCode()).signedOk);
    QCOMPARE(m_signingRig->utils().last("saveFile").arguments.value(1).toString(),
             QString("contrato"));
    QCOMPARE(history->size(), 1);
    // Nothing kept with the setting at 0.
    QVERIFY(TokenTransaction::getValidToken("0C1D2E3F").isEmpty());
    const QString all = log.lines().join('\n');
    QVERIFY2(!all.contains(otp), "one-time code logged");
    QVERIFY2(!all.contains(token), "access token logged");
}

void SignerOzmFlowsTest::cloudTokenIsKeptForTheConfiguredMinutes()
{
    Config::setConfigValue(Config::SAVE_PASSWORD, "5");
    // The cloud's own expiry differs from the 300 the client asks for, so the two values can't be
    // mistaken for each other.
    m_signingRig->server->cloud().setExpiresIn(120);
    QVERIFY(!storeCloud("QUARTOX").serial.isEmpty());
    m_signingRig->utils().addPassword(otp);
    controller->signLocalDoc(writeDocument("a.pdf"));
    QVERIFY(waitForSave());
    QCOMPARE(lastGrantBody().value("lifetime").toInt(), 300);
    QCOMPARE(lastGrantBody().value("psc").toString(), QString("QUARTOX"));
    const QString token = m_signingRig->server->cloud().passwordGrants().first().accessToken;
    QCOMPARE(TokenTransaction::getValidToken("0C1D2E3F"), token);

    // Only one code was queued, so the second document has to go through on the kept token. The
    // counts of dialogs and grants stay at 1, and the new transaction must have been signed with
    // the first token.
    controller->signLocalDoc(writeDocument("b.pdf"));
    QVERIFY(waitForSave(2));
    QCOMPARE(m_signingRig->utils().count("askPasswordDialog"), 1);
    QCOMPARE(m_signingRig->http().requestsTo("/ozm/signer/pwd_authorize").size(), 1);
    QCOMPARE(m_signingRig->server->cloudSignToken(m_signingRig->server->lastCode()), token);
}

void SignerOzmFlowsTest::cloudRefusedCodeEndsTheRequest()
{
    QVERIFY(!storeCloud("BIRDID").serial.isEmpty());
    m_signingRig->utils().addPassword("000000");
    controller->signLocalDoc(writeDocument("a.pdf"));
    QTRY_VERIFY_WITH_TIMEOUT(m_signingRig->utils().count("showWarningDialog") == 1,
                             scaledWait(10000));
    // Comparing the whole list also proves that there was just one message. 401 has no wording of
    // its own, so the text is the general one ending in "{code: 401}".
    QCOMPARE(m_signingRig->utils().warningMessages(),
             QStringList{signingPrefix + unknownText(401)});
    QTRY_VERIFY_WITH_TIMEOUT(controller->currentFlow() == nullptr, scaledWait(10000));
    QVERIFY(!m_signingRig->utils().loadingVisible());
    // Without a token the flow must stop at the grant and never reach the signing request.
    QVERIFY(m_signingRig->http().requestsTo("/ozm/signer/syncSign").isEmpty());
    QCOMPARE(m_signingRig->utils().count("saveFile"), 0);
    QCOMPARE(history->size(), 0);
}

void SignerOzmFlowsTest::cloudSigningLeavesNoWaitOpen_data()
{
    QTest::addColumn<bool>("byLink");
    QTest::addColumn<bool>("refused");
    QTest::newRow("window road") << false << false;
    QTest::newRow("link road") << true << false;
    QTest::newRow("refused after the grant") << false << true;
}

// Every loading window the cloud flow opens on the way (the grant's, the
// signing's) is closed again, whatever the end.
void SignerOzmFlowsTest::cloudSigningLeavesNoWaitOpen()
{
    QFETCH(bool, byLink);
    QFETCH(bool, refused);
    const CertificateDAO cert = storeCloud("BIRDID");
    QVERIFY(!cert.serial.isEmpty());
    m_signingRig->utils().addPassword(otp);
    // A link and a local file end in different signing requests, so the script, the wait and the
    // checks below all use the path of the chosen road.
    const QString signPath = byLink ? "/ozm/signer/sign" : "/ozm/signer/syncSign";
    if (refused)
        m_signingRig->http().script(
            "POST", signPath, HttpFakeReply::json(400, {{"status", QJsonObject{{"code", 600}}}}));
    if (byLink) {
        // The link refers to a transaction by its code, so it has to exist on the server before
        // the link is opened.
        const QString code =
            m_signingRig->server->addTransaction("CADES", "aGFzaC1kby1kb2N1bWVudG8=");
        const QString link = "ozm://signer.example/sign?code=" + code
                             + "&identifier=" + cert.identifier
                             + "&url=" + m_signingRig->server->baseUrl() + "&company=Empresa";
        controller->urlSelected(link, false, QString());
    } else {
        controller->signLocalDoc(writeDocument("a.pdf"));
    }
    // Waiting for the signing request first makes the next check meaningful: a null currentFlow()
    // then says that the flow is over, not that it has yet to begin.
    QTRY_VERIFY_WITH_TIMEOUT(m_signingRig->http().requestsTo(signPath).size() == 1,
                             scaledWait(10000));
    QTRY_VERIFY_WITH_TIMEOUT(controller->currentFlow() == nullptr, scaledWait(10000));
    // The link road shows one dialog even when it succeeds and saves no file. Window road: 0
    // warnings and a save; link road: 1 and none; refused: 1 and none.
    const int warnings = (refused || byLink) ? 1 : 0;
    const bool saves = !byLink && !refused;
    QTRY_VERIFY_WITH_TIMEOUT(m_signingRig->utils().count("showWarningDialog") == warnings
                                 && (!saves || m_signingRig->utils().count("saveFile") > 0),
                             scaledWait(5000));
    // Looks for a second grant, a surplus dialog or a second save that a repeated step would cause
    // after the flow has ended.
    QVERIFY(nothingHappensWithin(50, [&] {
        return m_signingRig->http().requestsTo("/ozm/signer/pwd_authorize").size() > 1
               || m_signingRig->utils().count("showWarningDialog") > warnings
               || m_signingRig->utils().count("saveFile") > 1;
    }));
    QCOMPARE(m_signingRig->http().requestsTo("/ozm/signer/pwd_authorize").size(), 1);
    if (saves)
        QCOMPARE(m_signingRig->utils().count("saveFile"), 1);
    QCOMPARE(m_signingRig->utils().count("showWarningDialog"), (refused || byLink) ? 1 : 0);
    // Checked after the quiet spell, so a loading window opened late and left standing is counted
    // too.
    QCOMPARE(m_signingRig->utils().openLoadingDialogs(), 0);
}

QTEST_MAIN(SignerOzmFlowsTest)
#include "tst_signer_ozm_flows.moc"

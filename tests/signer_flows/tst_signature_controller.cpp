/*
 * Drives SignatureController through whole signing requests against a fake HTTP server and a fake
 * dialog layer, and judges them by the requests sent, the dialogs shown and the files handed over
 * for saving. A test first queues the user's answers (passwords, certificate serials, replies to
 * warnings) and any scripted server replies, then starts the request and waits, since most of the
 * work runs through the event loop. Where something must not happen, a short quiet period is
 * watched before the final counts are compared. init() and cleanup() rebuild the fixture, model
 * and controller around each test, while RetrySingleton lives on between tests and is set anew.
 */
#include "CmsFactory.h"
#include "FlowFixture.h"
#include "LogCapture.h"
#include "ScriptedKeychain.h"
#include "Wait.h"

#include "CertificadoModel.h"
#include "crypto/SignedContent.h"
#include "signer_flows/ServerErrorText.h"
#include "signer_flows/SignerFlow.h"
#include "valmorinde/SignatureController.h"
#include "webclient/OzmClient.h"
#include "webclient/SignedReplyTexts.h"
#include "webclient/valmorinde/RetrySingleton.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUrlQuery>

// Local signing end to end against the fake server: certificate choice,
// client token, preparation, the A1 flow, phase 2 and saving.
class SignatureControllerTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls init() and cleanup() around each data row too, not just around each test
    // function, so rows do not share certificates, recorded dialogs or requests.
    void init();
    void cleanup();

    void textDocumentTakesTheCadesRoad();
    void pdfDocumentTakesThePadesRoad();
    void extensionDecidesTheStandard_data();
    void extensionDecidesTheStandard();
    void severalCertificatesAskForAChoice();
    void retryLeavesTheFailedCertificateOutOfTheChoiceOnly();
    void retryWithoutOtherCertificateWarns();
    void unavailableKeychainKeyRetriesWithAnotherCertificate();
    void noValidCertificateWarns();
    void unknownSerialShowsTheRetrievalError();
    void unreadableDocumentEndsTheRequest();
    void serverErrorBeforeTheFlow_data();
    void serverErrorBeforeTheFlow();
    void failedHashSignatureSendsNoPhase2();
    void failedPdfDownloadIsShown();
    void repliesThatAreNotWhatWasAskedForSaveNothing_data();
    void repliesThatAreNotWhatWasAskedForSaveNothing();
    void saveThatWroteNothingIsNoSuccess_data();
    void saveThatWroteNothingIsNoSuccess();
    void noCreditsLeadsThroughTheCreditDialogsToTheRetry();
    void secretsNeverReachTheLog();
    void linkRequestSignsThroughPlainPhase2();
    void brokenLinks_data();
    void brokenLinks();
    void certificateTypeWithoutFlowStartsNothing();
    void cancelledWaitEndsTheRequest_data();
    void cancelledWaitEndsTheRequest();

private:
    // The default content is plain text; tests that need the bytes of a PDF pass their own.
    QUrl writeDocument(const QString &name, const QByteArray &content = "conteúdo do documento\n");
    bool waitForSuccess();
    int successDialogs() const;

    // Members are destroyed in reverse order, so the controller goes before the model it was given
    // and the fixture goes after both. cleanup() keeps the same order between tests.
    std::unique_ptr<FlowFixture> m_signingRig;
    std::unique_ptr<CertificadoModel> m_model;
    std::unique_ptr<SignatureController> m_controller;
    std::unique_ptr<QTemporaryDir> m_dir;
    CertificateDAO m_cert;
};

namespace {

const QString successText = QStringLiteral("Assinaturas realizadas com sucesso");

// Lists the request paths in the order they arrived, so a comparison checks the sequence as well
// as the absence of extra requests.
QStringList pathsOf(const HttpFakeServer &http)
{
    QStringList paths;
    for (const HttpFakeRequest &request : http.requests())
        paths << request.path;
    return paths;
}

} // namespace

void SignatureControllerTest::init()
{
    // The fixture has to be started before a certificate is stored through it, and the model has
    // to exist before the controller, which receives a plain pointer to it.
    m_signingRig = std::make_unique<FlowFixture>();
    QVERIFY(m_signingRig->start());
    m_dir = std::make_unique<QTemporaryDir>();
    m_cert = m_signingRig->storeA1();
    m_model = std::make_unique<CertificadoModel>();
    m_controller = std::make_unique<SignatureController>(m_model.get());
    // The singleton outlives the test, so it must point to the new controller. Its serial is
    // cleared because a retry leaves the remembered certificate out of the choice, and one
    // remembered from an earlier test would distort this one.
    RetrySingleton::getInstance()->setController(m_controller.get());
    RetrySingleton::getInstance()->setSerial(QString());
}

void SignatureControllerTest::cleanup()
{
    // A test may have installed a keychain that lived on its own stack and is gone by now, so the
    // pointer is dropped before anything else is torn down.
    KeychainSigner::install(nullptr);
    m_controller.reset();
    // Objects released with deleteLater() while the controller was in use are destroyed here,
    // while the model and the fixture still exist.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    m_model.reset();
    m_signingRig.reset();
    m_dir.reset();
}

QUrl SignatureControllerTest::writeDocument(const QString &name, const QByteArray &content)
{
    return QUrl::fromLocalFile(CertFactory::writeFile(m_dir->path(), name, content));
}

int SignatureControllerTest::successDialogs() const
{
    // Counts whole messages equal to the success text; a message that merely contains it does not
    // count.
    return int(m_signingRig->utils().warningMessages().count(successText));
}

bool SignatureControllerTest::waitForSuccess()
{
    // Waits for exactly one success in the life of the fixture. A test may sign twice only if its
    // first request ended without success; after two successes the count would be 2 and the wait
    // would time out.
    return waitUntil([this] { return successDialogs() == 1; }, 10000);
}

void SignatureControllerTest::textDocumentTakesTheCadesRoad()
{
    // The password is queued before signing starts, so it is there when the flow asks for it.
    m_signingRig->utils().addPassword(FlowFixture::master);
    QSignalSpy toSave(m_controller.get(), &SignatureController::signatureToSave);
    const QUrl document = writeDocument("contrato.txt");
    m_controller->signLocalDoc(document);
    QVERIFY(waitForSuccess());

    // No upload and no document download: a text file is signed with just these four requests, in
    // this order.
    QCOMPARE(pathsOf(m_signingRig->http()),
             QStringList({"/ozm/signer/client_token_app",
                          "/ozm/restful/application/oauth/prepare_signer", "/ozm/signer/phase1",
                          "/ozm/signer/syncphase2"}));
    QCOMPARE(m_signingRig->http().requests().at(1).json().value("signature_standard").toString(),
             QStringLiteral("CADES"));
    QCOMPARE(m_signingRig->http().requests().at(0).form("psc"),
             QStringLiteral("VALMORINDE_SIGNER"));
    // The loop below would pass on an empty list, so at least one signature check by the server is
    // required first.
    QVERIFY(!m_signingRig->server->checks().isEmpty());
    for (const FakeSignatureServer::Check &check : m_signingRig->server->checks())
        QVERIFY(check.valid);

    const FakeUtils::Call save = m_signingRig->utils().last("saveFile");
    const QByteArray saved = save.arguments.value(0).toByteArray();
    // What is saved must be a CMS signed-data structure that also carries the signature policy's
    // location.
    QVERIFY(SignedContent::isCmsSignedData(saved));
    QVERIFY(saved.contains(FakeSignatureServer::policyLocation()));
    // The save dialog gets the name without its extension, while the history signal further down
    // carries the full "contrato.txt".
    QCOMPARE(save.arguments.value(1).toString(), QStringLiteral("contrato"));
    QCOMPARE(save.arguments.value(2).toString(), m_cert.common_name);
    QCOMPARE(m_signingRig->utils().count("savePDF"), 0);

    const FakeUtils::Call success = m_signingRig->utils().last("showWarningDialog");
    QCOMPARE(success.arguments.value(0).toString(), successText);
    // The second argument is false for a success and true for the errors checked in other tests,
    // so it tells the two kinds of dialog apart.
    QCOMPARE(success.arguments.value(1).toBool(), false);
    QCOMPARE(success.arguments.value(2).toString(), FlowFixture::company);
    QCOMPARE(toSave.size(), 1);
    QCOMPARE(toSave.first().at(0).toString(), QStringLiteral("contrato.txt"));
    QVERIFY(!m_signingRig->utils().loadingVisible());
    // The document and the certificate of this request are remembered, which is what a later retry
    // starts from.
    QCOMPARE(RetrySingleton::getInstance()->url(), document);
    QCOMPARE(RetrySingleton::getInstance()->serial(), m_cert.serial);
    // The success dialog can appear before the flow is released, so its end is waited for rather
    // than checked at once.
    QTRY_VERIFY_WITH_TIMEOUT(m_controller->currentFlow() == nullptr, scaledWait(10000));
}

void SignatureControllerTest::pdfDocumentTakesThePadesRoad()
{
    m_signingRig->utils().addPassword(FlowFixture::master);
    const QByteArray pdf = "%PDF-1.4\n1 0 obj\n<<>>\nendobj\n%%EOF\n";
    m_controller->signLocalDoc(writeDocument("relatorio anual.pdf", pdf));
    QVERIFY(waitForSuccess());
    QTRY_VERIFY_WITH_TIMEOUT(m_signingRig->utils().count("savePDF") == 1, scaledWait(10000));

    // Compared with a text file there are two more requests: the document is uploaded before the
    // preparation, and the signed version is fetched after phase 2.
    QCOMPARE(pathsOf(m_signingRig->http()),
             QStringList({"/ozm/signer/client_token_app", "/ozm/signer/document/upload",
                          "/ozm/restful/application/oauth/prepare_signer", "/ozm/signer/phase1",
                          "/ozm/signer/syncphase2", "/ozm/signer/document"}));
    // The upload shifts the preparation to index 2; for a text file it is at index 1.
    QCOMPARE(m_signingRig->http().requests().at(2).json().value("signature_standard").toString(),
             QStringLiteral("PADES"));
    for (const FakeSignatureServer::Check &check : m_signingRig->server->checks())
        QVERIFY(check.valid);
    const FakeUtils::Call save = m_signingRig->utils().last("savePDF");
    // The saved bytes must be the signed document the server derives from this very input, not the
    // input itself.
    QCOMPARE(save.arguments.value(0).toByteArray(), FakeSignatureServer::signedDocument(pdf));
    QCOMPARE(save.arguments.value(1).toString(), QStringLiteral("relatorio anual"));
    QVERIFY(save.arguments.value(2).toString().contains(QStringLiteral("FULANO DE TAL")));
    QCOMPARE(m_signingRig->utils().count("saveFile"), 0);
    QCOMPARE(successDialogs(), 1);
    // With upload, signing and download each a wait of its own, this catches a loading dialog that
    // was opened and not closed again.
    QCOMPARE(m_signingRig->utils().openLoadingDialogs(), 0);
}

void SignatureControllerTest::extensionDecidesTheStandard_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("standard");
    QTest::addColumn<QString>("proposed");

    // The extension is compared with case: only ".pdf" in lower case leads to PAdES, so
    // "contrato.PDF" is signed as CAdES.
    QTest::newRow("upper-case PDF is CAdES") << "contrato.PDF"
                                             << "CADES"
                                             << "contrato";
    QTest::newRow("no dot at all") << "semextensao"
                                   << "CADES"
                                   << "semextensao";
    // Nothing is left of ".txt" once the extension is removed, so a fixed name is proposed instead
    // of an empty one.
    QTest::newRow("no base name") << ".txt"
                                  << "CADES"
                                  << "assinatura";
}

void SignatureControllerTest::extensionDecidesTheStandard()
{
    QFETCH(QString, name);
    QFETCH(QString, standard);
    QFETCH(QString, proposed);

    m_signingRig->utils().addPassword(FlowFixture::master);
    m_controller->signLocalDoc(writeDocument(name));
    QVERIFY(waitForSuccess());
    // The standard is read from the server's record of the latest transaction, so it is the value
    // that really arrived there.
    QCOMPARE(m_signingRig->server->transaction(m_signingRig->server->lastCode()).standard,
             standard);
    QCOMPARE(m_signingRig->utils().last("saveFile").arguments.value(1).toString(), proposed);
}

void SignatureControllerTest::severalCertificatesAskForAChoice()
{
    // With two certificates stored the controller can no longer pick one by itself and has to open
    // the choice, which the queued serial answers.
    const CertificateDAO second =
        m_signingRig->storeA1(QByteArray::fromHex("0B0B0B"), "CICLANA DA SILVA:11144477735");
    m_signingRig->utils().addCertificateSerial(second.serial);
    m_signingRig->utils().addPassword(FlowFixture::master);
    m_controller->signLocalDoc(writeDocument("a.txt"));
    QVERIFY(waitForSuccess());
    const FakeUtils::Call choice = m_signingRig->utils().last("showCertificadosDialog");
    // The callback is passed as text in the form Qt's SLOT() macro yields, where the leading 1
    // marks a slot. Renaming startLocalSignatureFlow or changing its parameter has to be matched
    // here.
    QCOMPARE(choice.arguments.value(1).toString(),
             QStringLiteral("1startLocalSignatureFlow(QString)"));
    QCOMPARE(choice.arguments.value(2).toString(), FlowFixture::company);
    QCOMPARE(m_model->getLength(), 2);
    // The name handed to the save dialog must be that of the chosen certificate, not of the first
    // one stored.
    QCOMPARE(m_signingRig->utils().last("saveFile").arguments.value(2).toString(),
             second.common_name);
    QCOMPARE(RetrySingleton::getInstance()->serial(), second.serial);
}

void SignatureControllerTest::retryLeavesTheFailedCertificateOutOfTheChoiceOnly()
{
    const CertificateDAO second =
        m_signingRig->storeA1(QByteArray::fromHex("0B0B0B"), "CICLANA DA SILVA:11144477735");
    const CertificateDAO third =
        m_signingRig->storeA1(QByteArray::fromHex("0C0C0C"), "BELTRANO SOUZA:39053344705");
    // Sets up the state after a failed attempt with m_cert; the true passed to signLocalDoc()
    // below marks the request as a retry.
    RetrySingleton::getInstance()->setSerial(m_cert.serial);
    m_signingRig->utils().addCertificateSerial(third.serial);
    m_signingRig->utils().addPassword(FlowFixture::master);

    m_controller->signLocalDoc(writeDocument("a.txt"), true);
    QCOMPARE(m_signingRig->utils().count("showCertificadosDialog"), 1);
    // Three certificates are stored and the remembered one is left out, so two rows remain. The
    // dialog and the model are checked right after the call, without waiting.
    QCOMPARE(m_model->getLength(), 2);
    for (int row = 0; row < m_model->getLength(); ++row)
        QVERIFY(m_model->get(row).value("serial").toString() != m_cert.serial);
    QVERIFY(waitForSuccess());
    // The failed certificate and its key stay in the table.
    const CertificateDAO kept = CertificateTransaction::getCertBySerial(m_cert.serial);
    // Leaving a certificate out must not delete or alter it: the row and its key are read back
    // from the database.
    QCOMPARE(kept.serial, m_cert.serial);
    QCOMPARE(kept.pkey, m_cert.pkey);
}

void SignatureControllerTest::retryWithoutOtherCertificateWarns()
{
    // The only stored certificate is the one that failed. The retry leaves it out, so the choice
    // is empty and the user gets the same message as with no certificate at all.
    RetrySingleton::getInstance()->setSerial(m_cert.serial);
    m_controller->signLocalDoc(writeDocument("a.txt"), true);
    const FakeUtils::Call warning = m_signingRig->utils().last("showWarningDialog");
    QCOMPARE(
        warning.arguments.value(0).toString(),
        QStringLiteral(
            "Não há certificado para esse CPF/CNPJ. \n\n Antes de assinar importe o certificado."));
    QCOMPARE(warning.arguments.value(2).toString(), FlowFixture::company);
    QCOMPARE(CertificateTransaction::getCertBySerial(m_cert.serial).serial, m_cert.serial);
    // The request stops before the client token is asked for, so the server hears nothing.
    QCOMPARE(m_signingRig->http().requestCount(), 0);
}

void SignatureControllerTest::unavailableKeychainKeyRetriesWithAnotherCertificate()
{
    const CertificateDAO second =
        m_signingRig->storeA1(QByteArray::fromHex("0B0B0B"), "CICLANA DA SILVA:11144477735");
    // Lives on the stack of this test, which is why cleanup() uninstalls it before anything else.
    // Its single answer reports the key of m_cert as unavailable.
    ScriptedKeychain keychain;
    keychain.stored = m_cert;
    keychain.answers = {Config::keyUnavailableText};
    KeychainSigner::install(&keychain);
    // The user first picks the certificate whose key is unavailable, then accepts the offer to try
    // again.
    m_signingRig->utils().addCertificateSerial(m_cert.serial);
    m_signingRig->utils().addWarningAnswer(FakeUtils::Answer::Accept); // key unavailable: retry
    m_signingRig->utils().addPassword(FlowFixture::master);

    m_controller->signLocalDoc(writeDocument("a.txt"));
    QVERIFY(waitForSuccess());
    // The retry offered only the other certificate, so no second choice was needed.
    QCOMPARE(m_signingRig->utils().count("showCertificadosDialog"), 1);
    // The first attempt was made with m_cert, so finding the second serial here shows that the
    // retry went on with the other certificate.
    QCOMPARE(RetrySingleton::getInstance()->serial(), second.serial);
    QCOMPARE(m_signingRig->utils().last("saveFile").arguments.value(2).toString(),
             second.common_name);
    // Just one phase 2 request in total: the attempt with the unavailable key ended before it had
    // a signature to send.
    QCOMPARE(m_signingRig->requestsTo("/ozm/signer/syncphase2"), 1);
    QCOMPARE(CertificateTransaction::getCertBySerial(m_cert.serial).pkey, m_cert.pkey);
}

void SignatureControllerTest::noValidCertificateWarns()
{
    // Removes the certificate that init() stored, which leaves the table empty.
    QVERIFY(CertificateTransaction::removeBySerial(m_cert.serial));
    m_controller->signLocalDoc(writeDocument("a.txt"));
    QCOMPARE(m_signingRig->utils().warningMessages(),
             QStringList({"Não há certificado para esse CPF/CNPJ. \n\n Antes de assinar importe o "
                          "certificado."}));
    QCOMPARE(m_signingRig->http().requestCount(), 0);
}

void SignatureControllerTest::unknownSerialShowsTheRetrievalError()
{
    // Calls the slot behind the certificate dialog directly, with a serial that is not in the
    // table. The message is there as soon as the call returns.
    m_controller->startLocalSignatureFlow("FFFF");
    const FakeUtils::Call warning = m_signingRig->utils().last("showWarningDialog");
    QCOMPARE(warning.arguments.value(0).toString(),
             QStringLiteral("Erro durante a assinatura: Erro ao recuperar certificado"));
    QCOMPARE(warning.arguments.value(2).toString(), QStringLiteral("Assinatura"));
    QVERIFY(!m_signingRig->utils().loadingVisible());
}

void SignatureControllerTest::unreadableDocumentEndsTheRequest()
{
    // The file was never written to the temporary directory, so opening it fails.
    m_controller->signLocalDoc(QUrl::fromLocalFile(m_dir->path() + "/nao-existe.txt"));
    QTRY_VERIFY_WITH_TIMEOUT(m_signingRig->utils().count("showWarningDialog") == 1,
                             scaledWait(10000));
    const FakeUtils::Call warning = m_signingRig->utils().last("showWarningDialog");
    QCOMPARE(warning.arguments.value(0).toString(),
             QStringLiteral("Não foi possível abrir o documento"));
    QCOMPARE(warning.arguments.value(2).toString(), QStringLiteral("Assinatura local"));
    QVERIFY(!m_signingRig->utils().loadingVisible());
    // One request is expected, because the client token is fetched before the document is read.
    // The quiet period looks for a second one that would mean the request went on.
    QVERIFY(nothingHappensWithin(50, [this] { return m_signingRig->http().requestCount() > 1; }));
    QCOMPARE(pathsOf(m_signingRig->http()), QStringList({"/ozm/signer/client_token_app"}));
}

void SignatureControllerTest::serverErrorBeforeTheFlow_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("httpStatus");
    QTest::addColumn<QString>("message");

    // Both rows get the same JSON body, but for status 426 the client's own text about the
    // outdated version replaces the server's detail. The 400 row shows the detail as sent.
    QTest::newRow("outdated client")
        << "/ozm/signer/client_token_app" << 426
        << "Erro durante a assinatura: " + OzmClient::outdatedVersionText;
    QTest::newRow("preparation refused") << "/ozm/restful/application/oauth/prepare_signer" << 400
                                         << "Erro durante a assinatura: pedido recusado";
}

void SignatureControllerTest::serverErrorBeforeTheFlow()
{
    QFETCH(QString, path);
    QFETCH(int, httpStatus);
    QFETCH(QString, message);

    // The reply is scripted for the path of the row only, so in the second row the token request
    // still succeeds and the preparation is the first to fail.
    m_signingRig->http().script(
        "POST", path,
        HttpFakeReply::json(httpStatus, {{"code", 5}, {"detail", "pedido recusado"}}));
    m_controller->signLocalDoc(writeDocument("a.txt"));
    QTRY_VERIFY_WITH_TIMEOUT(m_signingRig->utils().count("showWarningDialog") == 1,
                             scaledWait(10000));
    QCOMPARE(m_signingRig->utils().last("showWarningDialog").arguments.value(0).toString(),
             message);
    // These errors come before a signing flow is running, so the loading indicator has to be
    // closed without one and no flow may be left behind.
    QVERIFY(!m_signingRig->utils().loadingVisible());
    QCOMPARE(m_controller->currentFlow(), nullptr);
}

void SignatureControllerTest::failedHashSignatureSendsNoPhase2()
{
    // Phase 1 answers with status code 0 and this one hash, so the server reports no error and the
    // failure has to be noticed on the client's side.
    const QJsonObject bad{{"id", "1"},
                          {"alias", "doc"},
                          {"hash", "Y3VydG8="},
                          {"transaction_id", "7"},
                          {"document_hash", "x"}};
    m_signingRig->http().script("GET", "/ozm/signer/phase1",
                                HttpFakeReply::json(200, {{"status", QJsonObject{{"code", 0}}},
                                                          {"hashes", QJsonArray{bad}}}));
    m_signingRig->utils().addPassword(FlowFixture::master);
    m_controller->signLocalDoc(writeDocument("a.txt"));
    QTRY_VERIFY_WITH_TIMEOUT(m_signingRig->requestsTo("/ozm/signer/phase1") == 1,
                             scaledWait(10000));
    QTRY_VERIFY_WITH_TIMEOUT(m_controller->currentFlow() == nullptr, scaledWait(10000));
    // The flow is already gone at this point, but a request or dialog posted earlier could still
    // follow, so the event loop keeps running for a moment before the counts are final.
    QVERIFY(nothingHappensWithin(50, [this] {
        return m_signingRig->requestsTo("/ozm/signer/syncphase2") > 0 || successDialogs() > 0;
    }));
    QCOMPARE(m_signingRig->requestsTo("/ozm/signer/syncphase2"), 0);
    QVERIFY(
        m_signingRig->utils().warningMessages().last().startsWith(ServerErrorText::signingPrefix));
    QCOMPARE(successDialogs(), 0);
    QVERIFY(!m_signingRig->utils().loadingVisible());
}

void SignatureControllerTest::failedPdfDownloadIsShown()
{
    // Phase 2 is left alone, so the document is signed on the server and only fetching the result
    // fails. That must not be reported as a success.
    m_signingRig->http().script("GET", "/ozm/signer/document", HttpFakeReply::json(500, {}));
    m_signingRig->utils().addPassword(FlowFixture::master);
    m_controller->signLocalDoc(writeDocument("a.pdf", "%PDF-1.4\n%%EOF\n"));
    // Searches the joined messages because the dialog text goes on with the reason for the
    // failure.
    QTRY_VERIFY_WITH_TIMEOUT(m_signingRig->utils().warningMessages().join('\n').contains(
                                 "Não foi possível baixar o documento assinado"),
                             scaledWait(10000));
    QVERIFY(nothingHappensWithin(
        50, [this] { return m_signingRig->utils().count("savePDF") > 0 || successDialogs() > 0; }));
    QCOMPARE(m_signingRig->utils().count("savePDF"), 0);
    QCOMPARE(successDialogs(), 0);
    QCOMPARE(m_signingRig->utils().last("showWarningDialog").arguments.value(1).toBool(), true);
    QVERIFY(!m_signingRig->utils().loadingVisible());
}

void SignatureControllerTest::repliesThatAreNotWhatWasAskedForSaveNothing_data()
{
    // The download column selects which reply the body replaces: the document download when true,
    // the phase 2 answer when false.
    QTest::addColumn<QString>("document");
    QTest::addColumn<bool>("download");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("warning");

    // Builds a phase 2 answer with a single signature. The status of the whole answer and that of
    // the signature are set apart, since either can report an error while the other claims
    // success.
    const auto syncReply = [](const QJsonObject &status, const QJsonObject &signatureStatus,
                              const QByteArray &raw) {
        const QJsonObject element{{"transaction_id", "1000"},
                                  {"transaction", 1000},
                                  {"raw_signature", QString::fromLatin1(raw.toBase64())},
                                  {"status", signatureStatus}};
        return QJsonDocument(QJsonObject{{"status", status}, {"signatures", QJsonArray{element}}})
            .toJson();
    };
    const QJsonObject success{{"code", 0}, {"name", "SUCCESS"}, {"detail", ""}};
    const QJsonObject valid{{"code", 0}, {"name", "SIGNATURE_VALID"}};
    // For a PDF the detail of the signature's status carries the document's hash, which the client
    // needs to fetch the signed file.
    const QJsonObject validWithHash{
        {"code", 0}, {"name", "SIGNATURE_VALID"}, {"detail", "aGFzaC1kby1kb2N1bWVudG8="}};
    const QString notASignature = "Erro durante a assinatura: " + SignedReplyTexts::notASignature();
    const QString notAPdf =
        "Não foi possível baixar o documento assinado: " + SignedReplyTexts::notAPdf();
    // A well-formed signature with a signer and a policy, so a row that uses it cannot fail for a
    // malformed one.
    const QByteArray policySignature =
        CmsFactory::signedData("x", FakeSignatureServer::policyLocation(), true);

    // The signature claims to be valid, but the status of the whole answer is an error and has to
    // win. Code 500 has no text of its own, so the unknown-error text is expected.
    QTest::newRow("error status, junk signature")
        << "a.txt" << false
        << syncReply({{"code", 500}, {"name", "ERRO_INTERNO"}, {"detail", "falhou"}}, valid, "raw")
        << ServerErrorText::signingPrefix + ServerErrorText::unknownText(500);
    // The reverse case: the answer as a whole succeeds and only the signature inside it reports
    // 711, whose text must be shown.
    QTest::newRow("failed first signature")
        << "a.txt" << false
        << syncReply(success, {{"code", 711}, {"name", "DOCUMENT_NOT_FOUND"}}, "raw")
        << ServerErrorText::signingPrefix + "Documento para ser assinado não encontrado";
    QTest::newRow("three junk bytes")
        << "a.txt" << false << syncReply(success, valid, "raw") << notASignature;
    // The decoded signature is armoured text. Only binary DER counts as a signature, even where
    // the text between the markers would hold one.
    QTest::newRow("PEM text instead of DER")
        << "a.txt" << false
        << syncReply(success, valid,
                     "-----BEGIN PKCS7-----\nMIAGCSqGSIb3DQEHAqCAMIACAQEx\n-----END PKCS7-----\n")
        << notASignature;
    // The structure at the front is complete; four extra bytes follow it. Checking only that a
    // signature can be read from the start would let this row through.
    QTest::newRow("signature followed by junk")
        << "a.txt" << false
        << syncReply(success, valid,
                     CmsFactory::signedData("x", FakeSignatureServer::policyLocation(), true)
                         + "lixo")
        << notASignature;
    QTest::newRow("signed-data without a signer")
        << "a.txt" << false << syncReply(success, valid, CmsFactory::withoutSigner())
        << notASignature;
    // The signed PDF of a PDF comes by a download, which the server's answer
    // must allow: the document's hash to fetch it by, no finished signature.
    QTest::newRow("PDF answer without the document's hash")
        << "a.pdf" << false << syncReply(success, valid, "raw") << SignedReplyTexts::notAPdf();
    // Here the hash is present and the signature well formed, so the refusal can only come from
    // finding a finished signature where a PDF expects none.
    QTest::newRow("PDF answer holding a finished signature")
        << "a.pdf" << false << syncReply(success, validWithHash, policySignature)
        << SignedReplyTexts::notAPdf();
    // In the download rows phase 2 keeps its normal answer, and the reply with status 200 fails
    // for its content alone: no bytes at all, or an HTML page.
    QTest::newRow("empty PDF download") << "a.pdf" << true << QByteArray() << notAPdf;
    QTest::newRow("HTML page as PDF")
        << "a.pdf" << true << QByteArray("<html><body>Erro interno</body></html>") << notAPdf;
}

void SignatureControllerTest::repliesThatAreNotWhatWasAskedForSaveNothing()
{
    QFETCH(QString, document);
    QFETCH(bool, download);
    QFETCH(QByteArray, body);
    QFETCH(QString, warning);

    // The content type follows the first byte of the body, so the HTML page is labelled as such
    // while the empty body still claims to be a PDF.
    if (download)
        m_signingRig->server->setDownloadReply(
            HttpFakeReply::raw(200, body, body.startsWith('<') ? "text/html" : "application/pdf"));
    else
        m_signingRig->http().script("POST", "/ozm/signer/syncphase2",
                                    HttpFakeReply::raw(200, body, "application/json"));
    m_signingRig->utils().addPassword(FlowFixture::master);
    // The same PDF bytes go into "a.txt" as well, since the name and not the content decides how a
    // document is signed.
    m_controller->signLocalDoc(writeDocument(document, "%PDF-1.4\n%%EOF\n"));
    QTRY_VERIFY_WITH_TIMEOUT(m_signingRig->utils().warningMessages().contains(warning),
                             scaledWait(10000));
    // The download rows allow the one request that brought the bad body; a second would be an
    // unwanted repeat. In the other rows the answer must be refused before any download starts.
    QVERIFY(nothingHappensWithin(50, [this, download] {
        return m_signingRig->requestsTo("/ozm/signer/document") > (download ? 1 : 0)
               || m_signingRig->utils().count("saveFile") + m_signingRig->utils().count("savePDF")
                      > 0
               || successDialogs() > 0;
    }));
    QCOMPARE(m_signingRig->requestsTo("/ozm/signer/document"), download ? 1 : 0);
    QCOMPARE(m_signingRig->utils().count("saveFile"), 0);
    QCOMPARE(m_signingRig->utils().count("savePDF"), 0);
    QCOMPARE(successDialogs(), 0);
    QCOMPARE(m_signingRig->utils().last("showWarningDialog").arguments.value(1).toBool(), true);
    QVERIFY(!m_signingRig->utils().loadingVisible());
    QTRY_VERIFY_WITH_TIMEOUT(m_controller->currentFlow() == nullptr, scaledWait(10000));
}

void SignatureControllerTest::saveThatWroteNothingIsNoSuccess_data()
{
    QTest::addColumn<QString>("document");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QStringList>("warnings");

    const QStringList told{QStringLiteral("A assinatura não foi salva.")};
    // A failed write is told by the dialog layer itself.
    for (const char *document : {"a.txt", "a.pdf"}) {
        // A cancelled save is reported by the controller. For a failed write it has to stay quiet,
        // so the expected list is empty and a second message for the same failure would fail the
        // row.
        QTest::addRow("%s, cancelled", document)
            << document << int(FakeUtils::SaveOutcome::Cancelled) << told;
        QTest::addRow("%s, failed", document)
            << document << int(FakeUtils::SaveOutcome::Failed) << QStringList();
    }
}

// Esc in "Salvar assinatura", or a write that failed: nothing is on disk, so
// the request ends without success and without a history entry.
void SignatureControllerTest::saveThatWroteNothingIsNoSuccess()
{
    QFETCH(QString, document);
    QFETCH(int, outcome);
    QFETCH(QStringList, warnings);

    QSignalSpy toSave(m_controller.get(), &SignatureController::signatureToSave);
    m_signingRig->utils().setSaveOutcome(FakeUtils::SaveOutcome(outcome));
    m_signingRig->utils().addPassword(FlowFixture::master);
    m_controller->signLocalDoc(writeDocument(document, "%PDF-1.4\n%%EOF\n"));
    // For a failed write the expected warnings are empty and would match from the start. Waiting
    // for the save call and the end of the flow first makes the comparison below mean something.
    QTRY_VERIFY_WITH_TIMEOUT(
        m_signingRig->utils().count("saveFile") + m_signingRig->utils().count("savePDF") == 1,
        scaledWait(10000));
    QTRY_VERIFY_WITH_TIMEOUT(m_controller->currentFlow() == nullptr, scaledWait(10000));
    QTRY_COMPARE_WITH_TIMEOUT(m_signingRig->utils().warningMessages(), warnings, scaledWait(5000));
    // Catches a late extra warning or a late history signal; either would show that the unsaved
    // request was carried on as if it had succeeded.
    QVERIFY(nothingHappensWithin(50, [&] {
        return m_signingRig->utils().warningMessages().size() > warnings.size()
               || !toSave.isEmpty();
    }));
    QCOMPARE(m_signingRig->utils().warningMessages(), warnings);
    if (!warnings.isEmpty()) {
        QCOMPARE(m_signingRig->utils().last("showWarningDialog").arguments.value(1).toBool(), true);
        QCOMPARE(m_signingRig->utils().last("showWarningDialog").arguments.value(2).toString(),
                 FlowFixture::company);
    }
    // signatureToSave feeds the history, so it must not be emitted for a signature that is not on
    // disk.
    QCOMPARE(toSave.size(), 0);
    QCOMPARE(m_signingRig->utils().openLoadingDialogs(), 0);

    // The next signing runs from the start and ends in success once saved.
    m_signingRig->utils().setSaveOutcome(FakeUtils::SaveOutcome::Saved);
    m_signingRig->utils().addPassword(FlowFixture::master);
    m_controller->signLocalDoc(writeDocument(document, "%PDF-1.4\n%%EOF\n"));
    // waitForSuccess() needs a count of exactly one, so this also confirms that the unsaved
    // attempt did not show a success dialog.
    QVERIFY(waitForSuccess());
    QCOMPARE(toSave.size(), 1);
    QCOMPARE(m_signingRig->utils().openLoadingDialogs(), 0);
}

void SignatureControllerTest::noCreditsLeadsThroughTheCreditDialogsToTheRetry()
{
    const CertificateDAO second =
        m_signingRig->storeA1(QByteArray::fromHex("0B0B0B"), "CICLANA DA SILVA:11144477735");
    // Only the first phase 2 request is refused, with code 217. The retry gets the server's normal
    // answer, which is what lets the request end in success.
    m_signingRig->http().scriptOnce(
        "POST", "/ozm/signer/syncphase2",
        HttpFakeReply::json(400, {{"status", QJsonObject{{"code", 217}, {"name", "NO_CREDITS"}}}}));
    m_signingRig->http().script("POST", "/ozm/signer/request_credit", HttpFakeReply::json(200, {}));
    // The first serial answers the choice that opens because two certificates are stored, and a
    // password is queued for each of the two attempts.
    m_signingRig->utils().addCertificateSerial(m_cert.serial);
    m_signingRig->utils().addCertificateSerial(second.serial);
    m_signingRig->utils().addPassword(FlowFixture::master);
    m_signingRig->utils().addWarningAnswer(FakeUtils::Answer::Accept); // request credits
    m_signingRig->utils().addWarningAnswer(FakeUtils::Answer::Accept); // credits added: retry
    m_signingRig->utils().addPassword(FlowFixture::master);

    m_controller->signLocalDoc(writeDocument("a.txt"));
    QVERIFY(waitForSuccess());
    QCOMPARE(m_signingRig->requestsTo("/ozm/signer/request_credit"), 1);
    // One refused request plus the one of the retry.
    QCOMPARE(m_signingRig->requestsTo("/ozm/signer/syncphase2"), 2);
    QCOMPARE(RetrySingleton::getInstance()->serial(), second.serial);
    QCOMPARE(CertificateTransaction::getCertBySerial(m_cert.serial).serial, m_cert.serial);
    // Code 217 has no text in ServerErrorText and would read as an unknown error there. It has to
    // lead to the credit dialogs before that text is ever shown.
    const QStringList warnings = m_signingRig->utils().warningMessages();
    QVERIFY(!warnings.join('\n').contains(QStringLiteral("Erro desconhecido")));
}

void SignatureControllerTest::secretsNeverReachTheLog()
{
    // Created before the request starts, so that its messages are captured from the beginning.
    LogCapture log(false);
    // A wrong password, the choice to try again, then the right one: the rejected password must
    // stay out of the log just as the accepted one does.
    m_signingRig->utils().addPassword("senha-errada-9");
    m_signingRig->utils().addWarningAnswer(FakeUtils::Answer::TryAgain);
    m_signingRig->utils().addPassword(FlowFixture::master);
    m_controller->signLocalDoc(writeDocument("a.pdf", "%PDF-1.4\n%%EOF\n"));
    QVERIFY(waitForSuccess());
    QTRY_VERIFY_WITH_TIMEOUT(m_signingRig->utils().count("savePDF") == 1, scaledWait(10000));

    const QString all = log.lines().join('\n');
    // The checks below look for absence and would also pass on an empty log, so one known message
    // has to be there first.
    QVERIFY(all.contains(QStringLiteral("Link registrado recebido")));
    // The transaction code and the tokens are read from the server after signing, because they do
    // not exist before the request has run.
    QStringList secrets{FlowFixture::master, QStringLiteral("senha-errada-9"),
                        m_signingRig->server->lastCode()};
    secrets << m_signingRig->server->issuedTokens();
    for (const QString &secret : std::as_const(secrets))
        QVERIFY2(!all.contains(secret), qPrintable(secret));
    QVERIFY(!all.contains(QStringLiteral("PRIVATE KEY")));
}

void SignatureControllerTest::linkRequestSignsThroughPlainPhase2()
{
    // The transaction is created on the server beforehand and the link only refers to it by its
    // code, so the controller does not have to upload or prepare a document.
    const QString code = m_signingRig->newCode();
    QUrlQuery query;
    query.addQueryItem("code", code);
    // The certificate is named by its identifier in the link, while the local road works with the
    // serial.
    query.addQueryItem("identifier", m_cert.identifier);
    query.addQueryItem("url", m_signingRig->server->baseUrl());
    query.addQueryItem("company", "Empresa Exemplo");
    m_signingRig->utils().addPassword(FlowFixture::master);
    // Full encoding keeps the server address inside the url parameter, and the space in the
    // company name, from breaking the link apart.
    m_controller->urlSelected("ozm://signer.valmorinde.com.br/sign?"
                              + query.toString(QUrl::FullyEncoded));
    QVERIFY(waitForSuccess());
    // A link request finishes with phase2 and not with syncphase2, the call used for local
    // documents.
    QCOMPARE(m_signingRig->requestsTo("/ozm/signer/phase2"), 1);
    QCOMPARE(m_signingRig->requestsTo("/ozm/signer/syncphase2"), 0);
    QVERIFY(m_signingRig->server->transaction(code).signedOk);
    // The company from the link, not the fixture's own, has to appear in both the success dialog
    // and the password dialog.
    QCOMPARE(m_signingRig->utils().last("showWarningDialog").arguments.value(2).toString(),
             QStringLiteral("Empresa Exemplo"));
    QCOMPARE(m_signingRig->utils().last("askPasswordDialog").arguments.value(3).toString(),
             QStringLiteral("Empresa Exemplo"));
    // The signature belongs to the party that issued the link and stays with the server, so the
    // user is not asked to save anything.
    QCOMPARE(m_signingRig->utils().count("saveFile"), 0);
}

void SignatureControllerTest::brokenLinks_data()
{
    QTest::addColumn<QString>("link");
    // The number of warnings expected: a link with another scheme is ignored without a word, while
    // one of the right scheme that lacks a parameter is reported once.
    QTest::addColumn<int>("warnings");

    QTest::newRow("not a custom-scheme link")
        << "https://exemplo.com/sign?code=a&url=b&company=c" << 0;
    QTest::newRow("without company") << "ozm://signer.valmorinde.com.br/sign?code=a&url=b" << 1;
    QTest::newRow("without code") << "ozm://signer.valmorinde.com.br/sign?url=b&company=c" << 1;
}

void SignatureControllerTest::brokenLinks()
{
    QFETCH(QString, link);
    QFETCH(int, warnings);

    // The link is judged during the call itself, so the dialogs are counted at once without
    // waiting.
    m_controller->urlSelected(link);
    QCOMPARE(m_signingRig->utils().count("showWarningDialog"), warnings);
    if (warnings) {
        QCOMPARE(m_signingRig->utils().last("showWarningDialog").arguments.value(0).toString(),
                 QStringLiteral("Link de acesso corrompido"));
        QCOMPARE(m_signingRig->utils().last("showWarningDialog").arguments.value(2).toString(),
                 QStringLiteral("Aviso"));
    }
    QCOMPARE(m_controller->currentFlow(), nullptr);
    QCOMPARE(m_signingRig->http().requestCount(), 0);
}

void SignatureControllerTest::certificateTypeWithoutFlowStartsNothing()
{
    QSqlQuery query;
    // Changes the stored row to a type that no signing flow handles. The certificate is still
    // found and selected, so the request gets under way.
    QVERIFY(query.exec(QStringLiteral("UPDATE certificate SET type = 'OUTRO'")));
    m_controller->signLocalDoc(writeDocument("a.txt"));
    // The token and the preparation come first; the type matters only when a flow has to be
    // created for it.
    QTRY_VERIFY_WITH_TIMEOUT(
        m_signingRig->requestsTo("/ozm/restful/application/oauth/prepare_signer") == 1,
        scaledWait(10000));
    // The conditions are taken together because a null flow alone proves nothing: none exists
    // before the request reaches that point either.
    QTRY_VERIFY_WITH_TIMEOUT(m_controller->currentFlow() == nullptr
                                 && !m_signingRig->utils().loadingVisible()
                                 && m_signingRig->utils().count("showWarningDialog") > 0,
                             scaledWait(5000));
    // Phase 1 is the first request a flow would send, so its absence shows that none was started.
    QVERIFY(nothingHappensWithin(
        100, [this] { return m_signingRig->requestsTo("/ozm/signer/phase1") > 0; }));
    QCOMPARE(m_controller->currentFlow(), nullptr);
    QCOMPARE(m_signingRig->requestsTo("/ozm/signer/phase1"), 0);
    QVERIFY(!m_signingRig->utils().loadingVisible());
    // The user is told; the request does not just stop.
    const FakeUtils::Call warning = m_signingRig->utils().last("showWarningDialog");
    QCOMPARE(
        warning.arguments.value(0).toString(),
        QStringLiteral("Não é possível assinar com este certificado. Escolha outro certificado."));
    QCOMPARE(warning.arguments.value(1).toBool(), true);
    QCOMPARE(successDialogs(), 0);
}

void SignatureControllerTest::cancelledWaitEndsTheRequest_data()
{
    // The wait is cancelled at two stages: in the first row the controller is still preparing the
    // request, in the second the flow is already running and waiting for its hashes.
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("silentRoute");
    QTest::newRow("preparation") << QByteArray("POST")
                                 << "/ozm/restful/application/oauth/prepare_signer";
    QTest::newRow("hashes of the flow") << QByteArray("GET") << "/ozm/signer/phase1";
}

// "Cancelar" on the loading indicator while the server keeps silent: the
// request ends without a message, nothing is saved, and the next signing
// runs from the start.
void SignatureControllerTest::cancelledWaitEndsTheRequest()
{
    QFETCH(QByteArray, method);
    QFETCH(QString, silentRoute);
    // Only the first request on this route stays unanswered, so the second signing at the end of
    // the test can pass the same point.
    m_signingRig->http().scriptOnce(method, silentRoute, HttpFakeReply::noAnswer());
    m_signingRig->utils().addPassword(FlowFixture::master);
    m_controller->signLocalDoc(writeDocument("a.txt"));
    // Cancelling makes sense only once the silent request is out; before that the test would hit
    // some earlier step.
    QTRY_VERIFY_WITH_TIMEOUT(m_signingRig->requestsTo(silentRoute) == 1, scaledWait(10000));
    QVERIFY(m_signingRig->utils().loadingVisible());
    // Compared with the count from before the cancellation, so the check is for new messages only.
    const int warningsBefore = m_signingRig->utils().count("showWarningDialog");

    // Stands in for the button on the loading indicator by emitting the dialog layer's signal
    // directly.
    emit m_signingRig->utils().loadingCancelled();
    QTRY_VERIFY_WITH_TIMEOUT(m_controller->currentFlow() == nullptr, scaledWait(10000));
    QVERIFY(nothingHappensWithin(100, [this, warningsBefore] {
        return m_signingRig->utils().count("showWarningDialog") != warningsBefore
               || m_signingRig->utils().count("saveFile") > 0;
    }));
    QCOMPARE(m_signingRig->utils().count("showWarningDialog"), warningsBefore);
    QCOMPARE(m_signingRig->utils().count("saveFile"), 0);

    m_signingRig->utils().addPassword(FlowFixture::master);
    m_controller->signLocalDoc(writeDocument("b.txt"));
    QVERIFY(waitForSuccess());
    // Exactly one save in total, and it belongs to the second document, since none had been
    // recorded before it.
    QCOMPARE(m_signingRig->utils().count("saveFile"), 1);
}

// As the class is declared in this .cpp file, its moc output has to be included below.
QTEST_MAIN(SignatureControllerTest)
#include "tst_signature_controller.moc"

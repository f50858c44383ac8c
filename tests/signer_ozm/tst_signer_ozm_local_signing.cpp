/*
 * Signs local documents through SignatureController and checks the dialogs, the requests, the
 * saved file and the log. In most tests the factory set by init() looks up the certificate's
 * serial in keys and returns a KeyFlow, which talks to the fake server and reports back by
 * signals; a certificate with no entry gets no flow. The a1Flow tests remove that factory so that
 * the controller runs its own A1 flow, with its password dialog. Signing is asynchronous, so tests
 * wait for a visible result, and where nothing should happen they watch a short while before
 * checking.
 */
#include "SignerOzmSigningFixture.h"
#include "Wait.h"

#include "CertificadoModel.h"
#include "CmsFactory.h"
#include "LogCapture.h"
#include "crypto/RSAEncryption.h"
#include "crypto/SignedContent.h"
#include "signer_build_settings.h"
#include "signer_ozm/SignatureController.h"
#include "webclient/SignedReplyTexts.h"

#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>

// Signs the server's hashes with a key held by the test, as the device flows
// do: phase 1, one raw signature per hash, synchronous phase 2.
class KeyFlow : public QObject
{
    Q_OBJECT

public:
    // The client is a child of this object and goes with it. The flow talks to the server named by
    // the signer, which need not be the address in the settings.
    KeyFlow(const SignatureController::Signer &signer, EVP_PKEY *key)
        : code(signer.code), key(key), client(new OzmClient(signer.host, this))
    {
        connect(client, qOverload<QList<Hash>, Status>(&OzmClient::phase1Finished), this,
                &KeyFlow::signHashes);
        connect(client, qOverload<SignatureResponse>(&OzmClient::signFinished), this,
                &KeyFlow::successfullySigned);
        connect(client, &OzmClient::error, this, &KeyFlow::erroSigning);
    }

signals:
    // The factory hands the flow over as a plain QObject, so the controller can reach these
    // signals and startFlow() only through the meta-object. Their names and parameter types are
    // part of the contract, and a change here would compile and still break signing.
    void successfullySigned(SignatureResponse signatureResponse);
    void erroSigning();

public slots:
    // Phase 1 sends the request code and the certificate. The hashes come back later in
    // signHashes(), or erroSigning() is emitted if the client reports an error.
    void startFlow(CertificateDAO certificate, bool)
    {
        client->phase1(code, certificate.certificate);
    }

private:
    void signHashes(QList<Hash> hashes, Status)
    {
        RSAEncryption rsa;
        QList<signature> signatures;
        for (const Hash &hash : hashes) {
            QString raw;
            rsa.private_encrypt(hash.hash, key, raw);
            // Each raw signature carries the transaction id of its hash, which is how the server
            // can match the two.
            signatures.append({hash.transaction_id, raw});
        }
        // The outcome is reported by signFinished, passed on as successfullySigned, or by the
        // client's error signal.
        client->syncPhase2(code, signatures);
    }

    QString code;
    // Borrowed from the test and never freed here; it must stay valid until the hashes have been
    // signed.
    EVP_PKEY *key;
    OzmClient *client;
};

// Local signing of signer-ozm: client token, upload, choice,
// registration, the flow, and the download of the finished signature.
class SignerOzmLocalSigningTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void oneCertificateSignsWithoutChoice();
    void uploadSendsTheFileByName();
    void newServerAddressTakesEffectAtOnce();
    void severalCertificatesAskForAChoice();
    void cancelledChoiceRegistersNothing();
    void expiredCertificateIsNotOffered();
    void noValidCertificateWarns();
    void serverErrors_data();
    void serverErrors();
    void corruptedLinks_data();
    void corruptedLinks();
    void certificateWithoutFlowStartsNothing();
    void secretsNeverReachTheLog();
    void a1FlowSignsWithTheMasterPassword();
    void a1FlowWithWrongMasterPasswordEnds();
    void a1FlowUsesTheCachedKey();
    void a1FlowServerErrors_data();
    void a1FlowServerErrors();
    void repliesThatAreNotASignatureSaveNothing_data();
    void repliesThatAreNotASignatureSaveNothing();

private:
    QUrl writeDocument(const QString &name, const QByteArray &content);
    bool waitForSave();
    QByteArray document = "%PDF-1.4 documento de teste\n";

    std::unique_ptr<SignerOzmSigningFixture> m_signingRig;
    std::unique_ptr<CertificadoModel> model;
    std::unique_ptr<SignatureController> controller;
    std::unique_ptr<QTemporaryDir> dir;
    // Maps a certificate serial to its private key. Leaving a serial out is how a test gets a
    // certificate that no flow can sign with.
    QHash<QString, EVP_PKEY *> keys;
    // Counts the KeyFlow objects made by the factory; the controller's own flows are not counted.
    int flowsMade = 0;
};

void SignerOzmLocalSigningTest::init()
{
    m_signingRig = std::make_unique<SignerOzmSigningFixture>();
    QVERIFY(m_signingRig->start());
    dir = std::make_unique<QTemporaryDir>();
    model = std::make_unique<CertificadoModel>();
    controller = std::make_unique<SignatureController>(model.get());
    keys.clear();
    flowsMade = 0;
    SignatureController::setFlowFactory([this](const CertificateDAO &cert,
                                               const SignatureController::Signer &signer,
                                               bool sync) -> QObject * {
        // Returning null tells the controller that no flow exists for this certificate. Local
        // signing asks with sync set, so a request without it is turned down too.
        if (!sync || cert.type != QLatin1String("A1") || !keys.contains(cert.serial))
            return nullptr;
        ++flowsMade;
        return new KeyFlow(signer, keys.value(cert.serial));
    });
}

void SignerOzmLocalSigningTest::cleanup()
{
    // The factory is static and its lambda captures this test object, so it is removed before
    // anything it uses goes away.
    SignatureController::setFlowFactory({});
    controller.reset();
    model.reset();
    dir.reset();
    m_signingRig.reset();
}

// Returns an empty URL if the file cannot be opened. A name with a folder needs that folder to
// exist. The file is closed when the function returns, so the content is complete before the
// caller signs it.
QUrl SignerOzmLocalSigningTest::writeDocument(const QString &name, const QByteArray &content)
{
    QFile file(dir->filePath(name));
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write(content);
    return QUrl::fromLocalFile(file.fileName());
}

// True from the first save on, so it cannot be used to wait for a second signature in the same
// test.
bool SignerOzmLocalSigningTest::waitForSave()
{
    return waitUntil([this] { return m_signingRig->utils().count("saveFile") > 0; }, 10000);
}

// The settings page moves the server: the next signature goes there, with no
// restart.
void SignerOzmLocalSigningTest::newServerAddressTakesEffectAtOnce()
{
    FakeSignatureServer moved;
    QVERIFY(moved.listen());
    const CertificateDAO cert = m_signingRig->storeA1();
    keys.insert(cert.serial, m_signingRig->key());
    // Set after the controller was built, so an address read once in its constructor would fail
    // this test.
    Config::getInstance()->setHost(moved.baseUrl());
    controller->signLocalDoc(writeDocument("contrato.pdf", document));
    QVERIFY(waitForSave());
    // Not one request may reach the old server, not even the client token.
    QCOMPARE(m_signingRig->http().requestCount(), 0);
    QVERIFY(!moved.http().requestsTo("/ozm/restful/application/oauth/client_token").isEmpty());
    QVERIFY(!moved.http().requestsTo("/ozm/restful/application/oauth/document").isEmpty());
}

void SignerOzmLocalSigningTest::oneCertificateSignsWithoutChoice()
{
    const CertificateDAO cert = m_signingRig->storeA1();
    keys.insert(cert.serial, m_signingRig->key());
    // The spy must exist before signing starts, or it would miss the signal.
    QSignalSpy saved(controller.get(), &SignatureController::signatureToSave);
    controller->signLocalDoc(writeDocument("contrato.pdf", document));
    QVERIFY(waitForSave());

    QCOMPARE(m_signingRig->utils().count("showCertificadosDialog"), 0);
    const FakeUtils::Call save = m_signingRig->utils().last("saveFile");
    QVERIFY(SignedContent::isCmsSignedData(save.arguments.at(0).toByteArray()));
    // The signature embeds the document, so the original bytes can be read back out of it.
    QCOMPARE(CmsFactory::content(save.arguments.at(0).toByteArray()), document);
    // The save dialog gets the name without its extension, "contrato", while the signal below
    // carries the full "contrato.pdf".
    QCOMPARE(save.arguments.at(1).toString(), QString("contrato"));
    QCOMPARE(saved.size(), 1);
    QCOMPARE(saved.first().at(0).toString(), QString("contrato.pdf"));
    QCOMPARE(saved.first().at(1).toString(), cert.common_name);
    QVERIFY(!m_signingRig->utils().loadingVisible());

    // Every raw signature was checked against the certificate.
    QCOMPARE(m_signingRig->server->checks().size(), 1);
    QVERIFY(m_signingRig->server->checks().first().valid);

    const HttpFakeRequest token =
        m_signingRig->http().requestsTo("/ozm/restful/application/oauth/client_token").first();
    QCOMPARE(token.formItems, (HttpFakeItems{{"grant_type", "client_credentials"},
                                             {"client_id", SIGNER_OZM_CLIENT_ID},
                                             {"client_secret", SIGNER_OZM_CLIENT_SECRET}}));
    const HttpFakeRequest prepare =
        m_signingRig->http().requestsTo("/ozm/restful/application/oauth/prepare_signer").first();
    const QJsonObject body = prepare.json();
    // The registration names the signer by the certificate's identifier, not by its serial.
    QCOMPARE(body.value("signer").toString(), cert.identifier);
    QCOMPARE(body.value("callback_uri").toString(), QString("."));
    // The expected value is the SHA-256 of the file's raw bytes in Base64, worked out here
    // independently of the controller.
    const QString hash = QString::fromLatin1(
        QCryptographicHash::hash(document, QCryptographicHash::Sha256).toBase64());
    QCOMPARE(body.value("hashes").toArray().first().toObject().value("hash").toString(), hash);

    const QList<HttpFakeRequest> downloads = m_signingRig->http().requests();
    // The download must be the last request of the whole signature, so anything sent after it
    // would fail the check below.
    const HttpFakeRequest download = downloads.last();
    QVERIFY(download.path.startsWith("/ozm/signer/download/"));
    // The request code travels in a header of the download, and it has to be the one the server
    // issued last.
    QCOMPARE(QString::fromUtf8(download.header("code")), m_signingRig->server->lastCode());

    // Takes the first dialog call of the test, so the upload message must appear before any other
    // dialog.
    const QStringList loading{m_signingRig->utils().calls().first().arguments.value(0).toString(),
                              m_signingRig->utils().calls().first().arguments.value(1).toString()};
    QCOMPARE(loading, (QStringList{"Upload", "Fazendo upload do arquivo..."}));
    QCOMPARE(m_signingRig->utils().last("loadingDialogUpdateText").arguments.value(0).toString(),
             QString("Fazendo download da assinatura..."));
}

void SignerOzmLocalSigningTest::uploadSendsTheFileByName()
{
    const CertificateDAO cert = m_signingRig->storeA1();
    keys.insert(cert.serial, m_signingRig->key());
    // QFile does not create missing folders, so this one has to exist before the document is
    // written.
    QVERIFY(QDir(dir->path()).mkpath("pasta interna"));
    const QUrl url = writeDocument("pasta interna/relatório final.pdf", document);
    controller->signLocalDoc(url);
    QVERIFY(waitForSave());
    const HttpFakeRequest upload =
        m_signingRig->http().requestsTo("/ozm/restful/application/oauth/document").first();
    QCOMPARE(upload.parts.size(), 1);
    QCOMPARE(upload.parts.first().name, QString("file"));
    // The server learns the file's name, never the user's folders.
    QCOMPARE(upload.parts.first().fileName, QString("relatório final.pdf"));
    QVERIFY(!upload.parts.first().contentDisposition.contains("pasta interna"));
    QCOMPARE(upload.parts.first().body, document);
    // The space and the accent survive into the suggested name; only ".pdf" is dropped.
    QCOMPARE(m_signingRig->utils().last("saveFile").arguments.at(1).toString(),
             QString("relatório final"));
}

void SignerOzmLocalSigningTest::severalCertificatesAskForAChoice()
{
    const CertificateDAO first = m_signingRig->storeA1(QByteArray::fromHex("0A01"));
    const CertificateDAO second = m_signingRig->storeA1(QByteArray::fromHex("0A02"));
    // The key index follows the order of the storeA1() calls, so each serial is paired with its
    // own key.
    keys.insert(first.serial, m_signingRig->key(0));
    keys.insert(second.serial, m_signingRig->key(1));
    // Picks the second certificate, so a controller that simply took the first would be caught.
    m_signingRig->utils().addCertificateSerial(second.serial);
    controller->signLocalDoc(writeDocument("a.pdf", document));
    QVERIFY(waitForSave());
    const FakeUtils::Call choice = m_signingRig->utils().last("showCertificadosDialog");
    // The string form of Qt's SLOT(signLocalDocStep4(QString)): the dialog returns the chosen
    // serial to this slot, which resumes the signing.
    QCOMPARE(choice.arguments.value(1).toString(), QString("1signLocalDocStep4(QString)"));
    QCOMPARE(choice.arguments.value(2).toString(), QString("Assinatura Local"));
    QCOMPARE(model->getLength(), 2);
    QCOMPARE(flowsMade, 1);
    // The server checks the raw signature against the certificate, so a mix-up of the two keys
    // would show here.
    QVERIFY(m_signingRig->server->checks().first().valid);
}

void SignerOzmLocalSigningTest::cancelledChoiceRegistersNothing()
{
    m_signingRig->storeA1(QByteArray::fromHex("0A01"));
    m_signingRig->storeA1(QByteArray::fromHex("0A02"));
    // No serial was queued for the dialog, which stands for the user closing it without choosing.
    controller->signLocalDoc(writeDocument("a.pdf", document));
    QTRY_VERIFY_WITH_TIMEOUT(m_signingRig->utils().count("showCertificadosDialog") == 1,
                             scaledWait(10000));
    // Registration would follow the choice, so the test watches a little longer for a late request
    // before it checks that there was none.
    QVERIFY(nothingHappensWithin(50, [this] {
        return !m_signingRig->http()
                    .requestsTo("/ozm/restful/application/oauth/prepare_signer")
                    .isEmpty();
    }));
    QVERIFY(
        m_signingRig->http().requestsTo("/ozm/restful/application/oauth/prepare_signer").isEmpty());
    QVERIFY(!m_signingRig->utils().loadingVisible());
}

void SignerOzmLocalSigningTest::expiredCertificateIsNotOffered()
{
    const CertificateDAO valid = m_signingRig->storeA1(QByteArray::fromHex("0A01"));
    keys.insert(valid.serial, m_signingRig->key(0));
    CertSpec expired;
    expired.serial = QByteArray::fromHex("0A02");
    // The period is well formed and ended a minute ago, so expiry is the only reason to leave this
    // certificate out.
    expired.notBefore = QDateTime::currentDateTimeUtc().addDays(-30);
    expired.notAfter = QDateTime::currentDateTimeUtc().addSecs(-60);
    QVERIFY(!m_signingRig->store(expired).serial.isEmpty());
    model->loadAll();
    // The expired certificate is in the model, which shows that it is filtered out when signing
    // and was not just missing from the table.
    QCOMPARE(model->getLength(), 2);
    controller->signLocalDoc(writeDocument("a.pdf", document));
    QVERIFY(waitForSave());
    // With one valid certificate left, the choice is skipped as if the other did not exist.
    QCOMPARE(m_signingRig->utils().count("showCertificadosDialog"), 0);
    QCOMPARE(m_signingRig->server->transaction(m_signingRig->server->lastCode()).signer,
             valid.identifier);
}

void SignerOzmLocalSigningTest::noValidCertificateWarns()
{
    // The table is empty here, since no certificate was stored.
    controller->signLocalDoc(writeDocument("a.pdf", document));
    QTRY_VERIFY_WITH_TIMEOUT(m_signingRig->utils().count("showWarningDialog") == 1,
                             scaledWait(10000));
    const FakeUtils::Call warning = m_signingRig->utils().last("showWarningDialog");
    QCOMPARE(warning.arguments.value(0).toString(),
             QString("Não há certificados válidos importados. \n\n Antes de assinar importe um "
                     "certificado."));
    QCOMPARE(warning.arguments.value(1).toBool(), true);
    QCOMPARE(warning.arguments.value(2).toString(), QString("Assinatura"));
    QVERIFY(!m_signingRig->utils().loadingVisible());
    QVERIFY(
        m_signingRig->http().requestsTo("/ozm/restful/application/oauth/prepare_signer").isEmpty());
}

// Each row fails one of the requests made before the flow starts, which is why the test expects
// flowsMade to stay at 0.
void SignerOzmLocalSigningTest::serverErrors_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("client token") << "/ozm/restful/application/oauth/client_token";
    QTest::newRow("upload") << "/ozm/restful/application/oauth/document";
    QTest::newRow("registration") << "/ozm/restful/application/oauth/prepare_signer";
}

void SignerOzmLocalSigningTest::serverErrors()
{
    QFETCH(QString, path);
    const CertificateDAO cert = m_signingRig->storeA1();
    keys.insert(cert.serial, m_signingRig->key());
    const QJsonObject status{{"code", 500}, {"name", "FALHA"}, {"detail", "falhou no servidor"}};
    // Scripts a failure for this one path, so the steps before it still succeed and the error
    // comes from the step named by the row.
    m_signingRig->http().script("POST", path, HttpFakeReply::json(500, {{"status", status}}));
    controller->signLocalDoc(writeDocument("a.pdf", document));
    QTRY_VERIFY_WITH_TIMEOUT(m_signingRig->utils().count("showWarningDialog") == 1,
                             scaledWait(10000));
    const FakeUtils::Call warning = m_signingRig->utils().last("showWarningDialog");
    // Only the start is compared, because the rest of the text depends on the error.
    QVERIFY2(warning.arguments.value(0).toString().startsWith("Erro durante a assinatura: "),
             qPrintable(warning.arguments.value(0).toString()));
    QCOMPARE(warning.arguments.value(2).toString(), QString("Assinatura"));
    QVERIFY(!m_signingRig->utils().loadingVisible());
    QCOMPARE(m_signingRig->utils().count("saveFile"), 0);
    QCOMPARE(flowsMade, 0);
}

// Each row leaves out one of the three required parameters: identifier, code or url.
void SignerOzmLocalSigningTest::corruptedLinks_data()
{
    QTest::addColumn<QString>("link");
    QTest::newRow("no identifier") << "ozm://h/sign?code=c1&url=http://127.0.0.1:1&company=X";
    QTest::newRow("no code") << "ozm://h/sign?identifier=1&url=http://127.0.0.1:1&company=X";
    QTest::newRow("no url") << "ozm://h/sign?code=c1&identifier=1&company=X";
}

void SignerOzmLocalSigningTest::corruptedLinks()
{
    QFETCH(QString, link);
    const CertificateDAO cert = m_signingRig->storeA1();
    keys.insert(cert.serial, m_signingRig->key());
    controller->urlSelected(link, true, cert.serial);
    // Two rows name a server that is not the configured one, yet the message is about a corrupted
    // link. Missing parameters are therefore reported before the server is judged.
    QCOMPARE(m_signingRig->utils().warningMessages(), QStringList{"Link de acesso corrompido"});
    QCOMPARE(flowsMade, 0);
}

void SignerOzmLocalSigningTest::certificateWithoutFlowStartsNothing()
{
    // No key for it here, so the factory makes no flow for this certificate.
    const CertificateDAO cert = m_signingRig->storeA1();
    QVERIFY(!cert.serial.isEmpty());
    controller->signLocalDoc(writeDocument("a.pdf", document));
    QTRY_VERIFY_WITH_TIMEOUT(m_signingRig->utils().count("showWarningDialog") == 1,
                             scaledWait(10000));
    const FakeUtils::Call warning = m_signingRig->utils().last("showWarningDialog");
    QCOMPARE(warning.arguments.value(0).toString(),
             QString("Não é possível assinar com este certificado. Escolha outro certificado."));
    QCOMPARE(warning.arguments.value(1).toBool(), true);
    QCOMPARE(warning.arguments.value(2).toString(), QString("Assinatura Local"));
    // Covers what a started flow would leave behind: a KeyFlow, a phase 1 request or a saved file.
    QVERIFY(nothingHappensWithin(50, [&] {
        return flowsMade > 0 || !m_signingRig->http().requestsTo("/ozm/signer/phase1").isEmpty()
               || m_signingRig->utils().count("saveFile") > 0;
    }));
    QCOMPARE(flowsMade, 0);
    QVERIFY(controller->currentFlow() == nullptr);
    QVERIFY(!m_signingRig->utils().loadingVisible());
    QVERIFY(m_signingRig->http().requestsTo("/ozm/signer/phase1").isEmpty());
    QCOMPARE(m_signingRig->utils().count("saveFile"), 0);
}

void SignerOzmLocalSigningTest::secretsNeverReachTheLog()
{
    // Capturing starts before the certificate is stored, so the log of the whole signature is
    // searched.
    LogCapture log;
    const CertificateDAO cert = m_signingRig->storeA1();
    keys.insert(cert.serial, m_signingRig->key());
    controller->signLocalDoc(writeDocument("a.pdf", document));
    QVERIFY(waitForSave());
    // Without an issued token the loop below would pass without checking anything.
    QVERIFY(!m_signingRig->server->issuedTokens().isEmpty());
    const QString all = log.lines().join('\n');
    for (const QString &token : m_signingRig->server->issuedTokens())
        QVERIFY2(!all.contains(token), "client token logged");
    QVERIFY2(!all.contains(m_signingRig->server->lastCode()), "request code logged");
    const QString secret = QStringLiteral(SIGNER_OZM_CLIENT_SECRET);
    if (!secret.isEmpty())
        QVERIFY2(!all.contains("client_secret=" + secret), "client secret logged");
    // Shows that the signing did write to the captured log, which gives the checks above their
    // meaning.
    QVERIFY(all.contains("documentHash: "));
}

void SignerOzmLocalSigningTest::a1FlowSignsWithTheMasterPassword()
{
    // An empty factory makes the controller fall back on its own A1 flow, which has to unlock the
    // stored key and therefore asks for the master key.
    SignatureController::setFlowFactory({});
    LogCapture log;
    m_signingRig->storeA1();
    m_signingRig->utils().addPassword(SignerOzmSigningFixture::master);
    controller->signLocalDoc(writeDocument("contrato.pdf", document));
    QVERIFY(waitForSave());
    const FakeUtils::Call ask = m_signingRig->utils().last("askPasswordDialog");
    // The answer of the dialog goes to the flow's loadPrivateKey slot, named here in the string
    // form of Qt's SLOT().
    QCOMPARE(ask.arguments.value(1).toString(), QString("1loadPrivateKey(QString)"));
    QCOMPARE(ask.arguments.value(2).toString(), QString("Digite a chave mestra."));
    QCOMPARE(ask.arguments.value(3).toString(), QString("Assinatura Local"));
    QCOMPARE(
        CmsFactory::content(m_signingRig->utils().last("saveFile").arguments.at(0).toByteArray()),
        document);
    QVERIFY(m_signingRig->server->checks().first().valid);
    QVERIFY(!log.lines().join('\n').contains(SignerOzmSigningFixture::master));
}

void SignerOzmLocalSigningTest::a1FlowWithWrongMasterPasswordEnds()
{
    SignatureController::setFlowFactory({});
    m_signingRig->storeA1();
    m_signingRig->utils().addPassword("senha-errada");
    controller->signLocalDoc(writeDocument("a.pdf", document));
    // The dialog has to be awaited first: currentFlow() is also null before the flow starts, so
    // the next wait alone could pass too early.
    QTRY_VERIFY_WITH_TIMEOUT(m_signingRig->utils().count("askPasswordDialog") == 1,
                             scaledWait(10000));
    QTRY_VERIFY_WITH_TIMEOUT(controller->currentFlow() == nullptr, scaledWait(10000));
    // A wrong master key ends the flow quietly from the controller's side: no warning, no phase 1
    // request and no saved file.
    QVERIFY(nothingHappensWithin(50, [this] {
        return !m_signingRig->utils().warningMessages().isEmpty()
               || m_signingRig->utils().count("saveFile") > 0
               || !m_signingRig->http().requestsTo("/ozm/signer/phase1").isEmpty();
    }));
    QVERIFY(m_signingRig->utils().warningMessages().isEmpty());
    QVERIFY(!m_signingRig->utils().loadingVisible());
    QCOMPARE(m_signingRig->utils().count("saveFile"), 0);
    QVERIFY(m_signingRig->http().requestsTo("/ozm/signer/phase1").isEmpty());
}

void SignerOzmLocalSigningTest::a1FlowUsesTheCachedKey()
{
    SignatureController::setFlowFactory({});
    Config::setConfigValue(Config::SAVE_PASSWORD, "5");
    m_signingRig->storeA1();
    // One password is queued for two signatures, so the second has to work from the key kept by
    // the first.
    m_signingRig->utils().addPassword(SignerOzmSigningFixture::master);
    controller->signLocalDoc(writeDocument("a.pdf", document));
    QVERIFY(waitForSave());
    controller->signLocalDoc(writeDocument("b.pdf", document));
    // waitForSave() would return at once because of the first document, so the test waits for the
    // second save by count.
    QTRY_VERIFY_WITH_TIMEOUT(m_signingRig->utils().count("saveFile") == 2, scaledWait(10000));
    QCOMPARE(m_signingRig->utils().count("askPasswordDialog"), 1);
    QCOMPARE(m_signingRig->server->checks().size(), 2);
    QVERIFY(m_signingRig->server->checks().last().valid);
}

void SignerOzmLocalSigningTest::a1FlowServerErrors_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    QTest::newRow("220") << 220
                         << "Pedido de assinatura já tratado anteriomente, ou não registrado";
    QTest::newRow("600") << 600 << "Certificado inválido";
    QTest::newRow("711") << 711 << "Documento para ser assinado não encontrado";
    // A code without a text of its own falls back to the generic message, which quotes the number.
    QTest::newRow("404")
        << 404 << "Erro desconhecido, entre em contato com suporte informando: \n {code: 404}";
}

void SignerOzmLocalSigningTest::a1FlowServerErrors()
{
    QFETCH(int, code);
    QFETCH(QString, text);
    SignatureController::setFlowFactory({});
    m_signingRig->storeA1();
    m_signingRig->utils().addPassword(SignerOzmSigningFixture::master);
    const QJsonObject status{{"code", code}, {"name", "FALHA"}, {"detail", "detalhe"}};
    // The HTTP status is 400 in each row and only the code in the body changes. The message
    // follows the body: the last row shows 404, not 400.
    m_signingRig->http().script("GET", "/ozm/signer/phase1",
                                HttpFakeReply::json(400, {{"status", status}}));
    controller->signLocalDoc(writeDocument("a.pdf", document));
    QTRY_VERIFY_WITH_TIMEOUT(m_signingRig->utils().count("showWarningDialog") == 1,
                             scaledWait(10000));
    const FakeUtils::Call warning = m_signingRig->utils().last("showWarningDialog");
    QCOMPARE(warning.arguments.value(0).toString(),
             "Erro durante o processo de assinatura:\n\n" + text);
    QCOMPARE(warning.arguments.value(2).toString(), QString("Assinatura Local"));
    // The warning can appear before the flow is released, so its end is awaited separately.
    QTRY_VERIFY_WITH_TIMEOUT(controller->currentFlow() == nullptr, scaledWait(10000));
    QCOMPARE(m_signingRig->utils().count("saveFile"), 0);
}

// With download false the body replaces the syncphase2 reply, otherwise it replaces the downloaded
// file. Both are sent with HTTP 200, so the transport alone gives no sign of failure.
void SignerOzmLocalSigningTest::repliesThatAreNotASignatureSaveNothing_data()
{
    QTest::addColumn<bool>("download");
    QTest::addColumn<QByteArray>("body");

    // This single signature is marked valid while the status of the whole reply is 711, so the
    // first row passes only if the outer status decides.
    const QJsonObject element{{"transaction_id", "1000"},
                              {"transaction", 1000},
                              {"raw_signature", QString::fromLatin1(QByteArray("raw").toBase64())},
                              {"status", QJsonObject{{"code", 0}, {"name", "SIGNATURE_VALID"}}}};
    const QJsonObject failed{
        {"code", 711}, {"name", "DOCUMENT_NOT_FOUND"}, {"detail", "sem documento"}};
    QTest::newRow("error status in a 200 reply")
        << false
        << QJsonDocument(QJsonObject{{"status", failed}, {"signatures", QJsonArray{element}}})
               .toJson();
    QTest::newRow("empty download") << true << QByteArray();
    // The unsigned document itself must not be saved as if it were its signature.
    QTest::newRow("the PDF instead of its signature") << true << QByteArray("%PDF-1.4\n%%EOF\n");
    QTest::newRow("HTML page") << true << QByteArray("<html><body>Erro</body></html>");
}

void SignerOzmLocalSigningTest::repliesThatAreNotASignatureSaveNothing()
{
    QFETCH(bool, download);
    QFETCH(QByteArray, body);
    const CertificateDAO cert = m_signingRig->storeA1();
    keys.insert(cert.serial, m_signingRig->key());
    if (download)
        m_signingRig->server->setDownloadReply(
            HttpFakeReply::raw(200, body, "application/octet-stream"));
    else
        m_signingRig->http().script("POST", "/ozm/signer/syncphase2",
                                    HttpFakeReply::raw(200, body, "application/json"));
    controller->signLocalDoc(writeDocument("a.pdf", document));
    // Reaching this request shows that signing got as far as the replaced reply, so a missing file
    // is not due to an earlier stop.
    QTRY_VERIFY_WITH_TIMEOUT(!m_signingRig->http().requestsTo("/ozm/signer/syncphase2").isEmpty(),
                             scaledWait(10000));
    if (download) {
        const QString expected = "Erro durante a assinatura: " + SignedReplyTexts::notASignature();
        QTRY_VERIFY_WITH_TIMEOUT(m_signingRig->utils().warningMessages().contains(expected),
                                 scaledWait(10000));
        QCOMPARE(m_signingRig->utils().last("showWarningDialog").arguments.value(1).toBool(), true);
    }
    QTRY_VERIFY_WITH_TIMEOUT(controller->currentFlow() == nullptr
                                 && !m_signingRig->utils().loadingVisible(),
                             scaledWait(10000));
    // Counts by prefix, since the download path goes on after it.
    const auto downloadsMade = [this] {
        int made = 0;
        for (const HttpFakeRequest &request : m_signingRig->http().requests())
            made += request.path.startsWith("/ozm/signer/download/") ? 1 : 0;
        return made;
    };
    QVERIFY(nothingHappensWithin(50, [&] {
        // The download rows may fetch once, because the bad body arrives that way. In the other
        // row phase 2 already failed, so even one download is too many.
        return downloadsMade() > (download ? 1 : 0) || m_signingRig->utils().count("saveFile") > 0;
    }));
    QCOMPARE(downloadsMade(), download ? 1 : 0);
    QCOMPARE(m_signingRig->utils().count("saveFile"), 0);
}

QTEST_MAIN(SignerOzmLocalSigningTest)
#include "tst_signer_ozm_local_signing.moc"

/*
 * Runs a cloud import from end to end: importHsmCertificate() opens the provider's page,
 * authorise() follows it and returns the redirect through a second launch, and the flow carries on
 * by itself until it shows a dialog. The two tests differ in the connection flag, which changes
 * both the requested scope and where the certificate ends up. Each test has its own CloudFixture,
 * started before the fake server is set up and the flow is created.
 */
#include "../cloud/CloudFixture.h"
#include "CertFactory.h"
#include "LogCapture.h"
#include "Wait.h"

#include "CertificadoModel.h"
#include "ImportFlow.h"
#include "dao/CertificateTransaction.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

// A cloud import from the provider's authorisation in the browser to the
// stored or connected certificate, against the fake server.
class ImportCloudRoadTest : public QObject
{
    Q_OBJECT

private slots:
    void importStoresCertificate();
    void connectionKeepsToken();

private:
    // Runs the browser and the redirect link; true once the flow is done.
    bool authorise(CloudFixture &fixture);
};

// A dialog marks the end of success and failure alike, so true means only that the flow finished,
// and callers still compare the text.
bool ImportCloudRoadTest::authorise(CloudFixture &fixture)
{
    // Without an opened page there is no link to follow, and returning here spares the wait of
    // five seconds.
    if (fixture.opened.isEmpty())
        return false;
    fixture.secondLaunch(fixture.followLastPage());
    return waitUntil([&fixture] { return fixture.utils().count("showWarningDialog") > 0; }, 5000);
}

void ImportCloudRoadTest::importStoresCertificate()
{
    CloudFixture fixture;
    QVERIFY(fixture.start());
    fixture.utils().setDirectAnswers(true);
    // The first entry has already expired and the second has not, so a single candidate is left
    // and the import ends without a choice.
    fixture.server->cloud().setCertificates(
        QJsonArray{FakeCloudProvider::certificateEntry("5A01", -3),
                   FakeCloudProvider::certificateEntry("5A02", 300)});
    CertificadoModel choose;
    CertificadoModel model;
    ImportFlow flow(&choose, &model);
    LogCapture capture(false);
    flow.importHsmCertificate(QStringLiteral("VIDAAS"), false);
    QCOMPARE(fixture.utils().argument("showLoadingDialog", 1),
             QStringLiteral("Realizando comunicação com PSC para importação de certificado..."));
    QCOMPARE(fixture.query("scope"), QStringLiteral("multi_signature"));
    QVERIFY(authorise(fixture));
    QCOMPARE(fixture.utils().warningMessages(),
             QStringList{QStringLiteral("Certificado importado com sucesso")});
    const CertificateDAO stored = CertificateTransaction::getCertBySerial(QStringLiteral("5A02"));
    QCOMPARE(stored.type, QStringLiteral("HSM"));
    QCOMPARE(stored.identifier, QStringLiteral("52998224725"));
    QCOMPARE(model.rowCount(), 1);
    // value(0) gives an empty string when no token was issued, and every text contains the empty
    // string. Checking for that first keeps a missing token from looking like a token in the log.
    const QString token = fixture.server->cloud().accessTokens().value(0);
    QVERIFY(!token.isEmpty());
    QVERIFY(!capture.messages().join(QLatin1Char('\n')).contains(token));
}

// A connection makes the certificate the current one together with its access token, but does not
// add it to the list of stored certificates, so the model stays empty.
void ImportCloudRoadTest::connectionKeepsToken()
{
    CloudFixture fixture;
    QVERIFY(fixture.start());
    fixture.utils().setDirectAnswers(true);
    fixture.server->cloud().setCertificates(
        QJsonArray{FakeCloudProvider::certificateEntry("5B01", 300)});
    CertificadoModel choose;
    CertificadoModel model;
    ImportFlow flow(&choose, &model);
    flow.importHsmCertificate(QStringLiteral("VIDAAS"), true);
    QCOMPARE(fixture.query("scope"), QStringLiteral("signature_session"));
    QVERIFY(authorise(fixture));
    QCOMPARE(fixture.utils().warningMessages(),
             QStringList{QStringLiteral("Conexão de certificado feita com sucesso")});
    QCOMPARE(CertificateTransaction::getConnectionCertificate().serial, QStringLiteral("5B01"));
    QCOMPARE(CertificateTransaction::getConnectionCertificateToken().access_token,
             fixture.server->cloud().accessTokens().value(0));
    // A cloud connection is held by its token, so there is no password to keep.
    QCOMPARE(CertificateTransaction::getConnectionCertificatePassword(), QString());
    QCOMPARE(model.rowCount(), 0);
    // The connection is kept behind static calls and outlasts the flow, so its timer and its data
    // are ended by hand.
    Config::getInstance()->stopTimer();
    CertificateTransaction::cleanConnectionCertificate();
}

QTEST_MAIN(ImportCloudRoadTest)
#include "tst_import_cloud_road.moc"

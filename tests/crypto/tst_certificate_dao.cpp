#include <QtTest>

#include "CertFactory.h"
#include "crypto/OpenSslProviders.h"
#include "crypto/X509Manager.h"
#include "dao/CertificateDAO.h"
#include "webclient/OzmRecords.h"

namespace {
const QString kPassword = QStringLiteral("senha-do-registro");
}

class TestCertificateDAO : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(OpenSslProviders::load()); }
    void defaultRecord();
    void nameFormat_data();
    void nameFormat();
    void fromX509_data();
    void fromX509();
    void fromCertificateRecord();
    void dateTexts();
    void fromCloudCertificate_data();
    void fromCloudCertificate();
    void emptyPasswordKey();
};

void TestCertificateDAO::defaultRecord()
{
    for (const CertificateDAO &record : {CertificateDAO(), getCertDAO()}) {
        QCOMPARE(record.id, 0);
        QVERIFY(record.certificate.isNull());
        QVERIFY(record.serial.isNull());
        QVERIFY(!record.validity.isValid());
        QVERIFY(!record.statusDescription.isNull());
        QVERIFY(record.statusDescription.isEmpty());
        QCOMPARE(record.connection, false);
        QCOMPARE(record.privateKey, nullptr);
    }
}

void TestCertificateDAO::nameFormat_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("formatted");
    QTest::newRow("da") << QStringLiteral("JOSÉ DA SILVA") << QStringLiteral("José da Silva");
    QTest::newRow("dos stays capital")
        << QStringLiteral("MARIA DOS SANTOS") << QStringLiteral("Maria Dos Santos");
    QTest::newRow("de and do") << QStringLiteral("ANA DE SOUZA DO VALE")
                               << QStringLiteral("Ana de Souza do Vale");
    QTest::newRow("two spaces") << QStringLiteral("ANA  LUZ") << QStringLiteral("Ana  Luz");
    QTest::newRow("accented first letter")
        << QStringLiteral("ÉRICA ÚRSULA") << QStringLiteral("Érica Úrsula");
    QTest::newRow("empty") << QString() << QString();
}

void TestCertificateDAO::nameFormat()
{
    QFETCH(QString, name);
    QFETCH(QString, formatted);
    CertificateDAO::nameFormat(name);
    QCOMPARE(name, formatted);
}

void TestCertificateDAO::fromX509_data()
{
    QTest::addColumn<QString>("cn");
    QTest::addColumn<QString>("commonName");
    QTest::newRow("company with colon") << QStringLiteral("EMPRESA EXEMPLO LTDA:11222333000181")
                                        << QStringLiteral("Empresa Exemplo Ltda");
    QTest::newRow("no colon") << QStringLiteral("FULANO DE TAL") << QStringLiteral("Fulano de Tal");
}

void TestCertificateDAO::fromX509()
{
    QFETCH(QString, cn);
    QFETCH(QString, commonName);
    CertSpec spec;
    spec.commonName = cn;
    spec.issuerCommonName = QStringLiteral("AC TESTE:v5");
    spec.serial = QByteArray::fromHex("0a0b");
    spec.notAfterAsn1 = "301231235959Z";
    TestIdentity identity(spec);

    const CertificateDAO record(identity.cert());
    QCOMPARE(record.certificate.toLatin1(), identity.certPem());
    QCOMPARE(record.common_name, commonName);
    QCOMPARE(record.identifier, QStringLiteral("52998224725"));
    QCOMPARE(record.serial, QStringLiteral("0A0B"));
    QCOMPARE(record.validity, QDateTime(QDate(2030, 12, 31), QTime(23, 59, 59), Qt::UTC));
    QCOMPARE(record.subject, X509Manager::getInstace()->subject_one_line(identity.cert()));
    QCOMPARE(record.issuer, QStringLiteral("AC TESTE:v5"));
    QCOMPARE(record.type, QStringLiteral("A1"));
    QVERIFY(record.pkey.isEmpty());
    QCOMPARE(record.privateKey, nullptr);
}

void TestCertificateDAO::fromCertificateRecord()
{
    TestIdentity identity;
    X509Manager *manager = X509Manager::getInstace();
    std::unique_ptr<certificate> opened(
        manager->readX509(identity.certPem(), identity.keyPem(), QString()));
    QVERIFY(opened);

    const CertificateDAO record(opened.get(), kPassword);
    QCOMPARE(record.type, QStringLiteral("A1"));
    QCOMPARE(record.privateKey, opened->pkey.get());
    QCOMPARE(record.serial, manager->serial(identity.cert()));
    QVERIFY(record.pkey.startsWith(QStringLiteral("-----BEGIN ENCRYPTED PRIVATE KEY-----")));

    EVP_PKEY *key = manager->read_pkey(record.pkey, kPassword);
    QVERIFY(key);
    QCOMPARE(EVP_PKEY_eq(key, identity.key()), 1);
    EVP_PKEY_free(key);

    const CertificateDAO copy = record;
    QCOMPARE(copy.privateKey, record.privateKey);
}

void TestCertificateDAO::dateTexts()
{
    CertificateDAO record;
    record.validity = QDateTime(QDate(2030, 12, 31), QTime(23, 59, 59), Qt::UTC);
    QCOMPARE(record.getValiditAsString(), QStringLiteral("2030-12-31T23:59:59Z"));
    const int offset = record.validity.toLocalTime().offsetFromUtc();
    if (offset == 0)
        QCOMPARE(record.getValidityForVisualization(), QStringLiteral("31/12/2030 23:59:59"));
    else if (offset == -3 * 3600)
        QCOMPARE(record.getValidityForVisualization(), QStringLiteral("31/12/2030 20:59:59"));
    else
        QFAIL("run under TZ=UTC or TZ=America/Sao_Paulo");

    record.validity = record.validity.toLocalTime();
    QCOMPARE(record.getValiditAsString(), QStringLiteral("2030-12-31T23:59:59Z"));
}

void TestCertificateDAO::fromCloudCertificate_data()
{
    QTest::addColumn<QString>("subjectDn");
    QTest::addColumn<QString>("issuerDn");
    QTest::addColumn<QString>("notAfter");
    QTest::addColumn<QString>("commonName");
    QTest::addColumn<QString>("issuer");
    QTest::addColumn<QDateTime>("validity");

    const QDateTime end(QDate(2030, 12, 31), QTime(23, 59, 59), Qt::UTC);
    QTest::newRow("usual") << QStringLiteral("C=BR, O=ICP-Brasil, CN=FULANO DE TAL:52998224725")
                           << QStringLiteral("C=BR, CN=AC Nuvem:v2")
                           << QStringLiteral("2030-12-31T23:59:59Z")
                           << QStringLiteral("Fulano de Tal") << QStringLiteral("AC Nuvem") << end;
    QTest::newRow("no CN") << QStringLiteral("C=BR, O=ICP-Brasil") << QStringLiteral("C=BR")
                           << QStringLiteral("2030-12-31T23:59:59Z") << QString() << QString()
                           << end;
    QTest::newRow("other date form")
        << QStringLiteral("CN=ANA") << QStringLiteral("CN=AC")
        << QStringLiteral("2030-12-31 23:59:59") << QStringLiteral("Ana") << QStringLiteral("AC")
        << QDateTime();
    QTest::newRow("offset instead of Z")
        << QStringLiteral("CN=ANA") << QStringLiteral("CN=AC")
        << QStringLiteral("2030-12-31T23:59:59-03:00") << QStringLiteral("Ana")
        << QStringLiteral("AC") << QDateTime();
}

void TestCertificateDAO::fromCloudCertificate()
{
    QFETCH(QString, subjectDn);
    QFETCH(QString, issuerDn);
    QFETCH(QString, notAfter);
    QFETCH(QString, commonName);
    QFETCH(QString, issuer);
    QFETCH(QDateTime, validity);
    PSCCertificate cloud;
    cloud.serial_number = QStringLiteral("5A5A01");
    cloud.subject_dn = subjectDn;
    cloud.issuer_dn = issuerDn;
    cloud.not_after = notAfter;
    cloud.certificate = QStringLiteral("-----BEGIN CERTIFICATE-----");
    const CertificateDAO record(cloud, QStringLiteral("52998224725"), QStringLiteral("PSC Teste"));
    QCOMPARE(record.common_name, commonName);
    QCOMPARE(record.issuer, issuer);
    QCOMPARE(record.validity.isValid(), validity.isValid());
    if (validity.isValid())
        QCOMPARE(record.validity, validity);
    QCOMPARE(record.subject, subjectDn);
    QCOMPARE(record.serial, cloud.serial_number);
    QCOMPARE(record.identifier, QStringLiteral("52998224725"));
    QCOMPARE(record.psc, QStringLiteral("PSC Teste"));
    QCOMPARE(record.type, QStringLiteral("HSM"));
    QCOMPARE(record.certificate, cloud.certificate);
    QCOMPARE(record.privateKey, nullptr);
}

void TestCertificateDAO::emptyPasswordKey()
{
    TestIdentity identity;
    X509Manager *manager = X509Manager::getInstace();
    std::unique_ptr<certificate> opened(
        manager->readX509(identity.certPem(), identity.keyPem(), QString()));
    QVERIFY(opened);
    const CertificateDAO record(opened.get(), QString());
    QVERIFY(!record.pkey.isEmpty());
    std::unique_ptr<certificate> reread(
        manager->readX509(record.certificate, record.pkey, QString()));
    QVERIFY(reread);
    QCOMPARE(EVP_PKEY_eq(reread->pkey.get(), identity.key()), 1);
}

QTEST_GUILESS_MAIN(TestCertificateDAO)
#include "tst_certificate_dao.moc"

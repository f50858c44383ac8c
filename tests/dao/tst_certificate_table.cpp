#include "CertFactory.h"
#include "DaoTestSupport.h"
#include "FreshDatabase.h"
#include "LogCapture.h"

#include "dao/CertificateTransaction.h"
#include "dao/valmorinde/KeychainCertificateSource.h"
#include "dao/valmorinde/SmartCardCertificateSource.h"

#include <QSqlQuery>
#include <QTest>

using namespace DaoTestSupport;

namespace {

class ListedCertificates : public KeychainCertificateSource, public SmartCardCertificateSource
{
public:
    QList<CertificateDAO> keychain;
    QList<CertificateDAO> cards;

    QList<CertificateDAO> findSOCertificates() override { return keychain; }
    QList<CertificateDAO> getCertListSC() override { return cards; }
};

const QDateTime kEndOf2030(QDate(2030, 12, 31), QTime(23, 59, 59), Qt::UTC);

} // namespace

class CertificateTableTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void insertStoresUtcValidityAndEmptyTexts();
    void insertDuplicateWarnsAlreadyImported();
    void realCertificateRoundTrip();
    void insertIntoBrokenTableWarnsUnexpected();
    void otherConstraintIsNotAlreadyImported();
    void lookupMatchesWholeSerialIgnoringCase_data();
    void lookupMatchesWholeSerialIgnoringCase();
    void lookupPrefersConnectedThenKeychainThenTableThenCards();
    void emptySerialNamesNoCertificate();
    void removeAndWarningFlag();
    void failedRemoveWarns();
    void soonToExpireList_data();
    void soonToExpireList();
    void connectedCertificateLifecycle();
    void existsCertificateLooksAtEverySource();
    void secretsNeverReachTheLog();

private:
    FreshDatabase m_db;
    FakeUtils &m_utils = m_db.utils();
    ListedCertificates m_sources;
};

void CertificateTableTest::initTestCase()
{
    QVERIFY(m_db.connector().isOpen());
    KeychainCertificateSource::install(&m_sources);
    SmartCardCertificateSource::install(&m_sources);
}

void CertificateTableTest::init()
{
    emptyTable(QStringLiteral("certificate"));
    m_utils.clear();
    m_sources.keychain.clear();
    m_sources.cards.clear();
}

void CertificateTableTest::cleanup()
{
    CertificateTransaction::cleanConnectionCertificate();
}

void CertificateTableTest::insertStoresUtcValidityAndEmptyTexts()
{
    CertificateDAO cert = record(QStringLiteral("0A1B2C"), kEndOf2030);
    QVERIFY(cert.psc.isNull());
    QVERIFY(CertificateTransaction::insertCertificate(cert));

    QCOMPARE(scalar(QStringLiteral("SELECT validity FROM certificate")).toString(),
             QStringLiteral("2030-12-31T23:59:59Z"));
    for (const char *column : {"psc", "token_serial", "token_driver", "pkey"}) {
        const QVariant value = scalar(QStringLiteral("SELECT %1 FROM certificate").arg(column));
        QVERIFY2(!value.isNull(), column);
        QCOMPARE(value.toString(), QString());
    }
    QCOMPARE(scalar(QStringLiteral("SELECT warnexpiring FROM certificate")).toInt(), 1);

    const CertificateDAO read = CertificateTransaction::getCertBySerial(QStringLiteral("0A1B2C"));
    QCOMPARE(read.validity, kEndOf2030);
    QCOMPARE(read.validity.toUTC().toString(CertificateTransaction::DATE_STRING),
             QStringLiteral("2030-12-31T23:59:59Z"));
    QCOMPARE(read.common_name, cert.common_name);
    QCOMPARE(read.certificate, cert.certificate);
    QCOMPARE(read.type, QStringLiteral("A1"));
    QVERIFY(read.id > 0);
    QCOMPARE(m_utils.count(QStringLiteral("showWarningDialog")), 0);
}

void CertificateTableTest::insertDuplicateWarnsAlreadyImported()
{
    const CertificateDAO first = record(QStringLiteral("AB01"), kEndOf2030);
    QVERIFY(CertificateTransaction::insertCertificate(first));
    CertificateDAO second = record(QStringLiteral("AB01"), kEndOf2030.addDays(-1));
    second.common_name = QStringLiteral("Outro");
    QVERIFY(!CertificateTransaction::insertCertificate(second));

    const FakeUtils::Call warning = m_utils.last(QStringLiteral("showWarningDialog"));
    QCOMPARE(warning.arguments.value(0).toString(), QStringLiteral("Certificado já importado"));
    QCOMPARE(warning.arguments.value(1).toBool(), true);
    QCOMPARE(warning.arguments.value(2).toString(), QStringLiteral("Importação"));
    QCOMPARE(warning.arguments.value(3).value<QObject *>(), nullptr);
    QVERIFY(warning.arguments.value(4).isNull());
    QVERIFY(warning.arguments.value(5).isNull());
    QCOMPARE(warning.arguments.value(6).toBool(), true);
    QCOMPARE(warning.arguments.value(7).toString(), QStringLiteral("Ok"));
    QCOMPARE(warning.arguments.value(8).toString(), QStringLiteral("Cancelar"));
    QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM certificate")).toInt(), 1);
    QCOMPARE(scalar(QStringLiteral("SELECT common_name FROM certificate")).toString(),
             first.common_name);
}

void CertificateTableTest::realCertificateRoundTrip()
{
    CertSpec spec;
    spec.serial = QByteArray::fromHex("00ABCDEF0102");
    spec.notAfter = kEndOf2030;
    const TestIdentity identity(spec);
    QVERIFY(identity.isValid());
    const CertificateDAO cert(identity.cert());
    QVERIFY(!cert.serial.isEmpty());
    QVERIFY(CertificateTransaction::insertCertificate(cert));

    const CertificateDAO read = CertificateTransaction::getCertBySerial(cert.serial.toLower());
    QCOMPARE(read.serial, cert.serial);
    QCOMPARE(read.certificate, cert.certificate);
    QCOMPARE(read.common_name, cert.common_name);
    QCOMPARE(read.identifier, cert.identifier);
    QCOMPARE(read.subject, cert.subject);
    QCOMPARE(read.issuer, cert.issuer);
    QCOMPARE(read.validity, kEndOf2030);
    QCOMPARE(read.getValidityForVisualization(), cert.getValidityForVisualization());
    QCOMPARE(read.type, QStringLiteral("A1"));
    QVERIFY(read.pkey.isEmpty());
    QCOMPARE(read.privateKey, nullptr);
}

void CertificateTableTest::insertIntoBrokenTableWarnsUnexpected()
{
    QSqlQuery query;
    QVERIFY(query.exec(QStringLiteral("ALTER TABLE certificate RENAME TO certificate_saved")));
    const bool inserted =
        CertificateTransaction::insertCertificate(record(QStringLiteral("CD02"), kEndOf2030));
    QVERIFY(query.exec(QStringLiteral("ALTER TABLE certificate_saved RENAME TO certificate")));

    QVERIFY(!inserted);
    const QString message =
        m_utils.last(QStringLiteral("showWarningDialog")).arguments.value(0).toString();
    QVERIFY2(message.startsWith(QStringLiteral("Erro inesperado: ")), qPrintable(message));
    QVERIFY2(message.contains(QStringLiteral("no such table")), qPrintable(message));
}

void CertificateTableTest::otherConstraintIsNotAlreadyImported()
{
    QSqlQuery query;
    QVERIFY(query.exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON certificate "
                                      "BEGIN SELECT RAISE(ABORT, 'refused by trigger'); END")));
    const bool inserted =
        CertificateTransaction::insertCertificate(record(QStringLiteral("EF03"), kEndOf2030));
    QVERIFY(query.exec(QStringLiteral("DROP TRIGGER refuse")));

    QVERIFY(!inserted);
    const QString message =
        m_utils.last(QStringLiteral("showWarningDialog")).arguments.value(0).toString();
    QCOMPARE(message, QStringLiteral("Erro inesperado: refused by trigger Unable to fetch row"));
}

void CertificateTableTest::lookupMatchesWholeSerialIgnoringCase_data()
{
    QTest::addColumn<QString>("asked");
    QTest::addColumn<QString>("found");

    QTest::newRow("exact") << "0A1B2C3D"
                           << "0A1B2C3D";
    QTest::newRow("lower case") << "0a1b2c3d"
                                << "0A1B2C3D";
    QTest::newRow("part of a longer serial") << "1B2C"
                                             << "";
    QTest::newRow("percent") << "%"
                             << "";
    QTest::newRow("underscore pattern") << "0A1B2C3_"
                                        << "";
    QTest::newRow("unknown") << "FFFF"
                             << "";
}

void CertificateTableTest::lookupMatchesWholeSerialIgnoringCase()
{
    QFETCH(QString, asked);
    QFETCH(QString, found);
    QVERIFY(
        CertificateTransaction::insertCertificate(record(QStringLiteral("0A1B2C3D"), kEndOf2030)));
    QVERIFY(CertificateTransaction::insertCertificate(record(QStringLiteral("99"), kEndOf2030)));

    QCOMPARE(CertificateTransaction::getCertBySerial(asked).serial, found);
}

void CertificateTableTest::lookupPrefersConnectedThenKeychainThenTableThenCards()
{
    const QString serial = QStringLiteral("5E12");
    CertificateDAO stored = record(serial, kEndOf2030);
    stored.common_name = QStringLiteral("Tabela");
    QVERIFY(CertificateTransaction::insertCertificate(stored));

    CertificateDAO card = record(serial, kEndOf2030, QStringLiteral("A3"));
    card.common_name = QStringLiteral("Cartao");
    m_sources.cards = {card};
    QCOMPARE(CertificateTransaction::getCertBySerial(serial).common_name, QStringLiteral("Tabela"));

    CertificateDAO keychain = record(serial, kEndOf2030);
    keychain.common_name = QStringLiteral("Chaveiro");
    m_sources.keychain = {record(QStringLiteral("0001"), kEndOf2030), keychain};
    QCOMPARE(CertificateTransaction::getCertBySerial(serial).common_name,
             QStringLiteral("Chaveiro"));

    CertificateDAO connected = record(serial, kEndOf2030);
    connected.common_name = QStringLiteral("Conectado");
    connected.connection = true;
    CertificateTransaction::setConnectionCertificate(connected);
    const CertificateDAO found = CertificateTransaction::getCertBySerial(serial);
    QCOMPARE(found.common_name, QStringLiteral("Conectado"));
    QVERIFY(found.connection);

    QVERIFY(CertificateTransaction::removeBySerial(serial));
    m_sources.keychain.clear();
    CertificateTransaction::cleanConnectionCertificate();
    QCOMPARE(CertificateTransaction::getCertBySerial(serial).common_name, QStringLiteral("Cartao"));
    QCOMPARE(CertificateTransaction::getCertBySerial(QStringLiteral("5e12")).serial, QString());
}

void CertificateTableTest::emptySerialNamesNoCertificate()
{
    QVERIFY(CertificateTransaction::insertCertificate(record(QStringLiteral("77"), kEndOf2030)));
    QCOMPARE(CertificateTransaction::getCertBySerial(QString()).serial, QString());

    CertificateDAO connected = record(QStringLiteral("88"), kEndOf2030);
    CertificateTransaction::setConnectionCertificate(connected);
    QCOMPARE(CertificateTransaction::getCertBySerial(QStringLiteral("")).serial, QString());
    QCOMPARE(CertificateTransaction::getCertBySerial(QStringLiteral("")).certificate, QString());
}

void CertificateTableTest::removeAndWarningFlag()
{
    QVERIFY(CertificateTransaction::insertCertificate(record(QStringLiteral("10"), kEndOf2030)));
    QVERIFY(CertificateTransaction::insertCertificate(record(QStringLiteral("20"), kEndOf2030)));

    QVERIFY(CertificateTransaction::dontShowExpiringWaring(QStringLiteral("10")));
    QCOMPARE(
        scalar(QStringLiteral("SELECT warnexpiring FROM certificate WHERE serial = '10'")).toInt(),
        0);
    QCOMPARE(
        scalar(QStringLiteral("SELECT warnexpiring FROM certificate WHERE serial = '20'")).toInt(),
        1);

    QVERIFY(CertificateTransaction::removeBySerial(QStringLiteral("10")));
    QVERIFY(CertificateTransaction::removeBySerial(QStringLiteral("nothing")));
    QVERIFY(CertificateTransaction::dontShowExpiringWaring(QStringLiteral("nothing")));
    QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM certificate")).toInt(), 1);
    QCOMPARE(m_utils.count(QStringLiteral("showWarningDialog")), 0);
}

void CertificateTableTest::failedRemoveWarns()
{
    QSqlQuery query;
    QVERIFY(query.exec(QStringLiteral("ALTER TABLE certificate RENAME TO certificate_saved")));
    const bool removed = CertificateTransaction::removeBySerial(QStringLiteral("10"));
    const bool flagged = CertificateTransaction::dontShowExpiringWaring(QStringLiteral("10"));
    QVERIFY(query.exec(QStringLiteral("ALTER TABLE certificate_saved RENAME TO certificate")));

    QVERIFY(!removed);
    QVERIFY(!flagged);
    QCOMPARE(m_utils.count(QStringLiteral("showWarningDialog")), 2);
    for (const FakeUtils::Call &call : m_utils.calls()) {
        QVERIFY(call.arguments.value(0).toString().startsWith(QStringLiteral("Erro inesperado: ")));
        QCOMPARE(call.arguments.value(2).toString(), QStringLiteral("Aviso"));
    }
}

void CertificateTableTest::soonToExpireList_data()
{
    QTest::addColumn<qint64>("secondsFromNow");
    QTest::addColumn<bool>("warnAgain");
    QTest::addColumn<bool>("listed");

    const qint64 day = 86400;
    QTest::newRow("in 9 days") << 9 * day << true << true;
    QTest::newRow("in 9 days, warning off") << 9 * day << false << false;
    QTest::newRow("in 11 days") << 11 * day << true << false;
    QTest::newRow("expired yesterday") << -day << true << false;
    QTest::newRow("in an hour") << qint64(3600) << true << true;
}

void CertificateTableTest::soonToExpireList()
{
    QFETCH(qint64, secondsFromNow);
    QFETCH(bool, warnAgain);
    QFETCH(bool, listed);

    const QDateTime validity = QDateTime::currentDateTimeUtc().addSecs(secondsFromNow);
    QVERIFY(CertificateTransaction::insertCertificate(record(QStringLiteral("EE"), validity)));
    if (!warnAgain)
        QVERIFY(CertificateTransaction::dontShowExpiringWaring(QStringLiteral("EE")));
    CertificateTransaction::setConnectionCertificate(record(QStringLiteral("CC"), validity));
    m_sources.keychain = {record(QStringLiteral("KK"), validity)};

    const QList<CertificateDAO> list = CertificateTransaction::getCertListSoonToExpire();
    QCOMPARE(list.size(), listed ? 1 : 0);
    if (listed)
        QCOMPARE(list.first().serial, QStringLiteral("EE"));
}

void CertificateTableTest::connectedCertificateLifecycle()
{
    QCOMPARE(CertificateTransaction::getConnectionCertificate().certificate, QString());
    QCOMPARE(CertificateTransaction::getConnectionCertificatePassword(), QString());

    CertificateDAO connected = record(QStringLiteral("C0"), kEndOf2030, QStringLiteral("HSM"));
    connected.connection = true;
    CertificateTransaction::setConnectionCertificate(connected);
    CertificateTransaction::setConnectionCertificatePassword(QStringLiteral("s3nh@"));
    tokenResponse token;
    token.access_token = QStringLiteral("provider-token");
    token.expires_in = 3600;
    CertificateTransaction::setConnectionCertificateToken(token);

    QCOMPARE(CertificateTransaction::getConnectionCertificate().serial, QStringLiteral("C0"));
    QVERIFY(CertificateTransaction::getConnectionCertificate().connection);
    QCOMPARE(CertificateTransaction::getConnectionCertificatePassword(), QStringLiteral("s3nh@"));
    QCOMPARE(CertificateTransaction::getConnectionCertificateToken().access_token,
             QStringLiteral("provider-token"));
    QCOMPARE(CertificateTransaction::getConnectionCertificateToken().expires_in, 3600);
    QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM certificate")).toInt(), 0);

    CertificateTransaction::cleanConnectionCertificate();
    QCOMPARE(CertificateTransaction::getConnectionCertificate().certificate, QString());
    QVERIFY(!CertificateTransaction::getConnectionCertificate().connection);
    QCOMPARE(CertificateTransaction::getConnectionCertificatePassword(), QString());
    QVERIFY(!CertificateTransaction::getConnectionCertificatePassword().isNull());
    QVERIFY(CertificateTransaction::getConnectionCertificateToken().access_token.isNull());
    QCOMPARE(CertificateTransaction::getConnectionCertificateToken().expires_in, 0);
}

void CertificateTableTest::existsCertificateLooksAtEverySource()
{
    QVERIFY(CertificateTransaction::insertCertificate(record(QStringLiteral("AA11"), kEndOf2030)));
    CertificateTransaction::setConnectionCertificate(record(QStringLiteral("BB22"), kEndOf2030));
    m_sources.keychain = {record(QStringLiteral("CC33"), kEndOf2030)};
    m_sources.cards = {record(QStringLiteral("DD44"), kEndOf2030, QStringLiteral("A3"))};

    for (const char *serial : {"AA11", "BB22", "CC33", "DD44"})
        QVERIFY2(CertificateTransaction::existsCertificate(QString::fromLatin1(serial)), serial);
    QVERIFY(!CertificateTransaction::existsCertificate(QStringLiteral("AA1")));
    QVERIFY(!CertificateTransaction::existsCertificate(QStringLiteral("aa11")));
}

void CertificateTableTest::secretsNeverReachTheLog()
{
    const QString password = QStringLiteral("Senha-Secreta-123");
    const QString token = QStringLiteral("token-do-provedor-xyz");
    const QString key = QStringLiteral("-----BEGIN ENCRYPTED PRIVATE KEY-----\nMIIFHDBOBgkq\n");
    LogCapture capture(false);

    CertificateDAO cert = record(QStringLiteral("5EC0"), kEndOf2030);
    cert.pkey = key;
    QVERIFY(CertificateTransaction::insertCertificate(cert));
    QVERIFY(!CertificateTransaction::insertCertificate(cert));
    QCOMPARE(CertificateTransaction::getCertBySerial(QStringLiteral("5EC0")).pkey, key);
    CertificateTransaction::setConnectionCertificate(cert);
    CertificateTransaction::setConnectionCertificatePassword(password);
    tokenResponse response;
    response.access_token = token;
    CertificateTransaction::setConnectionCertificateToken(response);
    CertificateTransaction::getCertBySerial(QStringLiteral("5EC0"));
    CertificateTransaction::cleanConnectionCertificate();

    QVERIFY(!capture.lines().isEmpty());
    for (const QString &line : capture.lines()) {
        QVERIFY2(!line.contains(password), qPrintable(line));
        QVERIFY2(!line.contains(token), qPrintable(line));
        QVERIFY2(!line.contains(QStringLiteral("MIIFHDBOBgkq")), qPrintable(line));
    }
}

QTEST_MAIN(CertificateTableTest)
#include "tst_certificate_table.moc"

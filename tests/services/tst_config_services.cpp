/*
 * Exercises Config against a database built anew for each test: the one-time password and its
 * expiry, the proxy, the system report, the authentication gate, onboarding, version comparison
 * and closing the application. Tests drive Config through its public calls and then read back its
 * accessors, the rows in the database, the captured log or the arguments recorded for the UI
 * helper. Parts that would reach outside the process are replaced, by a fake gate installed
 * through a static factory and by a URL handler that only records. Several Config queries also
 * change state, so the order of calls inside a test is part of what it checks.
 */
#include "CertFactory.h"
#include "Config.h"
#include "FreshDatabase.h"
#include "LogCapture.h"
#include "crypto/valmorinde/Totp.h"
#include "dao/CertificateDAO.h"
#include "dao/CertificateTransaction.h"
#include "signer_build_settings.h"
#include "signer_flows/OtpPageGate.h"

#include <QDateTime>
#include <QDesktopServices>
#include <QEventLoop>
#include <QTimer>
#include <QUrl>
#include <QtTest>

namespace {

const QString kSeed = QStringLiteral("JBSWY3DPEHPK3PXPJBSWY3DP");
const QString kCreatedFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

// Gives a creation time in the past, as local time in the text form handed to loadTOTPInfos. An
// argument of 29 goes back 1740 seconds, just inside the 1800 second lifetime these tests use; 31
// goes back 1860, just past it.
QString createdMinutesAgo(int minutes)
{
    return QDateTime::currentDateTime().addSecs(-60 * minutes).toString(kCreatedFormat);
}

// QObject stays the first base, as moc requires when a class inherits from several.
class FakeGate : public QObject, public OtpPageGate
{
    Q_OBJECT

public:
    using QObject::QObject;
    bool isAuthenticated() const override { return authenticated; }
    void startAuthentication() override
    {
        ++starts;
        authenticated = opens;
    }
    void deAuthenticate() override
    {
        ++closes;
        authenticated = false;
    }

    // Decides the outcome of the next startAuthentication: true lets it succeed at once, false
    // makes the attempt count in starts but leave the gate closed.
    bool opens = true;
    bool authenticated = false;
    int starts = 0;
    int closes = 0;
};

// QDesktopServices finds the handler method by its name, so open has to remain an invokable slot
// taking a QUrl.
class UrlRecorder : public QObject
{
    Q_OBJECT

public:
    QList<QUrl> opened;

public slots:
    void open(const QUrl &url) { opened << url; }
};

} // namespace

// Qt Test runs init and cleanup around every test function, and around each row of the functions
// that have a _data partner, so no row sees the settings of the one before.
class TestConfigServices : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void otpValue_data();
    void otpValue();
    void otpWithoutSeedIsEmpty();
    void activeOtpAndItsValidity();
    void expiredOtpIsCleared();
    void otpValidityOfBadCreationIsEmpty();
    void otpCertificateWithoutMatch();
    void otpCertificateMatch();

    void proxyOfTheApplication();

    void systemReportLines();
    void secretsStayOutOfTheLog();

    void gateWithoutFactoryStaysClosed();
    void gateOpensAndCloses();
    void otpPageLoadingFlag();

    void onboarding_data();
    void onboarding();
    void newerVersion_data();
    void newerVersion();

    void closeApplicationOpensSiteAndExits();

private:
    FreshDatabase *m_db = nullptr;
    Config *m_config = nullptr;
};

void TestConfigServices::init()
{
    // The factory is static and outlives any one Config, so it is emptied before the new one is
    // made. A failed check in init makes Qt Test skip the test body, which therefore can use
    // m_config without testing it.
    Config::gateFactory = nullptr;
    m_db = new FreshDatabase();
    m_config = m_db->config();
    QVERIFY(m_config);
}

void TestConfigServices::cleanup()
{
    // gateOpensAndCloses installs a lambda that refers to its own local variables; it must not
    // stay callable after that test returns.
    Config::gateFactory = nullptr;
    delete m_db;
    m_db = nullptr;
    m_config = nullptr;
}

void TestConfigServices::otpValue_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("prefix");
    QTest::newRow("cloud") << "HSM"
                           << "1";
    QTest::newRow("software") << "A1"
                              << "0";
}

// The code depends on the clock and may roll over while the test runs, so one is generated on each
// side of the call and either is accepted. The value has nine characters: for "1 123 456", the
// prefix is followed by a space, mid(2, 3) gives "123", position 5 is the second space and mid(6)
// gives "456".
void TestConfigServices::otpValue()
{
    QFETCH(QString, type);
    QFETCH(QString, prefix);
    m_config->loadTOTPInfos(kSeed, createdMinutesAgo(1), "1800", "cert", type, "code");
    const QString before = Totp().generateTOTP(kSeed.toStdString());
    const QString value = m_config->otpValue();
    const QString after = Totp().generateTOTP(kSeed.toStdString());
    QCOMPARE(value.size(), 9);
    QVERIFY(value.startsWith(prefix + " "));
    const QString digits = value.mid(2, 3) + value.mid(6);
    QCOMPARE(value.at(5), QChar(' '));
    QVERIFY2(digits == before || digits == after, qPrintable(value));
}

void TestConfigServices::otpWithoutSeedIsEmpty()
{
    m_config->loadTOTPInfos({}, createdMinutesAgo(1), "1800", "cert", "HSM", "code");
    QCOMPARE(m_config->otpValue(), QString());
}

void TestConfigServices::activeOtpAndItsValidity()
{
    const QString created = createdMinutesAgo(29);
    m_config->loadTOTPInfos(kSeed, created, "1800", "cert", "HSM", "code");
    QVERIFY(m_config->getExitsActiveOTP());
    // Starts from the created text and not from the clock, so the expected minute cannot drift
    // while the test runs.
    const QString expected =
        QDateTime::fromString(created, kCreatedFormat).addSecs(1800).toString("dd/MM/yyyy HH:mm");
    QCOMPARE(m_config->otpValidity(), expected);
    QCOMPARE(m_config->totpSeed(), kSeed);
}

// Asking getExitsActiveOTP comes first, and the accessors are then expected to be empty. The
// database differs from memory here: the stored lifetime becomes one empty value, while the stored
// creation time keeps its text.
void TestConfigServices::expiredOtpIsCleared()
{
    m_config->loadTOTPInfos(kSeed, createdMinutesAgo(31), "1800", "cert", "HSM", "code");
    QVERIFY(!m_config->getExitsActiveOTP());
    QCOMPARE(m_config->totpSeed(), QString());
    QCOMPARE(m_config->totpTimeCreated(), QString());
    QCOMPARE(m_config->totpLifetime(), QString());
    QCOMPARE(m_config->totpCertificate(), QString());
    QCOMPARE(m_config->totpType(), QString());
    QCOMPARE(m_config->getTOTPCode(), QString());
    QCOMPARE(FreshDatabase::valuesOf(Config::TOTP_LIFETIME), QStringList{QString()});
    QVERIFY(!FreshDatabase::valuesOf(Config::TOTP_TIME_CREATED).value(0).isEmpty());
    QCOMPARE(m_config->otpValidity(), QString());
    QVERIFY(!m_config->getExitsActiveOTP());
}

// The word does not parse in the creation format, and the answer must be an empty text, not a date
// worked out from an invalid one.
void TestConfigServices::otpValidityOfBadCreationIsEmpty()
{
    m_config->loadTOTPInfos(kSeed, "yesterday", "1800", "cert", "HSM", "code");
    QCOMPARE(m_config->otpValidity(), QString());
}

void TestConfigServices::otpCertificateWithoutMatch()
{
    m_config->loadTOTPInfos(kSeed, createdMinutesAgo(1), "1800", "bm90IGEgY2VydA==", "A1", "");
    const QVariantMap map = m_config->getTotpCertificateAssembled();
    // No match does not give an empty map: it holds a single entry under an empty key. Callers
    // have to look for a field such as name, since isEmpty() would be false.
    QCOMPARE(map.size(), 1);
    QVERIFY(map.contains(QString()));
    for (const char *field : {"name", "type", "validity", "identifier", "psc"})
        QVERIFY(!map.value(field).isValid());
}

void TestConfigServices::otpCertificateMatch()
{
    TestIdentity identity;
    QVERIFY(identity.isValid());
    CertificateDAO cert(identity.cert());
    // The type is set before the insert so that the stored row carries it and the assembled map
    // can return it.
    cert.type = "A1";
    QVERIFY(CertificateTransaction::insertCertificate(cert));
    // The lookup value is the certificate's text encoded as URL-safe Base64, so a match depends on
    // the same text and the same alphabet on both sides.
    const QString encoded =
        QString::fromLatin1(cert.certificate.toUtf8().toBase64(QByteArray::Base64UrlEncoding));
    m_config->loadTOTPInfos(kSeed, createdMinutesAgo(1), "1800", encoded, "A1", "");
    const QVariantMap map = m_config->getTotpCertificateAssembled();
    QCOMPARE(map.value("name").toString(), cert.common_name);
    QCOMPARE(map.value("type").toString(), QString("A1"));
    QCOMPARE(map.value("identifier").toString(), cert.identifier);
    QVERIFY(map.value("validity").isValid());
    QVERIFY(map.contains("psc"));
}

void TestConfigServices::proxyOfTheApplication()
{
    m_config->setProxyHost("proxy.internal.test");
    m_config->setProxyPort("3128");
    QCOMPARE(m_config->getSOProxyHost(), QString("proxy.internal.test"));
    QCOMPARE(m_config->getSOProxyPort(), QString("3128"));
    m_config->setProxyHost(QString());
}

void TestConfigServices::systemReportLines()
{
    LogCapture log;
    m_config->printAdvancedSettings();
    QStringList infos;
    for (const LogCapture::Entry &entry : log.entries()) {
        if (entry.type == QtInfoMsg)
            infos << entry.message;
    }
    // Labels are compared as prefixes, so those ending in a colon and a space accept whatever the
    // machine reports. The version is written out in full and has to follow the one Config prints.
    const QStringList labels{"--------- Informações do sistema ---------",
                             "Valmorinde Version: Valmorinde 1.9.16",
                             "PKCS Version: ",
                             "CSP Version: ",
                             "System Edition: " + QSysInfo::prettyProductName(),
                             "Kernel Version: " + QSysInfo::kernelVersion(),
                             "CPU Architecture: " + QSysInfo::currentCpuArchitecture(),
                             "Product Version: " + QSysInfo::productVersion(),
                             "Card Drivers: ",
                             "Token Card ATRs: ",
                             QString(41, '-')};
    int from = 0;
    for (const QString &label : labels) {
        int found = -1;
        // Each search begins after the previous hit: a label found at index 3 makes the next one
        // start at 4. Extra lines in between are allowed, a wrong order is not.
        for (int i = from; i < infos.size() && found < 0; ++i) {
            if (infos.at(i).startsWith(label))
                found = i;
        }
        QVERIFY2(found >= 0, qPrintable("missing or out of order: " + label));
        from = found + 1;
    }
    QCOMPARE(infos.last(), QString(41, '-'));
    QVERIFY(log.contains("Iniciando descoberta de certificados A3"));
    QVERIFY(log.contains("Iniciando descoberta de ATRs"));
}

void TestConfigServices::secretsStayOutOfTheLog()
{
    const QString proxyPassword = "Pr0xy-Pass-9911";
    const QString code = "gw-session-code-4471";
    const QString pushToken = "push-token-55aa77";
    // Capturing starts before the first secret is set, so the setters are covered as well as the
    // later reads and the report.
    LogCapture log;
    m_config->setProxyHost("proxy.internal.test");
    m_config->setAnonymousUser(true);
    m_config->setProxyUsernameAndPassword("someone", proxyPassword);
    m_config->setTOTPInfos(kSeed, "1800", "cert", "HSM", code);
    m_config->getExitsActiveOTP();
    const QString shown = m_config->otpValue();
    m_config->otpValidity();
    m_config->printAdvancedSettings();
    m_config->setPushToken(pushToken);
    m_config->setProxyHost(QString());
    QCOMPARE(m_config->pushToken(), pushToken);
    const QString all = log.lines().join('\n');
    // mid(2) drops the type prefix and its space, leaving the grouped digits as they are shown to
    // the user.
    for (const QString &secret : {proxyPassword, kSeed, code, pushToken, shown.mid(2)})
        QVERIFY2(!all.contains(secret), qPrintable("secret in the log: " + secret));
    // Shows that the push token's line was really logged, so the absence of the token above is not
    // due to silence.
    QVERIFY(log.contains("Push notification token: "));
}

void TestConfigServices::gateWithoutFactoryStaysClosed()
{
    m_config->beginTokenBio();
    QVERIFY(!m_config->getAuthenticated());
    m_config->startAuthentication();
    // getAuthenticating has to be read before getAuthenticated: the flag is up after the start,
    // and once getAuthenticated has answered, it is expected to be down, even though no gate
    // exists.
    QVERIFY(m_config->getAuthenticating());
    QVERIFY(!m_config->getAuthenticated());
    QVERIFY(!m_config->getAuthenticating());
}

void TestConfigServices::gateOpensAndCloses()
{
    FakeGate *made = nullptr;
    int creations = 0;
    Config::gateFactory = [&](QObject *parent) {
        ++creations;
        made = new FakeGate(parent);
        return made;
    };
    // The gate is made lazily, by this first query. Its parent is the Config, which deletes it as
    // a QObject child, so the test must not delete it.
    QVERIFY(!m_config->getAuthenticated());
    QCOMPARE(creations, 1);
    QCOMPARE(made->parent(), m_config);

    m_config->startAuthentication();
    QVERIFY(m_config->getAuthenticating());
    QCOMPARE(made->starts, 1);
    QVERIFY(m_config->getAuthenticated());

    m_config->deAuthenticate();
    QCOMPARE(made->closes, 1);
    QVERIFY(!m_config->getAuthenticated());
    QVERIFY(!m_config->getAuthenticating());

    made->opens = false;
    m_config->startAuthentication();
    QVERIFY(!m_config->getAuthenticated());
    // The second attempt reuses the existing gate; the factory is not called again after a close
    // or a refusal.
    QCOMPARE(creations, 1);
}

void TestConfigServices::otpPageLoadingFlag()
{
    QVERIFY(!m_config->isOtpPageLoading());
    m_config->otpPageStartedLoading();
    QVERIFY(m_config->isOtpPageLoading());
    m_config->otpPageDoneLoading();
    QVERIFY(!m_config->isOtpPageLoading());
    m_config->setAuthenticating(true);
    QVERIFY(m_config->getAuthenticating());
}

// A saved page is reopened only when it is https on exactly the product's host; otherwise the
// default page opens. The look-alike row glues "evil" to the domain without a dot, so a check that
// the host merely ends with the domain would let it through.
void TestConfigServices::onboarding_data()
{
    QTest::addColumn<QString>("savePoint");
    QTest::addColumn<QString>("opened");
    const QString site = "https://" SIGNER_PRODUCT_DOMAIN;
    QTest::newRow("default") << "" << site + "/onboarding/index.html";
    QTest::newRow("saved page") << site + "/onboarding/step3.html"
                                << site + "/onboarding/step3.html";
    QTest::newRow("foreign site") << "https://elsewhere.test/onboarding"
                                  << site + "/onboarding/index.html";
    QTest::newRow("plain http") << "http://" SIGNER_PRODUCT_DOMAIN "/x"
                                << site + "/onboarding/index.html";
    QTest::newRow("look-alike host")
        << "https://evil" SIGNER_PRODUCT_DOMAIN "/x" << site + "/onboarding/index.html";
}

void TestConfigServices::onboarding()
{
    QFETCH(QString, savePoint);
    QFETCH(QString, opened);
    m_config->setOnboardingSavePoint(savePoint);
    LogCapture log;
    m_config->openOnboarding();
    const QVariantList args = m_db->utils().last("webViewAuthorize").arguments;
    QCOMPARE(args.value(0).toString(), opened);
    // The leading 1 is what Qt's SLOT() macro puts before a signature. These texts must match the
    // slots' spelling exactly, so renaming a slot means changing them too.
    QCOMPARE(args.value(2).toString(), QString("1recievedOnboarding(QString)"));
    QCOMPARE(args.value(3).toString(), QString("1recievedOnboardingClose()"));
    QCOMPARE(args.value(4).toBool(), true);
    m_config->recievedOnboardingClose();
    QVERIFY(log.contains("Recieved Onboarding close"));
}

void TestConfigServices::newerVersion_data()
{
    QTest::addColumn<QString>("candidate");
    QTest::addColumn<bool>("newer");
    QTest::newRow("patch") << "1.9.17" << true;
    QTest::newRow("minor as number") << "1.10" << true;
    QTest::newRow("same") << "1.9.16" << false;
    QTest::newRow("same padded") << "1.9.16.0" << false;
    QTest::newRow("older") << "1.9" << false;
    QTest::newRow("major") << "2" << true;
}

void TestConfigServices::newerVersion()
{
    QFETCH(QString, candidate);
    QFETCH(bool, newer);
    QCOMPARE(Config::isNewerVersion(candidate, "1.9.16"), newer);
}

void TestConfigServices::closeApplicationOpensSiteAndExits()
{
    UrlRecorder recorder;
    // Sends https links to the recorder, so no browser starts. The handler is removed before the
    // recorder, a local object, goes out of scope.
    QDesktopServices::setUrlHandler("https", &recorder, "open");
    LogCapture log;
    QEventLoop loop;
    // Queued with no delay so that closing happens once the loop is running, since an exit asked
    // for earlier would not end it. The loop returns 0 when closeApplication ends it and 7 when
    // five seconds pass without that.
    QTimer::singleShot(0, m_config, &Config::closeApplication);
    QTimer::singleShot(5000, &loop, [&loop]() { loop.exit(7); });
    QCOMPARE(loop.exec(), 0);
    QDesktopServices::unsetUrlHandler("https");
    QVERIFY(log.contains("Closing application"));
    QCOMPARE(recorder.opened, QList<QUrl>{QUrl("https://" SIGNER_PRODUCT_DOMAIN)});
}

// QDesktopServices belongs to Qt GUI, so this main creates a GUI application and not only a core
// one.
QTEST_MAIN(TestConfigServices)
#include "tst_config_services.moc"

/*
 * Checks which typed passwords Utils::validMasterKey accepts for a checker kept in the settings.
 * Each row's plain text is encrypted under one fixed password and salt and stored through Config
 * in a fresh database, then the typed password is tried against it. The cases also watch the log
 * for the typed password.
 */
#include "Config.h"
#include "FreshDatabase.h"
#include "LogCapture.h"
#include "crypto/OpenSslProviders.h"
#include "crypto/RSAEncryption.h"
#include "dialogs/Utils.h"

#include <QCryptographicHash>
#include <QTest>

// The master password opens the stored checker "text:base64(sha256(text))".
class TestMasterKey : public QObject
{
    Q_OBJECT

    static void storeChecker(const QString &plain, const QString &password, const QString &salt)
    {
        RSAEncryption rsa;
        // validMasterKey is given the typed password alone, so the cipher and the very salt used
        // here must both be stored before it is called.
        const QByteArray cipher = rsa.encrypt_with_password(plain, password, salt);
        Config::setConfigValue(QStringLiteral("password_checker"),
                               QString::fromLatin1(cipher.toBase64()));
        Config::setConfigValue(QStringLiteral("salt"), salt);
    }

    static QString checkerText(const QString &text)
    {
        return text + QLatin1Char(':')
               + QString::fromLatin1(
                   QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toBase64());
    }

private Q_SLOTS:
    void initTestCase() { OpenSslProviders::load(); }

    void checkerCases_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("valid");
        QTest::newRow("right password") << checkerText("k7Qx") << "senha-mestra" << true;
        QTest::newRow("wrong password") << checkerText("k7Qx") << "outra" << false;
        // The digest is right for "a:b", yet a text that itself holds a colon must be refused.
        QTest::newRow("two colons") << checkerText("a:b") << "senha-mestra" << false;
        // The password fits here; only the digest after the colon is wrong.
        QTest::newRow("digest of another text") << QString("k7Qx:AAAA") << "senha-mestra" << false;
    }

    void checkerCases()
    {
        QFETCH(QString, stored);
        QFETCH(QString, typed);
        QFETCH(bool, valid);
        FreshDatabase db;
        storeChecker(stored, QStringLiteral("senha-mestra"), QStringLiteral("saltsalt"));
        LogCapture log;
        Utils utils;
        QCOMPARE(utils.validMasterKey(typed), valid);
        // Holds for accepted and refused passwords alike.
        QVERIFY(!log.contains(typed));
    }

    void missingCheckerIsInvalid()
    {
        FreshDatabase db;
        Utils utils;
        QVERIFY(!utils.validMasterKey(QStringLiteral("qualquer")));
    }
};

QTEST_MAIN(TestMasterKey)
#include "test_master_key.moc"

/*
 * Checks the services of Utils: reading the product version from components.xml, verifying a text
 * that carries its own digest, wording the expiry warning and reporting the machine id. Most tests
 * come in pairs, where the _data slot fills a table and the slot of the same name runs once per
 * row. The version tests go through a real file below the home directory, so they depend on
 * cleanup() removing it after each row.
 */
#include "LogCapture.h"
#include "dialogs/Utils.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSysInfo>
#include <QtTest>

namespace {

// Joins the text, a colon and the Base64 SHA-256 of its UTF-8 bytes. Base64 has no colon, so a
// text without one gives exactly one separator.
QString checkerFor(const QString &text)
{
    return text + QLatin1Char(':')
           + QString::fromLatin1(
               QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toBase64());
}

} // namespace

class TestUtilsServices : public QObject
{
    Q_OBJECT

private:
    static QString componentsPath()
    {
        return QDir::homePath() + QStringLiteral("/signer-valmorinde/components.xml");
    }

private slots:
    void cleanup() { QFile::remove(componentsPath()); }

    void componentsVersion_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<QString>("version");
        // The match sits in the second Package, behind an unrelated element and after a Name, so
        // the search must pass all three. Title and Version are joined by one space.
        QTest::newRow("second package is the product")
            << QByteArray("<Packages><Package><Title>Drivers</Title><Version>2.0</Version>"
                          "</Package><Other/><Package><Name>x</Name><Title>Valmorinde Signer"
                          "</Title><Version>1.9.16</Version></Package></Packages>")
            << QStringLiteral("Valmorinde Signer 1.9.16");
        QTest::newRow("no product package")
            << QByteArray("<Packages><Package><Title>Drivers</Title><Version>2.0</Version>"
                          "</Package></Packages>")
            << QString();
        QTest::newRow("product name is case-sensitive")
            << QByteArray("<Packages><Package><Title>valmorinde</Title><Version>1</Version>"
                          "</Package></Packages>")
            << QString();
        // The input ends inside a Title that already holds the product name; a partial match must
        // still give an empty version.
        QTest::newRow("invalid xml")
            << QByteArray("<Packages><Package><Title>Valmorinde") << QString();
    }

    void componentsVersion()
    {
        QFETCH(QByteArray, xml);
        QFETCH(QString, version);
        // QFile does not create directories, so the folder has to exist before the file is opened.
        QVERIFY(QDir().mkpath(QFileInfo(componentsPath()).absolutePath()));
        QFile file(componentsPath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(xml);
        // Closing flushes the buffered bytes; Utils opens the file separately by its path.
        file.close();
        Utils utils;
        QCOMPARE(utils.getComponentsVersion(), version);
    }

    void componentsFileMissing()
    {
        // The capture starts before the call so that the message is caught.
        LogCapture log;
        Utils utils;
        QCOMPARE(utils.getComponentsVersion(), QString());
        QVERIFY(log.contains(QStringLiteral("Error while loading components.xml file; version "
                                            "will not be informed on the system tray")));
    }

    void checker_data()
    {
        QTest::addColumn<QString>("decrypted");
        QTest::addColumn<bool>("valid");
        QTest::newRow("matching digest") << checkerFor(QStringLiteral("random-text")) << true;
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("wrong digest") << QStringLiteral("random-text:AAAA") << false;
        // The part before ":b" is valid alone, so this row shows that a trailing third field is
        // refused, not ignored.
        QTest::newRow("two colons")
            << checkerFor(QStringLiteral("a")) + QStringLiteral(":b") << false;
        QTest::newRow("no colon") << QStringLiteral("random-text") << false;
    }

    void checker()
    {
        QFETCH(QString, decrypted);
        QFETCH(bool, valid);
        QCOMPARE(Utils::checkerMatches(decrypted), valid);
    }

    void expiringMessage_data()
    {
        QTest::addColumn<QString>("validity");
        QTest::addColumn<QString>("ending");
        QTest::newRow("later today") << "10/03/2024 23:00:00"
                                     << "hoje.";
        // Only 15 hours after the fixed clock, but past one midnight: calendar days count, not
        // spans of 24 hours. Likewise 15/03 at 09:00 is 4 days and 23 hours away and gives 5.
        QTest::newRow("after one midnight") << "11/03/2024 01:00:00"
                                            << "em 1 dia.";
        QTest::newRow("five days") << "15/03/2024 09:00:00"
                                   << "em 5 dias.";
        QTest::newRow("ten days") << "20/03/2024 10:00:00"
                                  << "em 10 dias.";
        // A date in another format falls back to the wording for today.
        QTest::newRow("unparsable") << "2024-03-15"
                                    << "hoje.";
    }

    void expiringMessage()
    {
        QFETCH(QString, validity);
        QFETCH(QString, ending);
        // A fixed clock, 10/03/2024 10:00, keeps the expected endings independent of the day the
        // test runs.
        const QDateTime now(QDate(2024, 3, 10), QTime(10, 0));
        QCOMPARE(Utils::expiringWarningMessage(QStringLiteral("A1"),
                                               QStringLiteral("FULANO DE TAL"), validity, now),
                 QStringLiteral("O certificado A1 de FULANO DE TAL expirará ") + ending);
    }

    void machineId()
    {
        QCOMPARE(Utils::machineID(), QString::fromUtf8(QSysInfo::machineUniqueId()));
    }
};

QTEST_MAIN(TestUtilsServices)
#include "test_utils_services.moc"

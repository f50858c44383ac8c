#include "../cards/CardFixture.h"
#include "Config.h"
#include "FreshDatabase.h"
#include "LogCapture.h"
#include "PcscWait.h"
#include "VirtualCard.h"
#include "dao/valmorinde/SmartCardDiscovery.h"

#include <QtTest>

namespace {

const QByteArray kAtr = QByteArray::fromHex("3B8F8001804F0CA000000306030001000000006A");
const QString kAtrText =
    QStringLiteral("3B 8F 80 01 80 4F 0C A0 00 00 03 06 03 00 01 00 00 00 00 6A");

} // namespace

// The report's card lines with a PC/SC service or
// without one.
class TestSystemReport : public QObject
{
    Q_OBJECT

private slots:
    void atrLine();
};

void TestSystemReport::atrLine()
{
    FreshDatabase db;
    Config *config = db.config();
    QVERIFY(config);
    const bool withService = qEnvironmentVariableIsSet("SIGNER_VPCD_PORT");
    // With the service, the card is a token the ATR table maps to its driver.
    CardFixture cards;
    VirtualCard card(kAtr);
    if (withService) {
        const QString error = cards.create();
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QVERIFY2(card.insert(), "vpcd did not accept the virtual card");
        QCOMPARE(waitForAtrs({kAtrText}), QStringList{kAtrText});
    }
    // The card source the program installs at start-up.
    SmartCardDiscovery discovery;
    SmartCardCertificateSource::install(&discovery);
    LogCapture log;
    config->printAdvancedSettings();
    SmartCardCertificateSource::install(nullptr);
    const QString expected = withService ? kAtrText : QString();
    QVERIFY2(log.messages().contains("Token Card ATRs: " + expected),
             qPrintable(log.lines().join('\n')));
    QCOMPARE(log.contains("erro getTokenCardATR"), !withService);
    // One entry per valid certificate of the card (a CPF and a CNPJ one).
    const QString driver = CardFixture::softHsmPath();
    const QString drivers = withService ? driver + ", " + driver : QString();
    QVERIFY2(log.messages().contains("Card Drivers: " + drivers),
             qPrintable(log.lines().join('\n')));
}

QTEST_MAIN(TestSystemReport)
#include "tst_system_report.moc"

/*
 * Runs the smart-card scan against virtual cards in the readers of a pcsc rig and checks the
 * listed serials, the recorded warning dialogs and the number of log lines. One card fixture,
 * built once, serves all tests, so a test that changes the token has to restore it. Each test
 * inserts its cards, waits until pcsc reports the expected ATRs and then scans with its own
 * discovery object. After a test the cards go out of scope, and cleanup waits for empty readers
 * before the next one starts.
 */
#include "dao/valmorinde/SmartCardDiscovery.h"

#include "CardFixture.h"
#include "FakeUtils.h"
#include "LogCapture.h"
#include "PcscWait.h"

#include <QtTest>

#include <algorithm>
#include <list>

namespace {

// A prefix: the full warning ends with the ATR as CardFixture::text writes it, in upper-case hex
// bytes with spaces, such as "3B 02 14 50".
const QString kUnlistedText = QStringLiteral(
    "Erro ao ler o Token ou SmartCard inserido\nentre em contato com suporte informando:\nATR = ");
const QString kDriverText = QStringLiteral("Seu computador não possui o driver do seu Token ou "
                                           "SmartCard\nbaixe-o no site de seu fornecedor.");
const QString kCommunicationText = QStringLiteral("Erro ao comunicar com Token/SmartCard\ncode: 0");

// Cards in the rig's two vpcd readers; an empty entry leaves that reader empty.
class Readers
{
public:
    // The position in the list chooses the reader: entry i goes to port rigPort() + i. Returns
    // false when a card cannot be inserted or the ATRs seen differ from those inserted, in reader
    // order.
    bool insert(const QList<QByteArray> &atrs)
    {
        for (int i = 0; i < atrs.size(); ++i) {
            // A skipped entry still uses up its index, so an empty entry followed by an ATR puts
            // that card at rigPort() + 1.
            if (atrs.at(i).isEmpty())
                continue;
            m_cards.emplace_back(atrs.at(i));
            if (!m_cards.back().insert(5000, quint16(VirtualCard::rigPort() + i)))
                return false;
            // The same ATR twice is expected twice, so the wait also covers two readers showing
            // equal cards.
            m_expected << CardFixture::text(atrs.at(i));
        }
        return waitForAtrs(m_expected) == m_expected;
    }

private:
    // A list builds each card in place and does not move it when the next one is added.
    std::list<VirtualCard> m_cards;
    QStringList m_expected;
};

// Title and error flag of each warning kind; no receiver, "Ok" and "Cancelar".
QString styleProblem(const FakeUtils::Call &call)
{
    // Positions in the recorded call: 0 is the text, 1 the error flag, 2 the title, 3 the
    // receiver, 7 and 8 the button labels.
    const QVariantList &args = call.arguments;
    const bool unlisted = args.at(0).toString().startsWith(kUnlistedText);
    const QString title = unlisted ? QStringLiteral("Token/SmartCard") : QStringLiteral("Aviso");
    // The error flag goes with the unlisted-ATR text alone; the other warnings must have it off
    // and the title "Aviso".
    if (args.at(1).toBool() != unlisted || args.at(2).toString() != title)
        return QStringLiteral("wrong title or error flag: ") + args.at(0).toString();
    if (args.at(3).value<QObject *>() || !args.at(6).toBool() || args.at(7) != QStringLiteral("Ok")
        || args.at(8) != QStringLiteral("Cancelar"))
        return QStringLiteral("wrong buttons or receiver: ") + args.at(0).toString();
    return {};
}

// Sorting makes the comparison independent of the scan's order. Duplicates are kept, so a
// certificate listed twice makes the comparison fail.
QStringList sortedSerials(const QList<CertificateDAO> &certs)
{
    QStringList serials;
    for (const CertificateDAO &cert : certs)
        serials << cert.serial;
    std::sort(serials.begin(), serials.end());
    return serials;
}

} // namespace

// The smart-card scan over sets of inserted cards: which certificates it
// lists and which warnings the user sees, over several scans in a row as the
// list model's refresh runs it.
class TstCardDiscovery : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // Qt Test calls init() and cleanup() around each test function and, for tests with data,
    // around each row.
    void init();
    void cleanup();
    void scanRules_data();
    void scanRules();
    void cardRecordsAreA3OfTheToken();
    void warningComesBackWhenTheCardReturns_data();
    void warningComesBackWhenTheCardReturns();
    void communicationErrorWarnsOncePerRun();
    void unchangedCardsLoadNoDriver();
    void cardPutBackIsReadAgain();
    void cardPutBackIsListedOnce();

private:
    QStringList warnings() const;
    QString tokenCertificates() const;

    CardFixture m_cards;
    FakeUtils m_utils;
};

void TstCardDiscovery::initTestCase()
{
    const QString error = m_cards.create();
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // The token holds three certificates but a scan is expected to list two, which shows that the
    // one without CPF or CNPJ is filtered out.
    QCOMPARE(m_cards.certificatesOnToken, 3);
    m_utils.install();
}

void TstCardDiscovery::init()
{
    m_utils.clear();
}

void TstCardDiscovery::cleanup()
{
    // Done here because a failed check returns from the test function at once, while cleanup()
    // still runs; the variable would otherwise reach the next test.
    qunsetenv("SIGNER_P11_STUB_FAIL_SLOTS");
    QCOMPARE(waitForAtrs({}), QStringList());
}

QStringList TstCardDiscovery::warnings() const
{
    QStringList texts;
    for (const FakeUtils::Call &call : m_utils.calls()) {
        if (call.operation != QLatin1String("showWarningDialog"))
            continue;
        const QString problem = styleProblem(call);
        // A wrongly styled warning enters the list as its problem text, so the caller's comparison
        // fails and prints the reason.
        texts << (problem.isEmpty() ? call.arguments.at(0).toString() : problem);
    }
    return texts;
}

void TstCardDiscovery::scanRules_data()
{
    QTest::addColumn<QList<QByteArray>>("cards");
    QTest::addColumn<bool>("listsToken");
    QTest::addColumn<QStringList>("expectedWarnings");
    // Total over the three scans of scanRules: one unlisted card gives 1 x 3 = 3 lines and two
    // give 6. The log line repeats in each scan although the warning is shown once.
    QTest::addColumn<int>("unlistedLogLines");

    const QByteArray token = CardFixture::tokenAtr;
    const QByteArray driverless = CardFixture::driverlessAtr;
    const QByteArray unlisted = CardFixture::unlistedAtr;
    const QString unlistedWarning = kUnlistedText + CardFixture::text(unlisted);

    QTest::newRow("no card") << QList<QByteArray>{} << false << QStringList{} << 0;
    QTest::newRow("unlisted ATR") << QList<QByteArray>{unlisted} << false
                                  << QStringList{unlistedWarning} << 3;
    const QByteArray other = CardFixture::otherUnlistedAtr;
    QTest::newRow("two unlisted cards")
        << QList<QByteArray>{unlisted, other} << false
        << QStringList{unlistedWarning, kUnlistedText + CardFixture::text(other)} << 6;
    QTest::newRow("unlisted ATR beside a working card")
        << QList<QByteArray>{unlisted, token} << true << QStringList{unlistedWarning} << 3;
    // This row and the next swap the readers: the card without driver must not stop the scan,
    // whether it comes before or after the working card.
    QTest::newRow("card without driver beside a working card")
        << QList<QByteArray>{driverless, token} << true << QStringList{kDriverText} << 0;
    QTest::newRow("working card beside a card without driver")
        << QList<QByteArray>{token, driverless} << true << QStringList{kDriverText} << 0;
    // Both readers lead to the same token, so its two certificates must appear once, not four
    // times.
    QTest::newRow("two readers showing one card")
        << QList<QByteArray>{token, token} << true << QStringList{} << 0;
    QTest::newRow("certificates without CPF or CNPJ")
        << QList<QByteArray>{token} << true << QStringList{} << 0;
}

// Three scans in a row with the same cards: the same list every time (the
// token's certificates with a CPF or CNPJ, once), each warning once.
void TstCardDiscovery::scanRules()
{
    QFETCH(QList<QByteArray>, cards);
    QFETCH(bool, listsToken);
    QFETCH(QStringList, expectedWarnings);
    QFETCH(int, unlistedLogLines);

    Readers readers;
    QVERIFY(readers.insert(cards));
    QStringList expected;
    if (listsToken)
        expected = QStringList{m_cards.serialOf(*m_cards.cpf), m_cards.serialOf(*m_cards.cnpj)};
    std::sort(expected.begin(), expected.end());

    SmartCardDiscovery discovery;
    // Capturing starts after the insertion, so the counts below cover the three scans.
    LogCapture log;
    for (int scan = 0; scan < 3; ++scan)
        QCOMPARE(sortedSerials(discovery.getCertListSC()), expected);
    QCOMPARE(warnings(), expectedWarnings);
    QCOMPARE(log.count(QStringLiteral("P11 lib not found atr: ")), unlistedLogLines);
    if (cards.isEmpty())
        QCOMPARE(log.count(QStringLiteral("There isn't token or smart card on PC")), 3);
}

void TstCardDiscovery::cardRecordsAreA3OfTheToken()
{
    Readers readers;
    QVERIFY(readers.insert({CardFixture::tokenAtr}));
    SmartCardDiscovery discovery;
    const QList<CertificateDAO> certs = discovery.getCertListSC();
    QCOMPARE(certs.size(), 2);
    for (const CertificateDAO &cert : certs) {
        QCOMPARE(cert.type, QStringLiteral("A3"));
        QCOMPARE(cert.token_serial, m_cards.tokenSerial);
        // The record holds the resolved path of the module file, while the ATR table gives just
        // the name "softhsm2".
        QCOMPARE(cert.token_driver, CardFixture::softHsmPath());
        QVERIFY(!cert.certificate.isEmpty());
        // The key stays on the token: the record carries neither key data nor a key handle.
        QVERIFY(cert.pkey.isEmpty());
        QVERIFY(!cert.privateKey);
    }
    const auto cpf = std::find_if(certs.cbegin(), certs.cend(), [&](const CertificateDAO &cert) {
        return cert.serial == m_cards.serialOf(*m_cards.cpf);
    });
    QVERIFY(cpf != certs.cend());
    QCOMPARE(cpf->identifier, QStringLiteral("52998224725"));
    QCOMPARE(cpf->common_name, QStringLiteral("Fulano de Tal"));
}

void TstCardDiscovery::warningComesBackWhenTheCardReturns_data()
{
    QTest::addColumn<QByteArray>("atr");
    QTest::addColumn<QString>("warning");
    QTest::newRow("unlisted ATR") << CardFixture::unlistedAtr
                                  << kUnlistedText + CardFixture::text(CardFixture::unlistedAtr);
    QTest::newRow("card without driver") << CardFixture::driverlessAtr << kDriverText;
}

// Taken out while the working card stays, then inserted again: warned again.
void TstCardDiscovery::warningComesBackWhenTheCardReturns()
{
    QFETCH(QByteArray, atr);
    QFETCH(QString, warning);
    SmartCardDiscovery discovery;
    VirtualCard working(CardFixture::tokenAtr);
    // The working card takes the second reader, which leaves the first to the card under test and
    // gives the order expected in "both".
    QVERIFY(working.insert(5000, quint16(VirtualCard::rigPort() + 1)));
    const QStringList both{CardFixture::text(atr), CardFixture::text(CardFixture::tokenAtr)};
    const QStringList alone{CardFixture::text(CardFixture::tokenAtr)};
    for (int round = 1; round <= 2; ++round) {
        VirtualCard card(atr);
        QVERIFY(card.insert());
        QCOMPARE(waitForAtrs(both), both);
        QCOMPARE(discovery.getCertListSC().size(), 2);
        // A second scan with the same cards must add no warning, so the count still equals the
        // round number.
        QCOMPARE(discovery.getCertListSC().size(), 2);
        QCOMPARE(warnings().size(), round);
        card.remove();
        QCOMPARE(waitForAtrs(alone), alone);
        // This scan sees the card gone. The warning is expected again in round 2 after it, which
        // makes two in total.
        QCOMPARE(discovery.getCertListSC().size(), 2);
    }
    QCOMPARE(warnings(), (QStringList{warning, warning}));
}

// A driver that fails while listing its readers: one warning in the run, the
// other card listed in every scan.
void TstCardDiscovery::communicationErrorWarnsOncePerRun()
{
    // Without this variable the same card gives the missing-driver warning; with it the stub
    // module fails and the communication warning takes its place.
    qputenv("SIGNER_P11_STUB_FAIL_SLOTS", "1");
    Readers readers;
    QVERIFY(readers.insert({CardFixture::driverlessAtr, CardFixture::tokenAtr}));
    SmartCardDiscovery discovery;
    LogCapture log;
    for (int scan = 0; scan < 3; ++scan)
        QCOMPARE(discovery.getCertListSC().size(), 2);
    QCOMPARE(warnings(), QStringList{kCommunicationText});
    QCOMPARE(log.count(QStringLiteral("P11Erro in sc communication: ")), 1);
}

// The list refresh scans every few seconds: while the same cards stay in
// their readers, a scan gives the same list without loading a driver again.
void TstCardDiscovery::unchangedCardsLoadNoDriver()
{
    Readers readers;
    QVERIFY(readers.insert({CardFixture::tokenAtr}));
    SmartCardDiscovery discovery;
    LogCapture log;
    const QStringList expected = sortedSerials(discovery.getCertListSC());
    QCOMPARE(expected.size(), 2);
    for (int scan = 0; scan < 3; ++scan)
        QCOMPARE(sortedSerials(discovery.getCertListSC()), expected);
    // The one line comes from the first scan, which loads the driver; the three later scans must
    // add none.
    QCOMPARE(log.count(QStringLiteral("Initialization with lib: ")), 1);
}

// Taken out and put back between two scans with other contents: read again,
// although no scan saw the reader empty.
void TstCardDiscovery::cardPutBackIsReadAgain()
{
    SmartCardDiscovery discovery;
    const QStringList inserted{CardFixture::text(CardFixture::tokenAtr)};
    CertSpec spec;
    // Apart from the serial the spec keeps its defaults, including a CPF, so the scan has to list
    // this certificate.
    spec.serial = QByteArray::fromHex("0D0D0D0D04");
    const TestIdentity added(spec);
    {
        VirtualCard card(CardFixture::tokenAtr);
        QVERIFY(card.insert());
        QCOMPARE(waitForAtrs(inserted), inserted);
        QCOMPARE(discovery.getCertListSC().size(), 2);
        card.remove();
        QCOMPARE(waitForAtrs({}), QStringList());
    }
    // pkcs11-tool opens the SoftHSM module directly, so the token can be changed while no card is
    // in a reader.
    QCOMPARE(m_cards.writeCertificate(added, "04"), QString());
    VirtualCard card(CardFixture::tokenAtr);
    QVERIFY(card.insert());
    QCOMPARE(waitForAtrs(inserted), inserted);
    const QList<CertificateDAO> certs = discovery.getCertListSC();
    // The token is restored before the list is checked, because a failed check would return and
    // leave a fourth certificate to later tests.
    QCOMPARE(m_cards.deleteCertificate("04"), QString());
    QCOMPARE(sortedSerials(certs).contains(m_cards.serialOf(added)), true);
    // The CPF and CNPJ certificates plus the added one; the fourth on the token has neither number
    // and stays out.
    QCOMPARE(certs.size(), 3);
}

// A driver another part keeps loaded (the key cache after a signature) keeps
// its slot list from scan to scan, and its login ends the sessions the first
// scan read the certificates in. Pulled and put back: each certificate once.
void TstCardDiscovery::cardPutBackIsListedOnce()
{
    // Lives until the end of the test, so the module stays loaded between the scans.
    P11Core holder;
    QCOMPARE(holder.init(QStringList{QStringLiteral("softhsm2")}), CardFixture::softHsmPath());
    SmartCardDiscovery discovery;
    const QStringList inserted{CardFixture::text(CardFixture::tokenAtr)};
    QStringList first;
    {
        VirtualCard card(CardFixture::tokenAtr);
        QVERIFY(card.insert());
        QCOMPARE(waitForAtrs(inserted), inserted);
        first = sortedSerials(discovery.getCertListSC());
        QCOMPARE(first.size(), 2);
        card.remove();
        QCOMPARE(waitForAtrs({}), QStringList());
        // Here a scan does see the empty reader, and must list nothing even though the driver is
        // still loaded.
        QVERIFY(discovery.getCertListSC().isEmpty());
    }
    SmartCardReader *reader = holder.findSmartCardReader(m_cards.tokenSerial);
    QVERIFY(reader);
    QVERIFY(reader->userLogin(CardFixture::pin));
    VirtualCard card(CardFixture::tokenAtr);
    QVERIFY(card.insert());
    QCOMPARE(waitForAtrs(inserted), inserted);
    // The first scan after the return reads the card again and the second finds it unchanged; both
    // must match the list from before the removal.
    QCOMPARE(sortedSerials(discovery.getCertListSC()), first);
    QCOMPARE(sortedSerials(discovery.getCertListSC()), first);
    // Read through the holder's own card object, which must show the three certificates without
    // repeats. The returned objects belong to the caller, hence the delete.
    const QList<p11certificate *> onToken = reader->getSmartCard()->getCertificates();
    QCOMPARE(onToken.size(), m_cards.certificatesOnToken);
    qDeleteAll(onToken);
}

// Supplies a main() with a QCoreApplication, so no display is needed. The moc include below is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TstCardDiscovery)
#include "tst_card_discovery.moc"

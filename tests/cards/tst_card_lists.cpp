/*
 * Checks what the certificate lists and the list model return when a certificate can come from a
 * table row, the NSS keychain or a smart card. initTestCase fills the table and the keychain once
 * and installs both outside sources; init and cleanup then put a new virtual card in and take it
 * out around each test, waiting for the readers to show it. The tests reduce results to serials,
 * or to serial and type, and compare those. With the card in, three entries are expected: one
 * table row and two token certificates.
 */
#include "CertificadoModel.h"
#include "dao/CertificateTransaction.h"
#include "dao/valmorinde/KeychainCertificateSource.h"
#include "dao/valmorinde/SOCertificateDao.h"
#include "dao/valmorinde/SmartCardDiscovery.h"

#include "../dao/KeychainStoreTestSupport.h"
#include "CardFixture.h"
#include "FreshDatabase.h"
#include "LogCapture.h"
#include "PcscWait.h"

#include <QtTest>

#include <algorithm>

using namespace KeychainStoreTestSupport;

namespace {

const QString kCpf = QStringLiteral("52998224725");
const QString kCnpj = QStringLiteral("11222333000181");

// Handed to m_cards.create as the function that shapes an identity for the fixture.
void icpBrasil(TestIdentity &identity)
{
    reshape(identity, QStringLiteral("ICP-Brasil"), false);
}

// Keeps the order and the duplicates of the list, since the tests check which entry comes first
// and how often a serial occurs.
QStringList serialsOf(const QList<CertificateDAO> &certs)
{
    QStringList serials;
    for (const CertificateDAO &cert : certs)
        serials << cert.serial;
    return serials;
}

// Joins serial and type with a space, so a row reads like "0A1B A3". Filtering the rows by a
// serial then finds the row, and comparing the whole text checks its type as well.
QStringList rowsOf(const CertificadoModel &model)
{
    QStringList rows;
    for (int row = 0; row < model.getLength(); ++row) {
        const QVariantMap values = model.get(row);
        rows << values.value(QStringLiteral("serial")).toString() + QLatin1Char(' ')
                    + values.value(QStringLiteral("type")).toString();
    }
    return rows;
}

} // namespace

// The certificate lists and the list model over the real sources: the table,
// the user's NSS database as the keychain and the inserted smart cards.
class TstCardLists : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();
    void listsAppendTheCardCertificates();
    void identifierListsFilterTheCards();
    void keychainCopyOfATokenCertificateIsListedOnce();
    void modelReloadFollowsTheCard();
    void reloadFindingNothingNewChangesNoRow();

private:
    QString cpfSerial() const { return m_cards.serialOf(*m_cards.cpf); }
    QString cnpjSerial() const { return m_cards.serialOf(*m_cards.cnpj); }

    FreshDatabase m_db;
    CardFixture m_cards;
    // Installed by address, as m_keychain is, so both must stay alive until cleanupTestCase has
    // withdrawn them.
    SmartCardDiscovery m_discovery;
    std::unique_ptr<SOCertificateDao> m_keychain;
    std::unique_ptr<TestIdentity> m_tableIdentity;
    std::unique_ptr<VirtualCard> m_card;
};

void TstCardLists::initTestCase()
{
    const QString error = m_cards.create(icpBrasil);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QVERIFY(createDatabase());
    // Puts the CPF certificate, which is also on the token, into the NSS database. This is the
    // duplicate that the lists must merge; the CNPJ certificate stays on the token only.
    const QString p12 =
        m_cards.cpf->writeP12(QDir::homePath(), QStringLiteral("cpf.p12"), QStringLiteral("senha"));
    QVERIFY(!p12.isEmpty());
    QCOMPARE(importWithTool(p12, QStringLiteral("senha")).exitCode, 0);

    CertSpec stored;
    // A serial of its own keeps the table's certificate distinct from the card's, so the lists
    // have no reason to merge it.
    stored.serial = QByteArray::fromHex("0D0D0D0D04");
    m_tableIdentity = std::make_unique<TestIdentity>(stored);
    QVERIFY(CertificateTransaction::insertCertificate(CertificateDAO(m_tableIdentity->cert())));

    m_keychain = std::make_unique<SOCertificateDao>();
    KeychainCertificateSource::install(m_keychain.get());
    SmartCardCertificateSource::install(&m_discovery);
}

void TstCardLists::init()
{
    // A new card for each test, so a test that takes its card out leaves nothing changed for the
    // next one.
    m_card = std::make_unique<VirtualCard>(CardFixture::tokenAtr);
    QVERIFY(m_card->insert());
    const QStringList inserted{CardFixture::text(CardFixture::tokenAtr)};
    // The reader state changes some time after insert returns. Comparing the awaited ATR list
    // makes a card that doesn't show up fail here and not in the test body.
    QCOMPARE(waitForAtrs(inserted), inserted);
}

void TstCardLists::cleanup()
{
    // Destroying the card also takes it out. Waiting for an empty list keeps the next init from
    // seeing the old card as its own.
    m_card.reset();
    QCOMPARE(waitForAtrs({}), QStringList());
}

void TstCardLists::cleanupTestCase()
{
    SmartCardCertificateSource::install(nullptr);
    KeychainCertificateSource::install(nullptr);
}

// Table row, then the token's certificates; the keychain identity that is on
// the token is left to the card.
void TstCardLists::listsAppendTheCardCertificates()
{
    const QString stored = X509Manager::getInstace()->serial(m_tableIdentity->cert());
    QStringList listed = serialsOf(CertificateTransaction::getCertList());
    // One table row plus two token certificates. Counting the keychain copy of the CPF certificate
    // separately would give 4.
    QCOMPARE(listed.size(), 3);
    QCOMPARE(listed.first(), stored);
    // The order of the two token certificates isn't part of the check, so only the tail is sorted;
    // the table row must stay first.
    std::sort(listed.begin() + 1, listed.end());
    QStringList onToken{cpfSerial(), cnpjSerial()};
    std::sort(onToken.begin(), onToken.end());
    QCOMPARE(listed.mid(1), onToken);
    QCOMPARE(serialsOf(CertificateTransaction::getValidCertList()).size(), 3);
    // The lookup by serial reaches the card too: this certificate is in neither the table nor the
    // keychain.
    QCOMPARE(CertificateTransaction::getCertBySerial(cnpjSerial()).type, QStringLiteral("A3"));
    QCOMPARE(CertificateTransaction::getCertBySerial(cnpjSerial()).token_serial,
             m_cards.tokenSerial);
}

void TstCardLists::identifierListsFilterTheCards()
{
    const QString stored = X509Manager::getInstace()->serial(m_tableIdentity->cert());
    // Two certificates carry this CPF. The comparison is ordered, so the table row must come
    // before the card's certificate.
    QCOMPARE(serialsOf(CertificateTransaction::getValidCertListByIdentifier(kCpf)),
             (QStringList{stored, cpfSerial()}));
    QCOMPARE(serialsOf(CertificateTransaction::getValidCertListByIdentifier(kCnpj)),
             QStringList{cnpjSerial()});
    QCOMPARE(serialsOf(CertificateTransaction::getCertListByIdentifier(kCnpj)),
             QStringList{cnpjSerial()});
    // No certificate here carries this identifier, so even with the card inserted the list must be
    // empty.
    QVERIFY(CertificateTransaction::getValidCertListByIdentifier(QStringLiteral("11144477735"))
                .isEmpty());
}

// The same certificate in the NSS database and on the token: one row while
// the token is inserted, the keychain's A1 once it is taken out.
void TstCardLists::keychainCopyOfATokenCertificateIsListedOnce()
{
    CertificadoModel model;
    model.loadAll();
    // loadAll starts the refresh timer; stopping it leaves the explicit loads as the only ones
    // during the test.
    model.stopTimer();
    QCOMPARE(rowsOf(model).filter(cpfSerial()), QStringList{cpfSerial() + QStringLiteral(" A3")});
    QCOMPARE(serialsOf(CertificateTransaction::getCertList()).count(cpfSerial()), 1);

    m_card->remove();
    QCOMPARE(waitForAtrs({}), QStringList());
    model.loadAll();
    model.stopTimer();
    QCOMPARE(rowsOf(model).filter(cpfSerial()), QStringList{cpfSerial() + QStringLiteral(" A1")});
    QVERIFY(rowsOf(model).filter(cnpjSerial()).isEmpty());
}

// The refresh timer's reload lists a card inserted after the first load and
// drops it once it is taken out.
void TstCardLists::modelReloadFollowsTheCard()
{
    m_card->remove();
    QCOMPARE(waitForAtrs({}), QStringList());
    CertificadoModel model;
    model.loadAll();
    QVERIFY(model.refreshTimerActive());
    QVERIFY(rowsOf(model).filter(cnpjSerial()).isEmpty());

    QVERIFY(m_card->insert());
    const QStringList inserted{CardFixture::text(CardFixture::tokenAtr)};
    QCOMPARE(waitForAtrs(inserted), inserted);
    // Calls the timer's slot directly, so the test doesn't wait for the refresh interval.
    model.tokenVerificationSlot();
    QCOMPARE(rowsOf(model).filter(cnpjSerial()), QStringList{cnpjSerial() + QStringLiteral(" A3")});

    m_card->remove();
    QCOMPARE(waitForAtrs({}), QStringList());
    model.tokenVerificationSlot();
    QVERIFY(rowsOf(model).filter(cnpjSerial()).isEmpty());
    model.stopTimer();
}

// The certificates page reloads every few seconds: with nothing new in the
// table, the keychain or the readers, a reload touches no row and loads no
// card driver.
void TstCardLists::reloadFindingNothingNewChangesNoRow()
{
    CertificadoModel model;
    model.loadAll();
    model.stopTimer();
    const QStringList before = rowsOf(model);
    QCOMPARE(before.size(), 3);
    // The spies are attached after the first load, so the rows it adds aren't counted. Together
    // they cover layout changes, resets, insertions, removals and edits.
    QSignalSpy layout(&model, &QAbstractItemModel::layoutAboutToBeChanged);
    QSignalSpy reset(&model, &QAbstractItemModel::modelAboutToBeReset);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    // Starts capturing after the first load, which may have loaded the driver; only messages from
    // the three reloads count.
    LogCapture log;
    for (int reload = 0; reload < 3; ++reload)
        model.tokenVerificationSlot();
    model.stopTimer();
    QCOMPARE(rowsOf(model), before);
    QCOMPARE(layout.count() + reset.count() + inserted.count() + removed.count() + changed.count(),
             0);
    QCOMPARE(log.count(QStringLiteral("Initialization with lib: ")), 0);
}

QTEST_GUILESS_MAIN(TstCardLists)
#include "tst_card_lists.moc"

/*
 * Checks the certificate list model against the three places its rows come from: the database
 * table, the keychain and card sources, and the connected certificate kept by
 * CertificateTransaction. A test fills some of these, calls a loader on a fresh model, then
 * compares rows, table counts and emitted signals, while a model tester watches for broken row
 * signalling. The model is rebuilt for each test, but the places it reads from are shared, so
 * init() and cleanup() empty them. With SIGNER_OZM_BUILD the keychain, card and connection parts
 * drop out and a separate loadAll() test applies.
 */
#include "FreshDatabase.h"
#include "LogCapture.h"
#include "ModelsTestSupport.h"

#include "CertificadoModel.h"
#include "base/Clock.h"
#include "dao/CertificateTransaction.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace ModelsTestSupport;

class CertificadoModelTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void rolesAndOutOfRangeRows();
    void getGivesTheRowAndEmptyKeysOutOfRange();
    void appendAndSetByTexts();
    void validityOfRows_data();
    void validityOfRows();
    void removeDeletesFromTableButListOnlyRemovalsDoNot();
    void validListAndIdentifierListAppend();
    void soonToExpireAppendsWithoutEmptying();
    void firstSerialAndIdentifierLookups();
#if !defined(SIGNER_OZM_BUILD)
    void loadAllOrdersStatusLastAndListsA1Once();
    void loadA1AndHsmNeverListsA3();
    void loadAllStartsTheRefreshTimer();
    void periodicReloadEmitsOnlyRowSignals();
    void unchangedReloadFollowsTimeAndDroppedRows();
    void periodicReloadLogsListsOnlyWhenTheyChange();
    void removeBySerialDeletesFromTable();
    void deleteAllEmptiesTable();
    void connectedCertificateStaysUntilReload();
    void valueListsApplyTheirConditionsToEverySource();
#else
    void loadAllAppendsWithoutEmptying();
#endif

private:
    CertificadoModel &model()
    {
        return *m_model;
    }
    void store(const CertificateDAO &cert)
    {
        // A failed insert marks the test as failed but returns only from this helper, so the
        // calling test still runs on with the row missing.
        QVERIFY(CertificateTransaction::insertCertificate(cert));
    }

    FreshDatabase m_db;
    std::unique_ptr<CertificadoModel> m_model;
    // Declared after the model it watches, so that it is also destroyed before it.
    std::unique_ptr<QAbstractItemModelTester> m_tester;
#if !defined(SIGNER_OZM_BUILD)
    ListedSources m_sources;
#endif
};

void CertificadoModelTest::initTestCase()
{
    QVERIFY(m_db.connector().isOpen());
#if !defined(SIGNER_OZM_BUILD)
    // The same object is registered twice, once for each of its base classes. This happens once
    // for the whole run; later tests only change its lists.
    KeychainCertificateSource::install(&m_sources);
    SmartCardCertificateSource::install(&m_sources);
#endif
}

void CertificadoModelTest::init()
{
    // Starting from an empty table lets the tests compare rowsOf() with absolute numbers.
    emptyTable(QStringLiteral("certificate"));
    m_db.utils().clear();
#if !defined(SIGNER_OZM_BUILD)
    m_sources.keychain.clear();
    m_sources.cards.clear();
#endif
    m_model = std::make_unique<CertificadoModel>();
    // Listens to the model's signals from the start; in this mode an inconsistency it finds counts
    // as a failure of the running test.
    m_tester = std::make_unique<QAbstractItemModelTester>(
        m_model.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
}

void CertificadoModelTest::cleanup()
{
    m_tester.reset();
    m_model.reset();
#if !defined(SIGNER_OZM_BUILD)
    // The connected certificate belongs to no model, so it would turn up as an additional row in
    // the next test that loads the list.
    CertificateTransaction::cleanConnectionCertificate();
#endif
}

void CertificadoModelTest::rolesAndOutOfRangeRows()
{
    const QHash<int, QByteArray> names = model().roleNames();
    // Role 0 is Qt::DisplayRole, so a plain view shows the name without any role set up; the other
    // roles count up from Qt::UserRole, which is 256.
    QCOMPARE(int(CertificadoModel::NameRole), 0);
    QCOMPARE(int(CertificadoModel::IdentifierRole), 256);
    QCOMPARE(names.value(0), QByteArray("name"));
    QCOMPARE(names.value(256), QByteArray("identifier"));
    QCOMPARE(names.value(257), QByteArray("issuer"));
    QCOMPARE(names.value(258), QByteArray("type"));
    QCOMPARE(names.value(259), QByteArray("serial"));
    QCOMPARE(names.value(260), QByteArray("validity"));
    QCOMPARE(names.value(261), QByteArray("valid"));
#if !defined(SIGNER_OZM_BUILD)
    QCOMPARE(names.size(), 10);
    QCOMPARE(names.value(262), QByteArray("psc"));
    QCOMPARE(names.value(263), QByteArray("connection"));
    QCOMPARE(names.value(264), QByteArray("statusDescription"));
#else
    QCOMPARE(names.size(), 7);
#endif

    for (int i = 0; i < 4; ++i)
        model().append(QStringLiteral("0%1").arg(i), QStringLiteral("Nome"), QString(),
                       QStringLiteral("A1"), QString(), QString(), true);
    QCOMPARE(model().rowCount(), 4);
    QCOMPARE(model().data(model().index(0), Qt::DisplayRole).toString(), QStringLiteral("Nome"));
    // Row 3 exists, so this check concerns the unknown role alone; the next one uses a known role
    // on a row that doesn't exist.
    QVERIFY(!model().data(model().index(3), 300).isValid());
    QVERIFY(!model().data(model().index(5), CertificadoModel::NameRole).isValid());
}

void CertificadoModelTest::getGivesTheRowAndEmptyKeysOutOfRange()
{
    const CertificateDAO cert = record(QStringLiteral("0A"), inDays(30));
    store(cert);
    model().loadAllValid();
    const QVariantMap row = model().get(0);
    QCOMPARE(row.value(QStringLiteral("serial")).toString(), QStringLiteral("0A"));
    QCOMPARE(row.value(QStringLiteral("name")).toString(), QStringLiteral("Fulano de Tal"));
    QCOMPARE(row.value(QStringLiteral("identifier")).toString(), QStringLiteral("52998224725"));
    QCOMPARE(row.value(QStringLiteral("issuer")).toString(), QStringLiteral("AC TESTE"));
    QCOMPARE(row.value(QStringLiteral("type")).toString(), QStringLiteral("A1"));
    // The expected text comes from the record itself, so the comparison doesn't fix a date format
    // or time zone.
    QCOMPARE(row.value(QStringLiteral("validity")).toString(), cert.getValidityForVisualization());
    QCOMPARE(row.value(QStringLiteral("valid")).toBool(), true);

    const QVariantMap outside = model().get(5);
    // A row out of range still gives a map with its keys: the seven texts below plus "valid". The
    // count matters, because value() returns an empty text for an absent key as well, so the loop
    // alone couldn't tell the two apart.
    QCOMPARE(outside.keys().size(), 8);
    for (const char *key :
         {"name", "identifier", "issuer", "type", "serial", "validity", "statusDescription"})
        QCOMPARE(outside.value(QLatin1String(key)).toString(), QString());
    QCOMPARE(outside.value(QStringLiteral("valid")).toBool(), false);
}

void CertificadoModelTest::appendAndSetByTexts()
{
    // The texts are passed as serial, name, identifier, type, issuer and validity, which is not
    // the order of the role numbers.
    model().append(QStringLiteral("01"), QStringLiteral("Ana"), QStringLiteral("1"),
                   QStringLiteral("A1"), QStringLiteral("AC"),
                   QStringLiteral("01/01/2030 00:00:00"), true);
    QSignalSpy changed(&model(), &QAbstractItemModel::dataChanged);
    model().set(0, QStringLiteral("02"), QStringLiteral("Bia"), QStringLiteral("2"),
                QStringLiteral("A3"), QStringLiteral("AC2"), QStringLiteral("02/01/2030 00:00:00"),
                false);
    QCOMPARE(changed.count(), 1);
    const QList<int> roles = changed.first().at(2).value<QList<int>>();
    // The whole row is announced in one signal. Comparing lists is sensitive to order, so a change
    // in the order of the emitted roles fails here too.
    QCOMPARE(roles, (QList<int>{256, 0, 257, 258, 259, 260, 261}));
    QCOMPARE(model().get(0).value(QStringLiteral("name")).toString(), QStringLiteral("Bia"));
    QCOMPARE(model().get(0).value(QStringLiteral("valid")).toBool(), false);

    // The list has one row, so row 3 is ignored: the signal count stays at 1.
    model().set(3, QString(), QString(), QString(), QString(), QString(), QString(), true);
    QCOMPARE(changed.count(), 1);
}

void CertificadoModelTest::validityOfRows_data()
{
    QTest::addColumn<int>("days");
    QTest::addColumn<QString>("psc");
    QTest::addColumn<bool>("valid");
    QTest::newRow("valid") << 30 << QString() << true;
    QTest::newRow("expired yesterday") << -1 << QString() << false;
#if !defined(SIGNER_OZM_BUILD)
    // Both provider rows lie 30 days ahead, so the provider alone decides between valid and not
    // valid.
    QTest::newRow("supported provider, any case") << 30 << QStringLiteral("vidaas") << true;
    QTest::newRow("unsupported provider") << 30 << QStringLiteral("OUTRO") << false;
#endif
}

void CertificadoModelTest::validityOfRows()
{
    QFETCH(int, days);
    QFETCH(QString, psc);
    QFETCH(bool, valid);
    CertificateDAO cert = record(QStringLiteral("0B"), inDays(days), psc.isEmpty() ? "A1" : "HSM");
    cert.psc = psc;
    // Unlike the append() that takes texts, this one gets no valid flag, so the result has to come
    // from the record's date and provider.
    model().append(cert);
    QCOMPARE(model().data(model().index(0), CertificadoModel::ValidRole).toBool(), valid);
}

void CertificadoModelTest::removeDeletesFromTableButListOnlyRemovalsDoNot()
{
    store(record(QStringLiteral("01"), inDays(30)));
    store(record(QStringLiteral("02"), inDays(30)));
    store(record(QStringLiteral("03"), inDays(30)));
    model().loadAllValid();
    QCOMPARE(model().getLength(), 3);

    // Takes 02 out of the list only: 01 and 03 are left there, while the table keeps its three
    // rows.
    model().removeFromListBySerial(QStringLiteral("02"));
    QCOMPARE(model().getLength(), 2);
    QCOMPARE(rowsOf(QStringLiteral("certificate")), 3);

    // Row 0 is 01, which leaves 03 as the first serial; row 7 doesn't exist and changes nothing.
    model().popOnlyFromMemory(0);
    model().popOnlyFromMemory(7);
    QCOMPARE(model().getLength(), 1);
    QCOMPARE(model().getFirstSerial(), QStringLiteral("03"));
    QCOMPARE(rowsOf(QStringLiteral("certificate")), 3);

    model().removeAll();
    QCOMPARE(model().getLength(), 0);
    QCOMPARE(rowsOf(QStringLiteral("certificate")), 3);

    model().loadAllValid();
    // After the reload row 1 is 02 again, and this call deletes it from the table as well as from
    // the list. Row 9 is out of range, so both end with two rows.
    model().remove(1);
    model().remove(9);
    QCOMPARE(model().getLength(), 2);
    QCOMPARE(rowsOf(QStringLiteral("certificate")), 2);
    QCOMPARE(rowsOf(QStringLiteral("certificate"), QStringLiteral(" WHERE serial = ?"), {"02"}), 0);
}

void CertificadoModelTest::validListAndIdentifierListAppend()
{
    store(record(QStringLiteral("01"), inDays(30)));
    store(record(QStringLiteral("02"), inDays(-2)));
    CertificateDAO other = record(QStringLiteral("03"), inDays(30));
    other.identifier = QStringLiteral("11222333000181");
    store(other);

    // The expired 02 is left out, which gives 2 of 3. Loading again still gives 2 and not 4, so
    // this loader doesn't pile up duplicates.
    model().loadAllValid();
    QCOMPARE(model().getLength(), 2);
    model().loadAllValid();
    QCOMPARE(model().getLength(), 2);

    model().removeAll();
    // The list was emptied just before, so the single row can only come from this load.
    model().loadAllByLegalIdentifier(QStringLiteral("11222333000181"));
    QCOMPARE(model().getLength(), 1);
    QCOMPARE(model().getFirstSerial(), QStringLiteral("03"));
    model().loadAllByLegalIdentifier(QStringLiteral("52998224725"));
    QCOMPARE(model().getLength(), 2);
}

void CertificadoModelTest::soonToExpireAppendsWithoutEmptying()
{
    store(record(QStringLiteral("01"), inDays(3)));
    store(record(QStringLiteral("02"), inDays(40)));
    store(record(QStringLiteral("03"), inDays(-1)));
    // Only the certificate with 3 days left is listed: 40 days is too far off, and the one that
    // expired yesterday is no longer about to expire.
    model().loadSoonToExpire();
    QCOMPARE(model().getLength(), 1);
    QCOMPARE(model().getFirstSerial(), QStringLiteral("01"));
    // The same certificate is added a second time, so a caller who wants a fresh list has to empty
    // it first.
    model().loadSoonToExpire();
    QCOMPARE(model().getLength(), 2);
}

void CertificadoModelTest::firstSerialAndIdentifierLookups()
{
    // An empty list answers both lookups with an empty string, so callers needn't check the length
    // beforehand.
    QCOMPARE(model().getFirstSerial(), QString());
    QCOMPARE(model().getIdentifierFromSerial(QStringLiteral("01")), QString());
    model().append(record(QStringLiteral("01"), inDays(10)));
    QCOMPARE(model().getIdentifierFromSerial(QStringLiteral("01")), QStringLiteral("52998224725"));
    QCOMPARE(model().onClicked(0, true), 0);
}

#if !defined(SIGNER_OZM_BUILD)
void CertificadoModelTest::loadAllOrdersStatusLastAndListsA1Once()
{
    store(record(QStringLiteral("01"), inDays(30)));
    CertificateDAO expired = record(QStringLiteral("0E"), inDays(30));
    expired.statusDescription = QStringLiteral("Expirado");
    m_sources.keychain = {expired, record(QStringLiteral("0C"), inDays(30))};
    m_sources.cards = {record(QStringLiteral("0C"), inDays(30), QStringLiteral("A3")),
                       record(QStringLiteral("0D"), inDays(30), QStringLiteral("A3"))};

    model().loadAll();
    QStringList serials;
    for (int row = 0; row < model().rowCount(); ++row)
        serials << model().get(row).value(QStringLiteral("serial")).toString();
    // The table's 01 comes first, then the keychain's 0C, then the card's 0D. 0C is also on the
    // card but is listed once, as the keychain's A1. 0E was read before 0C, yet its status
    // description moves it to the end and makes it invalid although its date is 30 days ahead.
    QCOMPARE(serials, (QStringList{"01", "0C", "0D", "0E"}));
    QCOMPARE(model().get(1).value(QStringLiteral("type")).toString(), QStringLiteral("A1"));
    QCOMPARE(model().get(3).value(QStringLiteral("valid")).toBool(), false);
    QCOMPARE(model().get(3).value(QStringLiteral("statusDescription")).toString(),
             QStringLiteral("Expirado"));

    // A second load brings the list to the same four rows instead of appending them again.
    model().loadAll();
    QCOMPARE(model().rowCount(), 4);
}

void CertificadoModelTest::loadA1AndHsmNeverListsA3()
{
    store(record(QStringLiteral("01"), inDays(30)));
    store(record(QStringLiteral("02"), inDays(30), QStringLiteral("HSM")));
    m_sources.cards = {record(QStringLiteral("03"), inDays(30), QStringLiteral("A3"))};
    model().loadA1AndHSM();
    QCOMPARE(model().rowCount(), 2);
    for (int row = 0; row < model().rowCount(); ++row)
        QVERIFY(model().get(row).value(QStringLiteral("type")).toString() != QLatin1String("A3"));
    // This loader leaves the refresh timer alone, whereas loadAll() starts it.
    QVERIFY(!model().refreshTimerActive());
}

void CertificadoModelTest::loadAllStartsTheRefreshTimer()
{
    QVERIFY(!model().refreshTimerActive());
    model().loadAll();
    QVERIFY(model().refreshTimerActive());
    model().stopTimer();
    QVERIFY(!model().refreshTimerActive());
    model().startTimer();
    QVERIFY(model().refreshTimerActive());
    model().stopTimer();
}

void CertificadoModelTest::periodicReloadEmitsOnlyRowSignals()
{
    store(record(QStringLiteral("01"), inDays(30)));
    store(record(QStringLiteral("02"), inDays(30)));
    model().loadAll();
    // With the timer stopped, a reload happens only where the test calls the slot, and the spies
    // count just those.
    model().stopTimer();

    QSignalSpy layout(&model(), &QAbstractItemModel::layoutAboutToBeChanged);
    QSignalSpy reset(&model(), &QAbstractItemModel::modelAboutToBeReset);
    QSignalSpy inserted(&model(), &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model(), &QAbstractItemModel::rowsRemoved);
    QSignalSpy changed(&model(), &QAbstractItemModel::dataChanged);

    // Nothing changed in any source, so the reload must stay silent; a view would otherwise be
    // updated at each poll.
    model().tokenVerificationSlot();
    QCOMPARE(inserted.count() + removed.count() + changed.count(), 0);

    m_sources.cards = {record(QStringLiteral("03"), inDays(30), QStringLiteral("A3"))};
    model().tokenVerificationSlot();
    // One new certificate gives one insertion, placed at row 2 behind the two rows already there.
    QCOMPARE(inserted.count(), 1);
    QCOMPARE(model().get(2).value(QStringLiteral("serial")).toString(), QStringLiteral("03"));

    m_sources.cards.clear();
    // Deletes from the table without telling the model, which has to notice at its next reload.
    CertificateTransaction::removeBySerial(QStringLiteral("01"));
    model().tokenVerificationSlot();
    QCOMPARE(model().rowCount(), 1);
    QCOMPARE(model().getFirstSerial(), QStringLiteral("02"));
    // 01 and 03 sit at rows 0 and 2, on either side of 02, so the number of removal signals isn't
    // fixed to one value.
    QVERIFY(removed.count() >= 1);
    // A reset or a layout change would force views to rebuild and could cost them selection and
    // position, so a reload may only insert, remove or update rows.
    QCOMPARE(layout.count(), 0);
    QCOMPARE(reset.count(), 0);
    // The timer was stopped before the first reload, so it must have been the slot that started it
    // again.
    QVERIFY(model().refreshTimerActive());
    model().stopTimer();
}

// A reload whose sources read the same still marks a certificate whose
// validity passed, and gives back a row dropped from the list only.
void CertificadoModelTest::unchangedReloadFollowsTimeAndDroppedRows()
{
    store(record(QStringLiteral("01"), inDays(30)));
    store(record(QStringLiteral("02"), inDays(1)));
    model().loadAll();
    model().stopTimer();
    model().tokenVerificationSlot();
    QCOMPARE(model().get(1).value(QStringLiteral("valid")).toBool(), true);

    // Two days ahead lies past the one-day validity of 02 but well before that of 01.
    Clock::setTestTime(QDateTime::currentDateTime().addDays(2));
    model().tokenVerificationSlot();
    // The value is kept and compared only after the clock is back: a failing QCOMPARE returns at
    // once and would leave the shifted time to the tests that follow.
    const bool validLater = model().get(1).value(QStringLiteral("valid")).toBool();
    Clock::setTestTime(QDateTime());
    QCOMPARE(validLater, false);
    model().tokenVerificationSlot();
    QCOMPARE(model().get(1).value(QStringLiteral("valid")).toBool(), true);

    // 01 is still in the table, so the next reload has to put it back, and at its old place in
    // front of 02.
    model().popOnlyFromMemory(0);
    QCOMPARE(model().rowCount(), 1);
    model().tokenVerificationSlot();
    QCOMPARE(model().rowCount(), 2);
    QCOMPARE(model().getFirstSerial(), QStringLiteral("01"));
    model().stopTimer();
}

// Polled every few seconds: an unchanged list writes no line the log keeps,
// and its debug lines count the keychain's identities instead of naming each
// (thousands in a large keychain); a changed one writes its serials once.
void CertificadoModelTest::periodicReloadLogsListsOnlyWhenTheyChange()
{
    store(record(QStringLiteral("01"), inDays(30)));
    m_sources.keychain = {record(QStringLiteral("7E02"), inDays(30))};
    model().loadAll();
    model().stopTimer();
    // Keeps everything above debug level, which is what the unchanged reloads must not produce.
    const auto written = [](const LogCapture &log) {
        QStringList lines;
        for (const LogCapture::Entry &entry : log.entries()) {
            if (entry.type != QtDebugMsg)
                lines << entry.message;
        }
        return lines;
    };
    {
        LogCapture log(false);
        for (int i = 0; i < 3; ++i)
            model().tokenVerificationSlot();
        QCOMPARE(written(log), QStringList());
        // Goes through the debug lines as well, since the keychain's serial must not appear at any
        // level.
        for (const LogCapture::Entry &entry : log.entries())
            QVERIFY2(!entry.message.contains(QLatin1String("7E02")), qPrintable(entry.message));
    }
    LogCapture log(false);
    m_sources.keychain.append(record(QStringLiteral("03"), inDays(30)));
    // Only the first of these reloads finds a difference; the two after it see 03 already listed
    // and add no further line.
    for (int i = 0; i < 3; ++i)
        model().tokenVerificationSlot();
    const QStringList lines = written(log);
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines.first().contains(QLatin1String("03")), qPrintable(lines.first()));
    QCOMPARE(model().rowCount(), 3);
}

void CertificadoModelTest::removeBySerialDeletesFromTable()
{
    store(record(QStringLiteral("01"), inDays(30)));
    store(record(QStringLiteral("02"), inDays(30)));
    model().loadAllValid();
    // Deletes from the list and the table alike, unlike removeFromListBySerial(). The unknown 99
    // is ignored, so one row remains in each.
    model().removeBySerial(QStringLiteral("02"));
    model().removeBySerial(QStringLiteral("99"));
    QCOMPARE(model().getLength(), 1);
    QCOMPARE(rowsOf(QStringLiteral("certificate")), 1);
}

void CertificadoModelTest::deleteAllEmptiesTable()
{
    store(record(QStringLiteral("01"), inDays(30)));
    store(record(QStringLiteral("02"), inDays(-30)));
    model().loadAll();
    model().stopTimer();
    // The expired 02 has to go too, not just the rows that count as valid.
    model().deleteAll();
    QCOMPARE(model().rowCount(), 0);
    QCOMPARE(rowsOf(QStringLiteral("certificate")), 0);
}

void CertificadoModelTest::connectedCertificateStaysUntilReload()
{
    CertificateDAO connected = record(QStringLiteral("0F"), inDays(1));
    connected.connection = true;
    CertificateTransaction::setConnectionCertificate(connected);
    // The result is false while a connected certificate is set and true once it has been removed,
    // so callers have to read it that way round.
    QVERIFY(!model().connectionCertificateExists());
    model().loadAll();
    model().stopTimer();
    // The table and both sources are empty, so this row comes from the connected certificate
    // alone.
    QCOMPARE(model().rowCount(), 1);
    QCOMPARE(model().data(model().index(0), CertificadoModel::CertificateConnection).toBool(),
             true);

    // Removing the connection leaves the shown row in place; it disappears with the next
    // loadAll().
    model().removeConnectionCertificate();
    QVERIFY(model().connectionCertificateExists());
    QCOMPARE(model().rowCount(), 1);
    model().loadAll();
    model().stopTimer();
    QCOMPARE(model().rowCount(), 0);
}

void CertificadoModelTest::valueListsApplyTheirConditionsToEverySource()
{
    CertificateDAO marked = record(QStringLiteral("0K"), inDays(30));
    marked.statusDescription = QStringLiteral("Expirado");
    CertificateDAO company = record(QStringLiteral("0L"), inDays(30));
    company.identifier = QStringLiteral("11222333000181");
    m_sources.keychain = {marked, company, record(QStringLiteral("0M"), inDays(-3))};
    m_sources.cards = {record(QStringLiteral("0N"), inDays(30), QStringLiteral("A3")),
                       record(QStringLiteral("0O"), inDays(-1), QStringLiteral("A3"))};
    CertificateTransaction::setConnectionCertificate(record(QStringLiteral("0P"), inDays(1)));

    const auto serials = [this] {
        QStringList listed;
        for (int row = 0; row < model().rowCount(); ++row)
            listed << model().get(row).value(QStringLiteral("serial")).toString();
        return listed;
    };
    model().loadAllValid();
    // The connected 0P leads, followed by the keychain's 0L and the card's 0N. 0M and 0O fall out
    // by date, and 0K by its status description although its date is still good.
    QCOMPARE(serials(), (QStringList{"0P", "0L", "0N"}));
    model().removeAll();
    model().loadAllByLegalIdentifier(QStringLiteral("11222333000181"));
    QCOMPARE(serials(), QStringList{"0L"});
    // These queries don't filter by validity: all six certificates count, and all but the
    // company's 0L share the other identifier, which gives 5.
    QCOMPARE(CertificateTransaction::getCertList().size(), 6);
    QCOMPARE(CertificateTransaction::getCertListByIdentifier(QStringLiteral("52998224725")).size(),
             5);
}
#else
void CertificadoModelTest::loadAllAppendsWithoutEmptying()
{
    store(record(QStringLiteral("01"), inDays(30)));
    model().loadAll();
    // In this build loadAll() appends, so one stored certificate loaded twice gives two rows.
    model().loadAll();
    QCOMPARE(model().rowCount(), 2);
}
#endif

// Runs on a QCoreApplication, so the model tests need no display.
QTEST_GUILESS_MAIN(CertificadoModelTest)
#include "tst_certificado_model.moc"

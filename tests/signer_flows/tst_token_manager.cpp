/*
 * Stores keys and modules in the TokenManager singleton under the serials A, B and C, moves a test
 * clock and checks what is left. The clock stands still unless advanceMinutes() moves it, so
 * expiry depends on the steps of a test and not on how long it runs. The cache outlives a single
 * test, so cleanup() has to empty it.
 */
#include "CertFactory.h"
#include "FreshDatabase.h"

#include "base/Clock.h"
#include "crypto/P11Core.h"
#include "signer_flows/TokenManager.h"

#include <QPointer>
#include <QTest>

#include <openssl/evp.h>

// The key cache against an injected clock: entries live for their minutes,
// and whatever an entry holds is released when the entry goes.
class TokenManagerTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void keyLivesForItsMinutes();
    void zeroMinutesIsAlreadyExpired();
    void secondCreateReplacesKeyAndExpiry();
    void entryOwnsItsKey();
    void deleteTokenReleasesTheModule();
    void hasTokenDropsExpiredEntriesBeforeTheLiveOne();
    void hasTokenWithOnlyExpiredEntriesEmptiesTheCache();
    void clearTokensEmptiesTheCacheWithoutKeychain();

private:
    TokenManager *cache() { return TokenManager::getInstance(); }
    // Moves m_now along with the clock, so calls add up: 4 and then 1 put it five minutes after
    // init().
    void advanceMinutes(int minutes) { Clock::setTestTime(m_now = m_now.addSecs(minutes * 60)); }

    std::unique_ptr<FreshDatabase> m_db;
    QDateTime m_now;
};

void TokenManagerTest::init()
{
    m_db = std::make_unique<FreshDatabase>();
    m_now = QDateTime(QDate(2026, 5, 4), QTime(10, 0));
    Clock::setTestTime(m_now);
}

void TokenManagerTest::cleanup()
{
    // A test that leaves an entry under another serial must add it here, or the next test starts
    // with it in the cache.
    for (const char *serial : {"A", "B", "C"})
        cache()->deleteToken(serial);
    Clock::setTestTime(QDateTime());
    m_db.reset();
}

void TokenManagerTest::keyLivesForItsMinutes()
{
    EVP_PKEY *key = CertFactory::sharedRsaKey();
    cache()->createToken("A", key, 5);
    advanceMinutes(4);
    QCOMPARE(cache()->getPkey("A"), key);
    // Four minutes into five the key is there, at exactly five it is gone. The size of 0 before
    // hasToken() runs shows that the lookup itself removes the entry.
    advanceMinutes(1);
    QCOMPARE(cache()->getPkey("A"), nullptr);
    QCOMPARE(cache()->size(), 0);
    QVERIFY(!cache()->hasToken());
    EVP_PKEY_free(key);
}

void TokenManagerTest::zeroMinutesIsAlreadyExpired()
{
    EVP_PKEY *key = CertFactory::sharedRsaKey();
    cache()->createToken("A", key, 0);
    QCOMPARE(cache()->getPkey("A"), nullptr);
    QCOMPARE(cache()->size(), 0);
    EVP_PKEY_free(key);
}

void TokenManagerTest::secondCreateReplacesKeyAndExpiry()
{
    EVP_PKEY *first = CertFactory::newRsaKey(1024);
    EVP_PKEY *second = CertFactory::newRsaKey(1024);
    cache()->createToken("A", first, 1);
    cache()->createToken("A", second, 10);
    // Five minutes is past the first entry's one and within the second's ten, so the key is found
    // only if the expiry was replaced as well.
    advanceMinutes(5);
    QCOMPARE(cache()->getPkey("A"), second);
    QCOMPARE(cache()->size(), 1);
    EVP_PKEY_free(first);
    EVP_PKEY_free(second);
}

void TokenManagerTest::entryOwnsItsKey()
{
    // The caller's reference goes at once; the cached key must stay usable.
    EVP_PKEY *key = CertFactory::newRsaKey(1024);
    cache()->createToken("A", key, 5);
    EVP_PKEY_free(key);
    EVP_PKEY *cached = cache()->getPkey("A");
    QVERIFY(cached);
    QCOMPARE(EVP_PKEY_get_bits(cached), 1024);
    // Storing the same key again under its serial keeps it alive too.
    cache()->createToken("A", cached, 5);
    // The test holds no reference to this key, so a replacement that released the old one before
    // taking the new one would destroy it.
    QCOMPARE(EVP_PKEY_get_bits(cache()->getPkey("A")), 1024);
}

void TokenManagerTest::deleteTokenReleasesTheModule()
{
    QPointer<P11Core> context = new P11Core();
    cache()->createToken("B", context.data(), 5);
    QCOMPARE(cache()->getP11Core("B"), context.data());
    cache()->createToken("B", context.data(), 7);
    // QPointer turns null when its object is destroyed. Storing the same module twice must not
    // delete it, and as no event loop runs in between, deleteToken() must destroy it at once.
    QVERIFY(!context.isNull());
    cache()->deleteToken("B");
    QVERIFY(context.isNull());

    QPointer<P11Core> expired = new P11Core();
    cache()->createToken("C", expired.data(), 1);
    advanceMinutes(2);
    QCOMPARE(cache()->getP11Core("C"), nullptr);
    QVERIFY(expired.isNull());
}

void TokenManagerTest::hasTokenDropsExpiredEntriesBeforeTheLiveOne()
{
    EVP_PKEY *key = CertFactory::sharedRsaKey();
    cache()->createToken("A", key, 1);
    cache()->createToken("B", key, 1);
    cache()->createToken("C", key, 10);
    advanceMinutes(2);
    QVERIFY(cache()->hasToken());
    // A and B ended at minute 1 and C runs to 10; a size of 1 shows that hasToken() removed the
    // expired two instead of skipping them.
    QCOMPARE(cache()->size(), 1);
    QCOMPARE(cache()->getPkey("C"), key);
    EVP_PKEY_free(key);
}

void TokenManagerTest::hasTokenWithOnlyExpiredEntriesEmptiesTheCache()
{
    EVP_PKEY *key = CertFactory::sharedRsaKey();
    cache()->createToken("A", key, 1);
    cache()->createToken("B", key, 2);
    advanceMinutes(3);
    QVERIFY(!cache()->hasToken());
    QCOMPARE(cache()->size(), 0);
    EVP_PKEY_free(key);
}

void TokenManagerTest::clearTokensEmptiesTheCacheWithoutKeychain()
{
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    EVP_PKEY *key = CertFactory::sharedRsaKey();
    cache()->createToken("A", key, 10);
    cache()->createToken("B", key, 10);
    cache()->clearTokens();
    QCOMPARE(cache()->size(), 0);
    QVERIFY(!cache()->hasToken());
    QVERIFY(!cache()->hasPscToken());
    EVP_PKEY_free(key);
}

QTEST_MAIN(TokenManagerTest)
#include "tst_token_manager.moc"

/*
 * Runs P11Core::init against a folder of stub modules and one link to SoftHSM, and checks which
 * files were loaded and unloaded, and in what order. initTestCase builds the folder, the token and
 * the log path once. The stub writes its loads and unloads to that log, init() deletes the log
 * before each test, and attempts() reads it back as bare file names. Environment variables steer
 * the stub, so they must be set before the core loads it.
 */
#include "crypto/P11Core.h"
#include "crypto/P11Error.h"
#include "crypto/P11Module.h"
#include "crypto/SmartCard.h"
#include "crypto/SmartCardReader.h"
#include "platform/LinuxModuleLocator.h"

#include "CertFactory.h"
#include "SoftHsmToken.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// The order in which driver files are tried, with a stub module that loads but
// never shows a token, copied under several names into a test module folder.
class TstP11LoadOrder : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void triesFilesInOrderAndUnloadsTokenless();
    void tokenlessModuleAloneGivesNull();
    void slotListingFailureEndsTheSearch();
    void tokenInsertedLaterIsFound();

private:
    QStringList attempts() const;
    QString file(const QString &name) const { return m_modules.path() + QLatin1Char('/') + name; }

    QTemporaryDir m_modules;
    QTemporaryDir m_work;
    LinuxModuleLocator m_locator{QStringList{}};
    std::unique_ptr<SoftHsmToken> m_token;
    std::unique_ptr<TestIdentity> m_identity;
};

void TstP11LoadOrder::initTestCase()
{
    const QString stub = QStringLiteral(SIGNER_P11_STUB_MODULE);
    // Real copies rather than links: the dynamic loader knows a file by its inode, so links to one
    // stub would share a single loaded object.
    for (const QString name : {"libalpha.so", "alpha.so", "libbeta.so", "gamma.so"})
        QVERIFY(QFile::copy(stub, file(name)));
    // A link with the bare name "beta" sits beside the stub libbeta.so, so the result shows which
    // of the two is tried first.
    QVERIFY(QFile::link(QStringLiteral(SIGNER_SOFTHSM2_MODULE), file(QStringLiteral("beta"))));
    m_locator.addTestFolder(m_modules.path());
    m_identity = std::make_unique<TestIdentity>();
    m_token = std::make_unique<SoftHsmToken>(QStringLiteral(SIGNER_SOFTHSM2_MODULE));
    const QString error = m_token->create(*m_identity);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    qputenv("SIGNER_P11_STUB_LOG", QFile::encodeName(m_work.filePath(QStringLiteral("stub.log"))));
}

void TstP11LoadOrder::init()
{
    QFile::remove(m_work.filePath(QStringLiteral("stub.log")));
    // slotListingFailureEndsTheSearch leaves this variable set; without the reset, later tests
    // would fail while listing slots.
    qunsetenv("SIGNER_P11_STUB_FAIL_SLOTS");
}

QStringList TstP11LoadOrder::attempts() const
{
    QFile log(m_work.filePath(QStringLiteral("stub.log")));
    // No log since init() means that no stub was loaded, which reads as an empty list.
    if (!log.open(QIODevice::ReadOnly))
        return {};
    QStringList lines =
        QString::fromLocal8Bit(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // The log holds resolved paths, so the folder is resolved too before it is cut: "load
    // <folder>/alpha.so" becomes "load alpha.so".
    for (QString &line : lines)
        line.replace(QFileInfo(m_modules.path()).canonicalFilePath() + QLatin1Char('/'), QString());
    return lines;
}

void TstP11LoadOrder::triesFilesInOrderAndUnloadsTokenless()
{
    P11Core core(&m_locator, nullptr);
    const QString loaded = core.init(QStringList{"alpha", "beta"});
    QCOMPARE(loaded, QFileInfo(QStringLiteral(SIGNER_SOFTHSM2_MODULE)).canonicalFilePath());
    // No line for libbeta.so: the exact name "beta" won before the decorated names were tried.
    QCOMPARE(attempts(), (QStringList{"load libalpha.so", "unload libalpha.so", "load alpha.so",
                                      "unload alpha.so"}));
    QCOMPARE(P11Module::referencesTo(QFileInfo(file("libalpha.so")).canonicalFilePath()), 0);
    // Must be checked while core is alive, since it holds the one remaining reference.
    QCOMPARE(P11Module::referencesTo(loaded), 1);
}

void TstP11LoadOrder::tokenlessModuleAloneGivesNull()
{
    P11Core core(&m_locator, nullptr);
    QVERIFY(core.init(QStringList{"gamma"}).isNull());
    QCOMPARE(attempts(), (QStringList{"load gamma.so", "unload gamma.so"}));
    QVERIFY(core.modulePath().isEmpty());
}

void TstP11LoadOrder::slotListingFailureEndsTheSearch()
{
    qputenv("SIGNER_P11_STUB_FAIL_SLOTS", "1");
    {
        // The inner scope destroys core before the log is read, so the module must be unloaded by
        // then even though init() threw.
        P11Core core(&m_locator, nullptr);
        try {
            // "beta" would have given a token, so the exception itself proves that the search
            // stopped at gamma.
            core.init(QStringList{"gamma", "beta"});
            QFAIL("no error");
        } catch (const P11Error &error) {
            QVERIFY2(error.getErrorMessage().startsWith(QStringLiteral("Error loading slots:")),
                     qPrintable(error.getErrorMessage()));
            QCOMPARE(error.getErrorCode(), 0UL);
        }
    }
    QCOMPARE(attempts(), (QStringList{"load gamma.so", "unload gamma.so"}));
}

void TstP11LoadOrder::tokenInsertedLaterIsFound()
{
    // The marker file plays the token: the stub shows one once this file exists.
    const QString marker = m_work.filePath(QStringLiteral("token-inserted"));
    qputenv("SIGNER_P11_STUB_TOKEN", QFile::encodeName(marker));
    P11Core core(&m_locator, nullptr);
    QVERIFY(core.init(QStringLiteral("gamma")));
    QVERIFY(core.loadSmartCardReaders().isEmpty());
    QVERIFY(!core.findSmartCardReader(QStringLiteral("STUB0001")));

    QVERIFY(
        !CertFactory::writeFile(m_work.path(), QStringLiteral("token-inserted"), "1").isEmpty());
    // The same core finds the token without a second init(), so slots are listed afresh on a
    // lookup.
    SmartCardReader *reader = core.findSmartCardReader(QStringLiteral("STUB0001"));
    QVERIFY(reader);
    QCOMPARE(reader->getSmartCard()->getLabel(), QStringLiteral("STUB"));
    QCOMPARE(core.getSmartCardReaders(), QList<SmartCardReader *>{reader});
    QFile::remove(marker);
    qunsetenv("SIGNER_P11_STUB_TOKEN");
}

QTEST_GUILESS_MAIN(TstP11LoadOrder)
#include "tst_p11_load_order.moc"

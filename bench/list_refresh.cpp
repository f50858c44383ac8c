// One full certificate-list refresh with a smart card inserted, in
// milliseconds, next to its two costliest parts: the bare PC/SC scan and the
// load of the card's PKCS#11 driver.
//
// Usage: list_refresh [rounds]    (default 20)
// The card is real to the client: a private pcscd with the vpcd reader, a
// virtual card whose ATR the ATR table maps to SoftHSM2, and a SoftHSM2 token
// holding an ICP-Brasil-style certificate. Started outside that rig, the
// program runs itself again under tests/support/run-test.sh with the "pcsc"
// rig (root is needed for its private mount namespace). Run by hand; not a test.
#include "CertificadoModel.h"
#include "crypto/OpenSslProviders.h"
#include "crypto/P11Core.h"
#include "crypto/PCSCScan.h"
#include "crypto/SCBinder.h"
#include "dao/KeychainCertificateSource.h"
#include "dao/SOCertificateDao.h"
#include "dao/SmartCardDiscovery.h"

#include "CertFactory.h"
#include "FreshDatabase.h"
#include "PcscWait.h"
#include "SoftHsmToken.h"
#include "VirtualCard.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>
#include <unistd.h>

namespace {

const QByteArray kAtr = QByteArray::fromHex("3B8F8001804F0CA000000306030001000000006A");

int underRig(char *self, int rounds)
{
    const QByteArray runner = QByteArray(SIGNER_TEST_SOURCE_DIR) + "/support/run-test.sh";
    const QByteArray program = QFileInfo(QString::fromLocal8Bit(self)).absoluteFilePath().toLocal8Bit();
    const QByteArray count = QByteArray::number(rounds);
    char *args[] = {const_cast<char *>(runner.constData()), const_cast<char *>("pcsc"),
                    const_cast<char *>(program.constData()), const_cast<char *>(count.constData()), nullptr};
    execv(args[0], args);
    std::perror("cannot start the pcsc rig");
    return 1;
}

// The client logs every scan; only critical lines reach the terminal here.
void quiet(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtCriticalMsg || type == QtFatalMsg)
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

// Mean milliseconds per call, after one call to warm up.
double timed(int rounds, const std::function<void()> &work)
{
    work();
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < rounds; ++i)
        work();
    return double(timer.nsecsElapsed()) / 1e6 / rounds;
}

} // namespace

int main(int argc, char **argv)
{
    const int rounds = argc > 1 ? qMax(1, atoi(argv[1])) : 20;
    if (VirtualCard::rigPort() == 0)
        return underRig(argv[0], rounds);

    QCoreApplication app(argc, argv);
    qInstallMessageHandler(quiet);
    OpenSslProviders::load();
    FreshDatabase db;
    TestIdentity identity;
    SoftHsmToken token(QStringLiteral(SIGNER_SOFTHSM2_MODULE));
    const QString error = token.create(identity, QStringLiteral("A3TEST"), QStringLiteral("582046"));
    if (!error.isEmpty()) {
        std::fprintf(stderr, "token: %s\n", qPrintable(error));
        return 1;
    }
    QTemporaryDir installation;
    const QString atr = QString::fromLatin1(kAtr.toHex(' ').toUpper());
    CertFactory::writeFile(installation.path(), QStringLiteral("knowns_atr"),
                           atr.toLatin1() + ":softhsm2:LINUX_OS\n");
    SCBinder::setInstallationFolderForTests(installation.path());
    VirtualCard card(kAtr);
    if (!card.insert() || waitForAtrs({atr}) != QStringList{atr}) {
        std::fprintf(stderr, "the virtual card did not show up in the reader\n");
        return 1;
    }

    SOCertificateDao keychain;
    SmartCardDiscovery discovery;
    KeychainCertificateSource::install(&keychain);
    SmartCardCertificateSource::install(&discovery);
    CertificadoModel model;

    int rows = 0;
    const double scanMs = timed(rounds, [] {
        PCSCScan scan;
        scan.init();
        scan.getATRs();
    });
    const double loadMs = timed(rounds, [] {
        P11Core core;
        core.init(QStringList{QStringLiteral("softhsm2")});
    });
    const double refreshMs = timed(rounds, [&] {
        model.loadAll();
        rows = model.getLength();
    });
    model.stopTimer();
    SmartCardCertificateSource::install(nullptr);
    KeychainCertificateSource::install(nullptr);

    std::printf("rounds: %d, rows listed: %d\n", rounds, rows);
    std::printf("bare PC/SC scan:        %8.2f ms\n", scanMs);
    std::printf("driver module load:     %8.2f ms\n", loadMs);
    std::printf("full list refresh:      %8.2f ms\n", refreshMs);
    std::printf("refresh / (scan + load): %7.2f\n", refreshMs / (scanMs + loadMs));
    return rows == 1 ? 0 : 1;
}

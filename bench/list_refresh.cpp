// One refresh of the certificates page's list (the 3-second refresh) that
// finds one identity added to the keychain, with a smart card inserted and a
// filled keychain: from the refresh's start until the list shows the new row
// (the keychain listed off the window's thread, then the rows reloaded),
// against what a bare program pays to list the same sources itself: one
// PC/SC look at the readers, the token's certificates read through direct
// PKCS#11 calls (module opened with dlopen) and the keychain's user
// certificates listed through NSS. The identity is added outside the timing.
// The phases take turns in every round, so load from other processes hits
// them alike. While the refresh runs, the longest the window's thread goes
// without turning its event loop is recorded.
// ratio = refresh time / bare listing time (at most 1.50 wanted), and the
// window's thread never held more than 50 ms.
//
// Usage: list_refresh [rounds, default 10] [keychain identities, default 200]
// scripts/bench.sh runs it at 10, 200 and 2000 identities.
// The card is real to the client: a private pcscd with the vpcd reader, a
// virtual card whose ATR the ATR table maps to SoftHSM2, and a SoftHSM2 token
// holding an ICP-Brasil-style certificate. Started outside that rig, the
// program runs itself again under tests/support/run-test.sh with the "pcsc"
// rig (root is needed for its private mount namespace).

#include "BareKeychain.h"
#include "BareRig.h"
#include "BenchSupport.h"

#include "CertificadoModel.h"

#include <QCoreApplication>

namespace {

const char kName[] = "list_refresh";
constexpr double kLongestHoldMs = 50.0;

// Runs the refresh until the model has that many rows; the time it took.
qint64 refreshUntil(CertificadoModel &model, int rows, qint64 &longestHoldNs)
{
    return Bench::timedUntil([&] { model.tokenVerificationSlot(); },
                             [&] { return model.getLength() == rows; }, longestHoldNs);
}

} // namespace

int main(int argc, char **argv)
{
    Bench::RigMain<QCoreApplication> start(argc, argv, kName, 10);
    if (!start.started())
        return start.exitCode();
    Bench::BareRig &rig = start.rig();
    const int rounds = start.count();
    const int identities = start.identities();

    CertificadoModel model;
    model.loadAll();
    model.stopTimer();
    int rows = model.getLength();
    if (rows != identities + 1)
        return Bench::failed(
            kName, QStringLiteral("%1 rows listed, %2 expected").arg(rows).arg(identities + 1));

    qint64 refreshNs = 0;
    qint64 longestHoldNs = 0;
    qint64 readersNs = 0;
    qint64 tokenNs = 0;
    qint64 keychainNs = 0;
    bool complete = true;
    int added = identities;
    const std::function<void()> phases[] = {
        [&] {
            complete &= Bench::addIdentity(added++);
            refreshNs += refreshUntil(model, ++rows, longestHoldNs);
            model.stopTimer();
        },
        [&] { readersNs += Bench::timed([&] { complete &= rig.bareReaderLook() == 1; }); },
        [&] { tokenNs += Bench::timed([&] { complete &= rig.bareTokenListing() == 1; }); },
        [&] {
            keychainNs +=
                Bench::timed([&] { complete &= Bench::bareKeychainListing(false) >= identities; });
        },
    };
    for (int round = 0; round < rounds; ++round) {
        for (int phase = 0; phase < 4; ++phase)
            phases[(round + phase) % 4]();
    }
    std::printf("bare PC/SC look %.2f ms, bare token listing %.2f ms, bare keychain listing %.2f "
                "ms\n",
                Bench::ms(readersNs) / rounds, Bench::ms(tokenNs) / rounds,
                Bench::ms(keychainNs) / rounds);
    if (!complete || model.getLength() != rows)
        return Bench::failed(kName, QStringLiteral("a listing or the refresh lost certificates"));
    const qint64 bareNs = readersNs + tokenNs + keychainNs;
    const int verdict = Bench::verdict(
        kName,
        QStringLiteral("refresh finding one new identity among %1 in %2 ms (window's thread "
                       "held at most %3 ms)")
            .arg(identities)
            .arg(Bench::ms(refreshNs) / rounds, 0, 'f', 2)
            .arg(Bench::ms(longestHoldNs), 0, 'f', 1),
        QStringLiteral("bare PC/SC + PKCS#11 + NSS listing %1 ms")
            .arg(Bench::ms(bareNs) / rounds, 0, 'f', 2),
        double(refreshNs) / double(qMax<qint64>(bareNs, 1)), 1.5, false);
    return Bench::heldWithin(kName, longestHoldNs, kLongestHoldMs) ? verdict : 2;
}

// One reload of the certificates page's list (the 3-second refresh) that
// finds nothing new, with a smart card inserted and a filled keychain, against
// what a bare program pays to list the same sources itself: one PC/SC look
// at the readers, the token's certificates read through direct PKCS#11 calls
// (module opened with dlopen) and the keychain's user certificates listed
// through NSS. The phases take turns in every round, so load from other
// processes hits them alike.
// ratio = reload time / bare listing time (at most 1.00 wanted).
//
// Usage: list_refresh [rounds, default 30] [keychain identities, default 200]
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

} // namespace

int main(int argc, char **argv)
{
    Bench::RigMain<QCoreApplication> start(argc, argv, kName, 30);
    if (!start.started())
        return start.exitCode();
    Bench::BareRig &rig = start.rig();
    const int rounds = start.count();
    const int identities = start.identities();

    CertificadoModel model;
    model.loadAll();
    model.stopTimer();
    const int rows = model.getLength();
    if (rows != identities + 1)
        return Bench::failed(
            kName, QStringLiteral("%1 rows listed, %2 expected").arg(rows).arg(identities + 1));

    qint64 reloadNs = 0;
    qint64 readersNs = 0;
    qint64 tokenNs = 0;
    qint64 keychainNs = 0;
    bool bareOk = true;
    const std::function<void()> phases[] = {
        [&] { reloadNs += Bench::timed([&] { model.tokenVerificationSlot(); }); },
        [&] { readersNs += Bench::timed([&] { bareOk &= rig.bareReaderLook() == 1; }); },
        [&] { tokenNs += Bench::timed([&] { bareOk &= rig.bareTokenListing() == 1; }); },
        [&] {
            keychainNs +=
                Bench::timed([&] { bareOk &= Bench::bareKeychainListing(false) == identities; });
        },
    };
    for (int round = 0; round < rounds; ++round) {
        for (int phase = 0; phase < 4; ++phase)
            phases[(round + phase) % 4]();
    }
    model.stopTimer();
    std::printf(
        "bare PC/SC look %.2f ms, bare token listing %.2f ms, bare keychain listing %.2f ms\n",
        Bench::ms(readersNs) / rounds, Bench::ms(tokenNs) / rounds, Bench::ms(keychainNs) / rounds);
    const qint64 bareNs = readersNs + tokenNs + keychainNs;
    if (!bareOk || model.getLength() != rows)
        return Bench::failed(kName,
                             QStringLiteral("a bare listing or the reload lost certificates"));
    return Bench::verdict(kName,
                          QStringLiteral("reload of %1 rows %2 ms")
                              .arg(rows)
                              .arg(Bench::ms(reloadNs) / rounds, 0, 'f', 2),
                          QStringLiteral("bare PC/SC + PKCS#11 + NSS listing %1 ms")
                              .arg(Bench::ms(bareNs) / rounds, 0, 'f', 2),
                          double(reloadNs) / double(qMax<qint64>(bareNs, 1)), 1.0, false);
}

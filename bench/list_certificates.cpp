// Start-up's fill of the certificate lists: both lists load everything the
// page shows (the table, the keychain's identities and a smart card's token)
// from sources that have listed nothing yet, the keychain listed off the
// window's thread, as the program's start does it; until both are filled,
// against what a bare program pays to list and parse the same certificates
// itself: one PC/SC look at the readers, the token's certificates read
// through direct PKCS#11 calls (module opened with dlopen) and the keychain's
// user certificates listed through NSS (PK11_ListCerts) and parsed by
// OpenSSL. The phases take turns in every round. Meanwhile the longest the
// window's thread goes without turning its event loop is recorded.
// ratio = fill time / bare time (at most 1.50 wanted), and the window's
// thread never held more than 50 ms.
//
// Usage: list_certificates [rounds, default 20] [keychain identities, default 200]
// scripts/bench.sh runs it at 10, 200 and 2000 identities.
// Runs itself under the pcsc rig like list_refresh.
#include "BareKeychain.h"
#include "BareRig.h"
#include "BenchSupport.h"

#include "CertificadoModel.h"

#include <QCoreApplication>

namespace {

const char kName[] = "list_certificates";
constexpr double kLongestHoldMs = 50.0;

} // namespace

int main(int argc, char **argv)
{
    Bench::RigMain<QCoreApplication> start(argc, argv, kName, 20);
    if (!start.started())
        return start.exitCode();
    Bench::BareRig &rig = start.rig();
    const int rounds = start.count();
    const int identities = start.identities();

    qint64 listNs = 0;
    qint64 longestHoldNs = 0;
    qint64 bareNs = 0;
    bool complete = true;
    const std::function<void()> phases[] = {
        [&] {
            rig.freshSources();
            CertificadoModel certificates;
            CertificadoModel filtered;
            bool filled = false;
            listNs += Bench::timedUntil(
                [&] {
                    CertificadoModel::loadAllOnce({&certificates, &filtered},
                                                  [&] { filled = true; });
                },
                [&] { return filled; }, longestHoldNs);
            certificates.stopTimer();
            filtered.stopTimer();
            complete &= filled && certificates.getLength() == identities + 1
                        && filtered.getLength() == identities + 1;
        },
        [&] { bareNs += Bench::timed([&] { complete &= rig.bareReaderLook() == 1; }); },
        [&] { bareNs += Bench::timed([&] { complete &= rig.bareTokenListing() == 1; }); },
        [&] {
            bareNs +=
                Bench::timed([&] { complete &= Bench::bareKeychainListing(true) == identities; });
        },
    };
    for (int round = 0; round < rounds; ++round) {
        for (int phase = 0; phase < 4; ++phase)
            phases[(round + phase) % 4]();
    }
    if (!complete)
        return Bench::failed(kName, QStringLiteral("a listing missed certificates"));
    const int verdict =
        Bench::verdict(kName,
                       QStringLiteral("start-up fill of two lists of %1 rows %2 ms (window's "
                                      "thread held at most %3 ms)")
                           .arg(identities + 1)
                           .arg(Bench::ms(listNs) / rounds, 0, 'f', 2)
                           .arg(Bench::ms(longestHoldNs), 0, 'f', 1),
                       QStringLiteral("bare PC/SC + PKCS#11 + NSS listing with parsing %1 ms")
                           .arg(Bench::ms(bareNs) / rounds, 0, 'f', 2),
                       double(listNs) / double(qMax<qint64>(bareNs, 1)), 1.5, false);
    return Bench::heldWithin(kName, longestHoldNs, kLongestHoldMs) ? verdict : 2;
}

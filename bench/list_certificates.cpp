// Listing the certificates page: a new list model loads everything the page
// shows (the table, the keychain's identities and a smart card's token) from
// sources that have listed nothing yet, as at start-up, against what a bare
// program pays to list and parse the same certificates itself: one PC/SC
// look at the readers, the token's certificates read through direct PKCS#11
// calls (module opened with dlopen) and the keychain's user certificates
// listed through NSS (PK11_ListCerts) and parsed by OpenSSL. The phases take
// turns in every round.
// ratio = listing time / bare time (at most 1.50 wanted).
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
    qint64 bareNs = 0;
    bool complete = true;
    const std::function<void()> phases[] = {
        [&] {
            rig.freshSources();
            CertificadoModel model;
            listNs += Bench::timed([&] { model.loadAll(); });
            model.stopTimer();
            complete &= model.getLength() == identities + 1;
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
    return Bench::verdict(kName,
                          QStringLiteral("list model of %1 rows %2 ms")
                              .arg(identities + 1)
                              .arg(Bench::ms(listNs) / rounds, 0, 'f', 2),
                          QStringLiteral("bare PC/SC + PKCS#11 + NSS listing with parsing %1 ms")
                              .arg(Bench::ms(bareNs) / rounds, 0, 'f', 2),
                          double(listNs) / double(qMax<qint64>(bareNs, 1)), 1.5, false);
}

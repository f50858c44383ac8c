// A gateway "/signature" request of 500 hashes, from the fake gateway's send
// to the client's answer, in an authorised signature session (the
// session, its dispatcher and its signing are the client's own; the chosen
// certificate's key comes from a scripted choice). The baseline signs the
// same 500 digests with bare EVP_PKEY_sign calls on one context. Rounds
// alternate which side goes first, so load from other processes hits both
// alike; every answer is checked against the certificate.
// ratio = request time / bare time (at most 1.50 wanted).
// Usage: gateway_signature [rounds, default 6]
#include <QApplication>
#include <QJsonDocument>
#include <QRandomGenerator>

#include "BenchSupport.h"
#include "GatewayRig.h"

namespace {

const char kName[] = "gateway_signature";
constexpr int kHashes = 500;

QHash<QString, QString> randomHashes(QList<QByteArray> &digests)
{
    QHash<QString, QString> hashes;
    digests.clear();
    for (int i = 0; i < kHashes; ++i) {
        QByteArray digest(32, Qt::Uninitialized);
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(digest.data()), 8);
        digests << digest;
        hashes.insert(QStringLiteral("h%1").arg(i), QString::fromLatin1(digest.toBase64()));
    }
    return hashes;
}

} // namespace

int main(int argc, char **argv)
{
    Bench::prepareQuietStart();
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? qMax(2, atoi(argv[1])) : 6;
    GatewayRig rig;
    SlotSocket *session =
        rig.listening ? rig.authorize(rig.link("signature_session", 600)) : nullptr;
    const QString token = session ? rig.token() : QString();
    if (token.isEmpty())
        return Bench::failed(kName, QStringLiteral("no authorised session with the fake gateway"));
    EVP_PKEY *key = rig.environment.identity->key();
    const QByteArray pem = rig.environment.identity->certPem();

    qint64 requestNs = 0;
    qint64 bareNs = 0;
    QList<QByteArray> digests;
    for (int round = 0; round < rounds; ++round) {
        const QHash<QString, QString> hashes = randomHashes(digests);
        QJsonObject reply;
        const auto request = [&] {
            requestNs += Bench::timed([&] { reply = rig.sign(token, hashes); });
        };
        const auto bare = [&] {
            bareNs += Bench::timed([&] {
                if (Bench::bareSignAll(key, digests).isEmpty())
                    std::abort();
            });
        };
        if (round % 2 == 0) {
            request();
            bare();
        } else {
            bare();
            request();
        }
        if (GatewayRig::statusOf(reply) != 910 || !rig.gateway.verifySignatures(reply, hashes, pem))
            return Bench::failed(
                kName,
                QStringLiteral("round %1: the answer was not %2 good signatures: %3")
                    .arg(round)
                    .arg(kHashes)
                    .arg(QString::fromUtf8(QJsonDocument(reply).toJson(QJsonDocument::Compact))
                             .left(200)));
    }
    return Bench::verdict(kName,
                          QStringLiteral("%1 requests of %2 hashes in %3 ms")
                              .arg(rounds)
                              .arg(kHashes)
                              .arg(Bench::ms(requestNs), 0, 'f', 0),
                          QStringLiteral("bare EVP_PKEY_sign of the same digests in %1 ms")
                              .arg(Bench::ms(bareNs), 0, 'f', 0),
                          double(requestNs) / double(qMax<qint64>(bareNs, 1)), 1.5, false);
}

// Hashes a large document the way the signing controller does (SHA-256 read
// in pieces) and, in the same process, with a bare loop of read() calls of
// the same piece size into EVP_DigestUpdate. Rounds alternate which side goes
// first; both read from a warm page cache.
// ratio = bare time / client time (at least 0.90 wanted); the resident
// memory the client's hashing adds is read from /proc/self/status (under 32 MiB).
// Usage: hash_document [size, e.g. 1G, 512M or bytes; default 1G]
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include <openssl/evp.h>

#include "BenchSupport.h"
#include "signer_flows/DocumentDigest.h"

namespace {

const char kName[] = "hash_document";
constexpr int kRounds = 4;

qint64 parseSize(const QString &text)
{
    const QChar unit = text.isEmpty() ? QChar() : text.back().toUpper();
    const qint64 factor = unit == 'G'   ? (1LL << 30)
                          : unit == 'M' ? (1LL << 20)
                          : unit == 'K' ? 1024
                                        : 1;
    bool ok = false;
    const qint64 number = (factor == 1 ? text : text.chopped(1)).toLongLong(&ok);
    return ok && number > 0 ? number * factor : -1;
}

// Writes real blocks (no holes) so every byte comes from the file system.
bool writeDocument(const QString &path, qint64 size)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QByteArray block(1 << 20, Qt::Uninitialized);
    QRandomGenerator random(20260517);
    random.fillRange(reinterpret_cast<quint32 *>(block.data()), block.size() / 4);
    for (qint64 written = 0; written < size;) {
        const qint64 piece = std::min<qint64>(block.size(), size - written);
        block[0] = char(written >> 20);
        if (file.write(block.constData(), piece) != piece)
            return false;
        written += piece;
    }
    return file.flush();
}

qint64 statusKiB(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qsizetype(qstrlen(field))).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

// Lets VmHWM start again from the current resident size.
void resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

// The bare loop: read() of the client's piece size straight into the digest.
QString bareDigest(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (fd < 0 || !ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1)
        return QString();
    std::vector<unsigned char> piece(size_t(DocumentDigest::pieceSize));
    ssize_t got = 0;
    while ((got = ::read(fd, piece.data(), piece.size())) > 0)
        EVP_DigestUpdate(ctx.get(), piece.data(), size_t(got));
    ::close(fd);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (got < 0 || EVP_DigestFinal_ex(ctx.get(), digest, &length) != 1)
        return QString();
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char *>(digest), int(length)).toHex());
}

QString clientDigest(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromLatin1(DocumentDigest::sha256(file).toHex());
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const qint64 size =
        parseSize(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("1G"));
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/document.bin");
    if (size <= 0 || !dir.isValid() || !writeDocument(path, size))
        return Bench::failed(kName, QStringLiteral("could not write the document"));

    bareDigest(path); // both then read from a warm page cache
    qint64 bareNs = 0;
    qint64 clientNs = 0;
    qint64 growthKiB = 0;
    QString expected;
    QString actual;
    const auto client = [&] {
        resetPeak();
        const qint64 before = statusKiB("VmRSS:");
        const qint64 ns = Bench::timed([&] { actual = clientDigest(path); });
        growthKiB = std::max(growthKiB, statusKiB("VmHWM:") - before);
        clientNs += ns;
    };
    const auto bare = [&] { bareNs += Bench::timed([&] { expected = bareDigest(path); }); };
    for (int round = 0; round < kRounds; ++round) {
        if (round % 2 == 0) {
            client();
            bare();
        } else {
            bare();
            client();
        }
        if (expected.isEmpty() || actual != expected)
            return Bench::failed(
                kName, QStringLiteral("digests differ (client %1, bare %2)").arg(actual, expected));
    }
    QFile::remove(path);
    const double growthMiB = double(growthKiB) / 1024.0;
    if (growthMiB >= 32.0)
        return Bench::failed(kName,
                             QStringLiteral("resident memory grew by %1 MiB").arg(growthMiB));
    return Bench::verdict(
        kName,
        QStringLiteral("client %1 x %2 MiB in %3 ms, resident growth %4 MiB")
            .arg(kRounds)
            .arg(size >> 20)
            .arg(Bench::ms(clientNs), 0, 'f', 0)
            .arg(growthMiB, 0, 'f', 1),
        QStringLiteral("bare EVP loop in %1 ms").arg(Bench::ms(bareNs), 0, 'f', 0),
        double(bareNs) / double(qMax<qint64>(clientNs, 1)), 0.90, true);
}

// Hashes a large document the way the signing controller does (SHA-256 read
// in pieces) and compares it with `openssl dgst -sha256` over the same file.
// ratio = openssl time / client time (at least 0.90 wanted); the resident
// memory the client's hashing adds is read from /proc/self/status (under 32 MiB).
// Usage: hash_document [size, e.g. 1G, 512M or bytes; default 1G]
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

#include "signer_flows/DocumentDigest.h"

namespace {

constexpr int kRounds = 3;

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

QString opensslDigest(const QString &path, qint64 *elapsedMs)
{
    QElapsedTimer timer;
    timer.start();
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("dgst"), QStringLiteral("-sha256"), QStringLiteral("-r"), path});
    if (!openssl.waitForFinished(-1) || openssl.exitCode() != 0)
        return QString();
    *elapsedMs = timer.elapsed();
    return QString::fromLatin1(openssl.readAllStandardOutput()).split(' ').first().trimmed();
}

QString clientDigest(const QString &path, qint64 *elapsedMs)
{
    QElapsedTimer timer;
    timer.start();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    const QByteArray digest = DocumentDigest::sha256(file);
    *elapsedMs = timer.elapsed();
    return QString::fromLatin1(digest.toHex());
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const qint64 size
        = parseSize(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("1G"));
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/document.bin");
    if (size <= 0 || !dir.isValid() || !writeDocument(path, size)) {
        std::puts("hash_document: could not write the document");
        return 1;
    }

    qint64 ms = 0;
    opensslDigest(path, &ms); // both then read from a warm page cache
    qint64 opensslMs = -1;
    qint64 clientMs = -1;
    qint64 growthKiB = 0;
    QString expected;
    QString actual;
    for (int round = 0; round < kRounds; ++round) {
        expected = opensslDigest(path, &ms);
        opensslMs = opensslMs < 0 ? ms : std::min(opensslMs, ms);
        resetPeak();
        const qint64 before = statusKiB("VmRSS:");
        actual = clientDigest(path, &ms);
        growthKiB = std::max(growthKiB, statusKiB("VmHWM:") - before);
        clientMs = clientMs < 0 ? ms : std::min(clientMs, ms);
    }
    QFile::remove(path);
    if (expected.isEmpty() || actual != expected) {
        std::printf("hash_document: digests differ (client %s, openssl %s)\n", qPrintable(actual),
                    qPrintable(expected));
        return 1;
    }
    const double ratio = double(opensslMs) / double(std::max<qint64>(clientMs, 1));
    const double growthMiB = double(growthKiB) / 1024.0;
    std::printf("hash_document: %lld MiB, client %lld ms, openssl dgst %lld ms, ratio %.2f, "
                "resident growth %.1f MiB\n",
                size >> 20, clientMs, opensslMs, ratio, growthMiB);
    return ratio >= 0.9 && growthMiB < 32.0 ? 0 : 2;
}

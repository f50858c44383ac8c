#pragma once

// Helpers shared by the benchmarks: a quiet log, bare OpenSSL signing, timing
// sums and the one last line every benchmark ends with.

#include <QByteArray>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QList>
#include <QString>
#include <QTimer>
#include <QtGlobal>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <openssl/evp.h>
#include <openssl/rsa.h>

namespace Bench {

// The client logs every step; only critical lines reach the terminal.
inline void quietLog(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtCriticalMsg || type == QtFatalMsg)
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

// Before the application object: offscreen unless told otherwise, quiet log
// (SIGNER_BENCH_LOG=1 keeps every line, for finding out why a run failed).
inline void prepareQuietStart()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("SIGNER_BENCH_LOG"))
        qInstallMessageHandler(quietLog);
}

#if defined(SIGNER_BENCH_RUNNER)
// Runs this program again, with the same arguments, inside the named rigs of
// the tests' runner (as root); returns only when that fails.
inline int runUnderRig(char **argv, const char *rigs)
{
    const QByteArray program =
        QFileInfo(QString::fromLocal8Bit(argv[0])).absoluteFilePath().toLocal8Bit();
    std::vector<char *> args{const_cast<char *>(SIGNER_BENCH_RUNNER), const_cast<char *>(rigs),
                             const_cast<char *>(program.constData())};
    for (char **arg = argv + 1; *arg; ++arg)
        args.push_back(*arg);
    args.push_back(nullptr);
    execv(args[0], args.data());
    std::perror("cannot start the rig");
    return 1;
}
#endif

// For a fake's own thread: the lowest real-time priority, so that when an
// answer is due the fake runs at once instead of waiting behind other
// processes (its wake-up is not the client's time). Without the right to it
// (not root) the thread keeps its normal priority.
inline void wakePromptly()
{
    sched_param param{};
    param.sched_priority = sched_get_priority_min(SCHED_FIFO);
    pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
}

// Before any thread starts: this process's threads (the client's, each
// network manager's, the fake's) all run on the same two cores, so that load
// from other processes hits both sides alike instead of whichever core a
// side's own thread landed on (unpinned, runs of 1000 paired requests
// differed by up to 0.37 in their median ratio, pinned by 0.09).
inline void shareTwoCores()
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0)
        return;
    cpu_set_t two;
    CPU_ZERO(&two);
    for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < 2; ++cpu) {
        if (CPU_ISSET(cpu, &allowed)) {
            CPU_SET(cpu, &two);
            ++taken;
        }
    }
    sched_setaffinity(0, sizeof two, &two);
}

using PkeyCtx = std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)>;

// One signing context as a bare program keeps it: PKCS#1 v1.5 over SHA-256.
inline PkeyCtx signingContext(EVP_PKEY *key)
{
    PkeyCtx ctx(EVP_PKEY_CTX_new(key, nullptr), &EVP_PKEY_CTX_free);
    if (!ctx || EVP_PKEY_sign_init(ctx.get()) <= 0
        || EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) <= 0
        || EVP_PKEY_CTX_set_signature_md(ctx.get(), EVP_sha256()) <= 0)
        ctx.reset();
    return ctx;
}

// Raw signature of a 32-byte digest; empty on failure.
inline QByteArray bareSign(EVP_PKEY_CTX *ctx, const QByteArray &digest)
{
    size_t length = 0;
    if (EVP_PKEY_sign(ctx, nullptr, &length,
                      reinterpret_cast<const unsigned char *>(digest.constData()),
                      size_t(digest.size()))
        <= 0)
        return QByteArray();
    QByteArray signature(qsizetype(length), Qt::Uninitialized);
    if (EVP_PKEY_sign(ctx, reinterpret_cast<unsigned char *>(signature.data()), &length,
                      reinterpret_cast<const unsigned char *>(digest.constData()),
                      size_t(digest.size()))
        <= 0)
        return QByteArray();
    signature.truncate(qsizetype(length));
    return signature;
}

// Bare signing of every digest with one context; fewer signatures than
// digests on failure.
inline QList<QByteArray> bareSignEach(EVP_PKEY *key, const QList<QByteArray> &digests)
{
    PkeyCtx ctx = signingContext(key);
    QList<QByteArray> signatures;
    signatures.reserve(digests.size());
    for (const QByteArray &digest : digests) {
        const QByteArray signature = ctx ? bareSign(ctx.get(), digest) : QByteArray();
        if (signature.isEmpty())
            break;
        signatures << signature;
    }
    return signatures;
}

// The same; only the last signature, empty on failure.
inline QByteArray bareSignAll(EVP_PKEY *key, const QList<QByteArray> &digests)
{
    const QList<QByteArray> signatures = bareSignEach(key, digests);
    return signatures.size() == digests.size() && !signatures.isEmpty() ? signatures.last()
                                                                        : QByteArray();
}

// Nanoseconds one call of work takes.
inline qint64 timed(const std::function<void()> &work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return timer.nsecsElapsed();
}

// Round number round of a paired measurement: the two sides take turns at
// going first, so that load from other processes hits both alike.
inline void inTurn(int round, const std::function<void()> &one, const std::function<void()> &other)
{
    if (round % 2 == 0) {
        one();
        other();
    } else {
        other();
        one();
    }
}

inline double ms(qint64 ns)
{
    return double(ns) / 1e6;
}

inline double median(QList<double> values)
{
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    const qsizetype middle = values.size() / 2;
    return values.size() % 2 ? values.at(middle) : (values.at(middle - 1) + values.at(middle)) / 2;
}

// The median of the ratios numerator[i] / denominator[i] of paired runs.
inline double pairedMedian(const QList<qint64> &numerators, const QList<qint64> &denominators)
{
    QList<double> ratios;
    for (qsizetype i = 0; i < numerators.size() && i < denominators.size(); ++i)
        ratios << double(numerators.at(i)) / double(qMax<qint64>(denominators.at(i), 1));
    return median(ratios);
}

// The median of nanosecond times, in milliseconds.
inline double medianMs(const QList<qint64> &values)
{
    return median(QList<double>(values.cbegin(), values.cend())) / 1e6;
}

// Nanoseconds from start() until done() holds, the event loop turning
// meanwhile (a minute at most); longestHoldNs keeps the longest the window's
// thread went without a turn of its event loop.
inline qint64 timedUntil(const std::function<void()> &start, const std::function<bool()> &done,
                         qint64 &longestHoldNs)
{
    QEventLoop loop;
    QTimer everyTurn;
    QElapsedTimer sinceTurn;
    QObject::connect(&everyTurn, &QTimer::timeout, &loop, [&] {
        longestHoldNs = qMax(longestHoldNs, sinceTurn.nsecsElapsed());
        sinceTurn.restart();
        if (done())
            loop.quit();
    });
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    return timed([&] {
        sinceTurn.start();
        start();
        everyTurn.start(0);
        loop.exec();
    });
}

// The line saying the window's thread was held longer than goalMs, if it was.
inline bool heldWithin(const char *name, qint64 longestHoldNs, double goalMs)
{
    if (ms(longestHoldNs) <= goalMs)
        return true;
    std::printf("%s: the window's thread was held %.1f ms (goal <= %.0f) BELOW GOAL\n", name,
                ms(longestHoldNs), goalMs);
    std::fflush(stdout);
    return false;
}

// The last line: what was measured against its baseline, and the ratio.
// Higher ratios are better when higherIsBetter, lower otherwise; the exit
// code is 0 when the goal is met and 2 when it is not.
inline int verdict(const char *name, const QString &measured, const QString &baseline, double ratio,
                   double goal, bool higherIsBetter, const char *unit = "")
{
    const bool met = higherIsBetter ? ratio >= goal : ratio <= goal;
    std::printf("%s: %s, baseline %s, ratio %.2f%s (goal %s %.2f)%s\n", name, qPrintable(measured),
                qPrintable(baseline), ratio, unit, higherIsBetter ? ">=" : "<=", goal,
                met ? "" : " BELOW GOAL");
    std::fflush(stdout);
    return met ? 0 : 2;
}

inline int failed(const char *name, const QString &why)
{
    std::printf("%s: failed: %s\n", name, qPrintable(why));
    std::fflush(stdout);
    return 1;
}

} // namespace Bench

#pragma once

// Helpers shared by the benchmarks: a quiet log, bare OpenSSL signing, timing
// sums and the one last line every benchmark ends with.

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <cstdio>
#include <functional>
#include <memory>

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

// Bare signing of every digest with one context; the last signature, empty on failure.
inline QByteArray bareSignAll(EVP_PKEY *key, const QList<QByteArray> &digests)
{
    PkeyCtx ctx = signingContext(key);
    QByteArray last;
    for (const QByteArray &digest : digests) {
        last = ctx ? bareSign(ctx.get(), digest) : QByteArray();
        if (last.isEmpty())
            return last;
    }
    return last;
}

// Nanoseconds one call of work takes.
inline qint64 timed(const std::function<void()> &work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return timer.nsecsElapsed();
}

inline double ms(qint64 ns)
{
    return double(ns) / 1e6;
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

#pragma once

#include "BenchSupport.h"
#include "FakeSignatureServer.h"

#include <QMetaObject>
#include <QSemaphore>
#include <QThread>

#include <pthread.h>
#include <time.h>

// The fake signature server on a thread of its own, so that its parsing and
// checking never takes time from the client's thread; the thread wakes
// promptly (see Bench::wakePromptly). Everything the bench
// asks of it runs on that thread (call()).
class FakeServerThread : public QThread
{
public:
    ~FakeServerThread() override
    {
        quit();
        wait();
    }

    // Starts the thread and the listener; false when it does not listen.
    bool startServer()
    {
        start();
        m_ready.acquire();
        return m_server != nullptr;
    }

    QString baseUrl() const { return m_baseUrl; }

    // CPU nanoseconds the fake's thread has used so far: a timed side that
    // waits for the fake subtracts what the fake spent meanwhile.
    qint64 cpuNs() const
    {
        timespec used{};
        if (clock_gettime(m_clock, &used) != 0)
            return 0;
        return qint64(used.tv_sec) * 1000000000 + used.tv_nsec;
    }

    // Runs work(server) on the server's thread and returns its result.
    template <typename Work>
    auto call(Work work) -> decltype(work(std::declval<FakeSignatureServer &>()))
    {
        using Result = decltype(work(std::declval<FakeSignatureServer &>()));
        if constexpr (std::is_void_v<Result>) {
            QMetaObject::invokeMethod(
                m_server, [&] { work(*m_server); }, Qt::BlockingQueuedConnection);
        } else {
            Result result{};
            QMetaObject::invokeMethod(
                m_server, [&] { result = work(*m_server); }, Qt::BlockingQueuedConnection);
            return result;
        }
    }

    // A transaction ready for phase 1 with that many hashes.
    QString addTransaction(int hashes)
    {
        return call([hashes](FakeSignatureServer &server) {
            server.setHashesPerTransaction(hashes);
            return server.addTransaction(QStringLiteral("CADES"), QStringLiteral("ZG9jdW1lbnRv"));
        });
    }

    // Signatures of the transaction the fake found valid.
    int validSignatures(const QString &code)
    {
        return call([code](FakeSignatureServer &server) {
            int valid = 0;
            for (const FakeSignatureServer::Check &check : server.checks())
                valid += check.code == code && check.valid ? 1 : 0;
            return valid;
        });
    }

protected:
    void run() override
    {
        pthread_getcpuclockid(pthread_self(), &m_clock);
        Bench::wakePromptly();
        FakeSignatureServer server;
        if (server.listen()) {
            m_server = &server;
            m_baseUrl = server.baseUrl();
        }
        m_ready.release();
        if (m_server)
            exec();
        m_server = nullptr;
    }

private:
    FakeSignatureServer *m_server = nullptr;
    QString m_baseUrl;
    clockid_t m_clock = CLOCK_THREAD_CPUTIME_ID;
    QSemaphore m_ready;
};

// A gateway "/signature" request over wss, as users run it: the fake gateway
// serves TLS on port 443 of its own address with a certificate issued by a
// throw-away CA, and the client's session dials the gateway its server names
// and trusts it through the system's trusted folder (inside the netns rig,
// the CA alone is mounted there and the hosts file names the gateway). The
// session, its dispatcher, its TLS and its signing are the client's own; the
// chosen certificate's key comes from a scripted choice. The fake runs on a
// thread of its own and is driven by its signals only: a request is timed on
// the fake's thread from just before it is sent to the client's answer
// parsed, less the CPU time the fake's thread spent meanwhile (building,
// encrypting, decrypting and parsing its frames). The baseline signs the same
// digests with bare EVP_PKEY_sign calls on one context. Rounds alternate
// which side goes first, so load from other processes hits both alike;
// every answer is checked against the certificate.
// ratio = median over rounds of request time / bare time (at most 1.50 wanted).
// Usage: gateway_signature [rounds, default 20] [hashes per request, default 500]
#include <QApplication>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QSemaphore>
#include <QSslConfiguration>
#include <QThread>
#include <QTimer>
#include <QUrlQuery>

#include "BenchSupport.h"
#include "CertFactory.h"
#include "Config.h"
#include "FakeCertificateChoice.h"
#include "FakeGateway.h"
#include "FreshDatabase.h"
#include "GatewayTls.h"
#include "crypto/OpenSslProviders.h"
#include "gateway/ConexaoModel.h"
#include "gateway/GatewayEnvironment.h"
#include "gateway/SlotSocket.h"
#include "valmorinde/MessageReceiver.h"

#include <pthread.h>
#include <time.h>

namespace {

const char kName[] = "gateway_signature";
const QString kServer = QStringLiteral("https://assinador.valmorinde.com.br");
const QString kGatewayHost = QStringLiteral("assinadorv.valmorinde.com.br");
const QString kRedirect = QStringLiteral("https://requester.example/callback");
const QString kState = QStringLiteral("state-bench");

// The program's own surroundings (trust, dialling, clock) but the scripted
// certificate choice; no notifications are fetched.
class BenchEnvironment : public GatewayEnvironment
{
public:
    GatewayCertificateChoice *createChoice(QObject *parent) const override
    {
        return new FakeCertificateChoice(identity, FakeCertificateChoice::Outcome::Load,
                                         FakeCertificateChoice::KeyFault::None, parent);
    }
    bool applicationActive() const override { return true; }
    void fetchNotifications(QObject *) const override {}

    std::shared_ptr<TestIdentity> identity = std::make_shared<TestIdentity>();
};

// The fake gateway on a thread of its own, waking promptly. A timed request records, on that
// thread, the wall clock and the thread's CPU clock just before it is sent and
// when its answer has been parsed.
class GatewayThread : public QThread
{
public:
    explicit GatewayThread(const QSslConfiguration &tls) : m_tls(tls) {}
    ~GatewayThread() override
    {
        quit();
        wait();
    }

    bool startGateway(const QString &challenge)
    {
        m_challenge = challenge;
        start();
        m_ready.acquire();
        return m_gateway != nullptr;
    }

    FakeGateway *gateway() const { return m_gateway; }

    // Runs work(gateway) on the gateway's thread and returns its result.
    template <typename Work>
    auto call(Work work) -> decltype(work(std::declval<FakeGateway &>()))
    {
        decltype(work(std::declval<FakeGateway &>())) result{};
        QMetaObject::invokeMethod(
            m_gateway, [&] { result = work(*m_gateway); }, Qt::BlockingQueuedConnection);
        return result;
    }

    // Sends a request (send, run on the gateway's thread, returns its id) and
    // waits, without polling, for the client's answer to it; empty after a
    // minute without one.
    QJsonObject exchange(const std::function<QString(FakeGateway &)> &send)
    {
        QEventLoop loop;
        QJsonObject answer;
        QString awaited;
        // Frames reach this thread queued, after the id below is known.
        QObject::connect(m_gateway, &FakeGateway::frameReceived, &loop,
                         [&](const QJsonObject &frame) {
                             if (frame.contains(QLatin1String("request"))
                                 || frame.value(QLatin1String("request_id")).toString() != awaited)
                                 return;
                             answer = frame;
                             loop.quit();
                         });
        awaited = call(send);
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        loop.exec();
        return answer;
    }

    // Runs trigger, then waits, without polling, for the client's request of that name.
    bool awaitRequest(const QString &name, const std::function<void()> &trigger)
    {
        QEventLoop loop;
        bool seen = false;
        QObject::connect(m_gateway, &FakeGateway::frameReceived, &loop,
                         [&](const QJsonObject &frame) {
                             if (frame.value(QLatin1String("request")).toString() != name)
                                 return;
                             seen = true;
                             loop.quit();
                         });
        trigger();
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        if (!seen)
            loop.exec();
        return seen;
    }

    // The answer to a "/signature" request of these hashes; ns gets the
    // request's time less the fake's CPU time, -1 without an answer.
    QJsonObject sign(const QString &token, const QHash<QString, QString> &hashes, qint64 &ns)
    {
        QJsonArray entries;
        for (auto it = hashes.cbegin(); it != hashes.cend(); ++it)
            entries.append(QJsonObject{{"id", it.key()}, {"hash", it.value()}});
        const QJsonObject payload{{"hashes", entries}, {"certificate_alias", QString()}};
        const QJsonObject reply = exchange([&](FakeGateway &gateway) {
            m_answerWall = -1;
            m_sentWall = wallNs();
            m_sentCpu = cpuNs();
            m_awaited =
                gateway.sendRequest("/signature", payload, QJsonObject{{"access_token", token}});
            return m_awaited;
        });
        ns = reply.isEmpty() || m_answerWall < 0
                 ? -1
                 : (m_answerWall - m_sentWall) - (m_answerCpu - m_sentCpu);
        return reply;
    }

protected:
    void run() override
    {
        pthread_getcpuclockid(pthread_self(), &m_clock);
        Bench::wakePromptly();
        FakeGateway gateway(m_tls);
        if (gateway.listen(QHostAddress(QStringLiteral("127.0.0.2")), 443)) {
            gateway.expectLink(m_challenge, kState);
            // Connected first: runs on this thread before any other receiver hears of the frame.
            connect(&gateway, &FakeGateway::frameReceived, &gateway,
                    [this](const QJsonObject &frame) {
                        if (frame.contains(QLatin1String("request"))
                            || frame.value(QLatin1String("request_id")).toString() != m_awaited)
                            return;
                        m_answerWall = wallNs();
                        m_answerCpu = cpuNs();
                    });
            m_gateway = &gateway;
        }
        m_ready.release();
        if (m_gateway)
            exec();
        m_gateway = nullptr;
    }

private:
    static qint64 wallNs()
    {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
    }
    qint64 cpuNs() const
    {
        timespec used{};
        clock_gettime(m_clock, &used);
        return qint64(used.tv_sec) * 1000000000 + used.tv_nsec;
    }

    QSslConfiguration m_tls;
    QString m_challenge;
    FakeGateway *m_gateway = nullptr;
    QSemaphore m_ready;
    clockid_t m_clock = CLOCK_THREAD_CPUTIME_ID;
    QString m_awaited;
    qint64 m_sentWall = 0;
    qint64 m_sentCpu = 0;
    qint64 m_answerWall = -1;
    qint64 m_answerCpu = 0;
};

QByteArray link(const QString &challenge)
{
    QUrlQuery query;
    const auto add = [&query](const char *name, const QString &value) {
        query.addQueryItem(QString::fromLatin1(name),
                           QString::fromLatin1(QUrl::toPercentEncoding(value)));
    };
    add("response_type", QStringLiteral("code"));
    add("client_id", QStringLiteral("client-bench"));
    add("code_challenge", challenge);
    add("code_challenge_method", QStringLiteral("S256"));
    add("redirect_uri", kRedirect);
    add("scope", QStringLiteral("signature_session"));
    add("state", kState);
    add("lifetime", QStringLiteral("3600"));
    add("ozm_url", kServer);
    return "ozm://signer.valmorinde.com.br/oauth/authorize?"
           + query.toString(QUrl::FullyEncoded).toLatin1();
}

QHash<QString, QString> randomHashes(int count, QList<QByteArray> &digests)
{
    QHash<QString, QString> hashes;
    digests.clear();
    for (int i = 0; i < count; ++i) {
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
    if (qEnvironmentVariableIsEmpty("SIGNER_TEST_HOSTS"))
        return Bench::runUnderRig(argv, "netns");
    Bench::shareTwoCores();
    Bench::prepareQuietStart();
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? qMax(2, atoi(argv[1])) : 20;
    const int perRequest = argc > 2 ? qMax(1, atoi(argv[2])) : 500;
    OpenSslProviders::load();
    QSslConfiguration tls;
    const QString problem = nameAndTrustTheGateway(kGatewayHost, tls);
    if (!problem.isEmpty())
        return Bench::failed(kName, problem);

    FreshDatabase database;
    Config::setConfigValue(Config::HOST, kServer);
    BenchEnvironment environment;
    environment.timings = {600000, 600000, 1, 1};
    ConexaoModel model(static_cast<QObject *>(nullptr));
    model.setEnvironment(&environment);
    MessageReceiver receiver(&model);
    const FakeGateway::Pkce pkce = FakeGateway::makePkce();
    GatewayThread gateway(tls);
    if (!gateway.startGateway(pkce.challenge))
        return Bench::failed(kName, QStringLiteral("the fake gateway does not listen on 443"));

    // The link as a later launch hands it over; the session identifies and authorises.
    const bool authorised = gateway.awaitRequest(QStringLiteral("/authorize"), [&] {
        receiver.receivedMessage(7, "/usr/bin/Valmorinde " + link(pkce.challenge));
    });
    const QJsonObject tokenReply = authorised ? gateway.exchange([&](FakeGateway &fake) {
        const QJsonObject payload{
            {"code", QJsonObject{{"value", fake.sessionCode()}, {"verifier", pkce.verifier}}},
            {"redirect_uri", kRedirect}};
        return fake.sendRequest("/token", payload);
    })
                                              : QJsonObject();
    const QString token = tokenReply.value("payload").toObject().value("access_token").toString();
    if (token.isEmpty())
        return Bench::failed(kName, QStringLiteral("no authorised session over wss"));
    if (model.rowCount() != 1 || !model.sockets().first()->getWsHost().startsWith("wss://"))
        return Bench::failed(kName, QStringLiteral("the session is not over wss"));

    EVP_PKEY *key = environment.identity->key();
    const QByteArray pem = environment.identity->certPem();
    QList<qint64> requestNs;
    QList<qint64> bareNs;
    QList<QByteArray> digests;
    for (int round = 0; round < rounds; ++round) {
        const QHash<QString, QString> hashes = randomHashes(perRequest, digests);
        QJsonObject reply;
        Bench::inTurn(
            round,
            [&] {
                qint64 ns = -1;
                reply = gateway.sign(token, hashes, ns);
                requestNs << ns;
            },
            [&] {
                bareNs << Bench::timed([&] {
                    if (Bench::bareSignAll(key, digests).isEmpty())
                        std::abort();
                });
            });
        const QString problems = gateway.call(
            [](FakeGateway &fake) { return fake.problems().join(QStringLiteral("; ")); });
        const int status = reply.value("status").toObject().value("code").toInt(-1);
        const bool good =
            requestNs.last() >= 0 && status == 910 && gateway.call([&](FakeGateway &fake) {
                return fake.verifySignatures(reply, hashes, pem);
            });
        if (!good)
            return Bench::failed(
                kName,
                QStringLiteral("round %1: the answer was not %2 good signatures: %3 %4")
                    .arg(round)
                    .arg(perRequest)
                    .arg(QString::fromUtf8(QJsonDocument(reply).toJson(QJsonDocument::Compact))
                             .left(200),
                         problems));
    }
    return Bench::verdict(kName,
                          QStringLiteral("median wss request of %1 hashes %2 ms (%3 rounds)")
                              .arg(perRequest)
                              .arg(Bench::medianMs(requestNs), 0, 'f', 2)
                              .arg(rounds),
                          QStringLiteral("bare EVP_PKEY_sign of the same digests: median %1 ms")
                              .arg(Bench::medianMs(bareNs), 0, 'f', 2),
                          Bench::pairedMedian(requestNs, bareNs), 1.5, false);
}

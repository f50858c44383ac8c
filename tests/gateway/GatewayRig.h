/*
 * Puts a gateway session under test between a fake gateway and a scripted certificate choice. The
 * constructor starts the gateway, tells it which link to expect and gives the model its
 * environment before a link can arrive. open() then sends a link through the receiver and returns
 * the listed session, authorize() also waits for the authorisation request, and token(),
 * discover() and sign() play the requester's calls, each waiting for its reply. An access token
 * from token() is what discover() and sign() expect as their first argument.
 */
#pragma once

#include "FakeCertificateChoice.h"
#include "FakeGateway.h"
#include "FreshDatabase.h"
#include "Wait.h"
#include "gateway/ConexaoModel.h"
#include "gateway/GatewayEnvironment.h"
#include "gateway/GatewayHost.h"
#include "gateway/SlotSocket.h"
#include "valmorinde/MessageReceiver.h"

#include "Config.h"

#include <QAbstractItemModelTester>
#include <QJsonArray>
#include <QTest>
#include <QUrl>
#include <QUrlQuery>

// The session's surroundings in tests: the fake gateway's address for every
// trusted gateway, the scripted certificate choice, a clock that can be moved on and
// millisecond timers.
class TestGatewayEnvironment : public GatewayEnvironment
{
public:
    QUrl resolve(const QUrl &) const override { return address; }
    GatewayCertificateChoice *createChoice(QObject *parent) const override
    {
        if (!choiceAvailable)
            return nullptr;
        // The script is read when the choice is created: changing outcome or keyFault later does
        // not reach a choice that already exists.
        return new FakeCertificateChoice(identity, outcome, keyFault, parent);
    }
    // Real time keeps running under the offset: with 3600 the session sees a clock one hour ahead.
    QDateTime now() const override { return QDateTime::currentDateTime().addSecs(offsetSeconds); }
    bool applicationActive() const override { return true; }
    bool allowsPlainTransport() const override { return true; }
    void fetchNotifications(QObject *) const override { ++notificationFetches; }

    QUrl address;
    std::shared_ptr<TestIdentity> identity;
    FakeCertificateChoice::Outcome outcome = FakeCertificateChoice::Outcome::Load;
    FakeCertificateChoice::KeyFault keyFault = FakeCertificateChoice::KeyFault::None;
    bool choiceAvailable = true;
    qint64 offsetSeconds = 0;
    mutable int notificationFetches = 0;
};

// A fresh database and settings, the fake gateway, the session list and the
// link router, wired as the running program wires them.
class GatewayRig
{
public:
    static inline const QString server = QStringLiteral("https://assinador.valmorinde.com.br");
    // The address has a query of its own, so link() must encode it for it to arrive as one value.
    static inline const QString redirect =
        QStringLiteral("https://requester.example/callback?x=1&y=2");
    static inline const QString state = QStringLiteral("state-42");

    explicit GatewayRig(const CertSpec &spec = CertSpec())
        : model(static_cast<QObject *>(nullptr)), receiver(&model)
    {
        // Static counters outlive the rig of the previous test, whose counts would otherwise be
        // added to this one's.
        FakeCertificateChoice::starts = 0;
        FakeCertificateChoice::keyLoads = 0;
        FakeCertificateChoice::keyReleases = 0;
        // Listening comes before url() is read below. A constructor cannot return the result, so
        // it is kept for the test to check.
        listening = gateway.listen();
        pkce = FakeGateway::makePkce();
        gateway.expectLink(pkce.challenge, state);
        environment.address = gateway.url();
        environment.identity = std::make_shared<TestIdentity>(spec);
        environment.timings = {60000, 60000, 1, 1};
        model.setEnvironment(&environment);
        // This is also the default server of link(), so a default link names the configured
        // server.
        Config::setConfigValue(Config::HOST, server);
    }

    QByteArray link(const QString &scope = QStringLiteral("multi_signature"), int lifetime = 600,
                    const QString &serverUrl = server) const
    {
        QUrlQuery query;
        const auto add = [&query](const QString &name, const QString &value) {
            // Encoded before it is added, so a separator inside a value stays part of it:
            // "?x=1&y=2" becomes "%3Fx%3D1%26y%3D2" and y does not turn into a parameter of the
            // link.
            query.addQueryItem(name, QString::fromLatin1(QUrl::toPercentEncoding(value)));
        };
        add("response_type", "code");
        add("client_id", "client-7");
        add("code_challenge", pkce.challenge);
        add("code_challenge_method", "S256");
        add("redirect_uri", redirect);
        add("scope", scope);
        add("state", state);
        add("lifetime", QString::number(lifetime));
        add("login_hint", "fulano");
        add("company", "ACME Ltda");
        add("ozm_url", serverUrl);
        return "ozm://signer.valmorinde.com.br/oauth/authorize?"
               + query.toString(QUrl::FullyEncoded).toLatin1();
    }

    // Hands the link over as a second launch does; true once it identified.
    bool handOver(const QByteArray &linkText)
    {
        receiver.receivedMessage(7, "/usr/bin/Valmorinde " + linkText);
        return gateway.waitForRequest("/identification");
    }

    // Hands the link over and waits for the listed session.
    SlotSocket *open(const QByteArray &linkText)
    {
        if (!handOver(linkText))
            return nullptr;
        // Exactly one row is expected. If an earlier session is still listed and this link adds a
        // second, the count is 2 and the wait ends in null.
        return waitUntil([this] { return model.rowCount() == 1; }, 5000) ? model.sockets().first()
                                                                         : nullptr;
    }

    SlotSocket *authorize(const QByteArray &linkText)
    {
        SlotSocket *session = open(linkText);
        return session && gateway.waitForRequest("/authorize") ? session : nullptr;
    }

    QJsonObject requestToken(const QString &code, const QString &verifier,
                             const QString &redirectUri = redirect)
    {
        const QJsonObject payload{{"code", QJsonObject{{"value", code}, {"verifier", verifier}}},
                                  {"redirect_uri", redirectUri}};
        return gateway.waitForReply(gateway.sendRequest("/token", payload));
    }

    // Uses the session's own code and the matching verifier. A reply without a payload gives an
    // empty string, as missing JSON members read as empty.
    QString token()
    {
        const QJsonObject reply = requestToken(gateway.sessionCode(), pkce.verifier);
        return reply.value("payload").toObject().value("access_token").toString();
    }

    QJsonObject discover(const QString &accessToken, const QString &alias = QString())
    {
        QJsonObject payload;
        // Tests for null, not empty: the default leaves the alias out of the payload, while ""
        // sends an empty one.
        if (!alias.isNull())
            payload.insert("certificate_alias", alias);
        return gateway.waitForReply(gateway.sendRequest(
            "/certificate-discovery", payload, QJsonObject{{"access_token", accessToken}}));
    }

    QJsonObject sign(const QString &accessToken, const QHash<QString, QString> &hashes,
                     const QString &alias = QString())
    {
        QJsonArray entries;
        // QHash has no fixed order, so the entries must be told apart by id, not by position.
        for (auto it = hashes.cbegin(); it != hashes.cend(); ++it)
            entries.append(QJsonObject{{"id", it.key()}, {"hash", it.value()}});
        const QJsonObject payload{{"hashes", entries}, {"certificate_alias", alias}};
        return gateway.waitForReply(
            gateway.sendRequest("/signature", payload, QJsonObject{{"access_token", accessToken}}));
    }

    static int statusOf(const QJsonObject &reply)
    {
        // A reply with no status code gives -1, which keeps it apart from a real code of 0.
        return reply.value("status").toObject().value("code").toInt(-1);
    }

    static QString hashOf(const QByteArray &document)
    {
        // Base64 of the 32 raw digest bytes, 44 characters long, not of their hex text.
        return QString::fromLatin1(
            QCryptographicHash::hash(document, QCryptographicHash::Sha256).toBase64());
    }

    // The order of these members matters: they are built downwards and destroyed upwards. The
    // environment outlives the model that was given its address, and the model outlives the rule
    // tester and the receiver that point to it.
    FreshDatabase database;
    FakeGateway gateway;
    TestGatewayEnvironment environment;
    ConexaoModel model;
    // Every change of the session list keeps Qt's model rules, or the test fails.
    QAbstractItemModelTester modelRules{&model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest};
    MessageReceiver receiver;
    FakeGateway::Pkce pkce;
    bool listening = false;
};

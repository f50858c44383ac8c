#pragma once

#include <QDateTime>
#include <QUrl>

#include <functional>

class GatewayCertificateChoice;
class QObject;

// What a gateway session takes from its surroundings: where a trusted gateway
// address is dialled, the certificate choice, the clock, the timer intervals and whether
// the application is in front. Tests replace it; sessions do not own it.
class GatewayEnvironment
{
public:
    using ChoiceFactory = std::function<GatewayCertificateChoice *(QObject *parent)>;

    struct Timings
    {
        int pingMs = 30000;
        int expiryCheckMs = 30000;
        int reconnectBaseMs = 5000;
        int authorizedNoticeMs = 3000;
    };

    virtual ~GatewayEnvironment();

    // The address dialled for a gateway that the trust check accepted: that
    // address itself. Tests hand their fake gateway's address here; no link
    // or setting reaches it.
    virtual QUrl resolve(const QUrl &gateway) const;
    // Null until a choice is registered.
    virtual GatewayCertificateChoice *createChoice(QObject *parent) const;
    virtual QDateTime now() const;
    virtual bool applicationActive() const;
    // Plain "http"/"ws" servers and gateways; never outside tests.
    virtual bool allowsPlainTransport() const;
    // Fetches the server's notifications with a client owned by owner.
    virtual void fetchNotifications(QObject *owner) const;

    Timings timings;

    static GatewayEnvironment *standard();
    // The production certificate choice registers itself here.
    static void setChoiceFactory(ChoiceFactory factory);

private:
    static inline ChoiceFactory s_choiceFactory;
};

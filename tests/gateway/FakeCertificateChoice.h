/*
 * Answers a certificate choice request with a scripted outcome, with no dialog and no certificate
 * store. start() keeps the request and queues finish(), which emits at most one signal; after a
 * Load outcome, loadPkey() gives the in-memory key or fails in the scripted way. The request and
 * the counters are static, so a test can read them without holding the object the session created.
 * The counters therefore run on from one choice to the next until GatewayRig sets them back to
 * zero.
 */
#pragma once

#include "CertFactory.h"
#include "crypto/CryptoErrors.h"
#include "crypto/P11Error.h"
#include "gateway/GatewayCertificateChoice.h"

#include <QTimer>

#include <memory>
#include <optional>

// A certificate choice that answers as scripted, with a test identity whose
// key is loaded in memory.
class FakeCertificateChoice : public GatewayCertificateChoice
{
    Q_OBJECT

public:
    enum class Outcome { Load, NoA1A3, OnlyA1, Cancel, Wait };
    enum class KeyFault { None, Password, Certificate, Token, NoKey };

    FakeCertificateChoice(std::shared_ptr<TestIdentity> identity, Outcome outcome, KeyFault fault,
                          QObject *parent)
        : GatewayCertificateChoice(parent),
          m_identity(std::move(identity)),
          m_outcome(outcome),
          m_fault(fault)
    {
    }

    void start(const GatewayChoiceRequest &request) override
    {
        lastRequest = request;
        ++starts;
        // Queued, so start() returns before a signal goes out. With this as context, the call is
        // dropped if the choice is destroyed first.
        QTimer::singleShot(0, this, [this] { finish(); });
    }

    bool hasCertificate() const override { return m_loaded; }

    // Read from the identity once, as the program's choice keeps the chosen
    // row: what a request costs is the session's, not the fake's.
    CertificateDAO certificate() const override
    {
        if (!m_certificate) {
            m_certificate.emplace(m_identity->cert());
            m_certificate->privateKey = m_identity->key();
        }
        return *m_certificate;
    }

    EVP_PKEY *loadPkey(CertificateDAO &) override
    {
        // Counted before the switch, so a load that fails counts too.
        ++keyLoads;
        switch (m_fault) {
        case KeyFault::Password:
            throw PasswordError(1, QStringLiteral("Senha incorreta"));
        case KeyFault::Certificate:
            // Thrown by pointer, unlike the two errors thrown by value: a handler must catch
            // CertificateError * and delete it.
            throw new CertificateError(QStringLiteral("Chave indisponível"));
        case KeyFault::Token:
            throw P11Error(0, QStringLiteral("Token removido"));
        case KeyFault::NoKey:
            return nullptr;
        case KeyFault::None:
            break;
        }
        return m_identity->key();
    }

    void releaseKey() override { ++keyReleases; }

    // GatewayRig does not reset this one: until the next start() it still holds the request of an
    // earlier choice.
    inline static GatewayChoiceRequest lastRequest;
    inline static int starts = 0;
    inline static int keyLoads = 0;
    inline static int keyReleases = 0;

private:
    void finish()
    {
        switch (m_outcome) {
        case Outcome::Load:
            m_loaded = true;
            emit loaded();
            break;
        case Outcome::NoA1A3:
            emit noA1A3();
            break;
        case Outcome::OnlyA1:
            emit onlyA1();
            break;
        case Outcome::Cancel:
            emit cancel();
            break;
        case Outcome::Wait:
            break;
        }
    }

    std::shared_ptr<TestIdentity> m_identity;
    Outcome m_outcome;
    KeyFault m_fault;
    bool m_loaded = false;
    mutable std::optional<CertificateDAO> m_certificate;
};

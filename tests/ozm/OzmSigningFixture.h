#pragma once

#include "CertFactory.h"
#include "FakeSignatureServer.h"
#include "FreshDatabase.h"

#include "Config.h"
#include "crypto/RSAEncryption.h"
#include "crypto/X509Manager.h"
#include "dao/CertificateTransaction.h"
#include "signer_flows/TokenManager.h"
#include "webclient/OzmClient.h"

#include <QElapsedTimer>
#include <QTest>

#include <functional>
#include <memory>
#include <vector>

// A fresh signer-ozm database with the fake signature server as the host and
// A1 certificates stored with their keys under a master password.
struct OzmSigningFixture
{
    static inline const QString master = QStringLiteral("Senha-Mestra-7");

    std::unique_ptr<FreshDatabase> database = std::make_unique<FreshDatabase>();
    std::unique_ptr<FakeSignatureServer> server = std::make_unique<FakeSignatureServer>();
    std::vector<std::unique_ptr<TestIdentity>> identities;

    ~OzmSigningFixture()
    {
        TokenManager::getInstance()->clearTokens();
        server.reset();
        database.reset();
    }

    bool start()
    {
        if (!server->listen())
            return false;
        OzmClient::setDefaultTransferTimeout(5000);
        Config::getInstance()->setHost(server->baseUrl());
        return true;
    }

    FakeUtils &utils() { return database->utils(); }
    HttpFakeServer &http() { return server->http(); }

    CertificateDAO store(const CertSpec &spec)
    {
        identities.push_back(std::make_unique<TestIdentity>(spec));
        const TestIdentity &identity = *identities.back();
        CertificateDAO cert;
        cert.readX509(identity.cert());
        cert.pkey = X509Manager::getInstace()->pkey(identity.key(), master);
        cert.type = QStringLiteral("A1");
        if (!CertificateTransaction::insertCertificate(cert))
            return CertificateDAO();
        return CertificateTransaction::getCertBySerial(cert.serial);
    }

    CertificateDAO storeA1(const QByteArray &serial = QByteArray::fromHex("0A1B2C3D4E"))
    {
        CertSpec spec;
        spec.serial = serial;
        return store(spec);
    }

    EVP_PKEY *key(int index = 0) const { return identities.at(size_t(index))->key(); }
};

inline bool waitUntil(const std::function<bool()> &done, int timeoutMs = 10000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < timeoutMs)
        QTest::qWait(5);
    return done();
}

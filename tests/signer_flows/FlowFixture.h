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

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QTest>

#include <functional>
#include <memory>

// A fresh database with a master password, the fake signature server as the
// configured host, and A1 certificates stored as the import stores them.
struct FlowFixture
{
    static inline const QString master = QStringLiteral("Senha-Mestra-7");
    static inline const QString company = QStringLiteral("Assinatura Local");

    std::unique_ptr<FreshDatabase> database = std::make_unique<FreshDatabase>();
    std::unique_ptr<FakeSignatureServer> server = std::make_unique<FakeSignatureServer>();
    std::vector<std::unique_ptr<TestIdentity>> identities;

    ~FlowFixture()
    {
        for (const auto &identity : identities)
            TokenManager::getInstance()->deleteToken(serialOf(*identity));
        TokenManager::getInstance()->setClock({});
        CertificateTransaction::cleanConnectionCertificate();
        server.reset();
        database.reset();
    }

    bool start(int cacheMinutes = 0)
    {
        if (!server->listen())
            return false;
        OzmClient::setDefaultTransferTimeout(5000);
        Config::getInstance()->setHost(server->baseUrl());
        setCacheMinutes(cacheMinutes);
        registerMasterPassword(master);
        return true;
    }

    FakeUtils &utils() { return database->utils(); }
    HttpFakeServer &http() { return server->http(); }

    static void setCacheMinutes(int minutes)
    {
        Config::setConfigValue(Config::SAVE_PASSWORD, QString::number(minutes));
    }

    // The checker the import writes: only the right password opens it.
    static void registerMasterPassword(const QString &password)
    {
        RSAEncryption rsa;
        const QString random = rsa.getRandomString(100, 150);
        const QString salt = rsa.getRandomString(20, 40);
        const QString digest = QString::fromLatin1(
            QCryptographicHash::hash(random.toUtf8(), QCryptographicHash::Sha256).toBase64());
        const QByteArray checker = rsa.encrypt_with_password(random + ":" + digest, password, salt);
        Config::setConfigValue(QStringLiteral("password_checker"),
                               QString::fromLatin1(checker.toBase64()));
        Config::setConfigValue(QStringLiteral("salt"), salt);
    }

    static QString serialOf(const TestIdentity &identity)
    {
        return X509Manager::getInstace()->serial(identity.cert());
    }

    // A certificate with its key encrypted under the master password, in the table.
    CertificateDAO storeA1(const QByteArray &serial = QByteArray::fromHex("0A1B2C3D4E"),
                           const QString &commonName = QStringLiteral("FULANO DE TAL:52998224725"))
    {
        CertSpec spec;
        spec.serial = serial;
        spec.commonName = commonName;
        identities.push_back(std::make_unique<TestIdentity>(spec));
        const TestIdentity &identity = *identities.back();
        CertificateDAO cert(identity.cert());
        cert.pkey = X509Manager::getInstace()->pkey(identity.key(), master);
        if (!CertificateTransaction::insertCertificate(cert))
            return CertificateDAO();
        return CertificateTransaction::getCertBySerial(cert.serial);
    }

    EVP_PKEY *key(int index = 0) const { return identities.at(size_t(index))->key(); }

    // A transaction ready for phase 1, as a registered link would name it.
    QString newCode(const QString &standard = QStringLiteral("CADES"))
    {
        return server->addTransaction(standard, QStringLiteral("aGFzaC1kby1kb2N1bWVudG8="));
    }

    int requestsTo(const QString &path) const
    {
        return int(server->http().requestsTo(path).size());
    }
};

inline bool waitUntil(const std::function<bool()> &done, int timeoutMs = 10000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < timeoutMs)
        QTest::qWait(5);
    return done();
}

#pragma once

#include "CertFactory.h"
#include "ServerFixture.h"
#include "StoredCertificates.h"
#include "Wait.h"

#include "Config.h"
#include "base/Clock.h"
#include "crypto/X509Manager.h"
#include "dao/CertificateTransaction.h"
#include "signer_flows/TokenManager.h"
#include "webclient/OzmClient.h"

#include <QTest>

#include <memory>

// A fresh database with a master password, the fake signature server as the
// configured host, and A1 certificates stored as the import stores them.
struct FlowFixture : ServerFixture, StoredCertificates
{
    static inline const QString company = QStringLiteral("Assinatura Local");

    ~FlowFixture()
    {
        for (const auto &identity : identities)
            TokenManager::getInstance()->deleteToken(serialOf(*identity));
        Clock::setTestTime(QDateTime());
        CertificateTransaction::cleanConnectionCertificate();
    }

    bool start(int cacheMinutes = 0)
    {
        if (!ServerFixture::start())
            return false;
        setCacheMinutes(cacheMinutes);
        registerMasterPassword(master);
        return true;
    }

    static void setCacheMinutes(int minutes)
    {
        Config::setConfigValue(Config::SAVE_PASSWORD, QString::number(minutes));
    }

    static QString serialOf(const TestIdentity &identity)
    {
        return X509Manager::getInstace()->serial(identity.cert());
    }

    // A transaction ready for phase 1, as a registered link would name it.
    QString newCode(const QString &standard = QStringLiteral("CADES"))
    {
        return server->addTransaction(standard, QStringLiteral("aGFzaC1kby1kb2N1bWVudG8="));
    }
};

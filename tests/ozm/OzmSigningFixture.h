#pragma once

#include "CertFactory.h"
#include "ServerFixture.h"
#include "StoredCertificates.h"

#include "Config.h"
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
struct OzmSigningFixture : ServerFixture, StoredCertificates
{
    ~OzmSigningFixture() { TokenManager::getInstance()->clearTokens(); }
};

inline bool waitUntil(const std::function<bool()> &done, int timeoutMs = 10000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < timeoutMs)
        QTest::qWait(5);
    return done();
}

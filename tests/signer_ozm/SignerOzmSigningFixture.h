#pragma once

#include "CertFactory.h"
#include "ServerFixture.h"
#include "StoredCertificates.h"
#include "Wait.h"

#include "Config.h"
#include "dao/CertificateTransaction.h"
#include "signer_flows/TokenManager.h"
#include "webclient/OzmClient.h"

#include <QTest>

#include <memory>
#include <vector>

// A fresh signer-ozm database with the fake signature server as the host and
// A1 certificates stored with their keys under a master password.
struct SignerOzmSigningFixture : ServerFixture, StoredCertificates
{
    ~SignerOzmSigningFixture() { TokenManager::getInstance()->clearTokens(); }
};

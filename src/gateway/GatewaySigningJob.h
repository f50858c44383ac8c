#pragma once

#include "crypto/RSAEncryption.h"
#include "dao/CertificateDAO.h"
#include "gateway/GatewayCertificateChoice.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>

#include <openssl/types.h>

// One /signature request being signed a few hashes at a time: the key loaded
// once for the whole request, the signatures made so far and the reply to
// send. The key belongs to the choice that loaded it; one signer serves the
// whole request.
struct GatewaySigningJob
{
    QJsonArray hashes;
    qsizetype next = 0;
    CertificateDAO certificate;
    QPointer<GatewayCertificateChoice> choice;
    EVP_PKEY *key = nullptr;
    RSAEncryption rsa;
    QJsonArray signatures;
    QJsonObject reply;
};

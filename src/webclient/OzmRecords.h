#pragma once

#include "dao/PscCertificate.h"
#include "dao/TokenResponse.h"

#include <QList>
#include <QMetaType>
#include <QString>

// Records exchanged with the signature server. Plain values, copied freely.

// Outcome of a server exchange; code -1 means nobody parsed it.
struct status
{
    qint32 code = -1;
    QString name;
    QString detail;
};
using Status = status;

// One hash to sign, as phase 1 hands it out; hash is the Base64 SHA-256 digest.
struct Hash
{
    QString id;
    QString alias;
    QString hash;
    QString transaction_id;
    QString document_hash;
};

// One raw signature returned in phase 2; raw_signature is Base64.
struct signature
{
    QString transaction_id;
    QString raw_signature;
};

// The server's answer to a signing call.
struct signatureResponse
{
    ::status status;
    QString raw_signature;
    qint32 transaction = 0;
};
using SignatureResponse = signatureResponse;

using TokenResponse = tokenResponse;

#if defined(SIGNER_OZM_BUILD)
// The answer of a password grant (signer-ozm).
struct pwdResponse
{
    QString access_token;
    qint32 expires_in = 0;
    QString token_type;
    QString scope;
    QString slot_alias;
};
using PWDResponse = pwdResponse;
Q_DECLARE_METATYPE(pwdResponse)
#endif

Q_DECLARE_METATYPE(status)
Q_DECLARE_METATYPE(Hash)
Q_DECLARE_METATYPE(signature)
Q_DECLARE_METATYPE(signatureResponse)

/*
 * Signs on this machine with an RSA key in two exchanges with the server. sign() sends the
 * certificate in phase 1, phase1Finished signs the returned hashes with pkey and sends the results
 * in phase 2, and the base class's signFinished reports the answer. The certificate and the key
 * must both be set before sign() is called. A server error at either phase goes to error(), which
 * ends the request.
 */
#include "LocalSignerFlow.h"

#include "crypto/RSAEncryption.h"
#include "utils/Utils.h"
#include "utils/UtilsFactory.h"
#include "webclient/LogRedaction.h"
#include "webclient/OzmClient.h"

#include <QDebug>

#include <openssl/evp.h>

LocalSignerFlow::LocalSignerFlow(QString code, QString host, QString company, bool sync,
                                 QObject *parent)
    : SignerFlow(std::move(code), std::move(host), std::move(company), sync, parent)
{
}

LocalSignerFlow::~LocalSignerFlow()
{
    // Releases the flow's own reference only; the key lives on while others hold one. Null is fine
    // here.
    EVP_PKEY_free(pkey);
}

void LocalSignerFlow::setKey(EVP_PKEY *key)
{
    // The new reference is taken before the old one is dropped. If the same key is set again and
    // the flow holds its last reference, the count goes 1, 2, 1; the other order would free the
    // key first. A null key just clears the field.
    if (key)
        EVP_PKEY_up_ref(key);
    EVP_PKEY_free(pkey);
    pkey = key;
}

void LocalSignerFlow::sign()
{
    UtilsFactory::getUtils()->showLoadingDialog(company, QStringLiteral("Assinando..."));
    // The unique connection keeps a second call of sign() from connecting the slot again, which
    // would sign and send each answer twice.
    connect(client, qOverload<QList<Hash>, Status>(&OzmClient::phase1Finished), this,
            &LocalSignerFlow::phase1Finished, Qt::UniqueConnection);
    client->phase1(code, certificate.certificate);
}

void LocalSignerFlow::phase1Finished(QList<Hash> hashes, Status)
{
    RSAEncryption rsa;
    QList<signature> signatures;
    for (const Hash &hash : hashes) {
        QString out;
        // private_encrypt returns 0 on success. The signature carries its hash's transaction_id,
        // which ties it to its transaction in phase 2.
        if (rsa.private_encrypt(hash.hash, pkey, out) == 0)
            signatures.append({hash.transaction_id, out});
    }
    connect(client, qOverload<SignatureResponse>(&OzmClient::signFinished), this,
            &SignerFlow::signFinished, Qt::UniqueConnection);
    if (sync)
        client->syncPhase2(code, signatures);
    else
        client->phase2(code, signatures);
}

QString LocalSignerFlow::errorText(int code)
{
    switch (code) {
    case -1:
        return QStringLiteral("Não foi possível comunicar com o servidor\n");
    case 220:
        return QStringLiteral("Pedido de assinatura já tratado anteriomente, ou não registrado");
    case 600:
        return QStringLiteral("Certificado inválido");
    case 711:
        return QStringLiteral("Documento para ser assinado não encontrado");
    default:
        // error() recognises an unnamed code by the first two words of this text, so changing them
        // here alone would stop the log lines.
        return QStringLiteral("Erro desconhecido, entre em contato com suporte informando: \n {code: ")
               + QString::number(code) + QStringLiteral("}");
    }
}

void LocalSignerFlow::error(int, Status status)
{
    Utils *utils = UtilsFactory::getUtils();
    utils->closeLoadingDialog();
    qDebug() << "Status code:" << status.code;
    const QString text = errorText(status.code);
    if (text.startsWith(QLatin1String("Erro desconhecido"))) {
        qInfo().noquote() << text;
        qInfo().noquote() << "[SIGNER ERROR] " + LogRedaction::codeDigest(code) + " - "
                                 + LogRedaction::remote(company) + QString::number(status.code)
                                 + " - " + LogRedaction::remote(status.name) + " - "
                                 + LogRedaction::remote(status.detail);
    }
    // Cut off before the dialog and the signal, so that a late answer cannot continue a request
    // already reported as failed.
    client->disconnect();
    utils->showWarningDialog(QStringLiteral("Erro durante o processo de assinatura:\n\n") + text,
                             true, company);
    emit erroSigning();
}

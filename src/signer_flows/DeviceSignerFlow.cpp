/*
 * Runs the signing exchange that the A1 and A3 flows share once they have a key. sign asks the
 * server for the hashes, phase1Finished signs each one with pkey or the keychain, and sendPhase2
 * returns the signatures with their transaction ids. It is all or nothing: one failed hash stops
 * the request before phase 2. A derived flow must set certificate, and either pkey or
 * keychainMode, before it calls sign. Server errors arrive in error, where one status leads to the
 * credit request instead of the usual failure.
 */
#include "signer_flows/DeviceSignerFlow.h"

#include "crypto/RSAEncryption.h"
#include "dialogs/Utils.h"
#include "dialogs/UtilsFactory.h"
#include "signer_flows/ServerErrorText.h"
#include "webclient/OzmClient.h"

#include <QDebug>

#include <openssl/evp.h>

#if !defined(SIGNER_OZM_BUILD)
#include "Config.h"
#include "dao/CertificateTransaction.h"
#include "dao/valmorinde/KeychainSigner.h"
#endif

namespace {

const QString signingFailedText = QStringLiteral("Não foi possível concluir a assinatura digital. "
                                                 "Se o problema persistir, entre em contato com o "
                                                 "administrador.");

} // namespace

DeviceSignerFlow::DeviceSignerFlow(QString code, QString host, QString company, bool sync,
                                   QObject *parent)
    : SignerFlow(std::move(code), std::move(host), std::move(company), sync, parent)
{
}

DeviceSignerFlow::~DeviceSignerFlow() = default;

// For a key that someone else also holds, such as the key cache; the flow keeps what shareKey
// returns. takeKey is for a key the caller gives up.
void DeviceSignerFlow::setKey(EVP_PKEY *key)
{
    pkey = shareKey(key);
}

void DeviceSignerFlow::takeKey(EvpPkeyPtr key)
{
    pkey = std::move(key);
}

void DeviceSignerFlow::sign()
{
    UtilsFactory::getUtils()->showLoadingDialog(company, QStringLiteral("Assinando..."));
    // Connected before the request goes out so the answer has a receiver. UniqueConnection keeps a
    // second call of sign from making phase1Finished run twice per answer.
    connect(client, qOverload<QList<Hash>, Status>(&OzmClient::phase1Finished), this,
            &DeviceSignerFlow::phase1Finished, Qt::UniqueConnection);
    client->phase1(code, certificate.certificate);
}

void DeviceSignerFlow::phase1Finished(QList<Hash> hashes, Status)
{
    // One signer for the whole request: making one seeds a random generator.
    RSAEncryption rsa;
#if !defined(SIGNER_OZM_BUILD)
    // The keychain finds the identity and its key once for the whole request.
    const std::unique_ptr<KeychainSigner::Signing> keychain =
        keychainMode ? KeychainSigner::current()->signingWith(certificate.serial) : nullptr;
#endif
    QList<signature> signatures;
    for (const Hash &hash : std::as_const(hashes)) {
#if defined(SIGNER_OZM_BUILD)
        const bool signedOk = signWithKey(rsa, hash, signatures);
#else
        // keychain is null when keychainMode is off, and pkey signs then.
        const bool signedOk = keychain ? signWithKeychain(*keychain, hash, signatures)
                                       : signWithKey(rsa, hash, signatures);
#endif
        // The helper has already told the user. If the second of three hashes fails, the first
        // signature is discarded and the third hash is never tried.
        if (!signedOk)
            return;
    }
    sendPhase2(signatures);
}

#if !defined(SIGNER_OZM_BUILD)
bool DeviceSignerFlow::signWithKeychain(KeychainSigner::Signing &keychain, const Hash &hash,
                                        QList<signature> &signatures)
{
    // The result carries three outcomes in one string: empty for a failure,
    // Config::keyUnavailableText for a key that can't be fetched, anything else the signature.
    // Both special values must be ruled out before the append, or they would be sent as
    // signatures.
    const QString result = keychain.sign(hash.hash);
    if (result.isEmpty()) {
        // Cuts the client's signals to this flow only, so a late answer can't restart a request
        // that has failed.
        client->disconnect(this);
        UtilsFactory::getUtils()->closeLoadingDialog();
        UtilsFactory::getUtils()->showWarningDialog(signingFailedText, true,
                                                    QStringLiteral("Erro ao realizar assinatura"));
        return false;
    }
    if (result == Config::keyUnavailableText) {
        client->disconnect(this);
        UtilsFactory::getUtils()->closeLoadingDialog();
        UtilsFactory::getUtils()->showWarningDialog(
            QStringLiteral("Não foi possível recuperar a chave privada do certificado escolhido. "
                           "Importe o certificado novamente."),
            true, Config::keyUnavailableText, this, "1callRetry()");
        return false;
    }
    signatures.append({hash.transaction_id, result});
    return true;
}
#endif

bool DeviceSignerFlow::signWithKey(RSAEncryption &rsa, const Hash &hash,
                                   QList<signature> &signatures)
{
    QString out;
    // private_encrypt returns 0 on success. The transaction id is stored beside the result so the
    // server can match each signature to its hash.
    if (rsa.private_encrypt(hash.hash, pkey.get(), out) == 0) {
        signatures.append({hash.transaction_id, out});
        return true;
    }
    // One unsigned hash fails the whole request: no partial phase 2.
    qInfo() << "Falha ao assinar hash da transação" << hash.transaction_id;
    client->disconnect(this);
    UtilsFactory::getUtils()->closeLoadingDialog();
    UtilsFactory::getUtils()->showWarningDialog(ServerErrorText::signingPrefix + signingFailedText,
                                                true, company);
    emit erroSigning();
    return false;
}

void DeviceSignerFlow::sendPhase2(const QList<signature> &signatures)
{
    connect(client, qOverload<SignatureResponse>(&OzmClient::signFinished), this,
            &SignerFlow::signFinished, Qt::UniqueConnection);
    // Both calls send the same data; sync, fixed at construction, picks which one.
    if (sync)
        client->syncPhase2(code, signatures);
    else
        client->phase2(code, signatures);
}

// For failures that should end the request without a warning; the flow's owner still learns of
// them through erroSigning.
void DeviceSignerFlow::failWithoutDialog()
{
    UtilsFactory::getUtils()->closeLoadingDialog();
    emit erroSigning();
}

void DeviceSignerFlow::error(int, Status status)
{
#if !defined(SIGNER_OZM_BUILD)
    if (status.code == 217) {
        UtilsFactory::getUtils()->closeLoadingDialog();
        qInfo().noquote() << ServerErrorText::unknownText(status.code);
        qInfo().noquote() << ServerErrorText::unknownErrorLine(code, company, status);
        // Without arguments this drops every connection of the client's signals, to any receiver.
        // It must come before handOverForCredit, whose new creditFinished connection would be lost
        // otherwise.
        client->disconnect();
        // The client is handed over before erroSigning, since a receiver of that signal may
        // dispose of this flow.
        handOverForCredit();
        emit erroSigning();
        return;
    }
#endif
    failWith(status);
}

#if !defined(SIGNER_OZM_BUILD)
void DeviceSignerFlow::handOverForCredit()
{
    // The credit dialog calls the client back after this flow is gone.
    OzmClient *creditClient = takeClient();
    // The client is its own receiver, so the connection doesn't depend on this flow; the client
    // deletes itself through the event loop after creditFinished.
    connect(creditClient, &OzmClient::creditFinished, creditClient, &QObject::deleteLater);
    creditClient->askReleaseCredit(certificate.identifier, startFlag);
}

void DeviceSignerFlow::callRetry()
{
    // A retry needs another certificate to choose: with one valid certificate or none nothing
    // happens, with two the client starts again.
    if (CertificateTransaction::getValidCertList().size() <= 1)
        return;
    client->doRetrySignature(true);
}
#endif

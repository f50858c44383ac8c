/*
 * Answers the gateway's token, certificate and signature requests for the one certificate chosen
 * in this session. oauthToken checks the authorization code and issues the access token that
 * dispatchRequest demands for the other two. For a signature, prepareSigning loads the key into a
 * job, continueSigning works through the hashes in short turns of the event loop, and
 * finishSigning releases the key, replies and lets waiting messages through. The helpers send
 * their own failure replies, so their callers just stop when one reports failure.
 */
#include "gateway/SlotSocket.h"

#include "crypto/CryptoErrors.h"
#include "crypto/P11Error.h"
#include "crypto/RSAEncryption.h"
#include "dao/CertificateDAO.h"
#include "dao/valmorinde/ConnectionTransaction.h"
#include "dialogs/UtilsFactory.h"
#include "gateway/GatewayCertificateChoice.h"
#include "gateway/GatewayCrypto.h"
#include "gateway/GatewayIdentifiers.h"
#include "gateway/GatewaySigningJob.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QTimer>

namespace {
const QString noCertificate = QStringLiteral("There aren't available certificate");
const QString notChosen = QStringLiteral("The certificate was not chosen for this session");
} // namespace

QJsonObject SlotSocket::formatCertificate(const QString &certificate, const QString &alias)
{
    return QJsonObject{{"alias", alias}, {"certificate", certificate}};
}

// Leaves the payload untouched when there is no certificate or its identifier is neither a valid
// CNPJ nor a valid CPF. oauthToken takes the missing type as the sign of failure.
void SlotSocket::insertAuthorizedId(QJsonObject *payload) const
{
    if (!m_choice || !m_choice->hasCertificate())
        return;
    const QString identifier = m_choice->certificate().identifier;
    QString type;
    if (isValidCNPJ(identifier))
        type = QStringLiteral("CNPJ");
    else if (isValidCPF(identifier))
        type = QStringLiteral("CPF");
    else
        return;
    payload->insert("authorized_identification_type", type);
    payload->insert("authorized_identification", identifier);
}

void SlotSocket::oauthToken(const QJsonObject &payload, QJsonObject reply)
{
    const QJsonObject code = payload.value(QLatin1String("code")).toObject();
    const QString value = code.value(QLatin1String("value")).toString();
    const QString verifier = code.value(QLatin1String("verifier")).toString();
    const QString redirectUri = payload.value(QLatin1String("redirect_uri")).toString();
    // Nothing in the session changes until all the checks have passed, so a refused request leaves
    // the code usable for another try.
    if (value != m_dao.code) {
        sendStatus(reply, GatewayStatus::SIGNER_MESSAGE_INVALID_CODE,
                   QStringLiteral("code param is invalid"));
        return;
    }
    if (redirectUri != m_dao.redirect_uri) {
        sendStatus(reply, GatewayStatus::SIGNER_MESSAGE_INVALID_REDIRECT_URI,
                   QStringLiteral("redirect_uri param is invalid"));
        return;
    }
    // This is the PKCE step of OAuth: hashing the verifier must give the challenge received
    // earlier, which shows that the sender is the one who began the authorization.
    if (cryptographicHash(verifier.toUtf8()) != m_dao.code_challenge) {
        sendStatus(reply, GatewayStatus::SIGNER_MESSAGE_INVALID_CODE_VERIFIER,
                   QStringLiteral("code_verifier param is invalid"));
        return;
    }
    QJsonObject tokenPayload;
    insertAuthorizedId(&tokenPayload);
    if (!tokenPayload.contains(QLatin1String("authorized_identification_type"))) {
        sendStatus(reply, GatewayStatus::SIGNER_MESSAGE_INVALID_CODE,
                   QStringLiteral("Invalid CPF or CNPJ"));
        return;
    }
    m_accessToken = codeGenerate();
    // The token is stored against the code before the reply goes out, so the gateway does not
    // learn of a token that has yet to be recorded.
    ConnectionTransaction::updateAccessToken(m_dao.code, m_accessToken);
    tokenPayload.insert("access_token", m_accessToken);
    tokenPayload.insert("token_type", "Bearer");
    tokenPayload.insert("expires_in", m_dao.lifetime);
    tokenPayload.insert("scope", AuthorizeDao::scopeName(m_dao.scope));
    reply.insert("payload", tokenPayload);
    sendStatus(reply, GatewayStatus::GATEWAY_MESSAGE_ACCEPTED);
    // The end of the session is counted from now, to match the expires_in just sent: a lifetime of
    // 600 puts m_end ten minutes from here.
    m_end = now().addSecs(m_dao.lifetime);
    emit tokenized(m_dao.code, m_accessToken);
}

// Only the certificate chosen for this session serves its requests.
bool SlotSocket::sessionCertificate(const QString &alias, CertificateDAO &certificate,
                                    QString &error) const
{
    if (!m_choice || !m_choice->hasCertificate()) {
        error = noCertificate;
        return false;
    }
    certificate = m_choice->certificate();
    // An empty alias means the session's certificate. A given one must equal the alias derived
    // from that certificate, so no other certificate can be selected by name.
    if (!alias.isEmpty() && alias != GatewayCrypto::certificateAlias(certificate.certificate)) {
        error = notChosen;
        return false;
    }
    return true;
}

void SlotSocket::certificateDiscovery(const QJsonObject &payload, QJsonObject reply)
{
    const QString alias = payload.value(QLatin1String("certificate_alias")).toString();
    CertificateDAO certificate;
    QString error;
    if (!sessionCertificate(alias, certificate, error)) {
        qInfo().noquote() << "Certificate error: " + error;
        sendStatus(reply, GatewayStatus::SIGNER_MESSAGE_CERTIFICATE_ERROR,
                   QStringLiteral("Certificate error: ") + error);
        return;
    }
    // The list holds exactly one entry. Its alias is derived the same way as in
    // sessionCertificate, so the requester can send it back in a signature request and have it
    // match.
    const QString ownAlias = GatewayCrypto::certificateAlias(certificate.certificate);
    reply.insert("payload",
                 QJsonObject{{"certificates",
                              QJsonArray{formatCertificate(certificate.certificate, ownAlias)}}});
    sendStatus(reply, GatewayStatus::GATEWAY_MESSAGE_ACCEPTED);
}

void SlotSocket::signature(const QJsonObject &payload, QJsonObject reply)
{
    const QJsonArray hashes = payload.value(QLatin1String("hashes")).toArray();
    const QString alias = payload.value(QLatin1String("certificate_alias")).toString();
    // Scope 0 covers a single hash: a list of one, or an empty one, passes, and a list of two is
    // refused before any key is loaded.
    if (m_dao.scope == 0 && hashes.size() >= 2) {
        sendStatus(reply, GatewayStatus::SIGNER_MESSAGE_NOT_SINGLE_SIGNATURE,
                   QStringLiteral("Access token is single_signature and the request has multiples "
                                  "hash to sign"));
        return;
    }
    if (hashes.size() > maximumHashesPerRequest) {
        sendStatus(reply, GatewayStatus::GATEWAY_MESSAGE_INVALID_REQUEST,
                   QStringLiteral("Too many hashes in one request: at most %1")
                       .arg(maximumHashesPerRequest));
        return;
    }
    std::unique_ptr<GatewaySigningJob> job = prepareSigning(hashes, alias, reply);
    if (!job)
        return;
    // The job has to be in m_signing before continueSigning runs, since that method works from it.
    // From here on onTextMessageReceived queues new messages.
    m_signing = std::move(job);
    continueSigning();
}

// The request's certificate and key; null after sending the failure reply.
// One key load serves the whole request: a token's driver is loaded and
// logged in to once, however many hashes there are.
std::unique_ptr<GatewaySigningJob>
SlotSocket::prepareSigning(const QJsonArray &hashes, const QString &alias, const QJsonObject &reply)
{
    auto job = std::make_unique<GatewaySigningJob>();
    job->hashes = hashes;
    job->reply = reply;
    // The choice is remembered so that continueSigning can tell whether startChoice replaced it
    // between two turns.
    job->choice = m_choice;
    // An empty list needs neither certificate nor key. The loop in continueSigning then has
    // nothing to do, and the request is accepted with an empty signatures array.
    if (hashes.isEmpty())
        return job;
    QString error;
    if (!sessionCertificate(alias, job->certificate, error)) {
        sendStatus(reply, GatewayStatus::SIGNER_MESSAGE_INVALID_SIGNATURE, error);
        return nullptr;
    }
    if (!loadKey(job->certificate, job->key, job->reply)) {
        // No job is handed back on this path, so finishSigning will not run for it and the release
        // has to happen here.
        m_choice->releaseKey();
        return nullptr;
    }
    return job;
}

// Signs the next few hashes, then lets the event loop run before the rest.
void SlotSocket::continueSigning()
{
    // A call queued by the timer carries no job of its own, so it has to do nothing when none is
    // running.
    if (!m_signing)
        return;
    GatewaySigningJob &job = *m_signing;
    if (m_closed || job.choice != m_choice) {
        // The session ended or its certificate changed: nothing is sent.
        finishSigning(false);
        return;
    }
    QElapsedTimer turn;
    turn.start();
    for (int done = 0; job.next < job.hashes.size(); ++done) {
        // A turn ends after hashesPerTurn entries or when its time is used up, but not before one
        // entry is signed, so a slow token still makes progress. With a limit of 4 and enough
        // time, 10 hashes take turns of 4, 4 and 2; job.next keeps the place between them.
        if (done == hashesPerTurn || (done > 0 && turn.elapsed() >= millisecondsPerTurn)) {
            QTimer::singleShot(0, this, &SlotSocket::continueSigning);
            return;
        }
        const QJsonObject entry = job.hashes.at(job.next++).toObject();
        if (!signEntry(entry, job)) {
            finishSigning(false);
            return;
        }
    }
    finishSigning(true);
}

void SlotSocket::finishSigning(bool signedAll)
{
    // Moving the job out empties m_signing first, so the waiting messages handled at the end can
    // run and may even start the next signature.
    const std::unique_ptr<GatewaySigningJob> job = std::move(m_signing);
    // prepareSigning loads a key only for a list with hashes, so an empty request has none to
    // release.
    if (job->choice && !job->hashes.isEmpty())
        job->choice->releaseKey();
    if (signedAll) {
        job->reply.insert("payload", QJsonObject{{"signatures", job->signatures}});
        sendStatus(job->reply, GatewayStatus::GATEWAY_MESSAGE_ACCEPTED);
        // Set before the waiting messages are handled, so they already see this signature as done.
        m_signed = true;
    }
    processWaitingMessages();
}

// The certificate's own key, or none for a keychain certificate; on failure
// sends the failure reply.
bool SlotSocket::loadKey(CertificateDAO &certificate, EVP_PKEY *&key, QJsonObject &reply)
{
    try {
        // With an empty subject the key is left as it came in; when it is null, signEntry signs
        // through the keychain instead.
        if (!certificate.subject.isEmpty())
            key = m_choice->loadPkey(certificate);
        return true;
    } catch (const PasswordError &e) {
        sendStatus(reply, GatewayStatus::SIGNER_MESSAGE_INVALID_SIGNATURE, e.getErrorMessage());
    } catch (CertificateError *e) {
        const QString message = e->getErrorMessage();
        delete e;
        sendStatus(reply, GatewayStatus::SIGNER_MESSAGE_INVALID_SIGNATURE, message);
    } catch (const P11Error &e) {
        const QString last = P11Error::getOpensslLastError().getErrorMessage();
        qInfo().noquote() << e.getErrorMessage() << last;
        sendStatus(reply, GatewayStatus::SIGNER_MESSAGE_SIGNATURE_FAILURE,
                   e.getErrorMessage() + QStringLiteral(" DEBUG ") + last);
    }
    return false;
}

// Signs one entry into the array; on failure sends the failure reply.
bool SlotSocket::signEntry(const QJsonObject &entry, GatewaySigningJob &job)
{
    const QString hash = entry.value(QLatin1String("hash")).toString();
    const QString id = entry.value(QLatin1String("id")).toString();
    QString rawSignature;
    if (job.key) {
        // Any result other than 0 is a failure. It ends the whole request, and signatures already
        // gathered are not sent.
        if (job.rsa.private_encrypt(hash, job.key, rawSignature) != 0) {
            sendStatus(job.reply, GatewayStatus::SIGNER_MESSAGE_INVALID_SIGNATURE,
                       QStringLiteral("Some parameters are invalid or theres a problem with signer "
                                      "certificate"));
            return false;
        }
    } else {
        rawSignature = m_choice->keychainSign(hash, job.certificate);
    }
    // A signer can also fail by returning nothing. Catching that for both ways of signing keeps
    // entries without a signature out of the reply.
    if (rawSignature.isEmpty()) {
        emptySignatureFailure(job.reply);
        return false;
    }
    job.signatures.append(QJsonObject{{"id", id}, {"raw_signature", rawSignature}});
    return true;
}

void SlotSocket::emptySignatureFailure(QJsonObject &reply)
{
    // The user gets a dialog here in addition to the status sent to the gateway.
    UtilsFactory::getUtils()->showWarningDialog(
        QStringLiteral("Não foi possível concluir a assinatura digital. Se o problema persistir, "
                       "entre em contato com o administrador."),
        true, QStringLiteral("Erro ao realizar assinatura"));
    sendStatus(reply, GatewayStatus::SIGNER_MESSAGE_SIGNATURE_FAILURE,
               QStringLiteral("Signature generation failed: empty or encryption error"));
}

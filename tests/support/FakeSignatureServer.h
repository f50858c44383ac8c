#pragma once

#include "FakeCloudProvider.h"
#include "FakeOtpService.h"
#include "HttpFakeServer.h"
#include "HttpFakeSignatureCheck.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QStringList>

#include <optional>

// A loopback stand-in for the signature server. It issues client tokens,
// takes document uploads, prepares signing transactions, hands out hashes
// in phase 1 and checks every raw signature of phase 2 against the
// certificate sent in phase 1, then serves the signed document.
// Any route can still be scripted through http().
class FakeSignatureServer : public QObject
{
    Q_OBJECT

public:
    struct Transaction
    {
        QString code;
        QString standard;
        QString signer;
        QString documentHash;       // hash the client announced
        QString serverDocumentHash; // hash of the uploaded document, PAdES only
        QByteArray document;        // uploaded bytes, PAdES only
        HttpFakeSignatureCheck certificate;
        QList<QJsonObject> hashes;          // as handed out in phase 1
        QHash<QString, QByteArray> digests; // transaction_id -> raw digest of phase 1
        bool signedOk = false;
    };

    struct Check
    {
        QString code;
        QString transactionId;
        bool valid = false;
    };

    // Location text of the signature policy carried by a CAdES result.
    static QByteArray policyLocation();

    explicit FakeSignatureServer(QObject *parent = nullptr);

    bool listen(quint16 port = 0);
    QString baseUrl() const { return m_http.baseUrl(); }
    HttpFakeServer &http() { return m_http; }

    void setLinkHost(const QString &host)
    {
        m_linkHost = host;
        m_cloud.setLinkHost(host);
        m_otp.setLinkHost(host);
    }
    void setHashesPerTransaction(int count) { m_hashesPerTransaction = count; }
    void setCompany(const QString &company) { m_company = company; }

    // A transaction ready for phase 1 without upload or preparation.
    QString addTransaction(const QString &standard, const QString &documentHash,
                           const QByteArray &document = {});

    QStringList issuedTokens() const { return m_tokens; }
    QString lastCode() const { return m_lastCode; }
    bool hasTransaction(const QString &code) const { return m_transactions.contains(code); }
    Transaction transaction(const QString &code) const { return m_transactions.value(code); }
    QList<Check> checks() const { return m_checks; }
    static QByteArray signedDocument(const QByteArray &document);
    // What signer-ozm downloads: the document inside a CMS signed-data.
    static QByteArray envelopedDocument(const QByteArray &document);
    // Answers every download of a finished signature (either build's route,
    // any transaction) with this reply instead.
    void setDownloadReply(const HttpFakeReply &reply) { m_downloadReply = reply; }

    // Notifications handed to every machine; credit requests granted unless refused.
    void setNotifications(const QJsonArray &notifications) { m_notifications = notifications; }
    void setCreditRefused(bool refused) { m_creditRefused = refused; }
    QStringList creditIdentifiers() const { return m_creditIdentifiers; }

    // Cloud authorisation, code exchange and certificate discovery.
    FakeCloudProvider &cloud() { return m_cloud; }
    // One-time-password tokenization.
    FakeOtpService &otp() { return m_otp; }
    // The bearer token of the last cloud signing of a transaction.
    QString cloudSignToken(const QString &code) const { return m_cloudSignTokens.value(code); }

private:
    HttpFakeReply route(const HttpFakeRequest &request);
    HttpFakeReply clientToken(const HttpFakeRequest &request);
    HttpFakeReply upload(const HttpFakeRequest &request);
    HttpFakeReply prepareSigner(const HttpFakeRequest &request);
    HttpFakeReply phase1(const HttpFakeRequest &request);
    HttpFakeReply phase2(const HttpFakeRequest &request, bool synchronous);
    HttpFakeReply cloudSign(const HttpFakeRequest &request, bool synchronous);
    HttpFakeReply document(const HttpFakeRequest &request);
    HttpFakeReply download(const HttpFakeRequest &request);
    HttpFakeReply requestCredit(const HttpFakeRequest &request);

    bool authorized(const HttpFakeRequest &request) const;
    // The CMS result of a request (none for PAdES, whose result is the raw signature).
    static QByteArray requestResult(const Transaction &transaction,
                                    const QByteArray &signedContent);
    QJsonObject signedElement(const Transaction &transaction, const QString &transactionId,
                              const QByteArray &rawSignature, const QByteArray &cms) const;
    QJsonObject syncReply(const Transaction &transaction, const QJsonArray &signatures) const;
    QString newCode();

    HttpFakeServer m_http;
    QString m_linkHost = QStringLiteral("signer.valmorinde.com.br");
    QString m_company = QStringLiteral("Assinatura Local");
    int m_hashesPerTransaction = 1;
    int m_counter = 0;
    QStringList m_tokens;
    QHash<QString, QByteArray> m_uploads; // client token -> last uploaded document
    QHash<QString, Transaction> m_transactions;
    QString m_lastCode;
    QList<Check> m_checks;
    QJsonArray m_notifications;
    bool m_creditRefused = false;
    QStringList m_creditIdentifiers;
    FakeCloudProvider m_cloud;
    FakeOtpService m_otp;
    QHash<QString, QString> m_cloudSignTokens;
    std::optional<HttpFakeReply> m_downloadReply;
};

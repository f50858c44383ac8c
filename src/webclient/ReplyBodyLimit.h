#pragma once

#include <QNetworkAccessManager>
#include <QtGlobal>

class QNetworkReply;
class QNetworkRequest;

// Bounds of the bodies the server sends. A reply of a bounded manager is
// taken as it arrives, so neither Qt nor the client holds more than the bound:
// the reply is aborted as soon as its announced length or its bytes pass it,
// and the call ends with its usual error.
namespace ReplyBodyLimit {

// JSON answers and other small bodies. The largest real ones (the hashes of
// phase 1, a provider's list of certificates, the notifications) are tens of
// kilobytes.
constexpr qint64 smallBytes = qint64{2} * 1024 * 1024;
// A signed document downloaded whole: the signed PDF, and signer-ozm's
// signature file, which may carry its document.
constexpr qint64 documentBytes = qint64{100} * 1024 * 1024;

// The bound of a request's reply; smallBytes unless set.
void setMaximum(QNetworkRequest &request, qint64 bytes);
// Whether the reply was aborted for its size.
bool exceeded(const QNetworkReply *reply);
// The body taken so far (all of it once the reply finished); empty when the
// reply was aborted for its size. A reply of another manager is read here.
QByteArray takeBody(QNetworkReply *reply);

} // namespace ReplyBodyLimit

// Watches each reply it makes against its request's bound.
class BoundedNetworkAccessManager : public QNetworkAccessManager
{
    Q_OBJECT

public:
    using QNetworkAccessManager::QNetworkAccessManager;

protected:
    QNetworkReply *createRequest(Operation operation, const QNetworkRequest &request,
                                 QIODevice *outgoingData) override;
};

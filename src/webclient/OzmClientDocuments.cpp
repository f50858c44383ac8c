#include "webclient/OzmClient.h"

#include "signer_build_settings.h"
#include "webclient/LogRedaction.h"
#include "webclient/signer_ozm/ClientCredentials.h"

#include <QFile>
#include <QFileInfo>
#include <QHttpMultiPart>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>

namespace {

const QString signerRoot = QStringLiteral("/ozm/signer");
const QString applicationRoot = QStringLiteral("/ozm/restful/application");

} // namespace

QByteArray OzmClient::uploadFileName(const QString &localPath)
{
    QString name = QFileInfo(localPath).fileName();
    name.remove(QLatin1Char('\r'));
    name.remove(QLatin1Char('\n'));
    name.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    name.replace(QLatin1Char('"'), QLatin1String("\\\""));
    return name.toUtf8();
}

#if defined(SIGNER_OZM_BUILD)
void OzmClient::getClientToken()
{
    qInfo() << "Solicitando Client Token";
    attach(qOverload<QNetworkReply *>(&OzmClient::getClientTokenFinished));
    QNetworkRequest request(endpoint(applicationRoot, QStringLiteral("/oauth/client_token")));
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QByteArrayLiteral("application/x-www-form-urlencoded"));
    const ClientCredentials &credentials = ClientCredentials::inUse();
    m_manager->post(request,
                    formBody({{QStringLiteral("grant_type"), QStringLiteral("client_credentials")},
                              {QStringLiteral("client_id"), credentials.id},
                              {QStringLiteral("client_secret"), credentials.secret}}));
}
#else
void OzmClient::getClientToken(QString psc)
{
    qInfo() << "Solicitando Client Token";
    attach(qOverload<QNetworkReply *>(&OzmClient::getClientTokenFinished));
    QNetworkRequest request(endpoint(signerRoot, QStringLiteral("/client_token_app")));
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QByteArrayLiteral("application/x-www-form-urlencoded"));
    if (psc == QLatin1String("SERPROID"))
        psc = QStringLiteral("NEOID");
    m_manager->post(request,
                    formBody({{QStringLiteral("grant_type"), QStringLiteral("client_credentials")},
                              {QStringLiteral("signerVersion"), QStringLiteral(SIGNER_VERSION)},
                              {QStringLiteral("client_id"), QString()},
                              {QStringLiteral("client_secret"), QString()},
                              {QStringLiteral("psc"), psc}}));
}
#endif

void OzmClient::getClientTokenFinished(QNetworkReply *reply)
{
    const ServerReply read = readReply(reply);
    if (read.httpStatus == 200) {
        const QString token = read.json.value(QStringLiteral("access_token")).toString();
        qInfo() << "Client token recuperado";
        emit getClientTokenFinished(token);
#if !defined(SIGNER_OZM_BUILD)
    } else if (read.httpStatus == 426) {
        emit error(426, {426, QString(), outdatedVersionText});
#endif
    } else {
        qDebug().noquote() << "error: " + read.errorText;
        emit error(read.httpStatus, {read.httpStatus, QString(), read.errorText});
    }
    reply->deleteLater();
}

#if defined(SIGNER_OZM_BUILD)
void OzmClient::uploadDocument(QString token, QUrl file)
{
    const QString path = applicationRoot + QStringLiteral("/oauth/document");
#else
void OzmClient::uploadDocument(QString token, QUrl file, QString signer, QString hash,
                               SignatureStandard standard)
{
    const QString path = signerRoot + QStringLiteral("/document/upload");
    m_uploadToken = token;
    m_uploadSigner = signer;
    m_uploadHash = hash;
    m_uploadStandard = standard;
#endif
    qInfo() << "Fazendo upload do documento";
    attach(qOverload<QNetworkReply *>(&OzmClient::uploadDocumentFinished));
    auto *document = new QFile(file.toLocalFile());
    if (!document->open(QIODevice::ReadOnly)) {
        qWarning().noquote() << "error: não foi possível abrir o documento "
                                    + QFileInfo(*document).fileName();
        const QString detail =
            QStringLiteral("Não foi possível abrir o documento: ") + document->errorString();
        delete document;
        failLater(0, {0, QString(), detail});
        return;
    }
    auto *multiPart = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    document->setParent(multiPart);
    m_uploadFile = document;
    QHttpPart part;
    part.setHeader(QNetworkRequest::ContentDispositionHeader,
                   QByteArray("form-data; name=\"file\"; filename=\"")
                       + uploadFileName(document->fileName()) + '"');
    part.setBodyDevice(document);
    multiPart->append(part);
    QNetworkRequest request(QUrl(m_host + path));
    request.setRawHeader("Accept", "application/json");
    request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    QNetworkReply *reply = m_manager->post(request, multiPart);
    multiPart->setParent(reply);
}

void OzmClient::uploadDocumentFinished(QNetworkReply *reply)
{
    if (m_uploadFile)
        m_uploadFile->close();
    const ServerReply read = readReply(reply);
    reply->deleteLater();
    qDebug().noquote() << "response: " + LogRedaction::body(read.body);
    if (read.httpStatus != 200) {
        qInfo().noquote() << "error: " + read.errorText;
        emit error(read.httpStatus, parseStatus(read.json));
        return;
    }
    qInfo() << "Upload de documento finalizado";
    emit uploadDocumentFinished(read.json.value(QStringLiteral("document_hash")).toString());
#if !defined(SIGNER_OZM_BUILD)
    if (m_uploadStandard == PADES)
        prepareSigner(m_uploadToken, m_uploadSigner, m_uploadHash, PADES);
#endif
}

#if defined(SIGNER_OZM_BUILD)
void OzmClient::prepareSigner(QString token, QString signer, QString hash)
#else
void OzmClient::prepareSigner(QString token, QString signer, QString hash,
                              SignatureStandard standard)
#endif
{
    qInfo() << "Iniciando prepare_signer";
    attach(qOverload<QNetworkReply *>(&OzmClient::prepareSignerFinished));
    QNetworkRequest request(endpoint(applicationRoot, QStringLiteral("/oauth/prepare_signer")));
    request.setRawHeader("Accept", "application/json");
    request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    QJsonObject body{
        {QStringLiteral("hashes"), QJsonArray{QJsonObject{{QStringLiteral("hash"), hash}}}},
        {QStringLiteral("signer"), signer},
        {QStringLiteral("callback_uri"), QStringLiteral(".")}};
#if !defined(SIGNER_OZM_BUILD)
    body.insert(QStringLiteral("signature_standard"), signatureStandardName(standard));
    body.insert(QStringLiteral("detached"), QStringLiteral("true"));
#endif
    const QByteArray json = QJsonDocument(body).toJson(QJsonDocument::Indented);
    qDebug().noquote() << "\njson do prepare signer: \n" + QString::fromUtf8(json) + "\n";
    m_manager->post(request, json);
}

void OzmClient::prepareSignerFinished(QNetworkReply *reply)
{
    const ServerReply read = readReply(reply);
    qDebug().noquote() << "response: " + LogRedaction::body(read.body);
    if (read.httpStatus == 200) {
        qInfo() << "Link registrado gerado";
        emit prepareSignerFinished(read.json.value(QStringLiteral("registered_link")).toString());
    } else {
        qInfo().noquote() << "error: " + read.errorText;
        emit error(read.httpStatus, parseStatus(read.json));
    }
    reply->deleteLater();
}

void OzmClient::closeDevice(QFile *file)
{
    qInfo() << "Close device";
    if (file)
        file->close();
}

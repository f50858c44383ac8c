/*
 * Holds what the calls of the signature server's client share: the host and timeout, the names of
 * providers, scopes and standards, and the way from request to reply. attach() points the network
 * manager at the one slot that hears the next reply, endpoint() and formBody() shape the request,
 * and readReply() condenses the answer into a ServerReply. SIGNER_OZM_BUILD selects a smaller set
 * of providers and a fixed scope, and lets a client keep the host it was given.
 */
#include "webclient/OzmClient.h"

#include "webclient/LogRedaction.h"
#include "webclient/NetworkErrorText.h"
#include "webclient/ReplyBodyLimit.h"

#include "Config.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

const QString OzmClient::outdatedVersionText = QStringLiteral(
    "Não é possível executar a ação porque a versão deste aplicativo está muito antiga. "
    "Por favor, atualize para a mais atual e repita o procedimento.");

const QByteArray OzmClient::signaturePolicyLocation =
    "politicas.icpbrasil.gov.br/PA_AD_RB_v2_2.der";

namespace {

// Whether a client follows later changes of the server setting. signer-ozm's
// client made for a request's own server stays with that server.
bool followsHostSetting(const QString &givenHost)
{
#if defined(SIGNER_OZM_BUILD)
    return givenHost.isEmpty();
#else
    Q_UNUSED(givenHost)
    return true;
#endif
}

} // namespace

OzmClient::OzmClient(QString host, QObject *parent)
    : QObject(parent),
      m_host(host.isEmpty() ? Config::getInstance()->host() : host),
      m_manager(std::make_unique<BoundedNetworkAccessManager>())
{
    // The default is read once, here; later changes to it leave this object alone.
    m_manager->setTransferTimeout(s_defaultTransferTimeout);
    if (followsHostSetting(host))
        connect(Config::getInstance(), &Config::hostChanged, this, &OzmClient::updateHost);
}

// Defined here because the header only declares QNetworkAccessManager, and unique_ptr needs the
// full type to delete it.
OzmClient::~OzmClient() = default;

void OzmClient::setDefaultTransferTimeout(int milliseconds)
{
    s_defaultTransferTimeout = milliseconds;
}

int OzmClient::defaultTransferTimeout()
{
    return s_defaultTransferTimeout;
}

void OzmClient::setTransferTimeout(int milliseconds)
{
    m_manager->setTransferTimeout(milliseconds);
}

void OzmClient::updateHost()
{
    // Takes effect from the next endpoint() call; a request already sent keeps its address.
    m_host = Config::getInstance()->host();
}

#if defined(SIGNER_OZM_BUILD)
PscEnum OzmClient::pscEnum(const QString &name)
{
    // Every name but BIRDID, the empty one included, gives QUARTOX.
    return name.compare(QLatin1String("BIRDID"), Qt::CaseInsensitive) == 0 ? BIRDID : QUARTOX;
}

QString OzmClient::pscName(PscEnum psc)
{
    return psc == BIRDID ? QStringLiteral("BIRDID") : QStringLiteral("QUARTOX");
}

QString OzmClient::scopeName(ScopeEnum)
{
    return QStringLiteral("signature_session");
}
#else
PscEnum OzmClient::pscEnum(const QString &name)
{
    // SERPROID and NEOID share one value, so pscName() turns SERPROID back into "NEOID".
    static const QList<QPair<QString, PscEnum>> names{
        {"BIRDID", BIRDID}, {"SERPROID", NEOID},    {"NEOID", NEOID},     {"SAFEID", SAFEID},
        {"VIDAAS", VIDAAS}, {"REMOTEID", REMOTEID}, {"DSCLOUD", DSCLOUD}, {"SYN", SYN}};
    for (const auto &entry : names) {
        if (name.compare(entry.first, Qt::CaseInsensitive) == 0)
            return entry.second;
    }
    return NOT_SUPPORTED;
}

QString OzmClient::pscName(PscEnum psc)
{
    // Indexed by the enum's number: the list must keep the order of PscEnum, and a new provider
    // needs its name at the matching place.
    static const QStringList names{"BIRDID",   "NEOID",   "SAFEID", "VIDAAS",
                                   "REMOTEID", "DSCLOUD", "SYN"};
    const int index = int(psc);
    return index >= 0 && index < names.size() ? names.at(index) : QStringLiteral("NOT_SUPPORTED");
}

QString OzmClient::scopeName(ScopeEnum scope)
{
    switch (int(scope)) {
    case SINGLE_SIGNATURE:
        return QStringLiteral("single_signature");
    case SIGNATURE_SESSION:
        return QStringLiteral("signature_session");
    default:
        return QStringLiteral("multi_signature");
    }
}
#endif

QString OzmClient::signatureStandardName(SignatureStandard standard)
{
    switch (int(standard)) {
    case RAW:
        return QStringLiteral("RAW");
    case CADES:
        return QStringLiteral("CADES");
    case PADES:
        return QStringLiteral("PADES");
    default:
        return QStringLiteral("Unknown");
    }
}

void OzmClient::detach()
{
    // Drops every receiver of the manager's signals, but does not abort a reply still in transit.
    m_manager->disconnect();
    m_downloading = false; // a reply no slot hears is not under way for anyone
}

void OzmClient::attach(void (OzmClient::*slot)(QNetworkReply *))
{
    detach();
    // The signal belongs to the manager, not to one reply, so the slot hears whichever reply
    // finishes; this is why calls must not overlap. The parameter type in the pointer picks the
    // slot over the signal of the same name.
    connect(m_manager.get(), &QNetworkAccessManager::finished, this, slot);
}

QUrl OzmClient::endpoint(const QString &root, const QString &path) const
{
    // Plain joining: the parts must bring their own slashes.
    return QUrl(m_host + root + path);
}

QByteArray OzmClient::formBody(const QList<QPair<QString, QString>> &items)
{
    QByteArray body;
    for (const auto &item : items) {
        if (!body.isEmpty())
            body += '&';
        // Encoding both halves keeps "&", "=" and "+" inside a value from being read as syntax:
        // code "a+b" and scope "x y" give "code=a%2Bb&scope=x%20y".
        body += QUrl::toPercentEncoding(item.first) + '=' + QUrl::toPercentEncoding(item.second);
    }
    return body;
}

OzmClient::ServerReply OzmClient::readReply(QNetworkReply *reply)
{
    ServerReply read;
    const bool cutShort = NetworkErrorText::cutShort(reply);
    if (ReplyBodyLimit::exceeded(reply) || cutShort) {
        // Nothing of a body above its bound or cut short after a success
        // head is taken: the call fails as a transfer broken before any
        // answer does, with status 0.
        if (cutShort)
            qInfo().noquote() << NetworkErrorText::forLog(reply);
        read.errorText = NetworkErrorText::forUser(reply);
        read.reason = read.errorText;
        return read;
    }
    read.httpStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    read.body = ReplyBodyLimit::takeBody(reply);
    // A body that is not a JSON object leaves json empty; an array can only be had from body.
    read.json = QJsonDocument::fromJson(read.body).object();
    // Filled on success too, since forUser() always returns a text. Use isSuccess(), not this
    // field, to tell whether the call worked.
    read.errorText = NetworkErrorText::forUser(reply);
    if (reply->error() != QNetworkReply::NoError)
        qInfo().noquote() << NetworkErrorText::forLog(reply);
    read.reason = LogRedaction::remote(
        reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString());
    // HTTP/2 answers carry no reason phrase, so this is an ordinary case.
    if (read.reason.isEmpty())
        read.reason = read.errorText;
    return read;
}

void OzmClient::failLater(int httpCode, const status &record)
{
    // The signal leaves from the event loop, after the caller has returned, as a real network
    // failure would. With this object as context, nothing is emitted if it is destroyed first.
    QTimer::singleShot(0, this, [this, httpCode, record] { emit error(httpCode, record); });
}

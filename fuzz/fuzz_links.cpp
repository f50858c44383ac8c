// Links handed over by later launches: the router, the log-request reader,
// the authorisation-link reader and the trust decision on its server.
#include "FuzzSupport.h"

#include "base/ControlCharacters.h"
#include "dao/valmorinde/ConnectionExpiryTimer.h"
#include "gateway/AuthorizeDao.h"
#include "gateway/GatewayHost.h"
#include "valmorinde/MessageReceiver.h"

#include <QUrl>

#include <cstddef>
#include <cstdint>

namespace {

using Route = MessageReceiver::Route;

const QString linkHost = QStringLiteral("signer.valmorinde.com.br");

GatewayTrust trust()
{
    GatewayTrust trust;
    trust.configuredServer = FuzzSupport::configuredServer;
    trust.trustedHosts = {QStringLiteral("dev.valmorinde.com.br"),
                          QStringLiteral("https://homolog.valmorinde.com.br")};
    return trust;
}

// The name as people read it, international labels decoded.
QString readable(const QString &host)
{
    return QUrl::fromAce(host.toLatin1(), QUrl::IgnoreIDNWhitelist);
}

// An accepted server is one of the trusted hosts, and the dialled gateway is
// that host with "v" after its first label as read, on port 443, and nothing
// else.
void checkAddress(const GatewayAddress &address, const QStringList &trusted)
{
    if (!address.accepted()) {
        FUZZ_CHECK(address.host.isEmpty() && address.gateway.isEmpty());
        return;
    }
    FUZZ_CHECK(trusted.contains(address.host));
    FUZZ_CHECK(address.server.toString(QUrl::FullyEncoded)
               == QStringLiteral("https://") + address.host);
    const QString name = readable(address.host);
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    const QString expected =
        dot < 0 ? name + QLatin1Char('v') : name.left(dot) + QLatin1Char('v') + name.mid(dot);
    const QUrl dialled(address.gateway.toString(QUrl::FullyEncoded), QUrl::StrictMode);
    FUZZ_CHECK(dialled.scheme() == QLatin1String("wss") && dialled.port() == 443
               && dialled.userInfo().isEmpty() && dialled.path().isEmpty());
    FUZZ_CHECK(readable(dialled.host(QUrl::FullyEncoded)) == expected);
}

// A name as shown keeps no control, separator or direction character, and
// showing it again changes nothing.
void checkShownName(const QString &text)
{
    const QString shown = shownName(text);
    for (const QChar c : shown) {
        FUZZ_CHECK(c.category() != QChar::Other_Control && c.category() != QChar::Separator_Line
                   && c.category() != QChar::Separator_Paragraph && !isDirectionControl(c));
    }
    FUZZ_CHECK(shown.size() <= text.size());
    FUZZ_CHECK(shownName(shown) == shown);
}

const QStringList trustedHosts{QStringLiteral("assinador.valmorinde.com.br"),
                               QStringLiteral("dev.valmorinde.com.br"),
                               QStringLiteral("homolog.valmorinde.com.br")};

void checkLink(const QByteArray &word, Route route)
{
    const QUrl url(QString::fromLatin1(word), QUrl::StrictMode);
    FUZZ_CHECK(word.startsWith("ozm://"));
    FUZZ_CHECK(url.isValid() && url.host() == linkHost && url.userInfo().isEmpty());
    FUZZ_CHECK(!hasControlCharacters(url.query(QUrl::FullyDecoded)));
    if (route == Route::LogRequest) {
        // The token goes into a request header: no line break may survive.
        const MessageReceiver::LogRequest request = MessageReceiver::logRequestOf(url);
        FUZZ_CHECK(!hasControlCharacters(request.token));
        if (request.valid)
            FUZZ_CHECK(request.days >= 1 && request.days <= MessageReceiver::maximumLogDays);
    }
    if (route == Route::Gateway) {
        const AuthorizeDao dao(QString::fromLatin1(word), QStringLiteral("code"));
        for (const QString &value :
             {dao.ozm_url, dao.response_type, dao.client_id, dao.code_challenge,
              dao.code_challenge_method, dao.redirect_uri, dao.state, dao.login_hint, dao.company})
            FUZZ_CHECK(!hasControlCharacters(value));
        FUZZ_CHECK(dao.lifetime >= AuthorizeDao::minimumLifetime
                   && dao.lifetime <= ConnectionExpiryTimer::longestConnectionSeconds);
        checkShownName(dao.company);
        checkAddress(gatewayAddress(dao.ozm_url, trust()), trustedHosts);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    // A message of a later launch holds words split on spaces.
    for (const QByteArray &word : input.split(' ')) {
        const Route route = MessageReceiver::routeOf(word, linkHost);
        if (route != Route::None)
            checkLink(word, route);
    }
    // The whole input as a link's "ozm_url" and as a configured server.
    const QString text = QString::fromUtf8(input);
    checkShownName(text);
    checkAddress(gatewayAddress(text, trust()), trustedHosts);
    GatewayTrust configured = trust();
    configured.configuredServer = text;
    const QString host = QUrl(text, QUrl::StrictMode).host(QUrl::FullyEncoded);
    checkAddress(gatewayAddress(text, configured), QStringList(trustedHosts) << host);
    return 0;
}

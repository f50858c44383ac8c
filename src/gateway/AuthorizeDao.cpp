/*
 * Turns a link's query into typed fields: text is copied as decoded, while scope and lifetime are
 * mapped to numbers that stay within fixed bounds whatever the link says. A parameter the link
 * lacks comes out empty, which the scope, lifetime and server fields replace with a fallback.
 */
#include "gateway/AuthorizeDao.h"

#include "Config.h"
#include "dao/valmorinde/ConnectionExpiryTimer.h"

#include <QUrl>
#include <QUrlQuery>

namespace {

int scopeOf(const QString &text)
{
    if (text.compare(QLatin1String("signature_session"), Qt::CaseInsensitive) == 0)
        return 2;
    if (text.compare(QLatin1String("multi_signature"), Qt::CaseInsensitive) == 0)
        return 1;
    // Unknown or missing text gets the single-signature scope, not an error.
    return 0;
}

// At least the minimum, and no longer than the longest connection time the
// settings offer.
int lifetimeOf(const QString &text)
{
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    // Text that is no number or overflows an int counts as the minimum, as does a small value:
    // "abc" and "120" both give 300.
    if (!ok || value < AuthorizeDao::minimumLifetime)
        return AuthorizeDao::minimumLifetime;
    return qMin(value, ConnectionExpiryTimer::longestConnectionSeconds);
}

} // namespace

AuthorizeDao::AuthorizeDao(QString link, QString code) : code(code), code_token(code)
{
    // Split on the encoded form first: an encoded "&" stays inside its value.
    const QUrl url(link, QUrl::TolerantMode);
    const QUrlQuery query(url.query(QUrl::FullyEncoded));
    const auto item = [&query](const char *name) {
        // When a name is repeated in the link, its first value is taken.
        return query.queryItemValue(QString::fromLatin1(name), QUrl::FullyDecoded);
    };
    ozm_url = item("ozm_url");
    if (ozm_url.isEmpty())
        ozm_url = Config::getConfigValue(Config::HOST).toString();
    response_type = item("response_type");
    client_id = item("client_id");
    code_challenge = item("code_challenge");
    code_challenge_method = item("code_challenge_method");
    redirect_uri = item("redirect_uri");
    scope = scopeOf(item("scope"));
    state = item("state");
    lifetime = lifetimeOf(item("lifetime"));
    login_hint = item("login_hint");
    company = item("company");
}

QString AuthorizeDao::scopeName(int scope)
{
    switch (scope) {
    case 0:
        return QStringLiteral("single_signature");
    case 2:
        return QStringLiteral("signature_session");
    default:
        return QStringLiteral("multi_signature");
    }
}

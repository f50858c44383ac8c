#pragma once

#include <QDateTime>
#include <QString>

// A cloud provider's access token for one HSM certificate. The token itself
// is a secret: the table keeps the dates, the keychain keeps the token.
class TokenDAO
{
public:
    TokenDAO() = default;
    TokenDAO(QString serial, QString access_token, QDateTime validity);

    QString getCreatedAsString() const;
    QString getValidityAsString() const;

    QDateTime created;
    QDateTime validity;
    QString serial;
    QString access_token;
};

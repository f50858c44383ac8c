#pragma once

#include <QDateTime>
#include <QString>

// One authorised gateway session. access_token holds only the digest of the
// session's token, never the token.
class ConnectionDAO
{
public:
    ConnectionDAO() = default;
    ConnectionDAO(QDateTime validity, QString code, QString access_token);

    QString getCreatedAsString() const;
    QString getValidityAsString() const;

    QDateTime created;
    QDateTime validity;
    QString code;
    QString access_token;
};

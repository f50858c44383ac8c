#pragma once

#include <QMetaType>
#include <QString>

// A token answer of the OAuth2 token endpoints; each field takes the JSON key
// of its own name.
struct tokenResponse
{
    QString access_token;
    qint32 expires_in = 0;
    QString token_type;
    QString scope;
    QString authorized_identification_type;
    QString authorized_identification;
    QString error;
    QString error_description;
    QString error_uri;
};

Q_DECLARE_METATYPE(tokenResponse)

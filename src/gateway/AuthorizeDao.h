#pragma once

#include <QString>

// One parsed authorisation link: who asks, with which PKCE challenge, where
// the answer goes, what it may do and for how long, and through which server.
class AuthorizeDao
{
public:
    static constexpr int minimumLifetime = 300;

    AuthorizeDao() = default;
    AuthorizeDao(QString link, QString code);

    // The scope's wire name; values above 2 read as "multi_signature".
    static QString scopeName(int scope);

    QString ozm_url;
    QString code;
    QString response_type;
    QString client_id;
    QString code_challenge;
    QString code_challenge_method;
    QString redirect_uri;
    int scope = 0;
    QString state;
    int lifetime = minimumLifetime;
    QString login_hint;
    QString company;
    QString code_token;
};

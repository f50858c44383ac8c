#pragma once

#include <QDateTime>
#include <QString>

// One entry of the signing history.
class SignatureDAO
{
public:
    SignatureDAO() = default;
    SignatureDAO(QString company, QString file_type, QString details);

    qint32 id = 0;
    QString file_type;
    QString company;
    QString details;
    QDateTime sign_date;
};

/*
 * Stamps created at construction and gives both dates as UTC text for the table. An invalid
 * validity becomes empty text, which compares as expired.
 */
#include "dao/TokenDAO.h"

#include "base/Clock.h"
#include "dao/Sql.h"

#include <QDebug>

TokenDAO::TokenDAO(QString serial, QString access_token, QDateTime validity)
    : created(Clock::currentDateTime()),
      validity(std::move(validity)),
      serial(std::move(serial)),
      access_token(std::move(access_token))
{
}

QString TokenDAO::getCreatedAsString() const
{
    qDebug() << created;
    return Sql::utc(created);
}

QString TokenDAO::getValidityAsString() const
{
    qDebug() << validity;
    return Sql::utc(validity);
}

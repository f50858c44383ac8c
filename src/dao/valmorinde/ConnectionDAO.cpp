/*
 * Stamps created at construction and gives both dates as fixed-width UTC text. The constructor
 * keeps access_token as given; insertConnection() applies the digest when it stores the entry.
 */
#include "dao/valmorinde/ConnectionDAO.h"

#include "base/Clock.h"
#include "dao/Sql.h"

#include <QDebug>

ConnectionDAO::ConnectionDAO(QDateTime validity, QString code, QString access_token)
    : created(Clock::currentDateTime()),
      validity(std::move(validity)),
      code(std::move(code)),
      access_token(std::move(access_token))
{
}

QString ConnectionDAO::getCreatedAsString() const
{
    qDebug() << created;
    return Sql::utc(created);
}

QString ConnectionDAO::getValidityAsString() const
{
    qDebug() << validity;
    return Sql::utc(validity);
}

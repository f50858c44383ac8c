#pragma once

#include "base/Clock.h"

#include <QDateTime>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QVariantList>

// Small helpers shared by the table classes.
namespace Sql {

// A null text bound as a parameter becomes SQL NULL; the tables want "".
inline QString text(const QString &value)
{
    return value.isNull() ? QStringLiteral("") : value;
}

// Instants are stored as fixed-width UTC text, so text order is time order.
inline QString utc(const QDateTime &instant)
{
    return instant.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ssZ"));
}

inline QString nowUtc()
{
    return utc(Clock::currentDateTimeUtc());
}

// Prepares the statement, binds the values in order and runs it. On failure
// query.lastError() tells why, including a statement that did not prepare.
inline bool run(QSqlQuery &query, const QString &statement, const QVariantList &values = {})
{
    if (!query.prepare(statement))
        return false;
    for (const QVariant &value : values)
        query.addBindValue(value);
    return query.exec();
}

// Runs a write. On failure logs the database's text and shows it after the
// prefix in the tables' warning dialog, titled "Aviso".
bool runWrite(const QString &statement, const QVariantList &values, const QString &failurePrefix);

// Whether a failed insert hit a row that is already there (a UNIQUE or primary
// key constraint). SQLite reports 19, or its extended codes when the driver
// enables them; other constraint failures are not duplicates.
inline bool isDuplicate(const QSqlError &error)
{
    constexpr int constraint = 19;
    constexpr int primaryKey = 1555;
    constexpr int unique = 2067;
    const int code = error.nativeErrorCode().toInt();
    return code == constraint || code == primaryKey || code == unique;
}

} // namespace Sql

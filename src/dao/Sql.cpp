/*
 * Runs a write through run(); a false result means the warning has already been requested, so
 * callers need not raise another.
 */
#include "dao/Sql.h"

#include "base/UserWarning.h"

#include <QDebug>

bool Sql::runWrite(const QString &statement, const QVariantList &values,
                   const QString &failurePrefix)
{
    QSqlQuery query;
    if (run(query, statement, values))
        return true;
    qDebug().noquote() << query.lastError().text();
    UserWarning::show(failurePrefix + query.lastError().text(), QStringLiteral("Aviso"));
    return false;
}

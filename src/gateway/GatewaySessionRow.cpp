/*
 * Keeps one configuration value per session code through the default database connection; saving
 * deletes the old row and inserts a new one.
 */
#include "gateway/GatewaySessionRow.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>

bool GatewaySessionRow::save(const QString &code, const QString &link)
{
    QSqlDatabase db = QSqlDatabase::database();
    // False when no transaction could be started, for instance inside one already open; commit and
    // rollback are then not called here.
    const bool ownTransaction = db.transaction();
    QSqlQuery remove;
    remove.prepare("DELETE FROM configuration WHERE configuration_name = ?");
    remove.addBindValue(code);
    QSqlQuery insert;
    insert.prepare(
        "INSERT INTO configuration (configuration_name, configuration_value) VALUES (?, ?)");
    insert.addBindValue(code);
    insert.addBindValue(link);
    // A failed delete skips the insert, and the rollback brings the old row back.
    if (!remove.exec() || !insert.exec()) {
        if (ownTransaction)
            db.rollback();
        return false;
    }
    return !ownTransaction || db.commit();
}

bool GatewaySessionRow::remove(const QString &code)
{
    QSqlQuery query;
    query.prepare("DELETE FROM configuration WHERE configuration_name = ?");
    query.addBindValue(code);
    return query.exec();
}

QString GatewaySessionRow::link(const QString &code)
{
    QSqlQuery query;
    query.prepare("SELECT configuration_value FROM configuration WHERE configuration_name = ?");
    query.addBindValue(code);
    if (query.exec() && query.next())
        return query.value(0).toString();
    // A failed query and a missing row look the same.
    return {};
}

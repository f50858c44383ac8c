#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

// The statements that create the client's tables, kept verbatim because
// SQLite stores their text, and the rows a new database starts with (seeded
// from the key table in ConfigKeys.h).
namespace DatabaseSchema {

// Table names in creation order.
QStringList tableNames();
QString createStatement(const QString &table);
QList<QPair<QString, QString>> defaultRows();

} // namespace DatabaseSchema

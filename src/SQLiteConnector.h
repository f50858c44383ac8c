#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// Owns the client's one SQLite database and registers it as Qt's default
// connection, through which every other part of the program reaches it.
// GUI thread only.
class SQLiteConnector
{
public:
    static SQLiteConnector &getInstance();

    // Opens the database, creating it when missing; true on the first run.
    bool open();
    static bool fileExists(const QString &path);
    void createDB(const QString &path);
    bool _open(const QString &path);
    void tableConnectionExists();
    void close();

    bool isOpen() const;
    // A message for the user when the database could not be opened; else empty.
    QString openErrorMessage() const;

    static QString databasePath();

private:
    bool openConnection(const QString &path);
    QStringList missingTables() const;
    bool createTables(const QStringList &tables);
    bool insertDefaultRows();

    QSqlDatabase m_db;
    QString m_openError;
    bool m_createdSettings = false;
};

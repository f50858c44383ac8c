/*
 * Opens the client's SQLite file on Qt's default connection and adds whatever tables it lacks. An
 * existing file is opened once; a new one is built and closed by createDB, then opened again by
 * _open. Both ways run openConnection, missingTables and createTables in that order.
 * m_createdSettings records that a settings table was made, and m_openError keeps the text of the
 * last failed opening, which also makes isOpen false.
 */
#include "SQLiteConnector.h"

#include "DatabaseSchema.h"
#include "dialogs/Utils.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>

namespace {
constexpr QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
// A folder needs the execute bit to be entered.
constexpr QFileDevice::Permissions ownerOnlyFolder = ownerOnly | QFileDevice::ExeOwner;

// The database holds settings and certificate records: only the user may read it.
void createPrivateFile(const QString &path)
{
    QFile file(path);
    if (QFileInfo(path).isFile()) {
        file.setPermissions(ownerOnly);
        return;
    }
    // NewOnly refuses a path that already exists, so nothing is truncated here.
    if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly, ownerOnly))
        file.close();
}
} // namespace

SQLiteConnector &SQLiteConnector::getInstance()
{
    static SQLiteConnector instance;
    return instance;
}

QString SQLiteConnector::databasePath()
{
    return Utils::getSignerHome() + "/signer-ozm.db";
}

// True means a first run, not success: opening a complete existing file returns false, as does a
// failure. isOpen tells the two apart.
bool SQLiteConnector::open()
{
    const QString path = databasePath();
    qInfo().noquote() << "Database Path: " + path;
    if (fileExists(path)) {
        qInfo().noquote() << "Database already exists. Opening it now.";
        // createTables can only raise this flag, so it is cleared here first.
        m_createdSettings = false;
        _open(path);
        // A file left without its settings table never finished its first run.
        return m_createdSettings;
    }
    const QString home = QFileInfo(path).absolutePath();
    // mkdir makes one level, so the parent folder must exist.
    if (!QDir(home).exists())
        QDir().mkdir(home);
    QFile::setPermissions(home, ownerOnlyFolder);
    createDB(path);
    // A database that could not be made leaves no first run behind.
    return _open(path);
}

bool SQLiteConnector::fileExists(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() && info.isFile();
}

void SQLiteConnector::createDB(const QString &path)
{
    if (!openConnection(path))
        return;
    const QStringList missing = missingTables();
    qInfo().noquote() << "Creating new database";
    createTables(missing);
    qInfo().noquote() << "Database created";
    m_db.close();
}

// The result tells whether the connection opened, whatever createTables returned.
bool SQLiteConnector::_open(const QString &path)
{
    if (!openConnection(path))
        return false;
    createTables(missingTables());
    return true;
}

void SQLiteConnector::tableConnectionExists()
{
#if !defined(SIGNER_OZM_BUILD)
    if (missingTables().contains("connection"))
        createTables({"connection"});
#endif
}

void SQLiteConnector::close()
{
    m_db.close();
}

bool SQLiteConnector::isOpen() const
{
    return m_db.isOpen() && m_openError.isEmpty();
}

QString SQLiteConnector::openErrorMessage() const
{
    return m_openError;
}

bool SQLiteConnector::openConnection(const QString &path)
{
    const QString name = QLatin1String(QSqlDatabase::defaultConnection);
    // An SQLite default connection is reused, because addDatabase would replace one of the same
    // name under any query using it. It is closed first, since a new database name takes effect at
    // the next open.
    if (QSqlDatabase::contains(name)
        && QSqlDatabase::database(name, false).driverName() == "QSQLITE") {
        m_db = QSqlDatabase::database(name, false);
        m_db.close();
    } else {
        m_db = QSqlDatabase::addDatabase("QSQLITE");
    }
    // The file is made before SQLite opens it, which would otherwise create it with its own
    // default permissions.
    createPrivateFile(path);
    m_db.setDatabaseName(path);
    // SQLite opens lazily: read the schema to find a file that is not a database.
    bool ok = m_db.open();
    if (ok) {
        QSqlQuery probe(m_db);
        ok = probe.exec("SELECT count(*) FROM sqlite_master");
    }
    if (ok) {
        m_openError.clear();
        return true;
    }
    // SQLite's own words are for the log; the user reads where the file is.
    qWarning().noquote() << "Database: cannot open" << path << "-" << m_db.lastError().text();
    m_db.close();
    m_openError = QStringLiteral("Não foi possível abrir o banco de dados do assinador, %1. "
                                 "Configurações, certificados e histórico de assinaturas não "
                                 "serão salvos até que ele possa ser aberto.")
                      .arg(QDir::toNativeSeparators(path));
    return false;
}

QStringList SQLiteConnector::missingTables() const
{
    QSet<QString> present;
    QSqlQuery query(m_db);
    // If this query fails, present stays empty and every table counts as missing.
    query.exec("SELECT name FROM sqlite_master WHERE type = 'table'");
    while (query.next())
        present.insert(query.value(0).toString());
    QStringList missing;
    // Follows tableNames, so the missing tables keep their creation order.
    for (const QString &table : DatabaseSchema::tableNames()) {
        if (!present.contains(table))
            missing << table;
    }
    if (missing.contains("connection"))
        qInfo().noquote() << "Table connection doesn't exist. Creating it now.";
    return missing;
}

// All missing tables, and the default settings with a new settings table, go
// in one transaction so that a killed process never leaves half a schema.
bool SQLiteConnector::createTables(const QStringList &tables)
{
    if (tables.isEmpty())
        return true;
    if (!m_db.transaction()) {
        qWarning().noquote() << "Database: cannot start the schema transaction:"
                             << m_db.lastError().text();
        return false;
    }
    QSqlQuery query(m_db);
    for (const QString &table : tables) {
        if (!query.exec(DatabaseSchema::createStatement(table))) {
            qWarning().noquote() << "Database: cannot create table" << table << "-"
                                 << query.lastError().text();
            // If the third table fails, the first two go as well, and the next open finds all
            // three missing.
            m_db.rollback();
            return false;
        }
    }
    // Defaults go in only with a new settings table, so existing settings keep their values.
    if (tables.contains("configuration") && !insertDefaultRows()) {
        m_db.rollback();
        return false;
    }
    if (!m_db.commit()) {
        qWarning().noquote() << "Database: cannot commit the schema:" << m_db.lastError().text();
        // SQLite can leave the transaction open when a commit fails.
        m_db.rollback();
        return false;
    }
    // Set only after the commit, and kept once true, since _open or tableConnectionExists may run
    // createTables again.
    m_createdSettings = m_createdSettings || tables.contains("configuration");
    return true;
}

bool SQLiteConnector::insertDefaultRows()
{
    QSqlQuery query(m_db);
    // Prepared once and bound anew for each row. The first failure stops the loop, and
    // createTables then rolls back the new tables too.
    query.prepare(
        "INSERT INTO configuration (configuration_name, configuration_value) VALUES (?, ?)");
    for (const auto &[name, value] : DatabaseSchema::defaultRows()) {
        query.bindValue(0, name);
        query.bindValue(1, value);
        if (!query.exec()) {
            qWarning().noquote() << "Database: cannot insert the default setting" << name << "-"
                                 << query.lastError().text();
            return false;
        }
    }
    return true;
}

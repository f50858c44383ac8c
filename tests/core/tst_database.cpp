/*
 * Tests how the signer database is created, reopened and repaired, by comparing the stored schema
 * text and the ordered configuration rows with fixed expectations. A test builds a FreshDatabase,
 * which has either opened nothing yet or already holds the opened database, and some tests first
 * plant a file at databasePath(). The value of open() says whether this was a first run, not
 * whether it succeeded; success is asked of connector().isOpen(). The query helpers work on Qt's
 * default connection, so they see what open() left there and must run after it.
 */
#include "FreshDatabase.h"
#include "LogCapture.h"
#include "SQLiteConnector.h"
#include "signer_build_settings.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QtTest>

namespace {

// Serves both as a statement to run and as the text expected back from sqlite_master, so a change
// in spacing or quoting fails the comparison just as a changed column does.
const QString certificateSql = QStringLiteral(
    "CREATE TABLE 'certificate' ( id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT UNIQUE,serial TEXT "
    "NOT NULL UNIQUE,certificate TEXT NOT NULL,identifier TEXT NOT NULL,common_name TEXT NOT "
    "NULL,validity DATE NOT NULL,subject TEXT NOT NULL,type TEXT NOT NULL,issuer TEXT NOT "
    "NULL,token_serial TEXT NOT NULL,token_driver TEXT NOT NULL,psc TEXT NOT NULL,warnexpiring "
    "BOOL,pkey TEXT)");
// Only run to plant a table, not compared: its lower-case start does not come back from
// sqlite_master.
const QString configurationSql = QStringLiteral("create table configuration (configuration_name "
                                                "varchar(256), configuration_value varchar(256))");
// SQLite keeps a statement's text but writes its leading "CREATE TABLE" in capitals.
const QString storedConfigurationSql =
    QStringLiteral("CREATE TABLE configuration (configuration_name varchar(256), "
                   "configuration_value varchar(256))");
const QString signatureSql = QStringLiteral(
    "CREATE TABLE signature ( id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT UNIQUE,file_type TEXT "
    "NOT NULL, sign_date DATE NOT NULL, company TEXT NOT NULL, details TEXT NOT NULL)");
const QString tokenSql =
    QStringLiteral("CREATE TABLE token ( created DATE NOT NULL, validity DATE NOT NULL, serial "
                   "TEXT NOT NULL, access_token TEXT, PRIMARY KEY(serial) )");
const QString connectionSql =
    QStringLiteral("CREATE TABLE connection ( created DATE NOT NULL, validity DATE NOT NULL, code "
                   "TEXT NOT NULL, access_token TEXT, PRIMARY KEY(code) )");

// name -> statement of every table in the open default database
QMap<QString, QString> tableStatements()
{
    QMap<QString, QString> tables;
    // SQLite adds sqlite_sequence by itself as soon as a table uses AUTOINCREMENT, so it is left
    // out of the comparison. The indexes behind UNIQUE and PRIMARY KEY drop out through the type
    // filter.
    QSqlQuery query(
        "SELECT name, sql FROM sqlite_master WHERE type = 'table' AND name <> 'sqlite_sequence'");
    while (query.next())
        tables.insert(query.value(0).toString(), query.value(1).toString());
    return tables;
}

// Writes a database file with the given statements through a side connection,
// as an earlier program version or an interrupted first run left it.
void writeDatabase(const QString &path, const QStringList &statements)
{
    // SQLite creates a missing file but not a missing folder, and with Start::Nothing the folder
    // may not be there yet.
    QDir().mkpath(QFileInfo(path).absolutePath());
    {
        // The name "side" leaves the default connection untouched for the code under test. The
        // inner block ends the life of both the query and the handle before removeDatabase, which
        // would otherwise warn that the connection is still in use.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "side");
        db.setDatabaseName(path);
        QVERIFY(db.open());
        QSqlQuery query(db);
        // With an empty list nothing is written, which gives the "empty file" case of
        // halfCreatedFileRepairs.
        for (const QString &statement : statements)
            QVERIFY2(query.exec(statement), qPrintable(statement));
        db.close();
    }
    QSqlDatabase::removeDatabase("side");
}

// A failed query, such as one on a missing table, gives -1, so it cannot be taken for a table with
// 0 rows. The name is joined into the statement because SQL cannot bind a table name.
int rowCount(const QString &table)
{
    QSqlQuery query("SELECT count(*) FROM " + table);
    return query.next() ? query.value(0).toInt() : -1;
}

} // namespace

// Qt Test runs the private slots as tests, except those ending in _data, which it calls first to
// fill the rows for the slot of the same name.
class TestDatabase : public QObject
{
    Q_OBJECT

private slots:
    void freshHomeCreatesSchemaAndDefaults();
    void freshHomeLogsInOrder();
    void filesAreOwnerOnly();
    void secondOpenChangesNothing();
    void oldFileGetsConnectionTable();
    void halfCreatedFileRepairs_data();
    void halfCreatedFileRepairs();
    void documentsPathWithApostrophe();
    void unopenableDatabaseIsReported_data();
    void unopenableDatabaseIsReported();
};

void TestDatabase::freshHomeCreatesSchemaAndDefaults()
{
    // Nothing is opened yet, so the first open() happens under the eyes of the test and has to
    // return true.
    FreshDatabase db(FreshDatabase::Start::Nothing);
    QVERIFY(db.open());
    QVERIFY(db.connector().isOpen());
    QVERIFY(QFileInfo(db.databasePath()).isFile());

    const QMap<QString, QString> expected{{"certificate", certificateSql},
                                          {"configuration", storedConfigurationSql},
                                          {"signature", signatureSql},
                                          {"token", tokenSql},
                                          {"connection", connectionSql}};
    // Whole maps are compared, so an unexpected extra table fails as surely as a missing one.
    QCOMPARE(tableStatements(), expected);

    // A list and not a map: the order of the rows counts, and a setting written twice would show.
    // These nine rows are also the 9 that halfCreatedFileRepairs_data expects after a first run.
    const QList<QPair<QString, QString>> rows{
        {"save_password_duration_in_minutes", "5"},
        {"n_historico", "15"},
        {"host", SIGNER_PRODUCTION_HOST},
        {"update_option", "Automatic"},
        {"proxy_host", ""},
        {"proxy_port", ""},
        {"manual_proxy", "false"},
        {"anonymous_user", "false"},
        {"signature_folder", QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)}};
    QCOMPARE(FreshDatabase::configurationRows(), rows);
    QVERIFY(!QString(SIGNER_PRODUCTION_HOST).endsWith('/'));
    QVERIFY(QString(SIGNER_PRODUCTION_HOST).startsWith("https://"));
}

void TestDatabase::freshHomeLogsInOrder()
{
    FreshDatabase db(FreshDatabase::Start::Nothing);
    LogCapture log;
    QVERIFY(db.open());
    // The connection table is reported before "Creating new database", since its check comes first
    // even when the file is new.
    QStringList wanted{"Database Path: " + db.databasePath(),
                       "Table connection doesn't exist. Creating it now.", "Creating new database",
                       "Database created"};
    QStringList seen;
    // Other messages may come in between and are skipped, but a wanted message that is logged
    // twice lands in seen twice and fails the comparison.
    for (const QString &message : log.messages()) {
        if (wanted.contains(message))
            seen << message;
    }
    QCOMPARE(seen, wanted);
}

void TestDatabase::filesAreOwnerOnly()
{
    FreshDatabase db(FreshDatabase::Start::DatabaseOnly);
    // Masking with these six bits leaves the owner's rights out of the check. A file with mode
    // 0600 gives an empty set and passes; 0640 leaves ReadGroup and fails.
    const auto groupOrOther = QFileDevice::ReadGroup | QFileDevice::WriteGroup
                              | QFileDevice::ExeGroup | QFileDevice::ReadOther
                              | QFileDevice::WriteOther | QFileDevice::ExeOther;
    QCOMPARE(QFileInfo(db.signerHome()).permissions() & groupOrOther, QFileDevice::Permissions());
    QCOMPARE(QFileInfo(db.databasePath()).permissions() & groupOrOther, QFileDevice::Permissions());
    // The mask alone would also accept a file that its owner cannot write, so that right is
    // checked by itself.
    QVERIFY(QFileInfo(db.databasePath()).permissions() & QFileDevice::WriteOwner);
}

void TestDatabase::secondOpenChangesNothing()
{
    FreshDatabase db(FreshDatabase::Start::DatabaseOnly);
    QVERIFY(db.firstRun());
    // Taken after the first run and compared after the second open, so a table rebuilt in another
    // form or defaults inserted again would show.
    const auto tables = tableStatements();
    const auto rows = FreshDatabase::configurationRows();

    LogCapture log;
    // False is the good result here: the database was opened, but not as a first run.
    QVERIFY(!db.open());
    QVERIFY(db.connector().isOpen());
    QVERIFY(log.contains("Database already exists. Opening it now."));
    QVERIFY(!log.contains("Table connection doesn't exist. Creating it now."));
    QCOMPARE(tableStatements(), tables);
    QCOMPARE(FreshDatabase::configurationRows(), rows);
}

void TestDatabase::oldFileGetsConnectionTable()
{
    FreshDatabase db(FreshDatabase::Start::Nothing);
    // Four tables and one saved setting, but no connection table. That setting makes the file one
    // in use, so open() must return false.
    writeDatabase(db.databasePath(),
                  {certificateSql, configurationSql, signatureSql, tokenSql,
                   "INSERT INTO configuration VALUES ('host', 'https://old.example')"});
    LogCapture log;
    QVERIFY(!db.open());
    QVERIFY(log.contains("Table connection doesn't exist. Creating it now."));
    QCOMPARE(tableStatements().value("connection"), connectionSql);
    // The planted row must remain the only one: adding the missing table must not bring the
    // default settings along.
    const QList<QPair<QString, QString>> rows{{"host", "https://old.example"}};
    QCOMPARE(FreshDatabase::configurationRows(), rows);
}

void TestDatabase::halfCreatedFileRepairs_data()
{
    QTest::addColumn<QStringList>("statements");
    QTest::addColumn<bool>("firstRun");
    QTest::addColumn<int>("configurationRows");

    // Neither of these two files has a configuration table, so opening is expected to count as a
    // first run and to write the nine defaults.
    QTest::newRow("empty file") << QStringList() << true << 9;
    QTest::newRow("only certificate") << QStringList{certificateSql} << true << 9;
    // One saved setting is enough to make this a used file: open() returns false, the missing
    // tables are added, and the count stays 1 because no defaults join the user's own row.
    QTest::newRow("settings but no history")
        << QStringList{certificateSql, configurationSql,
                       "INSERT INTO configuration VALUES ('n_historico', '30')"}
        << false << 1;
}

void TestDatabase::halfCreatedFileRepairs()
{
    QFETCH(QStringList, statements);
    QFETCH(bool, firstRun);
    QFETCH(int, configurationRows);

    FreshDatabase db(FreshDatabase::Start::Nothing);
    writeDatabase(db.databasePath(), statements);
    QCOMPARE(db.open(), firstRun);
    const QMap<QString, QString> expected{{"certificate", certificateSql},
                                          {"configuration", storedConfigurationSql},
                                          {"signature", signatureSql},
                                          {"token", tokenSql},
                                          {"connection", connectionSql}};
    // The same five tables are expected whatever was planted, so a repair has to keep the tables
    // it finds and create just the others.
    QCOMPARE(tableStatements(), expected);
    QCOMPARE(rowCount("configuration"), configurationRows);
}

void TestDatabase::documentsPathWithApostrophe()
{
    FreshDatabase db(FreshDatabase::Start::Nothing);
    // An apostrophe would end an SQL string early if the path were pasted into the statement, so
    // this folder shows whether the default for signature_folder survives such a name.
    const QString documents = db.homePath() + "/Documentos d'Ana";
    QVERIFY(QDir().mkpath(documents));
    const QString configHome = qEnvironmentVariable("XDG_CONFIG_HOME", db.homePath() + "/.config");
    QVERIFY(QDir().mkpath(configHome));
    // On Linux, QStandardPaths takes the documents folder from this file, with $HOME replaced by
    // the home folder.
    QFile dirs(configHome + "/user-dirs.dirs");
    QVERIFY(dirs.open(QIODevice::WriteOnly | QIODevice::Truncate));
    dirs.write("XDG_DOCUMENTS_DIR=\"$HOME/Documentos d'Ana\"\n");
    dirs.close();
    // Checks the set-up itself: if the redirection had not taken effect, the rest would pass with
    // an ordinary path and prove nothing.
    QCOMPARE(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation), documents);

    QVERIFY(db.open());
    QCOMPARE(FreshDatabase::valuesOf("signature_folder"), QStringList{documents});
    // XDG_CONFIG_HOME may point outside this test's home, so the file is removed to keep it from
    // redirecting the tests that follow.
    dirs.remove();
}

void TestDatabase::unopenableDatabaseIsReported_data()
{
    // True puts a folder where the file belongs, so it cannot be opened as a file; false puts a
    // readable file there whose content is no database.
    QTest::addColumn<bool>("folder");
    QTest::newRow("path is a folder") << true;
    QTest::newRow("file is not a database") << false;
}

void TestDatabase::unopenableDatabaseIsReported()
{
    QFETCH(bool, folder);
    FreshDatabase db(FreshDatabase::Start::Nothing);
    const QByteArray junk("this is not an SQLite file, and it must survive untouched\n");
    QVERIFY(QDir().mkpath(db.signerHome()));
    if (folder) {
        QVERIFY(QDir().mkpath(db.databasePath()));
    } else {
        QFile file(db.databasePath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        // 58 bytes repeated 200 times make 11600, well past the 100-byte header by which SQLite
        // recognises a database.
        file.write(junk.repeated(200));
    }
    // The result is not looked at, since it tells about a first run; the connector is asked
    // instead.
    db.open();
    QVERIFY(!db.connector().isOpen());
    // In the user's language, where the file is; SQLite's own words stay in the log.
    const QString message = db.connector().openErrorMessage();
    QVERIFY(message.contains(db.databasePath()));
    QVERIFY2(message.startsWith(QStringLiteral("Não foi possível abrir o banco de dados")),
             qPrintable(message));
    // Pieces of the driver's English texts; finding one would mean that the driver's message had
    // been passed on to the user.
    for (const char *english : {"unable", "not a database", "Error"})
        QVERIFY2(!message.contains(QLatin1String(english)), qPrintable(message));
    // The content must be the same byte for byte, so a failed open may neither replace the file
    // nor start a new database over it.
    if (!folder) {
        QFile file(db.databasePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), junk.repeated(200));
    }
}

QTEST_MAIN(TestDatabase)
#include "tst_database.moc"

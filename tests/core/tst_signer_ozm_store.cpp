/*
 * Checks the smaller store and settings object of signer-ozm: four tables and four default rows,
 * no connection table, and a Config with seven properties. The expectations differ on purpose from
 * those for the full database, although the same FreshDatabase, Config and LogCapture drive the
 * tests. Table names are compared in order of creation and configuration rows in their stored
 * order. Tests that need the settings take db.config(); the schema tests stop at the database.
 */
#include "Config.h"
#include "FreshDatabase.h"
#include "LogCapture.h"
#include "signer_build_settings.h"

#include <QSqlQuery>
#include <QtTest>

namespace {

// Ordered by rowid, which follows the order of creation here, so creating the same tables in
// another order fails too.
QStringList tableNames()
{
    QStringList names;
    QSqlQuery query("SELECT name FROM sqlite_master WHERE type = 'table' AND name <> "
                    "'sqlite_sequence' ORDER BY rowid");
    while (query.next())
        names << query.value(0).toString();
    return names;
}

} // namespace

// signer-ozm's own database form and reduced settings object.
class TestSignerOzmStore : public QObject
{
    Q_OBJECT

private slots:
    void freshHomeHasFourTablesAndFourRows();
    void noConnectionTableIsAdded();
    void settingsObjectIsReduced();
    void persistersOnlyUpdateExistingRows();
    void emptyHostIsAccepted();
    void setConfigValueWritesNoLogLine();
};

void TestSignerOzmStore::freshHomeHasFourTablesAndFourRows()
{
    FreshDatabase db(FreshDatabase::Start::Nothing);
    LogCapture log;
    QVERIFY(db.open());
    QCOMPARE(tableNames(), QStringList({"certificate", "configuration", "signature", "token"}));
    const QList<QPair<QString, QString>> rows{{"save_password_duration_in_minutes", "5"},
                                              {"n_historico", "15"},
                                              {"host", SIGNER_DEVELOPMENT_HOST},
                                              {"update_option", "Automatic"}};
    QCOMPARE(FreshDatabase::configurationRows(), rows);
    QVERIFY(QString(SIGNER_DEVELOPMENT_HOST).startsWith("https://"));
    // The default host of this program carries its port, so the port has to be part of the
    // setting.
    QVERIFY(QString(SIGNER_DEVELOPMENT_HOST).endsWith(":8443"));
    QVERIFY(!log.contains("Table connection doesn't exist. Creating it now."));
    QVERIFY(log.contains("Creating new database"));
    QVERIFY(log.contains("Database created"));
}

void TestSignerOzmStore::noConnectionTableIsAdded()
{
    FreshDatabase db(FreshDatabase::Start::DatabaseOnly);
    // The database was already opened once, so this is a reopening, the moment at which a missing
    // connection table could be added.
    QVERIFY(!db.open());
    QVERIFY(!tableNames().contains("connection"));
}

void TestSignerOzmStore::settingsObjectIsReduced()
{
    FreshDatabase db;
    Config *config = db.config();
    QStringList properties;
    const QMetaObject *meta = config->metaObject();
    // Starting at propertyOffset() leaves out objectName, inherited from QObject. The rest come in
    // order of declaration, so moving a property fails the comparison as well.
    for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i)
        properties << meta->property(i).name();
    QCOMPARE(properties,
             QStringList({"politicaSenhaText", "politicaSenhaValue", "historicoText",
                          "historicoValue", "host", "updateOption", "updateOptionText"}));
    // Not the stored number: the default row says 5 while the property gives 1. The history value
    // below, 15, is the same in both places.
    QCOMPARE(config->politicaSenhaValue(), 1);
    QCOMPARE(config->historicoValue(), 15);
    QCOMPARE(config->host(), QString(SIGNER_DEVELOPMENT_HOST));
    QCOMPARE(config->updateOptionText(), QString("Atualização automática"));
    // Reading the settings must not add rows for the values this program does without.
    QCOMPARE(FreshDatabase::configurationRows().size(), 4);
}

void TestSignerOzmStore::persistersOnlyUpdateExistingRows()
{
    FreshDatabase db;
    Config *config = db.config();
    config->setHistoricoValue(25);
    // The setter is followed by an explicit save, and the table is checked after that.
    config->persistHistoricoValue();
    QCOMPARE(FreshDatabase::valuesOf("n_historico"), QStringList{"25"});

    QSqlQuery remove;
    // With its row gone, the save below has nothing to update. It must not insert a new row, so
    // the list stays empty.
    QVERIFY(remove.exec("DELETE FROM configuration WHERE configuration_name = "
                        "'save_password_duration_in_minutes'"));
    config->setPoliticaSenhaValue(2);
    config->persistPasswordDurationValue();
    QVERIFY(FreshDatabase::valuesOf("save_password_duration_in_minutes").isEmpty());
}

void TestSignerOzmStore::emptyHostIsAccepted()
{
    FreshDatabase db;
    // A null string is passed and comes back as an empty one; QString treats the two as equal. The
    // host reaches the table without a separate save.
    db.config()->setHost(QString());
    QCOMPARE(db.config()->host(), QString());
    QCOMPARE(FreshDatabase::valuesOf("host"), QStringList{""});
    QCOMPARE(db.utils().count("showWarningDialog"), 0);
}

void TestSignerOzmStore::setConfigValueWritesNoLogLine()
{
    FreshDatabase db;
    LogCapture log;
    QVERIFY(Config::setConfigValue("used_biometry", "true"));
    // Both forms are ruled out, the line with the value and the line with the key alone.
    QVERIFY(!log.contains("Set config value: used_biometry - true"));
    QVERIFY(!log.contains("Set config value: used_biometry"));
    // Reads the setting back, so the silence in the log cannot come from a write that did nothing.
    QVERIFY(db.config()->getUsedBiometric());
}

QTEST_MAIN(TestSignerOzmStore)
#include "tst_signer_ozm_store.moc"

/*
 * Drives the model behind the signature history list and compares it with the signature table
 * beneath it. New entries go to the top of the list and into the table; the list is cut to the
 * limit held in Config, while some changes touch the list alone and are undone by a reload. init()
 * empties the table and sets that limit before it builds a model, because a new model fills itself
 * from the table. A Qt model tester watches the model during each test. The last test covers the
 * small two-row storage model.
 */
#include "FreshDatabase.h"
#include "ModelsTestSupport.h"

#include "Config.h"
#include "HistoricoModel.h"
#include "StorageModel.h"
#include "dao/SignatureTransaction.h"

#include <QAbstractItemModelTester>
#include <QDate>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace ModelsTestSupport;

class HistoricoModelTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void rolesAndOutOfRangeRows();
    void savedSignatureGoesOnTopAndTrimsTheList();
    void loadShowsNewestFirstWithShortDate();
    void signerNames_data();
    void signerNames();
    void badges_data();
    void badges();
    void unknownTypeIsRecordedAsOthers();
    void listOnlyChangesComeBackOnReload();
    void eraseListEmptiesListAndTable();
    void setReplacesRowInList();
    void storageModelHoldsTwoFixedRows();

private:
    HistoricoModel &model() { return *m_model; }
    void makeModel();

    // Members are destroyed in reverse order: the tester goes before the model it points to, and
    // the model before the database.
    FreshDatabase m_db;
    std::unique_ptr<HistoricoModel> m_model;
    std::unique_ptr<QAbstractItemModelTester> m_tester;
};

void HistoricoModelTest::initTestCase()
{
    QVERIFY(m_db.connector().isOpen());
}

void HistoricoModelTest::init()
{
    emptyTable(QStringLiteral("signature"));
    // Set again for each test, since one test lowers the limit to 1 and Config outlives the model.
    Config::getInstance()->setHistoricoValue(15);
    makeModel();
}

void HistoricoModelTest::makeModel()
{
    // The tester holds a plain pointer to the model, so it has to go before the assignment below
    // deletes the old model.
    m_tester.reset();
    // The cast gives the null pointer the type of a parent object. Without a parent, the
    // unique_ptr is the only owner.
    m_model = std::make_unique<HistoricoModel>(static_cast<QObject *>(nullptr));
    m_tester = std::make_unique<QAbstractItemModelTester>(
        m_model.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
}

void HistoricoModelTest::cleanup()
{
    m_tester.reset();
    m_model.reset();
}

void HistoricoModelTest::rolesAndOutOfRangeRows()
{
    const QHash<int, QByteArray> names = model().roleNames();
    // 0 is Qt::DisplayRole and 256 is Qt::UserRole, so the four further roles count up from the
    // first number Qt leaves to applications.
    QCOMPARE(names.value(0), QByteArray("type_name"));
    QCOMPARE(names.value(256), QByteArray("type_color"));
    QCOMPARE(names.value(257), QByteArray("company"));
    QCOMPARE(names.value(258), QByteArray("comments"));
    QCOMPARE(names.value(259), QByteArray("date"));
    QCOMPARE(int(HistoricoModel::OZM), 4);

    model().addNew(QStringLiteral("PDF"), QStringLiteral("Empresa"), QStringLiteral("obs"));
    QVERIFY(!model().data(model().index(0), 300).isValid());
    QVERIFY(!model().data(model().index(4), HistoricoModel::CompanyRole).isValid());
    // With one row in the list, row 3 does not exist. get() still returns a map; its type_name is
    // a string of one null character, which is not equal to an empty string.
    const QVariantMap outside = model().get(3);
    QCOMPARE(outside.value(QStringLiteral("type_name")).toString(), QString(QChar(0)));
    QCOMPARE(outside.value(QStringLiteral("company")).toString(), QString());
    QCOMPARE(outside.value(QStringLiteral("date")).toString(), QString());

    const QStringList colors{"#4dd0e1", "#f6bf26", "#9e9e9e", "#a1887f", "#e06055",
                             "#9ccc65", "#4285F4", "#FBBC05", "#EA4335", "#34A853"};
    // The test accepts whichever of the ten colours the row was given, so it does not depend on
    // how the colour is chosen.
    QVERIFY(colors.contains(model().get(0).value(QStringLiteral("type_color")).toString()));
}

void HistoricoModelTest::savedSignatureGoesOnTopAndTrimsTheList()
{
    // Each entry goes on top, so after fifteen of them "Empresa 14" is at row 0 and "Empresa 0" at
    // row 14. The list is now exactly at its limit.
    for (int i = 0; i < 15; ++i)
        model().addNew(QStringLiteral("PDF"), QStringLiteral("Empresa %1").arg(i), QString());
    QCOMPARE(model().rowCount(), 15);
    QCOMPARE(model().get(14).value(QStringLiteral("company")).toString(),
             QStringLiteral("Empresa 0"));

    QSignalSpy inserted(&model(), &QAbstractItemModel::rowsInserted);
    model().signatureSave(QStringLiteral("/home/u/contrato.txt.p7s"),
                          QStringLiteral("Fulano de Tal"));
    QCOMPARE(inserted.count(), 1);
    // rowsInserted carries the parent, the first row and the last row, so argument 1 is where the
    // new row went in.
    QCOMPARE(inserted.first().at(1).toInt(), 0);
    QCOMPARE(model().rowCount(), 15);
    const QVariantMap top = model().get(0);
    QCOMPARE(top.value(QStringLiteral("company")).toString(),
             QStringLiteral("/home/u/contrato.txt.p7s"));
    QCOMPARE(top.value(QStringLiteral("comments")).toString(),
             QStringLiteral("Assinado por: Fulano de Tal"));
    QCOMPARE(top.value(QStringLiteral("date")).toString(),
             QDate::currentDate().toString(QStringLiteral("dd/MM/yy")));
#if defined(SIGNER_OZM_BUILD)
    QCOMPARE(top.value(QStringLiteral("type_name")).toString(), QStringLiteral("OTHERS"));
#else
    // The badge comes from the file name "contrato.txt.p7s", not from the start of the path, and
    // keeps its lower case.
    QCOMPARE(top.value(QStringLiteral("type_name")).toString(), QStringLiteral("c"));
#endif
    // The sixteenth entry pushed out the oldest, "Empresa 0", so "Empresa 1" is now last.
    QCOMPARE(model().get(14).value(QStringLiteral("company")).toString(),
             QStringLiteral("Empresa 1"));
    // The table records the type as OZM in both builds, even where the row shows OTHERS.
    QCOMPARE(rowsOf(QStringLiteral("signature"), QStringLiteral(" WHERE file_type = ?"), {"OZM"}),
             1);
}

void HistoricoModelTest::loadShowsNewestFirstWithShortDate()
{
    SignatureDAO older(QStringLiteral("Antiga"), QStringLiteral("XML"), QStringLiteral("a"));
    older.sign_date = QDateTime(QDate(2024, 3, 1), QTime(10, 0));
    SignatureDAO newer(QStringLiteral("Nova"), QStringLiteral("ESTRANHO"), QStringLiteral("b"));
    newer.sign_date = QDateTime(QDate(2024, 3, 2), QTime(10, 0));
    QVERIFY(SignatureTransaction::insertSignature(older));
    QVERIFY(SignatureTransaction::insertSignature(newer));

    // The two rows were inserted past the existing model, which knows nothing of them. A new model
    // reads them when it is constructed.
    makeModel();
    QCOMPARE(model().rowCount(), 2);
    QCOMPARE(model().get(0).value(QStringLiteral("company")).toString(), QStringLiteral("Nova"));
    QCOMPARE(model().get(0).value(QStringLiteral("date")).toString(), QStringLiteral("02/03/24"));
    QCOMPARE(model().get(1).value(QStringLiteral("comments")).toString(), QStringLiteral("a"));
#if defined(SIGNER_OZM_BUILD)
    // A stored type that is not known, here "ESTRANHO", is shown as PDF on loading, whereas
    // addNew() records an unknown type as OTHERS.
    QCOMPARE(model().get(0).value(QStringLiteral("type_name")).toString(), QStringLiteral("PDF"));
    QCOMPARE(model().get(1).value(QStringLiteral("type_name")).toString(), QStringLiteral("XML"));
#endif

    // The limit is read again on each reload: with 1, the newer of the two rows is kept.
    Config::getInstance()->setHistoricoValue(1);
    model().getHistoricoList();
    QCOMPARE(model().rowCount(), 1);
    QCOMPARE(model().get(0).value(QStringLiteral("company")).toString(), QStringLiteral("Nova"));
}

void HistoricoModelTest::signerNames_data()
{
    QTest::addColumn<QString>("signer");
    QTest::addColumn<QString>("shown");
    const QString thirty = QStringLiteral("Ana Maria Souza Lima Ferreira1");
    // Guards the boundary: if the text were edited to another length, the row would no longer test
    // the longest name that stays whole.
    QCOMPARE(thirty.size(), 30);
    QTest::newRow("30 characters stay whole") << thirty << thirty;
    // One character over the limit: the first and last words stay whole and those between shrink
    // to an initial with a full stop.
    QTest::newRow("31 characters are abbreviated")
        << QStringLiteral("Ana Maria Souza Lima Ferreira12")
        << QStringLiteral("Ana M. S. L. Ferreira12");
    QTest::newRow("lower-case particles are left out")
        << QStringLiteral("Joaquim Jose da Silva de Souza do Carmo")
        << QStringLiteral("Joaquim J. S. S. Carmo");
    // The particles are matched by case. "DA", "DE" and "DO" count as ordinary words here and
    // yield three more initials than the row above.
    QTest::newRow("upper-case particles become initials")
        << QStringLiteral("Joaquim Jose DA Silva DE Souza DO Carmo")
        << QStringLiteral("Joaquim J. D. S. D. S. D. Carmo");
    // The second space makes an empty word between the first two names, which must not leave a
    // stray initial.
    QTest::newRow("double spaces add nothing")
        << QStringLiteral("Joaquim  Jose Silva Souza Pereira Carmo")
        << QStringLiteral("Joaquim J. S. S. P. Carmo");
    // At 32 characters it is over the limit, but there are no middle words to shorten.
    const QString oneWord = QStringLiteral("Pedrodealcantarafranciscoantonio");
    QTest::newRow("one long word stays whole") << oneWord << oneWord;
}

void HistoricoModelTest::signerNames()
{
    QFETCH(QString, signer);
    QFETCH(QString, shown);
    model().signatureSave(QStringLiteral("/tmp/doc.pdf"), signer);
    // The limit applies to the name alone: with its prefix, even a name of 30 characters makes a
    // longer comment.
    QCOMPARE(model().get(0).value(QStringLiteral("comments")).toString(),
             QStringLiteral("Assinado por: ") + shown);
}

void HistoricoModelTest::badges_data()
{
    QTest::addColumn<QString>("company");
    QTest::addColumn<QString>("badge");
    QTest::newRow("saved file: its name's first letter")
        << QStringLiteral("/home/u/Documentos/Contrato.pdf") << QStringLiteral("C");
    // The slash in "S/A" must not make this a path; otherwise the badge would be "A".
    QTest::newRow("company name: its first letter")
        << QStringLiteral("Empresa S/A") << QStringLiteral("E");
    // Nothing follows the last slash, so there is no file name to take a letter from and the badge
    // is the null character.
    QTest::newRow("folder path: nothing") << QStringLiteral("/home/u/") << QString(QChar(0));
    QTest::newRow("empty: nothing") << QString() << QString(QChar(0));
}

// The badge shows a letter of what the row names, never the path's "/".
void HistoricoModelTest::badges()
{
    QFETCH(QString, company);
    QFETCH(QString, badge);
    model().addNew(QStringLiteral("OZM"), company, QString());
#if defined(SIGNER_OZM_BUILD)
    Q_UNUSED(badge)
    QCOMPARE(model().get(0).value(QStringLiteral("type_name")).toString(),
             QStringLiteral("OTHERS"));
#else
    QCOMPARE(model().get(0).value(QStringLiteral("type_name")).toString(), badge);
    QCOMPARE(model().data(model().index(0), HistoricoModel::TypeNameRole).toString(), badge);
    // Reloading rebuilds the row from the table, so the badge has to come out the same from stored
    // data as from a fresh entry.
    model().getHistoricoList();
    QCOMPARE(model().get(0).value(QStringLiteral("type_name")).toString(), badge);
#endif
}

void HistoricoModelTest::unknownTypeIsRecordedAsOthers()
{
    // Types are matched by case, so lower-case "pdf" is not the known type PDF.
    model().addNew(QStringLiteral("pdf"), QStringLiteral("Empresa"), QStringLiteral("x"));
    QCOMPARE(
        rowsOf(QStringLiteral("signature"), QStringLiteral(" WHERE file_type = ?"), {"OTHERS"}), 1);
#if defined(SIGNER_OZM_BUILD)
    QCOMPARE(model().get(0).value(QStringLiteral("type_name")).toString(),
             QStringLiteral("OTHERS"));
#endif
}

void HistoricoModelTest::listOnlyChangesComeBackOnReload()
{
    model().addNew(QStringLiteral("PDF"), QStringLiteral("A"), QString());
    model().addNew(QStringLiteral("PDF"), QStringLiteral("B"), QString());
    // Takes "B", the newest entry, off the list. The second call names a row that does not exist
    // and must change nothing.
    model().remove(0);
    model().remove(5);
    QCOMPARE(model().rowCount(), 1);
    model().clearList();
    QCOMPARE(model().rowCount(), 0);
    // Both remove() and clearList() left the table alone, which is why the reload below brings
    // back two rows.
    QCOMPARE(rowsOf(QStringLiteral("signature")), 2);
    model().getHistoricoList();
    QCOMPARE(model().rowCount(), 2);
}

void HistoricoModelTest::eraseListEmptiesListAndTable()
{
    model().addNew(QStringLiteral("PDF"), QStringLiteral("A"), QString());
    model().addNew(QStringLiteral("XML"), QStringLiteral("B"), QString());
    // Unlike clearList(), this deletes the stored rows too, so a reload could not bring them back.
    model().eraseList();
    QCOMPARE(model().rowCount(), 0);
    QCOMPARE(rowsOf(QStringLiteral("signature")), 0);
}

void HistoricoModelTest::setReplacesRowInList()
{
    model().addNew(QStringLiteral("PDF"), QStringLiteral("A"), QString());
    QSignalSpy changed(&model(), &QAbstractItemModel::dataChanged);
    model().set(0, HistoricoModel::XML, QStringLiteral("Z"), QStringLiteral("c"),
                QStringLiteral("d"));
    // Row 4 does not exist, so this call must send no signal; the count of 1 below belongs to the
    // first call.
    model().set(4, HistoricoModel::XML, QStringLiteral("Y"), QString(), QString());
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.first().at(2).value<QList<int>>(), (QList<int>{0, 256, 257, 258, 259}));
    QCOMPARE(model().get(0).value(QStringLiteral("company")).toString(), QStringLiteral("Z"));
    // The stored row still carries "A": set() changes what the list shows, not the table.
    QCOMPARE(rowsOf(QStringLiteral("signature"), QStringLiteral(" WHERE company = ?"), {"A"}), 1);
}

void HistoricoModelTest::storageModelHoldsTwoFixedRows()
{
    StorageModel storage(nullptr, QStringLiteral("/media/usb"), QStringLiteral("/home/u"));
    // Declared after the storage model, so it is destroyed first and does not outlive what it
    // watches.
    QAbstractItemModelTester tester(&storage,
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(storage.rowCount(), 2);
    QCOMPARE(storage.roleNames().value(0), QByteArray("store_icon"));
    QCOMPARE(storage.roleNames().value(256), QByteArray("name"));
    QCOMPARE(storage.roleNames().value(257), QByteArray("comments"));
    QCOMPARE(storage.data(storage.index(0), StorageModel::NameRole).toString(),
             QStringLiteral("Armazenamento externo"));
    QCOMPARE(storage.data(storage.index(0), StorageModel::CommentsRole).toString(),
             QStringLiteral("/media/usb"));
    QCOMPARE(storage.data(storage.index(1), StorageModel::CommentsRole).toString(),
             QStringLiteral("/home/u"));
    QVERIFY(!storage.data(storage.index(1), 300).isValid());
    QVERIFY(!storage.data(storage.index(2), StorageModel::NameRole).isValid());
}

QTEST_GUILESS_MAIN(HistoricoModelTest)
#include "tst_historico_model.moc"

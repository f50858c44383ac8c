/*
 * Installs the translations once under an English default locale, then builds a fresh QFileDialog
 * for each data row and compares the texts of its child widgets with the Portuguese ones.
 */
#include "app/StartupCommon.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QTest>

// Qt's own texts, those of its file dialog above all, come in Portuguese
// whatever language the system speaks.
class TestQtTranslations : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Set before the installation, so that Portuguese texts cannot come from the machine's own
        // locale.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        QVERIFY(StartupCommon::installQtTranslations());
    }

    void fileDialogTexts_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("text");
        // The label column holds the object names Qt gives the labels inside its dialog. An
        // ampersand in a text marks the shortcut letter and is part of the comparison.
        QTest::newRow("look in") << "lookInLabel"
                                 << "Procurar em:";
        QTest::newRow("file name") << "fileNameLabel"
                                   << "&Nome do arquivo:";
        QTest::newRow("files of type") << "fileTypeLabel"
                                       << "Arquivos do tipo:";
    }

    void fileDialogTexts()
    {
        QFETCH(QString, label);
        QFETCH(QString, text);
        QFileDialog dialog;
        // A native dialog has no Qt child widgets to search, so findChild would come back empty.
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        const auto *found = dialog.findChild<QLabel *>(label);
        QVERIFY(found);
        QCOMPARE(found->text(), text);
    }

    void fileDialogButtons_data()
    {
        // The enum travels through the table as an int and is cast back in the test.
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("accept");
        QTest::newRow("open") << int(QFileDialog::AcceptOpen) << "&Abrir";
        QTest::newRow("save") << int(QFileDialog::AcceptSave) << "&Salvar";
    }

    void fileDialogButtons()
    {
        QFETCH(int, mode);
        QFETCH(QString, accept);
        QFileDialog dialog;
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setAcceptMode(QFileDialog::AcceptMode(mode));
        const auto *buttons = dialog.findChild<QDialogButtonBox *>();
        QVERIFY(buttons);
        QCOMPARE(buttons->button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Cancelar"));
        // The accept button follows the mode: AcceptOpen has Open and AcceptSave has Save.
        // button() returns null for one the box lacks, hence the check before its text is read.
        const QPushButton *acceptButton = buttons->button(
            mode == QFileDialog::AcceptOpen ? QDialogButtonBox::Open : QDialogButtonBox::Save);
        QVERIFY(acceptButton);
        QCOMPARE(acceptButton->text(), accept);
    }
};

// Widgets need a QApplication, which this macro creates.
QTEST_MAIN(TestQtTranslations)

#include "test_qt_translations.moc"

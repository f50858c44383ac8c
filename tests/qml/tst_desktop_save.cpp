/*
 * Checks how DesktopUtils saves signatures and signed PDFs, with a subclass answering the save
 * dialog from a queue. A test queues an answer, calls saveFile or savePDF, and then compares the
 * recorded request, the file on disk and the emitted signals, all without waiting, because the
 * save completes within the call. The answer has to be queued first: an empty queue counts as a
 * cancelled dialog. init points the configured signature folder at a fresh directory, and the last
 * tests check the two static helpers that turn names and certificate subjects into a signer's
 * name.
 */
#include "Config.h"
#include "FreshDatabase.h"
#include "PopupFinder.h"
#include "Wait.h"
#include "dialogs/DesktopUtils.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QQueue>
#include <QSignalSpy>
#include <QtTest>

#include <functional>

// The desktop dialog layer with the save dialog answered by the test: each
// request takes the next scripted answer, which may act before it returns
// (as the real dialog's event loop lets other work run).
class ScriptedSaveUtils : public DesktopUtils
{
public:
    // The arguments of one dialog call, kept so that a test can check what the user would have
    // been offered.
    struct Request
    {
        QString caption;
        QString defaultFile;
        QString filter;
    };

    QList<Request> requests;
    // Functions rather than plain names, so that an answer can start another save before it
    // returns its path. They are used first in, first out.
    QQueue<std::function<QString()>> answers;

protected:
    QString chooseSaveFileName(const QString &caption, const QString &defaultFile,
                               const QString &filter) override
    {
        // Recorded before the answer runs, so a nested save's request lands after that of the save
        // which caused it.
        requests << Request{caption, defaultFile, filter};
        // The answer is taken off the queue before it is called. A save started inside it
        // therefore gets the next answer, not the same one again. An empty string means that the
        // user cancelled.
        return answers.isEmpty() ? QString() : answers.dequeue()();
    }
};

namespace {

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestDesktopSave : public QObject
{
    Q_OBJECT

private:
    FreshDatabase *m_database = nullptr;
    ScriptedSaveUtils *m_utils = nullptr;
    // The signature folder set in the configuration for the running test; init fills it anew.
    QString m_folder;

    // Builds a full path inside the signature folder. Used both for what the dialog returns and
    // for the path expected on disk, so the two stay comparable.
    QString answerWith(const QString &name) { return m_folder + QLatin1Char('/') + name; }

private slots:
    void init()
    {
        m_database = new FreshDatabase;
        m_folder = m_database->homePath() + QStringLiteral("/Assinaturas");
        // The folder is made here so that ordinary tests start with one that exists;
        // missingFolderIsCreated and uncreatableFolderFallsBackToHome set a different one.
        QVERIFY(QDir().mkpath(m_folder));
        m_database->config()->setSignatureFolder(m_folder);
        m_utils = new ScriptedSaveUtils;
    }

    void cleanup()
    {
        delete m_utils;
        delete m_database;
    }

    // Here typed is the name the dialog returns and savedName the file that must exist afterwards;
    // alias goes into the save and signer is what must be recorded.
    void savesWhatWasChosen_data()
    {
        QTest::addColumn<bool>("pdf");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("alias");
        QTest::addColumn<QString>("savedName");
        QTest::addColumn<QString>("signer");
        QTest::newRow("signature, suffix added") << false << "contrato_sig"
                                                 << "Ana Souza"
                                                 << "contrato_sig.p7s"
                                                 << "Ana Souza";
        QTest::newRow("signature, suffix typed") << false << "contrato.p7s"
                                                 << "Ana Souza"
                                                 << "contrato.p7s"
                                                 << "Ana Souza";
        // Only the expected suffix counts as one: "contrato.txt" is not turned into "contrato.p7s"
        // but becomes "contrato.txt.p7s".
        QTest::newRow("signature, other extension kept") << false << "contrato.txt"
                                                         << "Ana"
                                                         << "contrato.txt.p7s"
                                                         << "Ana";
        // The suffix is compared without regard to case, and the name keeps the user's spelling,
        // so nothing is appended to "contrato.P7S".
        QTest::newRow("signature, upper-case suffix") << false << "contrato.P7S"
                                                      << "Ana"
                                                      << "contrato.P7S"
                                                      << "Ana";
        // For a PDF the alias is a certificate subject. The CN is picked out, ":12345678901" is
        // cut off, and the rest is put in camel case, which also reduces the double space to one:
        // "Joao Da Silva". For a signature the alias is recorded unchanged.
        QTest::newRow("pdf, suffix added") << true << "laudo_sig"
                                           << "C=BR,O=ICP-Brasil,CN=JOAO DA  SILVA:12345678901"
                                           << "laudo_sig.pdf"
                                           << "Joao Da Silva";
        QTest::newRow("pdf, suffix typed") << true << "laudo.pdf"
                                           << "CN=MARIA:12345678901"
                                           << "laudo.pdf"
                                           << "Maria";
    }

    void savesWhatWasChosen()
    {
        QFETCH(bool, pdf);
        QFETCH(QString, typed);
        QFETCH(QString, alias);
        QFETCH(QString, savedName);
        QFETCH(QString, signer);
        QSignalSpy saved(m_utils, &DesktopUtils::signatureToSaveNew);
        QSignalSpy ended(m_utils, &Utils::signatureFileSaved);
        QSignalSpy notSaved(m_utils, &Utils::signatureFileNotSaved);
        // The length is given because the fourth byte is zero. Without it QByteArray would stop
        // there and hold three bytes, and the test could not show that binary content is written
        // whole.
        const QByteArray content("\x30\x82\x01\x00signed\x00bytes", 16);
        m_utils->answers.enqueue([this, typed] { return answerWith(typed); });
        if (pdf)
            m_utils->savePDF(content, QStringLiteral("laudo"), alias);
        else
            m_utils->saveFile(content, QStringLiteral("contrato"), alias);

        QCOMPARE(m_utils->requests.size(), 1);
        const ScriptedSaveUtils::Request request = m_utils->requests.constFirst();
        QCOMPARE(request.caption, QStringLiteral("Salvar assinatura"));
        // The suggested name is the document's name plus "_sig" in the configured folder, with no
        // extension: "laudo" gives "/laudo_sig". The suffix is added after the answer.
        QCOMPARE(request.defaultFile,
                 m_folder + (pdf ? QStringLiteral("/laudo_sig") : QStringLiteral("/contrato_sig")));
        QCOMPARE(request.filter, pdf ? QStringLiteral("Arquivo assinado (*.pdf)")
                                     : QStringLiteral("Arquivo assinado (*.p7s)"));
        const QString path = answerWith(savedName);
        QCOMPARE(readAll(path), content);
        QCOMPARE(saved.size(), 1);
        // The recorded path is that of the file really written, with any added suffix, not the
        // name as typed.
        QCOMPARE(saved.at(0).at(0).toString(), path);
        QCOMPARE(saved.at(0).at(1).toString(), signer);
        // Whoever asked learns that the file is on disk.
        QCOMPARE(ended.size(), 1);
        QCOMPARE(ended.at(0).at(0).toString(), path);
        QCOMPARE(notSaved.size(), 0);
    }

    void cancelWritesNothing_data()
    {
        QTest::addColumn<bool>("pdf");
        QTest::newRow("signature") << false;
        QTest::newRow("pdf") << true;
    }

    // Esc in the save dialog: nothing is written or recorded, and whoever
    // asked learns that the user cancelled (it tells the user).
    void cancelWritesNothing()
    {
        QFETCH(bool, pdf);
        QSignalSpy saved(m_utils, &DesktopUtils::signatureToSaveNew);
        QSignalSpy ended(m_utils, &Utils::signatureFileSaved);
        QSignalSpy notSaved(m_utils, &Utils::signatureFileNotSaved);
        // An empty file name is how the dialog reports a cancel.
        m_utils->answers.enqueue([] { return QString(); });
        if (pdf)
            m_utils->savePDF("bytes", QStringLiteral("laudo"), QStringLiteral("CN=ANA:1"));
        else
            m_utils->saveFile("bytes", QStringLiteral("contrato"), QStringLiteral("Ana"));
        QCOMPARE(saved.size(), 0);
        QCOMPARE(ended.size(), 0);
        QCOMPARE(notSaved.size(), 1);
        QCOMPARE(notSaved.at(0).at(0).toBool(), true);
        // init made this folder empty, so any file in it would have come from the cancelled save.
        QCOMPARE(QDir(m_folder).entryList(QDir::Files), QStringList());
        QVERIFY(PopupFinder::visibleViews(QStringLiteral("Warning.qml")).isEmpty());
    }

    void failedWriteIsShownAndNotRecorded()
    {
        QSignalSpy saved(m_utils, &DesktopUtils::signatureToSaveNew);
        QSignalSpy ended(m_utils, &Utils::signatureFileSaved);
        QSignalSpy notSaved(m_utils, &Utils::signatureFileNotSaved);
        // A directory already has the chosen name, so opening it for writing fails. The name ends
        // in ".p7s", so no suffix is appended that would lead past the directory.
        QVERIFY(QDir().mkpath(answerWith(QStringLiteral("pasta.p7s"))));
        m_utils->answers.enqueue([this] { return answerWith(QStringLiteral("pasta.p7s")); });
        m_utils->saveFile("bytes", QStringLiteral("contrato"), QStringLiteral("Ana"));

        QCOMPARE(saved.size(), 0);
        QCOMPARE(ended.size(), 0);
        QCOMPARE(notSaved.size(), 1);
        // False means that the write failed; a cancel, as in cancelWritesNothing, gives true.
        QCOMPARE(notSaved.at(0).at(0).toBool(), false);
        const QList<QQuickView *> warnings =
            PopupFinder::visibleViews(QStringLiteral("Warning.qml"));
        QCOMPARE(warnings.size(), 1);
        QPointer<QQuickView> warning = warnings.constFirst();
        const QString message = warning->rootObject()->property("message").toString();
        QVERIFY2(message.startsWith(QStringLiteral("Não foi possível salvar a assinatura: ")),
                 qPrintable(message));
        // The message must go on after the fixed start, so that the user is also given a reason.
        QVERIFY(message.size() > QStringLiteral("Não foi possível salvar a assinatura: ").size());
        QVERIFY(warning->rootObject()->property("popupError").toBool());
        QVERIFY(PopupFinder::click(warning, "acceptButton"));
        TRY_VERIFY(warning.isNull());
    }

    void existingFileIsReplaced()
    {
        const QString path = answerWith(QStringLiteral("contrato_sig.p7s"));
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        // Longer than the new content on purpose: if the file were overwritten without being
        // truncated, the tail of this text would remain and the comparison would fail.
        old.write("old content that is longer than the new one");
        // Closing flushes the text to disk and releases the file before the save replaces it.
        old.close();
        m_utils->answers.enqueue([path] { return path; });
        m_utils->saveFile("new", QStringLiteral("contrato"), QStringLiteral("Ana"));
        QCOMPARE(readAll(path), QByteArray("new"));
    }

    // The outer saveFile takes the first answer, which calls savePDF; that takes the second
    // answer, writes second.pdf and returns before the outer dialog gives "first". Content, suffix
    // and signer must thus belong to each call: state kept in members would be overwritten by the
    // inner save.
    void nestedSaveKeepsFilesApart()
    {
        QSignalSpy saved(m_utils, &DesktopUtils::signatureToSaveNew);
        // While the first dialog is open a second save comes and completes.
        m_utils->answers.enqueue([this] {
            m_utils->savePDF("second content", QStringLiteral("laudo"),
                             QStringLiteral("CN=BRUNO LIMA:12345678901"));
            return answerWith(QStringLiteral("first"));
        });
        m_utils->answers.enqueue([this] { return answerWith(QStringLiteral("second")); });
        m_utils->saveFile("first content", QStringLiteral("contrato"), QStringLiteral("Ana"));

        QCOMPARE(readAll(answerWith(QStringLiteral("first.p7s"))), QByteArray("first content"));
        QCOMPARE(readAll(answerWith(QStringLiteral("second.pdf"))), QByteArray("second content"));
        QCOMPARE(saved.size(), 2);
        // The inner save finishes first, so its signal comes first, although its dialog was opened
        // second.
        QCOMPARE(saved.at(0).at(0).toString(), answerWith(QStringLiteral("second.pdf")));
        QCOMPARE(saved.at(0).at(1).toString(), QStringLiteral("Bruno Lima"));
        QCOMPARE(saved.at(1).at(0).toString(), answerWith(QStringLiteral("first.p7s")));
        QCOMPARE(saved.at(1).at(1).toString(), QStringLiteral("Ana"));
    }

    void missingFolderIsCreated()
    {
        const QString missing = m_database->homePath() + QStringLiteral("/Documents/novas");
        m_database->config()->setSignatureFolder(missing);
        // No answer is queued, so this save is cancelled. The folder must exist all the same,
        // which shows that it is made before the dialog opens.
        m_utils->saveFile("bytes", QStringLiteral("assinatura"), QStringLiteral("Ana"));
        QCOMPARE(m_utils->requests.constFirst().defaultFile, missing + "/assinatura_sig");
        QVERIFY(QFileInfo(missing).isDir());
    }

    void uncreatableFolderFallsBackToHome()
    {
        const QString file = m_database->homePath() + QStringLiteral("/ocupado");
        QFile blocker(file);
        // An ordinary file stands where a parent folder would be needed, so "ocupado/dentro"
        // cannot be created.
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        m_database->config()->setSignatureFolder(file + QStringLiteral("/dentro"));
        m_utils->saveFile("bytes", QStringLiteral("assinatura"), QStringLiteral("Ana"));
        // The dialog still opens, with the home folder in place of the configured one.
        QCOMPARE(m_utils->requests.constFirst().defaultFile, QDir::homePath() + "/assinatura_sig");
    }

    void toCamelCase_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("upper case") << "JOAO DA SILVA"
                                    << "Joao Da Silva";
        // Spaces at both ends are dropped and inner runs become one, so the result can be shorter
        // than the input.
        QTest::newRow("runs of spaces") << "  maria   DE  souza "
                                        << "Maria De Souza";
        // Accented letters must change case as well: the "Â" that starts a word stays, while the
        // plain letters after it are lowered.
        QTest::newRow("accents") << "ÉRICA ÂNGELA"
                                 << "Érica Ângela";
        QTest::newRow("empty") << ""
                               << "";
    }

    void toCamelCase()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(DesktopUtils::toCamelCase(text), expected);
    }

    // The rows vary the place of the CN, the separator and the identifier after the name. Letter
    // case is left alone here: "ANA SOUZA" stays in capitals, and toCamelCase is a separate step.
    void signerFromSubject_data()
    {
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QString>("expected");
        QTest::newRow("personal certificate") << "C=BR,O=ICP-Brasil,CN=ANA SOUZA:12345678901"
                                              << "ANA SOUZA";
        QTest::newRow("CN first, CPF")
            << "CN=ANA SOUZA:52998224725,OU=Pessoa Fisica A3,O=ICP-Brasil,C=BR"
            << "ANA SOUZA";
        // The digits after the last colon are cut whatever their number, 14 here and 11 in the row
        // above, and the space after a comma is not part of the next type.
        QTest::newRow("CN last, CNPJ")
            << "C=BR, O=ICP-Brasil, OU=Pessoa Juridica A3, CN=EMPRESA EXEMPLO LTDA:11222333000181"
            << "EMPRESA EXEMPLO LTDA";
        QTest::newRow("CN first, CNPJ") << "CN=EMPRESA EXEMPLO LTDA:11222333000181,O=ICP-Brasil"
                                        << "EMPRESA EXEMPLO LTDA";
        QTest::newRow("slashed, CN inside") << "/C=BR/CN=ANA SOUZA:52998224725/OU=RFB e-CPF A3"
                                            << "ANA SOUZA";
        // The string holds one backslash before the comma, so that comma belongs to the name and
        // does not end it. The type matches in lower case, and spaces around it and the value are
        // ignored, giving "SOUZA, ANA".
        QTest::newRow("escaped comma, lower-case type") << "cn = SOUZA\\, ANA:52998224725 ,c=BR"
                                                        << "SOUZA, ANA";
        // Text without an equals sign is taken as the name itself, and its trailing identifier is
        // still removed.
        QTest::newRow("no equals sign") << "ANA SOUZA:12345678901"
                                        << "ANA SOUZA";
        QTest::newRow("no identifier") << "CN=ANA"
                                       << "ANA";
        // A colon is cut off only when digits follow; here it is part of the name.
        QTest::newRow("colon without digits kept") << "CN=ANA: SOUZA,O=X"
                                                   << "ANA: SOUZA";
        // A subject that has types but no CN gives an empty name, unlike text without an equals
        // sign.
        QTest::newRow("no CN") << "C=BR,O=ICP-Brasil"
                               << "";
    }

    void signerFromSubject()
    {
        QFETCH(QString, subject);
        QFETCH(QString, expected);
        QCOMPARE(DesktopUtils::signerFromSubject(subject), expected);
    }
};

QTEST_MAIN(TestDesktopSave)
#include "tst_desktop_save.moc"

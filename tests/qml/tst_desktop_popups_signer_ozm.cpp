/*
 * Opens the pop-ups of DesktopUtils as QML windows and checks what comes back to whoever asked. A
 * test calls m_utils, looks the window up by its QML file name through PopupFinder, then presses a
 * button or invokes a QML function. Answers are read from the calls an AnswerReceiver recorded, or
 * from the Utils signals a QSignalSpy caught. Windows are held in QPointer because closing leads
 * to their deletion some time later, which TRY_VERIFY waits for. init and cleanup surround every
 * test function and data row, so no state is shared between them.
 */
#include "AnswerReceiver.h"
#include "FreshDatabase.h"
#include "PopupFinder.h"
#include "ShownTexts.h"
#include "Wait.h"
#include "dialogs/DesktopUtils.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QtTest>

using PopupFinder::child;
using PopupFinder::click;
using PopupFinder::onlyVisible;

// signer-ozm's pop-ups: plain windows, one answer per warning, and the
// save pop-up that writes ".p7m" files.
class TestDesktopPopupsSignerOzm : public QObject
{
    Q_OBJECT

private:
    // Owned by the test object: made in init, deleted in cleanup, so both pointers are valid only
    // while a test function runs.
    FreshDatabase *m_database = nullptr;
    DesktopUtils *m_utils = nullptr;

    // The order of the list matters: savePopupWritesItsOwnContent takes index 0 as the first
    // request and index 1 as the second.
    QList<QQuickView *> saveScenes()
    {
        return PopupFinder::views(QStringLiteral("SaveSignature.qml"));
    }

    // A file that is missing or cannot be opened reads as empty, so comparing it with the expected
    // content fails without a separate check.
    static QByteArray readAll(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private slots:
    void init()
    {
        // The database exists before DesktopUtils and outlives it; cleanup deletes them in the
        // reverse order.
        m_database = new FreshDatabase;
        m_utils = new DesktopUtils;
    }

    void cleanup()
    {
        delete m_utils;
        delete m_database;
        // deleteLater only posts an event, and no event loop may run before the next test. Sending
        // those events here destroys leftover windows now, so that the next test's lookup by file
        // name does not find them.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void passwordAnswers()
    {
        AnswerReceiver receiver;
        // The leading "1" is what Qt's SLOT() macro puts before a signature. Written by hand it
        // must stay, or the string no longer names a slot for a string-based connection.
        m_utils->askPasswordDialog(&receiver, "1password(QString,bool)",
                                   QStringLiteral("Digite a senha"), QStringLiteral("Token"));
        QPointer<QQuickView> view = onlyVisible(QStringLiteral("AskPassword.qml"));
        QVERIFY(view);
        QCOMPARE(view->title(), QStringLiteral("Valmorinde"));
        QCOMPARE(view->modality(), Qt::ApplicationModal);
        QCOMPARE(view->maximumSize(), QSize(300, 200));
        child(view, "passwordField")->setProperty("text", QStringLiteral("1234"));
        QVERIFY(click(view, "acceptButton"));
        // There is no wait after the click, so the slot must have run by the time click returns.
        // The record joins the slot's name and its arguments: "1234" and false give
        // "password:1234:false".
        QCOMPARE(receiver.calls, QStringList{QStringLiteral("password:1234:false")});
        // The typed password must be gone from the field as soon as it was handed over. This has
        // to be read before the next line, which waits for the window to be deleted.
        QCOMPARE(child(view, "passwordField")->property("text").toString(), QString());
        TRY_VERIFY(view.isNull());
    }

    void passwordCancelOnlyCloses()
    {
        AnswerReceiver receiver;
        m_utils->createPasswordDialog(&receiver, "1password(QString,bool)",
                                      QStringLiteral("Crie a senha"), false,
                                      QStringLiteral("Senha"));
        QPointer<QQuickView> view = onlyVisible(QStringLiteral("AskPassword.qml"));
        // Creating a password uses the same AskPassword.qml as asking for one, but the window may
        // be 250 high instead of 200.
        QCOMPARE(view->maximumSize(), QSize(300, 250));
        QVERIFY(click(view, "rejectButton"));
        TRY_VERIFY(view.isNull());
        // Checked after the window is gone, so an answer sent late, while it closes, would be
        // noticed too.
        QVERIFY(receiver.calls.isEmpty());
    }

    // Only accepting with a receiver yields a call. Rejecting yields an empty list, not a second
    // kind of answer, and without a receiver the accept button just closes the window.
    void warningHasOneAnswer_data()
    {
        QTest::addColumn<bool>("withReceiver");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("confirmed") << true << "acceptButton" << QStringList{"accept"};
        QTest::newRow("rejected") << true << "rejectButton" << QStringList{};
        QTest::newRow("no receiver") << false << "acceptButton" << QStringList{};
    }

    void warningHasOneAnswer()
    {
        QFETCH(bool, withReceiver);
        QFETCH(QString, button);
        QFETCH(QStringList, expected);
        AnswerReceiver receiver;
        m_utils->showWarningDialog(QStringLiteral("Mensagem"), false, QStringLiteral("Aviso"),
                                   withReceiver ? &receiver : nullptr, "1accept()");
        QPointer<QQuickView> view = onlyVisible(QStringLiteral("Warning.qml"));
        QVERIFY(view);
        // With no receiver there is nothing to choose between, so the reject button is hidden; the
        // receiver passed to showWarningDialog decides this.
        QCOMPARE(child(view, "rejectButton")->property("visible").toBool(), withReceiver);
        QVERIFY(click(view, qPrintable(button)));
        QCOMPARE(receiver.calls, expected);
        TRY_VERIFY(view.isNull());
    }

    // Runs three pop-ups in turn, waiting for each to be deleted before the next is opened.
    void loadingCertificatesAndExpiring()
    {
        m_utils->showLoadingDialog(QStringLiteral("Realizando Assinatura"),
                                   QStringLiteral("Assinando..."));
        QPointer<QQuickView> loading = onlyVisible(QStringLiteral("Loading.qml"));
        m_utils->loadingDialogUpdateText(QStringLiteral("Enviando..."));
        // The text was changed through DesktopUtils, not the view, so this shows that the update
        // reaches the window already open.
        QCOMPARE(loading->rootObject()->property("popupText").toString(),
                 QStringLiteral("Enviando..."));
        m_utils->closeLoadingDialog();
        TRY_VERIFY(loading.isNull());

        AnswerReceiver receiver;
        m_utils->showCertificadosDialog(&receiver, "1chosen(QString)",
                                        QStringLiteral("Assinatura Local"), nullptr);
        QPointer<QQuickView> list = onlyVisible(QStringLiteral("ChooseCert.qml"));
        // Calls the scene's own choose function instead of clicking an entry, so no certificate
        // has to be listed. The argument is wrapped in QVariant because untyped parameters of QML
        // functions are QVariants to the meta-object system.
        QVERIFY(QMetaObject::invokeMethod(child(list, "dialog"), "choose",
                                          Q_ARG(QVariant, QStringLiteral("0A1B"))));
        QCOMPARE(receiver.calls, QStringList{QStringLiteral("chosen:0A1B")});
        TRY_VERIFY(list.isNull());

        m_utils->showExpiringWarningDialog(QStringLiteral("Expira hoje."), QStringLiteral("0A"));
        QPointer<QQuickView> expiring = onlyVisible(QStringLiteral("ExpiringWarning.qml"));
        QVERIFY(click(expiring, "acceptButton"));
        TRY_VERIFY(expiring.isNull());
    }

    // A link's company titles the pop-ups of a signing: shown as plain text,
    // so markup in it neither styles the title nor fetches anything.
    void companyTitlesArePlainText()
    {
        const QString company =
            QStringLiteral("<img src=\"http://127.0.0.1:9/x.png\"><b>Empresa</b>");
        // The bare word between the tags, used to find the items that show the company without
        // searching for the whole markup.
        const QString marker = QStringLiteral("Empresa");
        m_utils->showWarningDialog(QStringLiteral("Link de acesso corrompido"), true, company);
        m_utils->showLoadingDialog(company, company);
        m_utils->showCertificadosDialog(nullptr, nullptr, company, nullptr);
        for (const char *scene : {"Warning.qml", "Loading.qml", "ChooseCert.qml"}) {
            QQuickView *view = onlyVisible(QString::fromLatin1(scene));
            QVERIFY2(view, scene);
            const QList<QQuickItem *> shown = ShownTexts::showing(view, marker);
            // An empty list would let the loop below pass without checking anything, so finding no
            // item counts as a failure.
            QVERIFY2(!shown.isEmpty(), scene);
            for (QQuickItem *text : shown) {
                QVERIFY2(ShownTexts::isPlain(text), scene);
                // Equality with the full string means that the tags are still there as text,
                // neither stripped nor escaped.
                QCOMPARE(text->property("text").toString(), company);
            }
            view->close();
        }
    }

    // Two save pop-ups are open at once and answered in the opposite order. Content kept in one
    // shared place would end up in the wrong file: "first" belongs in a.p7m and "second" in b.p7m.
    void savePopupWritesItsOwnContent()
    {
        const QString documents =
            QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        QSignalSpy ended(m_utils, &Utils::signatureFileSaved);
        QSignalSpy notSaved(m_utils, &Utils::signatureFileNotSaved);
        m_utils->saveFile("first", QStringLiteral("contrato"));
        m_utils->saveFile("second", QStringLiteral("laudo"));
        const QList<QQuickView *> scenes = saveScenes();
        QCOMPARE(scenes.size(), 2);
        QObject *dialog = child(scenes.at(0), "fileDialog");
        QCOMPARE(dialog->property("folder").toUrl(), QUrl::fromLocalFile(documents));
        QCOMPARE(dialog->property("title").toString(), QStringLiteral("Salvar a assinatura .p7m"));
        QVERIFY(QFileInfo(documents).isDir());

        // The second pop-up is answered first; each writes its own content.
        const QString base = m_database->homePath() + QLatin1Char('/');
        // Taken before anything closes, since the plain pointers in scenes are not cleared when
        // the views are deleted.
        QPointer<QQuickView> second = scenes.at(1);
        QPointer<QQuickView> first = scenes.at(0);
        // The chosen name lacks the suffix, so "b" with ".p7m" is written as b.p7m. The other
        // pop-up's "a.p7m" already ends in it and stays as it is.
        QVERIFY(QMetaObject::invokeMethod(second->rootObject(), "send",
                                          Q_ARG(QUrl, QUrl::fromLocalFile(base + "b")),
                                          Q_ARG(QString, QStringLiteral(".p7m"))));
        QVERIFY(QMetaObject::invokeMethod(first->rootObject(), "send",
                                          Q_ARG(QUrl, QUrl::fromLocalFile(base + "a.p7m")),
                                          Q_ARG(QString, QStringLiteral(".p7m"))));
        QCOMPARE(readAll(base + "a.p7m"), QByteArray("first"));
        QCOMPARE(readAll(base + "b.p7m"), QByteArray("second"));
        QVERIFY(QMetaObject::invokeMethod(first->rootObject(), "close"));
        QVERIFY(QMetaObject::invokeMethod(second->rootObject(), "close"));
        TRY_VERIFY(first.isNull() && second.isNull());
        QCOMPARE(ended.size(), 2);
        // The signals follow the order of the answers, not that of the requests, so b.p7m comes
        // first.
        QCOMPARE(ended.at(0).at(0).toString(), base + "b.p7m");
        QCOMPARE(ended.at(1).at(0).toString(), base + "a.p7m");
        // Both pop-ups were closed after writing; a close that follows a finished save must not be
        // reported as a cancel.
        QCOMPARE(notSaved.size(), 0);
    }

    // Esc in the file dialog closes the pop-up without a file: nothing is
    // written, and whoever asked learns that the user cancelled.
    void cancelledSavePopupIsTold()
    {
        QSignalSpy ended(m_utils, &Utils::signatureFileSaved);
        QSignalSpy notSaved(m_utils, &Utils::signatureFileNotSaved);
        m_utils->saveFile("bytes", QStringLiteral("contrato"));
        QCOMPARE(saveScenes().size(), 1);
        QPointer<QQuickView> scene = saveScenes().constFirst();
        // Rejecting the dialog stands in for the Esc key. The test does not close the window
        // itself: the scene has to do that in response.
        QVERIFY(QMetaObject::invokeMethod(child(scene, "fileDialog"), "reject"));
        TRY_VERIFY(scene.isNull());
        QCOMPARE(ended.size(), 0);
        QCOMPARE(notSaved.size(), 1);
        // The signal's argument tells the two failures apart: true for a cancel here, false for a
        // failed write in failedWriteIsShown.
        QCOMPARE(notSaved.at(0).at(0).toBool(), true);
        QVERIFY(PopupFinder::visibleViews(QStringLiteral("Warning.qml")).isEmpty());
    }

    void failedWriteIsShown()
    {
        const QString target = m_database->homePath() + QStringLiteral("/pasta.p7m");
        // A folder with the target's name makes the write fail, since a directory cannot be opened
        // for writing as a file.
        QVERIFY(QDir().mkpath(target));
        QSignalSpy notSaved(m_utils, &Utils::signatureFileNotSaved);
        m_utils->saveFile("bytes", QStringLiteral("contrato"));
        // Calls writeFile directly, without going through the pop-up's QML. The earlier saveFile
        // call is what supplies the content.
        m_utils->writeFile(QUrl::fromLocalFile(target), QStringLiteral(".p7m"));
        QCOMPARE(notSaved.size(), 1);
        QCOMPARE(notSaved.at(0).at(0).toBool(), false);
        QPointer<QQuickView> warning = onlyVisible(QStringLiteral("Warning.qml"));
        QVERIFY(warning);
        // Only the fixed start is compared; the reason after it can vary with the system.
        QVERIFY(warning->rootObject()->property("message").toString().startsWith(
            QStringLiteral("Não foi possível salvar a assinatura: ")));
        QVERIFY(click(warning, "acceptButton"));
        TRY_VERIFY(warning.isNull());
    }
};

// The .moc include below is needed because a class with Q_OBJECT is defined in a .cpp file;
// without it the meta-object code would be missing when linking.
QTEST_MAIN(TestDesktopPopupsSignerOzm)
#include "tst_desktop_popups_signer_ozm.moc"

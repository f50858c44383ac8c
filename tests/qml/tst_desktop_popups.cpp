/*
 * Opens the pop-ups of DesktopUtils as real windows, answers them by click or key, and checks what
 * reaches the receiver and whether the window is freed afterwards. A typical test opens a pop-up,
 * looks up its QQuickView by scene file name through PopupFinder, acts on a child item, then
 * compares the calls that AnswerReceiver recorded. The view is held in a QPointer, which turns
 * null once the window has been deleted, so waiting for null is how closing is confirmed. A view
 * count taken before the test body is the baseline for the final leak check. Database,
 * DesktopUtils and baseline are set up anew for each test row, so rows don't depend on one
 * another.
 */
#include "AnswerReceiver.h"
#include "CertificadoModel.h"
#include "FreshDatabase.h"
#include "LogCapture.h"
#include "PopupFinder.h"
#include "Wait.h"
#include "dialogs/DesktopUtils.h"
#include "dialogs/QuickView.h"

#include <QPointer>
#include <QScreen>
#include <QtTest>

using PopupFinder::child;
using PopupFinder::click;
using PopupFinder::onlyVisible;

namespace {

// These strings have the form that Qt's SLOT() macro produces: a leading "1" marks a slot,
// followed by the signature without spaces or parameter names. A changed signature in the receiver
// isn't caught by the compiler; it shows up as an answer that never arrives.
const char *const passwordSlot = "1password(QString,bool)";
const char *const acceptSlot = "1accept()";
const char *const rejectSlot = "1reject()";
const char *const tryAgainSlot = "1tryAgain()";

// Turns the operation name of a data row into one DesktopUtils call with fixed arguments, so that
// table-driven tests share the same pop-ups. An unknown name opens nothing, and the test then
// fails when it looks for the view. The loading, expiring, certificateType and cloudProvider
// branches don't use the receiver, so rows for them can't expect any recorded call.
void open(DesktopUtils &utils, const QString &operation, AnswerReceiver *receiver)
{
    if (operation == QLatin1String("ask"))
        utils.askPasswordDialog(receiver, passwordSlot, QStringLiteral("Digite a senha"),
                                QStringLiteral("Assinatura Local"));
    else if (operation == QLatin1String("create"))
        utils.createPasswordDialog(receiver, passwordSlot, QStringLiteral("Crie uma senha"), true,
                                   QStringLiteral("Senha mestra"));
    else if (operation == QLatin1String("warning"))
        utils.showWarningDialog(QStringLiteral("Mensagem"), true, QStringLiteral("Aviso"), receiver,
                                acceptSlot, rejectSlot, true);
    else if (operation == QLatin1String("wrongPassword"))
        utils.showWrongPasswordDialog(QStringLiteral("Senha incorreta"), true,
                                      QStringLiteral("Assinatura Local"), receiver, acceptSlot,
                                      rejectSlot, tryAgainSlot);
    else if (operation == QLatin1String("chooseCertAuth"))
        utils.showChooseCertAuth({QStringLiteral("Ana"), QStringLiteral("Bruno")}, receiver);
    else if (operation == QLatin1String("loading"))
        utils.showLoadingDialog(QStringLiteral("Realizando Assinatura"),
                                QStringLiteral("Assinando..."));
    else if (operation == QLatin1String("certificates"))
        utils.showCertificadosDialog(receiver, "1chosen(QString)",
                                     QStringLiteral("Assinatura Local"), nullptr);
    else if (operation == QLatin1String("expiring"))
        utils.showExpiringWarningDialog(QStringLiteral("O certificado A1 de Ana expirará hoje."),
                                        QStringLiteral("0A1B"));
    else if (operation == QLatin1String("certificateType"))
        utils.OpenChooseCertType(nullptr);
    else if (operation == QLatin1String("cloudProvider"))
        utils.OpenChooseHSM(nullptr);
}

} // namespace

// QtTest runs the private slots as tests, with init() before and cleanup() after each data row. A
// slot ending in _data fills the table for the test of the same name, and the column names there
// must match the QFETCH names.
class TestDesktopPopups : public QObject
{
    Q_OBJECT

private:
    // Created before m_utils and deleted after it, so the database exists for as long as
    // DesktopUtils does.
    FreshDatabase *m_database = nullptr;
    DesktopUtils *m_utils = nullptr;
    // Number of views known to PopupFinder when the test body starts; allReleased() expects to get
    // back to exactly this number.
    int m_viewsBefore = 0;

    // Tells apart several open pop-ups of the same scene by a property of their root item, and
    // gives null if none matches. The scenes must have loaded, as rootObject() is used directly. A
    // property that doesn't exist reads as an empty string, so searching for an empty value would
    // also match a view lacking it.
    QQuickView *withRootProperty(const QString &scene, const char *name, const QString &value)
    {
        const QList<QQuickView *> views = PopupFinder::visibleViews(scene);
        for (QQuickView *view : views) {
            if (view->rootObject()->property(name).toString() == value)
                return view;
        }
        return nullptr;
    }

    // Checks that no view opened during the test is left over. Callers first wait for their own
    // QPointer to become null, because a window that hasn't yet been scheduled for deletion would
    // still be counted here.
    bool allReleased()
    {
        // Objects given to deleteLater() live until a deferred-delete event is handled. Sending
        // those events now, with null meaning all receivers in this thread, keeps views already
        // due for deletion out of the count.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return PopupFinder::views().size() == m_viewsBefore;
    }

private slots:
    void init()
    {
        m_database = new FreshDatabase;
        m_utils = new DesktopUtils;
        // Counted after DesktopUtils has been constructed, so whatever exists by then belongs to
        // the baseline and isn't taken for a leaked pop-up.
        m_viewsBefore = PopupFinder::views().size();
    }

    void cleanup()
    {
        // Reverse order of init(). QtTest calls this after a failed check too, so a test that
        // returns early from a QVERIFY still gives up both objects.
        delete m_utils;
        delete m_database;
    }

    // Equal minimum and maximum mean a window of fixed size. The scene alone doesn't decide the
    // size: "ask" and "create" both load AskPassword.qml, but the second, which has a repeat
    // field, is 250 high instead of 200.
    void windowSettings_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("scene");
        QTest::addColumn<QSize>("minimum");
        QTest::addColumn<QSize>("maximum");
        QTest::newRow("ask") << "ask"
                             << "AskPassword.qml" << QSize(300, 200) << QSize(300, 200);
        QTest::newRow("create") << "create"
                                << "AskPassword.qml" << QSize(300, 250) << QSize(300, 250);
        QTest::newRow("warning") << "warning"
                                 << "Warning.qml" << QSize(299, 199) << QSize(300, 200);
        // Fixed in height but not in width: anything from 299 to 400 wide is accepted, while the
        // height must be 220.
        QTest::newRow("wrongPassword") << "wrongPassword"
                                       << "WrongPassword.qml" << QSize(299, 220) << QSize(400, 220);
        QTest::newRow("chooseCertAuth")
            << "chooseCertAuth"
            << "ChooseCertAuthorizeDesktop.qml" << QSize(350, 200) << QSize(350, 200);
        QTest::newRow("loading") << "loading"
                                 << "Loading.qml" << QSize(300, 180) << QSize(300, 180);
        QTest::newRow("certificates") << "certificates"
                                      << "ChooseCert.qml" << QSize(400, 280) << QSize(400, 280);
        QTest::newRow("expiring") << "expiring"
                                  << "ExpiringWarning.qml" << QSize(300, 200) << QSize(300, 200);
        QTest::newRow("certificateType")
            << "certificateType"
            << "ChooseCertTypeDesktop.qml" << QSize(300, 230) << QSize(300, 230);
        QTest::newRow("cloudProvider")
            << "cloudProvider"
            << "ChooseHSMDesktop.qml" << QSize(300, 200) << QSize(300, 200);
    }

    // Runs the same window checks over every pop-up kind in the table: scene loaded without
    // errors, size limits, modality, parent, flags and position, then closing without an answer.
    void windowSettings()
    {
        QFETCH(QString, operation);
        QFETCH(QString, scene);
        QFETCH(QSize, minimum);
        QFETCH(QSize, maximum);
        AnswerReceiver receiver;
        // Has to exist before the pop-up opens, as the QML messages of interest are written while
        // the scene loads.
        LogCapture log;
        // This window isn't handed to open(), so the transientParent() check further down depends
        // on DesktopUtils finding it by itself. It is named, placed and shown before the pop-up is
        // opened, since the pop-up is positioned relative to it.
        QWindow main;
        main.setObjectName(QStringLiteral("MainWindow"));
        main.setGeometry(220, 140, 700, 480);
        main.show();
        open(*m_utils, operation, &receiver);

        QPointer<QQuickView> view = onlyVisible(scene);
        QVERIFY(view);
        // value(0) gives a default error when the list is empty, so the message can be built
        // whether or not the check holds.
        QVERIFY2(view->errors().isEmpty(), qPrintable(view->errors().value(0).toString()));
        QVERIFY(view->rootObject());
        QCOMPARE(view->title(), QStringLiteral("Valmorinde"));
        QCOMPARE(view->modality(), Qt::ApplicationModal);
        QCOMPARE(view->minimumSize(), minimum);
        QCOMPARE(view->maximumSize(), maximum);
        QVERIFY(view->width() >= minimum.width() && view->width() <= maximum.width());
        QVERIFY(view->height() >= minimum.height() && view->height() <= maximum.height());
        // A dialog of the main window, over its middle, with nothing to minimise it by.
        QCOMPARE(view->transientParent(), &main);
        QCOMPARE(view->type(), Qt::Dialog);
        QVERIFY(!(view->flags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
        QVERIFY((view->flags() & Qt::WindowCloseButtonHint));
        // QRect::center() rounds down to whole pixels; for the geometry set above it is (569,
        // 379), from (220 + 919) / 2 and (140 + 619) / 2. The Manhattan length adds both axes, so
        // a difference of one pixel is allowed in x or in y, but not in both.
        QVERIFY2((view->geometry().center() - main.geometry().center()).manhattanLength() <= 1,
                 qPrintable(QStringLiteral("%1,%2 over %3,%4")
                                .arg(view->geometry().center().x())
                                .arg(view->geometry().center().y())
                                .arg(main.geometry().center().x())
                                .arg(main.geometry().center().y())));
        // QML warnings carry the URL of the file they come from, so a logged line with this prefix
        // means that a scene complained, for example about a broken binding.
        for (const QString &line : log.messages())
            QVERIFY2(!line.contains(QLatin1String("qrc:/qml/")), qPrintable(line));

        // Closing the window itself, rather than pressing a button in it, must free the view
        // without sending an answer. For "ask" this differs from the cancel button, which reports
        // closeConnection.
        view->close();
        TRY_VERIFY(view.isNull());
        QVERIFY(allReleased());
        QVERIFY(receiver.calls.isEmpty());
    }

    // While the main window is hidden in the tray, a pop-up comes up in the
    // middle of the screen; once the main window is back and comes to the
    // front, so does the pop-up, above it.
    void hiddenMainWindowAndBack()
    {
        // Deliberately not shown yet, but already findable: the pop-up must take it as transient
        // parent although it is hidden.
        QWindow main;
        main.setObjectName(QStringLiteral("MainWindow"));
        // Puts the centre of the hidden window near (209, 199), close to the top left corner, so
        // that a pop-up wrongly centred on it would be told apart from one centred on the screen.
        main.setGeometry(10, 10, 400, 380);
        AnswerReceiver receiver;
        m_utils->askPasswordDialog(&receiver, passwordSlot, QStringLiteral("Digite a senha"),
                                   QStringLiteral("Assinatura Local"));
        QQuickView *view = onlyVisible(QStringLiteral("AskPassword.qml"));
        QVERIFY(view);
        QCOMPARE(view->transientParent(), &main);
        // The available geometry leaves out panels and task bars, so "middle" here is the middle
        // of the usable area and not of the whole display.
        const QRect screen = view->screen()->availableGeometry();
        QVERIFY((view->geometry().center() - screen.center()).manhattanLength() <= 1);

        main.show();
        main.requestActivate();
        // Activation was requested for the main window, yet the pop-up has to end up active. The
        // window system carries this out later, hence the wait instead of a direct check.
        TRY_VERIFY(view->isActive());
        view->close();
    }

    // Follows the arguments of three calls into the properties of the QML root items, where a
    // renamed property would otherwise go unnoticed. The pop-ups aren't closed in between, so all
    // three are open together; onlyVisible() still finds a single view each time because their
    // scenes differ.
    void rootProperties()
    {
        AnswerReceiver receiver;
        m_utils->showWarningDialog(QStringLiteral("Falhou"), true, QStringLiteral("Assinatura"),
                                   &receiver, acceptSlot, rejectSlot, true, QStringLiteral("Sim"),
                                   QStringLiteral("Não"));
        QQuickItem *root = onlyVisible(QStringLiteral("Warning.qml"))->rootObject();
        QCOMPARE(root->property("message").toString(), QStringLiteral("Falhou"));
        QCOMPARE(root->property("popupError").toBool(), true);
        QCOMPARE(root->property("popupTitle").toString(), QStringLiteral("Assinatura"));
        QCOMPARE(root->property("acceptText").toString(), QStringLiteral("Sim"));
        QCOMPARE(root->property("rejectText").toString(), QStringLiteral("Não"));
        QCOMPARE(root->property("popupVisibleButtonReject").toBool(), true);

        m_utils->askPasswordDialog(&receiver, passwordSlot, QStringLiteral("Digite o PIN"),
                                   QStringLiteral("Token"));
        root = onlyVisible(QStringLiteral("AskPassword.qml"))->rootObject();
        QCOMPARE(root->property("confirmPopup").toBool(), false);
        QCOMPARE(root->property("popupMessage").toString(), QStringLiteral("Digite o PIN"));
        QCOMPARE(root->property("popupTitle").toString(), QStringLiteral("Token"));
        // The repeat field is part of the scene in both modes and is merely hidden when
        // confirmPopup is false, so it can be found here and its visibility checked.
        QVERIFY(!child(onlyVisible(QStringLiteral("AskPassword.qml")), "confirmField")
                     ->property("visible")
                     .toBool());

        m_utils->showChooseCertAuth({QStringLiteral("Ana"), QStringLiteral("Bruno")}, &receiver);
        QQuickView *choice = onlyVisible(QStringLiteral("ChooseCertAuthorizeDesktop.qml"));
        QCOMPARE(choice->rootObject()->property("_title").toString(), QStringLiteral("Conexão"));
        QCOMPARE(choice->rootObject()->property("infoText").toString(),
                 QStringLiteral("Escolha o certificado com o qual deseja autorizar a conexão"));
        QObject *combo = child(choice, "certificates");
        QCOMPARE(combo->property("count").toInt(), 2);
        // No row is preselected: with index -1 the box shows the prompt instead of the first name,
        // and the user has to choose.
        QCOMPARE(combo->property("currentIndex").toInt(), -1);
        QCOMPARE(combo->property("displayText").toString(),
                 QStringLiteral("Escolha um certificado para prosseguir"));
        QString first;
        // The text of a row is reachable through a function of the combo box and not a property,
        // so it is called by name. If the call failed, the string would stay empty and the
        // comparison below would catch it.
        QMetaObject::invokeMethod(combo, "textAt", Q_RETURN_ARG(QString, first), Q_ARG(int, 0));
        QCOMPARE(first, QStringLiteral("Ana"));
    }

    // With no receiver or slots passed, the warning is purely informative: the reject button is
    // hidden, and accepting still has to close and free the window.
    void warningWithoutReceiver()
    {
        m_utils->showWarningDialog(QStringLiteral("Só informa"), false, QStringLiteral("Aviso"));
        QPointer<QQuickView> view = onlyVisible(QStringLiteral("Warning.qml"));
        QCOMPARE(view->rootObject()->property("popupVisibleButtonReject").toBool(), false);
        QVERIFY(!child(view, "rejectButton")->property("visible").toBool());
        QVERIFY(click(view, "acceptButton"));
        TRY_VERIFY(view.isNull());
        QVERIFY(allReleased());
    }

    // Slots are looked up by name at run time, so a wrong one can't stop the build. The pop-up
    // must still open and close on accept, with nothing recorded; the valid reject slot must not
    // be called in its place.
    void unknownSlotLeavesTheAnswerUnconnected()
    {
        AnswerReceiver receiver;
        m_utils->showWarningDialog(QStringLiteral("Mensagem"), false, QStringLiteral("Aviso"),
                                   &receiver, "1missing()", rejectSlot, true);
        QPointer<QQuickView> view = onlyVisible(QStringLiteral("Warning.qml"));
        QVERIFY(view);
        QVERIFY(click(view, "acceptButton"));
        QVERIFY(receiver.calls.isEmpty());
        TRY_VERIFY(view.isNull());
    }

    // A bare QuickView, opened without DesktopUtils, is merely hidden by close(). The deletion the
    // other tests wait for is therefore not something the window class does by itself.
    void quickViewOnlyHidesOnClose()
    {
        QPointer<QuickView> view = new QuickView;
        view->show();
        view->close();
        QVERIFY(!view->isVisible());
        // Without this, a deletion that was merely scheduled would slip past the next check, since
        // the object would still be alive.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(view);
        // Closing left the object alive, so the test, which created it, has to delete it.
        delete view.data();
    }

    // The button column holds the object name of an item to click, or "Esc" or "Enter" for a key
    // press. The expected column is the complete list of calls, so an empty list means the
    // receiver must hear nothing at all.
    void answers_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("scene");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("warning accept") << "warning"
                                        << "Warning.qml"
                                        << "acceptButton" << QStringList{"accept"};
        QTest::newRow("warning reject") << "warning"
                                        << "Warning.qml"
                                        << "rejectButton" << QStringList{"reject"};
        QTest::newRow("wrong password try again") << "wrongPassword"
                                                  << "WrongPassword.qml"
                                                  << "tryAgainButton" << QStringList{"tryAgain"};
        QTest::newRow("wrong password cancel") << "wrongPassword"
                                               << "WrongPassword.qml"
                                               << "rejectButton" << QStringList{"reject"};
        // "Forgotten" has no slot of its own: it arrives through the accept slot passed to
        // showWrongPasswordDialog().
        QTest::newRow("wrong password forgotten") << "wrongPassword"
                                                  << "WrongPassword.qml"
                                                  << "forgotButton" << QStringList{"accept"};
        QTest::newRow("password cancel") << "ask"
                                         << "AskPassword.qml"
                                         << "rejectButton" << QStringList{"closeConnection"};
        // The index is still -1 at this point, so accepting counts as cancelling instead of
        // sending selectCert with an invalid row.
        QTest::newRow("choice without selection")
            << "chooseCertAuth"
            << "ChooseCertAuthorizeDesktop.qml"
            << "acceptButton" << QStringList{"cancelSelection"};
        QTest::newRow("choice cancelled") << "chooseCertAuth"
                                          << "ChooseCertAuthorizeDesktop.qml"
                                          << "rejectButton" << QStringList{"cancelSelection"};
        // This operation does get a receiver, but cancelling is silent: the chosen slot is called
        // for a chosen certificate and not with an empty serial.
        QTest::newRow("certificate list cancelled") << "certificates"
                                                    << "ChooseCert.qml"
                                                    << "cancelButton" << QStringList{};
        QTest::newRow("cloud provider cancelled") << "cloudProvider"
                                                  << "ChooseHSMDesktop.qml"
                                                  << "rejectButton" << QStringList{};
        QTest::newRow("certificate type cancelled") << "certificateType"
                                                    << "ChooseCertTypeDesktop.qml"
                                                    << "rejectButton" << QStringList{};
        // Esc answers as the cancel button does, Enter as the default button.
        QTest::newRow("warning esc") << "warning"
                                     << "Warning.qml"
                                     << "Esc" << QStringList{"reject"};
        QTest::newRow("warning enter") << "warning"
                                       << "Warning.qml"
                                       << "Enter" << QStringList{"accept"};
        QTest::newRow("wrong password esc") << "wrongPassword"
                                            << "WrongPassword.qml"
                                            << "Esc" << QStringList{"reject"};
        // Enter retries here, whereas the accept slot is reached through the forgotten button. The
        // default button isn't the same kind of answer in every pop-up.
        QTest::newRow("wrong password enter") << "wrongPassword"
                                              << "WrongPassword.qml"
                                              << "Enter" << QStringList{"tryAgain"};
        QTest::newRow("password esc") << "ask"
                                      << "AskPassword.qml"
                                      << "Esc" << QStringList{"closeConnection"};
        QTest::newRow("choice esc") << "chooseCertAuth"
                                    << "ChooseCertAuthorizeDesktop.qml"
                                    << "Esc" << QStringList{"cancelSelection"};
        QTest::newRow("certificate list esc") << "certificates"
                                              << "ChooseCert.qml"
                                              << "Esc" << QStringList{};
        QTest::newRow("cloud provider esc") << "cloudProvider"
                                            << "ChooseHSMDesktop.qml"
                                            << "Esc" << QStringList{};
        QTest::newRow("certificate type esc") << "certificateType"
                                              << "ChooseCertTypeDesktop.qml"
                                              << "Esc" << QStringList{};
        // No receiver is involved, so this row checks that Enter closes and frees the window.
        QTest::newRow("expiring enter") << "expiring"
                                        << "ExpiringWarning.qml"
                                        << "Enter" << QStringList{};
    }

    // A click on the button, or the key typed into the window.
    void answers()
    {
        QFETCH(QString, operation);
        QFETCH(QString, scene);
        QFETCH(QString, button);
        QFETCH(QStringList, expected);
        AnswerReceiver receiver;
        open(*m_utils, operation, &receiver);
        QPointer<QQuickView> view = onlyVisible(scene);
        QVERIFY(view);
        // The cancel button has to be on view for the whole group of wrong-password rows,
        // including those that use another button or a key.
        if (operation == QLatin1String("wrongPassword"))
            QVERIFY(child(view, "rejectButton")->property("visible").toBool());
        if (button == QLatin1String("Esc") || button == QLatin1String("Enter")) {
            // Key events go to the item with focus, and the window must be active for that.
            // Activation comes some time after showing, so typing at once could lose the key.
            TRY_VERIFY(view->isActive());
            QTest::keyClick(view.data(),
                            button == QLatin1String("Esc") ? Qt::Key_Escape : Qt::Key_Return);
        } else {
            // The visibility check comes first so that a hidden button can't pass for one the user
            // could press.
            QVERIFY(child(view, qPrintable(button))->property("visible").toBool());
            QVERIFY(click(view, qPrintable(button)));
        }
        // Compared without waiting: the answer must have been delivered by the time the click or
        // key press returns. Comparing the whole list also catches an answer sent twice.
        QCOMPARE(receiver.calls, expected);
        TRY_VERIFY(view.isNull());
        QVERIFY(allReleased());
    }

    // The answer is the zero-based row, not the name shown: index 1 is the second entry of the
    // list and arrives as "selectCert:1".
    void choiceSendsRow()
    {
        AnswerReceiver receiver;
        m_utils->showChooseCertAuth({QStringLiteral("Ana"), QStringLiteral("Bruno")}, &receiver);
        QPointer<QQuickView> view = onlyVisible(QStringLiteral("ChooseCertAuthorizeDesktop.qml"));
        child(view, "certificates")->setProperty("currentIndex", 1);
        QVERIFY(click(view, "acceptButton"));
        QCOMPARE(receiver.calls, QStringList{QStringLiteral("selectCert:1")});
        TRY_VERIFY(view.isNull());
    }

    // open() passes a null model, so there is no row to click; the test calls the dialog's choose
    // function directly with a serial and checks that it comes back unchanged.
    void certificateListSendsSerial()
    {
        AnswerReceiver receiver;
        open(*m_utils, QStringLiteral("certificates"), &receiver);
        QPointer<QQuickView> view = onlyVisible(QStringLiteral("ChooseCert.qml"));
        QCOMPARE(view->rootObject()->property("popupTitle").toString(),
                 QStringLiteral("Assinatura Local"));
        // An untyped parameter of a QML function is seen by Qt as a QVariant, so the argument must
        // be wrapped as one or the call won't match.
        QVERIFY(QMetaObject::invokeMethod(child(view, "dialog"), "choose",
                                          Q_ARG(QVariant, QStringLiteral("0A1B"))));
        QCOMPARE(receiver.calls, QStringList{QStringLiteral("chosen:0A1B")});
        TRY_VERIFY(view.isNull());
        QVERIFY(allReleased());
    }

    // Complements the previous test by starting from a real model and a click on a row, which
    // proves that rows map to the right serials. The model lives on the stack and outlasts the
    // view, since the view's deletion is awaited before returning.
    void certificateListShowsTheModel()
    {
        CertificadoModel model;
        model.append(QStringLiteral("0A1B"), QStringLiteral("ANA"), QStringLiteral("1"),
                     QStringLiteral("A1"), QStringLiteral("AC"),
                     QStringLiteral("31/12/2027 23:59:59"), true);
        model.append(QStringLiteral("0C2D"), QStringLiteral("BRUNO"), QStringLiteral("2"),
                     QStringLiteral("A3"), QStringLiteral("AC"),
                     QStringLiteral("31/12/2027 23:59:59"), true);
        AnswerReceiver receiver;
        m_utils->showCertificadosDialog(&receiver, "1chosen(QString)",
                                        QStringLiteral("Assinatura Local"), &model);
        QPointer<QQuickView> view = onlyVisible(QStringLiteral("ChooseCert.qml"));
        QObject *list = child(view, "certificateList");
        QCOMPARE(list->property("count").toInt(), 2);
        QQuickItem *row = nullptr;
        // Row 1 is the second certificate, so picking it can't succeed by falling back to the
        // first. The list view returns null for a row it has no item for, which is checked before
        // use.
        QVERIFY(QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, row),
                                          Q_ARG(int, 1)));
        QVERIFY(row);
        // Emits the row's clicked signal directly, so the result doesn't depend on where the row
        // lies on screen. The expected serial 0C2D is the first value of the second append().
        QVERIFY(QMetaObject::invokeMethod(row, "clicked"));
        QCOMPARE(receiver.calls, QStringList{QStringLiteral("chosen:0C2D")});
        TRY_VERIFY(view.isNull());
        QVERIFY(allReleased());
    }

    void passwordAnswerLeavesNoSecret_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::newRow("ask") << "ask";
        QTest::newRow("create") << "create";
    }

    // The password must reach the receiver and then survive neither in the two fields nor in the
    // log. The capture starts before the pop-up opens, so messages from its whole life are
    // covered.
    void passwordAnswerLeavesNoSecret()
    {
        QFETCH(QString, operation);
        const QString secret = QStringLiteral("s3gredo-Forte");
        LogCapture log;
        AnswerReceiver receiver;
        open(*m_utils, operation, &receiver);
        QPointer<QQuickView> view = onlyVisible(QStringLiteral("AskPassword.qml"));
        QObject *field = child(view, "passwordField");
        QObject *confirmField = child(view, "confirmField");
        field->setProperty("text", secret);
        // Filled for "ask" too, although the field is hidden there, so clearing has to cover it in
        // both modes.
        confirmField->setProperty("text", secret);
        QVERIFY(click(view, "acceptButton"));

        QCOMPARE(receiver.calls, QStringList{"password:" + secret + ":false"});
        // Both fields must be read before the wait below: they are plain pointers into the view
        // and become invalid once it is deleted.
        QCOMPARE(field->property("text").toString(), QString());
        QCOMPARE(confirmField->property("text").toString(), QString());
        TRY_VERIFY(view.isNull());
        QVERIFY(allReleased());
        // Searched after the view is gone, so that lines logged while it was closing are included.
        for (const QString &line : log.messages())
            QVERIFY2(!line.contains(secret), qPrintable(line));
    }

    // Each refused row breaks a single rule: the seven characters match but are too short, while
    // the differing pair is long enough at eight. The last row sits exactly on the minimum length,
    // and an empty refusal text means the password is accepted.
    void newPasswordRules_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("repeated");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("seven characters") << "1234567"
                                          << "1234567"
                                          << "A senha precisa ter no mínimo 8 dígitos!";
        QTest::newRow("different") << "12345678"
                                   << "12345679"
                                   << "As senhas precisam ser iguais!";
        QTest::newRow("eight matching") << "12345678"
                                        << "12345678"
                                        << "";
    }

    void newPasswordRules()
    {
        QFETCH(QString, password);
        QFETCH(QString, repeated);
        QFETCH(QString, refusal);
        AnswerReceiver receiver;
        open(*m_utils, QStringLiteral("create"), &receiver);
        QPointer<QQuickView> view = onlyVisible(QStringLiteral("AskPassword.qml"));
        child(view, "passwordField")->setProperty("text", password);
        child(view, "confirmField")->setProperty("text", repeated);
        QVERIFY(click(view, "acceptButton"));
        // Accepted: the answer is sent and the window goes away, so the checks for a refusal below
        // don't apply.
        if (refusal.isEmpty()) {
            QCOMPARE(receiver.calls, QStringList{"password:" + password + ":false"});
            TRY_VERIFY(view.isNull());
            return;
        }
        // A refusal must keep the password from the receiver, explain itself in the pop-up and
        // leave it open for another try.
        QVERIFY(receiver.calls.isEmpty());
        QCOMPARE(child(view, "passwordInfo")->property("text").toString(), refusal);
        QVERIFY(view->isVisible());
        // Nothing has closed the refused pop-up, so the test does it, through the close slot
        // looked up by name.
        QVERIFY(QMetaObject::invokeMethod(view, "close"));
        TRY_VERIFY(view.isNull());
    }

    void loadingUpdatesAndCloses()
    {
        m_utils->showLoadingDialog(QStringLiteral("Realizando Assinatura"),
                                   QStringLiteral("Assinando..."));
        QPointer<QQuickView> view = onlyVisible(QStringLiteral("Loading.qml"));
        // The new text is checked twice below, on the root property and on the visible label, as
        // the label could keep the old text if it weren't bound to the property.
        m_utils->loadingDialogUpdateText(QStringLiteral("Enviando..."));
        QCOMPARE(view->rootObject()->property("popupText").toString(),
                 QStringLiteral("Enviando..."));
        QCOMPARE(child(view, "loadingText")->property("text").toString(),
                 QStringLiteral("Enviando..."));
        m_utils->closeLoadingDialog();
        // Hiding is immediate while deletion follows later, which is why this check doesn't wait
        // and the next one does.
        QVERIFY(!view->isVisible());
        TRY_VERIFY(view.isNull());
        // Closing once more with no indicator left must do nothing, so callers needn't track
        // whether one is still open.
        m_utils->closeLoadingDialog();
        QVERIFY(allReleased());
    }

    // Indicators close like a stack: the first call to closeLoadingDialog() takes B, opened last,
    // and the second takes A. The titles are used to tell the two views apart, as both load
    // Loading.qml.
    void twoLoadingIndicatorsCloseOneEach()
    {
        m_utils->showLoadingDialog(QStringLiteral("A"), QStringLiteral("a"));
        m_utils->showLoadingDialog(QStringLiteral("B"), QStringLiteral("b"));
        QPointer<QQuickView> first =
            withRootProperty(QStringLiteral("Loading.qml"), "popupTitle", QStringLiteral("A"));
        QPointer<QQuickView> second =
            withRootProperty(QStringLiteral("Loading.qml"), "popupTitle", QStringLiteral("B"));
        QVERIFY(first && second);
        m_utils->closeLoadingDialog();
        TRY_VERIFY(second.isNull());
        QVERIFY(first->isVisible());
        m_utils->closeLoadingDialog();
        TRY_VERIFY(first.isNull());
        QVERIFY(allReleased());
    }

    // No receiver is passed for this pop-up, so the log line with the certificate's serial is the
    // evidence that its answer was handled.
    void expiringWarningAnswersTheQueue()
    {
        LogCapture log;
        m_utils->showExpiringWarningDialog(QStringLiteral("O certificado expira hoje."),
                                           QStringLiteral("0A1B"));
        QPointer<QQuickView> view = onlyVisible(QStringLiteral("ExpiringWarning.qml"));
        QCOMPARE(view->rootObject()->property("popupSerial").toString(), QStringLiteral("0A1B"));
        child(view, "dontWarnAgain")->setProperty("checked", true);
        QVERIFY(click(view, "acceptButton"));
        QVERIFY(log.contains(QStringLiteral("Expiring warning closed for certificate 0A1B")));
        TRY_VERIFY(view.isNull());
        QVERIFY(allReleased());
    }

    // Combines four pop-up kinds with two answering orders into eight rows, named for example
    // "warning in order" and "warning reversed".
    void twoOfAKindInEitherOrder_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("scene");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("firstAnswersFirst");
        const struct
        {
            const char *operation;
            const char *scene;
            const char *button;
            const char *answer;
        } kinds[] = {
            {"warning", "Warning.qml", "acceptButton", "accept"},
            {"wrongPassword", "WrongPassword.qml", "tryAgainButton", "tryAgain"},
            {"ask", "AskPassword.qml", "rejectButton", "closeConnection"},
            {"chooseCertAuth", "ChooseCertAuthorizeDesktop.qml", "rejectButton", "cancelSelection"},
        };
        for (const auto &kind : kinds) {
            for (bool firstAnswersFirst : {true, false}) {
                // Row names are built at run time, so addRow() with its printf-style format is
                // used. The plain C strings streamed in are stored as QString, which matches the
                // declared columns.
                QTest::addRow("%s %s", kind.operation, firstAnswersFirst ? "in order" : "reversed")
                    << kind.operation << kind.scene << kind.button << kind.answer
                    << firstAnswersFirst;
            }
        }
    }

    // Two pop-ups of one kind must keep their own receivers: answering one may neither reach the
    // other's receiver nor close its window, whichever is answered first.
    void twoOfAKindInEitherOrder()
    {
        QFETCH(QString, operation);
        QFETCH(QString, scene);
        QFETCH(QString, button);
        QFETCH(QString, answer);
        QFETCH(bool, firstAnswersFirst);
        AnswerReceiver first;
        AnswerReceiver second;
        open(*m_utils, operation, &first);
        // Taken while it is still the sole pop-up of its scene. Once the second is open, the list
        // can't be relied on to say which is which, so the second is found by removing this one.
        QPointer<QQuickView> firstView = PopupFinder::visibleViews(scene).value(0);
        open(*m_utils, operation, &second);
        QList<QQuickView *> both = PopupFinder::visibleViews(scene);
        QCOMPARE(both.size(), 2);
        both.removeAll(firstView.data());
        QPointer<QQuickView> secondView = both.value(0);
        QVERIFY(firstView && secondView);

        QPointer<QQuickView> earlier = firstAnswersFirst ? firstView : secondView;
        QPointer<QQuickView> later = firstAnswersFirst ? secondView : firstView;
        // References rather than copies, so that calls recorded later are seen through these
        // names.
        AnswerReceiver &earlierReceiver = firstAnswersFirst ? first : second;
        AnswerReceiver &laterReceiver = firstAnswersFirst ? second : first;

        QVERIFY(click(earlier, qPrintable(button)));
        QCOMPARE(earlierReceiver.calls, QStringList{answer});
        QVERIFY(laterReceiver.calls.isEmpty());
        TRY_VERIFY(earlier.isNull());
        QVERIFY(later);
        QVERIFY(later->isVisible());

        QVERIFY(click(later, qPrintable(button)));
        QCOMPARE(laterReceiver.calls, QStringList{answer});
        // Checked again after the second answer, to show that it wasn't also sent to the receiver
        // that had already had its own.
        QCOMPARE(earlierReceiver.calls, QStringList{answer});
        TRY_VERIFY(later.isNull());
        QVERIFY(allReleased());
    }

    void answerOpeningAnotherOfItsKind()
    {
        // The answer opens a new warning while the first one is closing.
        m_utils->showWarningDialog(QStringLiteral("Primeira"), false, QStringLiteral("Aviso"), this,
                                   "1openSecondWarning()", nullptr, false);
        // Has to be looked up before the click, as afterwards two warnings may be visible for a
        // while and the scene name would no longer single one out.
        QPointer<QQuickView> first = onlyVisible(QStringLiteral("Warning.qml"));
        QVERIFY(click(first, "acceptButton"));
        // The first must be gone before onlyVisible() is asked again; the message text then
        // confirms that the survivor is the new warning.
        TRY_VERIFY(first.isNull());
        TRY_VERIFY(onlyVisible(QStringLiteral("Warning.qml")));
        QPointer<QQuickView> second = onlyVisible(QStringLiteral("Warning.qml"));
        QVERIFY(second);
        QCOMPARE(second->rootObject()->property("message").toString(), QStringLiteral("Segunda"));
        QVERIFY(click(second, "acceptButton"));
        TRY_VERIFY(second.isNull());
        QVERIFY(allReleased());
    }

public slots:
    // A public slot, because QtTest would run a private one as a test of its own. It can still be
    // reached by name as the accept slot of the first warning. The second warning gets no
    // receiver, so accepting it ends the chain.
    void openSecondWarning()
    {
        m_utils->showWarningDialog(QStringLiteral("Segunda"), false, QStringLiteral("Aviso"));
    }
};

// Supplies main() with the application object the windows need. The .moc file is included
// afterwards because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestDesktopPopups)
#include "tst_desktop_popups.moc"

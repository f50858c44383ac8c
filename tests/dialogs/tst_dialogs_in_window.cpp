/*
 * Runs the real Utils against a QML window. init() loads TestWindow.qml and gives its engine to a
 * new Utils; a test then calls a dialog method, finds the dialog by object name, reads its
 * properties and invokes its methods in place of a user. Answers end up in an AnswerReceiver,
 * whose list of calls is compared straight away. As the window is loaded anew for every test
 * function and data row, open counts and connections do not carry over from one to the next.
 */
#include "AnswerReceiver.h"
#include "LogCapture.h"
#include "dialogs/DesktopUtils.h"
#include "dialogs/Utils.h"
#include "dialogs/UtilsFactory.h"

#include <QQmlApplicationEngine>
#include <QtTest>

class TestDialogsInWindow : public QObject
{
    Q_OBJECT

private:
    // Both pointers are owned by the test: init() creates the objects and cleanup() deletes them.
    QQmlApplicationEngine *m_engine = nullptr;
    Utils *m_utils = nullptr;

    // The search goes through all descendants of the first root object but does not match the root
    // itself. It needs a loaded window, which init() checks, and gives null for an unknown name.
    QObject *object(const char *name) const
    {
        return m_engine->rootObjects().constFirst()->findChild<QObject *>(
            QString::fromLatin1(name));
    }
    // The dialog keeps this count itself. A missing property would also read as 0, so comparisons
    // with 1 or more say the most.
    int openCount(const char *name) const { return object(name)->property("openCount").toInt(); }

private slots:
    void init()
    {
        m_engine = new QQmlApplicationEngine;
        m_engine->load(QUrl::fromLocalFile(QStringLiteral(SIGNER_TEST_SOURCE_DIR)
                                           + QStringLiteral("/dialogs/TestWindow.qml")));
        // load() returns nothing, so an empty root list is how a QML file that failed to load
        // shows up.
        QVERIFY(!m_engine->rootObjects().isEmpty());
        m_utils = new Utils;
        m_utils->setEngine(m_engine);
    }

    void cleanup()
    {
        // Utils goes first because it was given the engine's pointer and should not outlive the
        // engine.
        delete m_utils;
        delete m_engine;
    }

    void passwordPrompt_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<bool>("confirm");
        QTest::addColumn<bool>("biometry");
        // The two flags are the state expected in the dialog, not input. The ask call passes no
        // flag and ends with both off; create passes a single true yet also ends with biometry on;
        // password passes true and false and ends with confirm alone.
        QTest::newRow("ask") << "ask" << false << false;
        QTest::newRow("create") << "create" << true << true;
        QTest::newRow("password") << "password" << true << false;
    }

    void passwordPrompt()
    {
        QFETCH(QString, operation);
        QFETCH(bool, confirm);
        QFETCH(bool, biometry);
        AnswerReceiver receiver;
        // This is the text SLOT() would produce: a 1 followed by the normalized signature.
        const char *slot = "1password(QString,bool)";
        if (operation == QLatin1String("ask"))
            m_utils->askPasswordDialog(&receiver, slot, QStringLiteral("Digite a senha"),
                                       QStringLiteral("Importação"));
        else if (operation == QLatin1String("create"))
            m_utils->createPasswordDialog(&receiver, slot, QStringLiteral("Digite a senha"), true,
                                          QStringLiteral("Importação"));
        else
            m_utils->passwordDialog(&receiver, slot, QStringLiteral("Digite a senha"), true,
                                    QStringLiteral("Importação"), false);

        QObject *dialog = object("AskforPassword");
        QCOMPARE(dialog->property("infoText").toString(), QStringLiteral("Digite a senha"));
        QCOMPARE(dialog->property("_title").toString(), QStringLiteral("Importação"));
        QCOMPARE(dialog->property("confirm").toBool(), confirm);
        QCOMPARE(dialog->property("biometryAvailable").toBool(), biometry);
#if defined(SIGNER_OZM_BUILD)
        // The two builds open the same dialog by different routes, each with its own counter.
        // Checking that the other counter is still 0 catches a call that takes the wrong route or
        // both.
        QCOMPARE(dialog->property("openCount").toInt(), 1);
        QCOMPARE(dialog->property("askOpenCount").toInt(), 0);
#else
        QCOMPARE(dialog->property("askOpenCount").toInt(), 1);
        QCOMPARE(dialog->property("openCount").toInt(), 0);
#endif
        // Plays the user confirming the prompt. The receiver's list is complete when the
        // invocation returns, so no waiting is needed.
        QMetaObject::invokeMethod(dialog, "send", Q_ARG(QString, QStringLiteral("s3cret")),
                                  Q_ARG(bool, true));
        QCOMPARE(receiver.calls, QStringList{QStringLiteral("password:s3cret:true")});
    }

    void reusedDialogNeverAnswersEarlierCaller()
    {
        AnswerReceiver first;
        AnswerReceiver second;
        // Both calls use the one AskforPassword object in the window. The second must drop the
        // first caller's connection, or a single send would hand the password to both receivers.
        // Here "pw" may reach only the second, through its one-argument slot.
        m_utils->askPasswordDialog(&first, "1password(QString,bool)", QString(), QString());
        m_utils->askPasswordDialog(&second, "1passwordOnly(QString)", QString(), QString());
        QObject *dialog = object("AskforPassword");
        QMetaObject::invokeMethod(dialog, "send", Q_ARG(QString, QStringLiteral("pw")),
                                  Q_ARG(bool, false));
        QVERIFY(first.calls.isEmpty());
        QCOMPARE(second.calls, QStringList{QStringLiteral("passwordOnly:pw")});
        // The window's own handler keeps working after the old connections go.
        QCOMPARE(dialog->property("handledSends").toInt(), 1);
    }

    void nullReceiverConnectsNothing()
    {
        AnswerReceiver earlier;
        m_utils->askPasswordDialog(&earlier, "1password(QString,bool)", QString(), QString());
        // A call without a receiver still has to remove the earlier connection. Otherwise the
        // password typed for this prompt would go to whoever asked before.
        m_utils->askPasswordDialog(nullptr, "1password(QString,bool)", QString(), QString());
        QMetaObject::invokeMethod(object("AskforPassword"), "send",
                                  Q_ARG(QString, QStringLiteral("pw")), Q_ARG(bool, false));
        QVERIFY(earlier.calls.isEmpty());
    }

    void badSlotStillOpensDialog()
    {
        AnswerReceiver receiver;
        LogCapture log;
        // The connection fails at run time because the receiver has no such slot. That is logged
        // but does not stop the dialog from opening, so the user still sees it and the later send
        // simply reaches nobody.
        m_utils->showCertificadosDialog(&receiver, "1noSuchSlot(QString)", QStringLiteral("T"),
                                        nullptr);
        QCOMPARE(openCount("CertificadoDialog"), 1);
        QVERIFY(log.contains(QStringLiteral("noSuchSlot")));
        QMetaObject::invokeMethod(object("CertificadoDialog"), "send",
                                  Q_ARG(QString, QStringLiteral("AB")));
        QVERIFY(receiver.calls.isEmpty());
    }

    void warningNullReceiverKeepsRejectButton()
    {
        AnswerReceiver earlier;
        QObject *dialog = object("GeneralWarning");
        // Set by hand because the first warning in the SIGNER_OZM_BUILD branch has no argument for
        // the reject button. Both builds thus reach the second warning with the button hidden.
        dialog->setProperty("visibleButtonReject", false);
#if defined(SIGNER_OZM_BUILD)
        m_utils->showWarningDialog(QStringLiteral("first"), false, QStringLiteral("T"), &earlier,
                                   "1accept()");
#else
        m_utils->showWarningDialog(QStringLiteral("first"), false, QStringLiteral("T"), &earlier,
                                   "1accept()", "1reject()", false);
#endif
        // Without a receiver the text, error flag and title are replaced while the reject button
        // stays as it was. The previous receiver is disconnected too, so the confirm and reject
        // below must leave its list empty.
        m_utils->showWarningDialog(QStringLiteral("Falhou"), true,
                                   QStringLiteral("Assinatura Local"));
        QCOMPARE(dialog->property("warningText").toString(), QStringLiteral("Falhou"));
        QCOMPARE(dialog->property("error").toBool(), true);
        QCOMPARE(dialog->property("_title").toString(), QStringLiteral("Assinatura Local"));
        QCOMPARE(dialog->property("visibleButtonReject").toBool(), false);
        // Two warnings opened one shared dialog twice, hence 2 and not 1.
        QCOMPARE(openCount("GeneralWarning"), 2);
        QMetaObject::invokeMethod(dialog, "confirm");
        QMetaObject::invokeMethod(dialog, "reject");
        QVERIFY(earlier.calls.isEmpty());
    }

#if defined(SIGNER_OZM_BUILD)
    void warningHasOneAnswerAndNoButtonTexts()
    {
        AnswerReceiver receiver;
        m_utils->showWarningDialog(QStringLiteral("m"), false, QStringLiteral("T"), &receiver,
                                   "1accept()");
        QObject *dialog = object("GeneralWarning");
        // The call passes no button text, so the property must still hold the value it had before.
        QCOMPARE(dialog->property("buttonAcceptText").toString(), QStringLiteral("unset"));
        // Reject comes first on purpose: it has no connection in this build, so the single accept
        // must stem from the confirm that follows.
        QMetaObject::invokeMethod(dialog, "reject");
        QMetaObject::invokeMethod(dialog, "confirm");
        QCOMPARE(receiver.calls, QStringList{QStringLiteral("accept")});
    }
#else
    void warningAnswers()
    {
        AnswerReceiver receiver;
        m_utils->showWarningDialog(QStringLiteral("Deseja continuar?"), false,
                                   QStringLiteral("Importação"), &receiver, "1accept()",
                                   "1reject()", true, QStringLiteral("Sim"), QStringLiteral("Não"));
        QObject *dialog = object("GeneralWarning");
        QCOMPARE(dialog->property("buttonAcceptText").toString(), QStringLiteral("Sim"));
        QCOMPARE(dialog->property("buttonRejectText").toString(), QStringLiteral("Não"));
        QCOMPARE(dialog->property("visibleButtonReject").toBool(), true);
        // Each button has its own connection, and answering with one does not cut the other. That
        // lets a single dialog test both slots in turn.
        QMetaObject::invokeMethod(dialog, "confirm");
        QMetaObject::invokeMethod(dialog, "reject");
        QCOMPARE(receiver.calls, (QStringList{QStringLiteral("accept"), QStringLiteral("reject")}));
    }

    void warningDefaultButtonTexts()
    {
        m_utils->showWarningDialog(QStringLiteral("m"), false, QStringLiteral("T"));
        QObject *dialog = object("GeneralWarning");
        // With just text, error flag and title given, the button captions fall back to these
        // defaults.
        QCOMPARE(dialog->property("buttonAcceptText").toString(), QStringLiteral("Ok"));
        QCOMPARE(dialog->property("buttonRejectText").toString(), QStringLiteral("Cancelar"));
    }

    void wrongPasswordAnswers()
    {
        AnswerReceiver receiver;
        m_utils->showWrongPasswordDialog(QStringLiteral("Senha incorreta"), true,
                                         QStringLiteral("Importação"), &receiver, "1accept()",
                                         "1reject()", "1tryAgain()");
        QObject *dialog = object("WrongPassword");
        QCOMPARE(dialog->property("warningText").toString(), QStringLiteral("Senha incorreta"));
        QCOMPARE(openCount("WrongPassword"), 1);
        QMetaObject::invokeMethod(dialog, "confirm");
        QMetaObject::invokeMethod(dialog, "reject");
        QMetaObject::invokeMethod(dialog, "tryAgain");
        // The middle entry is closeConnection although the call passes "1reject()": in this dialog
        // a reject ends at the receiver's closeConnection slot. The accept and tryAgain strings
        // are used as given.
        QCOMPARE(receiver.calls,
                 (QStringList{QStringLiteral("accept"), QStringLiteral("closeConnection"),
                              QStringLiteral("tryAgain")}));
    }

    void chooseCertAuth()
    {
        AnswerReceiver receiver;
        m_utils->showChooseCertAuth({QStringLiteral("Fulano"), QStringLiteral("Empresa")},
                                    &receiver);
        QObject *dialog = object("ChooseCertAuthorizeDialog");
        QCOMPARE(dialog->property("_title").toString(), QStringLiteral("Conexão"));
        QCOMPARE(dialog->property("infoTextAtRead").toString(),
                 QStringLiteral("Escolha o certificado com o qual deseja autorizar a conexão"));
        // openCountAtRead is still 0 while openCount ends at 1. This pins the order of steps: the
        // info text must be set before the dialog is opened, not after.
        QCOMPARE(dialog->property("openCountAtRead").toInt(), 0);
        QCOMPARE(dialog->property("names").toStringList(),
                 (QStringList{QStringLiteral("Fulano"), QStringLiteral("Empresa")}));
        QCOMPARE(openCount("ChooseCertAuthorizeDialog"), 1);
        // The call took no slot strings, so the receiver must offer selectCert and cancelSelection
        // by name. The index is passed on unchanged.
        QMetaObject::invokeMethod(dialog, "send", Q_ARG(int, 1));
        QMetaObject::invokeMethod(dialog, "reject");
        QCOMPARE(receiver.calls,
                 (QStringList{QStringLiteral("selectCert:1"), QStringLiteral("cancelSelection")}));
    }

    void hideMainWindow()
    {
        auto *window = qobject_cast<QWindow *>(m_engine->rootObjects().constFirst());
        // Checked before hiding, since a window that was never visible would let the final check
        // pass without proving anything. The first operand also guards against a root object that
        // is not a QWindow.
        QVERIFY(window && window->isVisible());
        m_utils->hidingMainWindow();
        QVERIFY(!window->isVisible());
    }

    void webViewAuthorize()
    {
        AnswerReceiver receiver;
        m_utils->webViewAuthorize(QStringLiteral("https://provider.example/auth"), &receiver,
                                  "1done(QString)", "1forcedClose()", false);
        QObject *view = object("webViewWindow");
        QCOMPARE(view->property("url").toString(), QStringLiteral("https://provider.example/auth"));
        // The finished address and the forced close arrive through separate connections, and only
        // the first carries a value.
        QMetaObject::invokeMethod(view, "done", Q_ARG(QString, QStringLiteral("ozm://x/y")));
        QMetaObject::invokeMethod(view, "forcedClose");
        QCOMPARE(receiver.calls,
                 (QStringList{QStringLiteral("done:ozm://x/y"), QStringLiteral("forcedClose")}));
    }
#endif

    void certificadosDialog()
    {
        AnswerReceiver receiver;
        m_utils->showCertificadosDialog(&receiver, "1chosen(QString)",
                                        QStringLiteral("Assinatura Local"), nullptr);
        QObject *dialog = object("CertificadoDialog");
        QCOMPARE(dialog->property("_title").toString(), QStringLiteral("Assinatura Local"));
        // The serial chosen in the dialog is the slot's single argument and must arrive unaltered,
        // leading zero included.
        QMetaObject::invokeMethod(dialog, "send", Q_ARG(QString, QStringLiteral("0A1B")));
        QCOMPARE(receiver.calls, QStringList{QStringLiteral("chosen:0A1B")});
    }

    void expiringWarningAnswersThisObject()
    {
        m_utils->showExpiringWarningDialog(QStringLiteral("O certificado A1 de X expirará hoje."),
                                           QStringLiteral("0A1B"));
        QObject *dialog = object("ExpiringWarning");
        QCOMPARE(dialog->property("warningText").toString(),
                 QStringLiteral("O certificado A1 de X expirará hoje."));
        QCOMPARE(dialog->property("serial").toString(), QStringLiteral("0A1B"));
        QCOMPARE(openCount("ExpiringWarning"), 1);
        // Capture starts after the dialog is shown, so the message can only come from the send
        // below. No receiver is passed in this case; Utils handles the answer itself and logs the
        // serial.
        LogCapture log;
        QMetaObject::invokeMethod(dialog, "send", Q_ARG(QString, QStringLiteral("0A1B")),
                                  Q_ARG(bool, false));
        QVERIFY(log.contains(QStringLiteral("Expiring warning closed for certificate 0A1B")));
    }

    void loadingDialog()
    {
        // Looked up once and read through the whole show, update and close sequence, so the new
        // text is seen on the dialog that is already open.
        QObject *dialog = object("LoadingDialog");
        m_utils->showLoadingDialog(QStringLiteral("Assinatura Local"), QStringLiteral("Aguarde"));
        QCOMPARE(dialog->property("_title").toString(), QStringLiteral("Assinatura Local"));
        QCOMPARE(dialog->property("_text").toString(), QStringLiteral("Aguarde"));
        QVERIFY(dialog->property("opened").toBool());
        m_utils->loadingDialogUpdateText(QStringLiteral("Assinando"));
        QCOMPARE(dialog->property("_text").toString(), QStringLiteral("Assinando"));
        m_utils->closeLoadingDialog();
        QVERIFY(!dialog->property("opened").toBool());
    }

    void stackViewPush()
    {
        m_utils->stackViewPush(QStringLiteral("Historico.qml"));
        QCOMPARE(object("StackView")->property("pushed").toStringList(),
                 QStringList{QStringLiteral("Historico.qml")});
    }

    void chooseCertToImport()
    {
        AnswerReceiver receiver;
        m_utils->chooseCertToImport(&receiver, "1importChosen(int,QString)");
        QObject *popup = object("chooseCertToImportPopup");
        QCOMPARE(openCount("chooseCertToImportPopup"), 1);
        // The popup reports an int and a string together. Both must reach the slot in that order,
        // giving "importChosen:2:CD".
        QMetaObject::invokeMethod(popup, "clicked", Q_ARG(int, 2),
                                  Q_ARG(QString, QStringLiteral("CD")));
        QCOMPARE(receiver.calls, QStringList{QStringLiteral("importChosen:2:CD")});
    }

    void withoutEngineOrObjectsNothingHappens()
    {
        // First stage: with no engine set there is no window to search, and each call has to
        // return without doing anything.
        Utils detached;
        AnswerReceiver receiver;
        detached.askPasswordDialog(&receiver, "1password(QString,bool)", QString(), QString());
        detached.showLoadingDialog(QStringLiteral("t"), QStringLiteral("x"));
        detached.stackViewPush(QStringLiteral("p.qml"));

        QQmlApplicationEngine bare;
        // Second stage: an engine with a root window that contains none of the dialogs. Here the
        // lookup by name fails instead, and the calls must again end quietly with no answer sent.
        bare.loadData("import QtQuick\nimport QtQuick.Window\nWindow { visible: false }");
        QVERIFY(!bare.rootObjects().isEmpty());
        detached.setEngine(&bare);
        detached.askPasswordDialog(&receiver, "1password(QString,bool)", QString(), QString());
        detached.showWarningDialog(QStringLiteral("m"), false, QStringLiteral("t"));
        QVERIFY(receiver.calls.isEmpty());
    }

    void factoryHandsOutDesktopUtils()
    {
        Utils *utils = UtilsFactory::getUtils();
        QVERIFY(qobject_cast<DesktopUtils *>(utils));
        // The factory's object outlives single tests, so this holds only while no earlier test has
        // left an engine in it.
        QCOMPARE(utils->engine(), nullptr);
        UtilsFactory::initializeUtils(m_engine);
        // Initializing sets the engine on the existing object and does not create another, so
        // pointers fetched earlier stay valid.
        QCOMPARE(UtilsFactory::getUtils(), utils);
        QCOMPARE(utils->engine(), m_engine);
        QVERIFY(Utils::runningOnDesktop());

        Utils replacement;
        UtilsFactory::setUtilsForTesting(&replacement);
        QCOMPARE(UtilsFactory::getUtils(), &replacement);
        // Passing null brings the factory's own object back. It has to happen before replacement
        // leaves scope, or the factory would keep a pointer to a dead local.
        UtilsFactory::setUtilsForTesting(nullptr);
        QCOMPARE(UtilsFactory::getUtils(), utils);
        // cleanup() is about to delete m_engine, so the factory's long-lived object must let go of
        // it here.
        UtilsFactory::initializeUtils(nullptr);
    }
};

QTEST_MAIN(TestDialogsInWindow)
#include "tst_dialogs_in_window.moc"

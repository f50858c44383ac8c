#include "Config.h"
#include "ProgramWindowTest.h"
#include "SQLiteConnector.h"
#include "Wait.h"

#include <QApplication>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QtTest>
#include <QtWebEngineQuick/qtwebenginequickglobal.h>

#include <memory>

using WindowWalk::child;
using WindowWalk::press;

// Valmorinde's real start-up and main window, walked as a person would:
// every menu entry, the dialogs the pages and the window offer, closing the
// window and quitting from the tray. Any QML warning fails the test that
// caused it.
class TestValmorindeWindow : public ProgramWindowTest
{
    Q_OBJECT

private:
    void openAndCloseOnPage(const QStringList &names)
    {
        for (const QString &name : names)
            QVERIFY2(WindowWalk::openAndClose(child(page(), name)), qPrintable(name));
    }

    QObject *trayItem(const QString &text) const
    {
        QObject *menu = inWindow("SystemTrayIcon")->property("menu").value<QObject *>();
        const QList<QObject *> items = menu ? menu->findChildren<QObject *>() : QList<QObject *>();
        for (QObject *item : items) {
            if (item->property("text").toString() == text)
                return item;
        }
        return nullptr;
    }

private slots:
    void initTestCase()
    {
        // An earlier start: the web onboarding of a first run stays out of the walk.
        SQLiteConnector database = SQLiteConnector::getInstance();
        database.open();
        startProgram(QStringLiteral("valmorinde-window-test"), {"Valmorinde", "-show"});
        // What the first frame does not show comes right after it.
        QVERIFY(!inWindow("GeneralWarning"));
        QVERIFY(!inWindow("SystemTrayIcon"));
        TRY_VERIFY(inWindow("SystemTrayIcon"));
        QVERIFY(inWindow("GeneralWarning"));
    }

    void cleanup() { checkNoQmlProblems(); }
    void cleanupTestCase() { stopProgram(); }

    void screensUseOnlyThisProgramsMembers_data() { ScreenMembers::addScreenRows(); }

    // Read from the files, so that no click is needed to find a missing member.
    void screensUseOnlyThisProgramsMembers()
    {
        QFETCH(QString, screen);
        const QStringList missing = missingMembers(screen);
        // Known: the settings page keeps signer-ozm's biometric calls on a row
        // that stays hidden here.
        if (screen.endsWith(QLatin1String("/ConfiguracoesBase.qml")))
            QEXPECT_FAIL("", "configModel.setUseBiometric is signer-ozm's", Continue);
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QLatin1Char('\n'))));
    }

    void startsOnTheHistoryWithItsDialogs()
    {
        QCOMPARE(m_window->title(), QStringLiteral("Valmorinde"));
        QVERIFY(m_window->isVisible());
        QCOMPARE(WindowWalk::currentPageName(m_window), QStringLiteral("HistoricoPage"));
        // No installed version to tell here: the tray names the product.
        QCOMPARE(inWindow("SystemTrayIcon")->property("tooltip").toString(),
                 QStringLiteral("Valmorinde"));
        for (const char *name :
             {"GeneralWarning", "WrongPassword", "ExpiringWarning", "AskforPassword",
              "ChooseCertAuthorizeDialog", "CertificadoDialog", "LoadingDialog",
              "chooseCertTypeConnection", "chooseHsmConnection"})
            QVERIFY2(WindowWalk::openAndClose(inWindow(name)), name);
    }

    void menuWalk_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("page");
        QTest::newRow("certificates") << "menuCertificados"
                                      << "CertificadosPage";
        QTest::newRow("settings") << "menuConfiguracoes"
                                  << "ConfiguracoesPage";
        QTest::newRow("one-time passwords") << "menuTokenizar"
                                            << "OTPAuthPage";
        QTest::newRow("history") << "menuHistorico"
                                 << "HistoricoPage";
    }

    void menuWalk()
    {
        QFETCH(QString, entry);
        QFETCH(QString, page);
        Config::getInstance()->setOtpEnable(QStringLiteral("true"));
        QVERIFY(child(m_window, entry)->property("visible").toBool());
        QVERIFY(WindowWalk::chooseMenu(m_window, entry));
        QCOMPARE(WindowWalk::currentPageName(m_window), page);
        QCOMPARE(WindowWalk::stackDepth(m_window), 1);
    }

    // "Como Funciona" keeps the page and opens the onboarding in its own window.
    void helpOpensTheOnboarding()
    {
        goTo("menuHistorico", "HistoricoPage");
        QVERIFY(WindowWalk::chooseMenu(m_window, QStringLiteral("menuComoFunciona")));
        QCOMPARE(WindowWalk::currentPageName(m_window), QStringLiteral("HistoricoPage"));
        TRY_VERIFY(WindowWalk::shownPopups().contains(QStringLiteral("WebViewAuthorize.qml")));
    }

    void historyDialogs()
    {
        goTo("menuHistorico", "HistoricoPage");
        QVERIFY(press(onPage("clearHistoryButton")));
        QObject *confirmation = onPage("clearHistoryConfirmation");
        QVERIFY(opened(confirmation));
        QVERIFY(press(child(confirmation, QStringLiteral("rejectButton"))));
        QVERIFY(!opened(confirmation));
    }

    void certificatesDialogs()
    {
        goTo("menuCertificados", "CertificadosPage");
        QVERIFY(press(onPage("importButton")));
        QObject *choice = onPage("chooseCertTypeImport");
        QVERIFY(opened(choice));
        child(choice, QStringLiteral("tokenOption"))->setProperty("checked", true);
        QVERIFY(press(child(choice, QStringLiteral("acceptButton"))));
        QVERIFY(opened(onPage("tokenSmartCardInfo")));
        QVERIFY(press(child(onPage("tokenSmartCardInfo"), QStringLiteral("acceptButton"))));
        openAndCloseOnPage({"chooseHsmImport", "a1Info", "certificateInfoDialog",
                            "certificateInfoDialogToken", "certificateRemovalConfirmation"});
        // The cloud-certificate choice belongs to the window: tray and links open it too.
        QVERIFY(WindowWalk::openAndClose(inWindow("chooseCertToImportPopup")));
    }

    void settingsDialogs()
    {
        goTo("menuConfiguracoes", "ConfiguracoesPage");
        QVERIFY(press(onPage("advancedButton")));
        QVERIFY(onPage("advancedRows")->property("visible").toBool());
        openAndCloseOnPage({"clearHistoryConfirmation", "forgetPasswordsConfirmation",
                            "changePasswordPolicyWarning", "resetHostConfirmation", "hostDialog",
                            "proxyHostDialog", "proxyUsernameDialog", "updateConfigDialog",
                            "infoDialog", "otpDialog"});
    }

    void trayOpensAndConnects()
    {
        m_window->hide();
        QVERIFY(QMetaObject::invokeMethod(trayItem(QStringLiteral("Abrir")), "triggered"));
        QVERIFY(m_window->isVisible());
        QVERIFY(QMetaObject::invokeMethod(trayItem(QStringLiteral("Conectar")), "triggered"));
        TRY_VERIFY(WindowWalk::shownPopups().contains(QStringLiteral("ChooseCertTypeDesktop.qml")));
        QVERIFY(trayItem(QStringLiteral("Desconectar")));
        QVERIFY(QMetaObject::invokeMethod(trayItem(QStringLiteral("Desconectar")), "triggered"));
        QVERIFY(trayItem(QStringLiteral("Conectar")));
    }

    // Without a tray host the window only minimises; the program goes on.
    void closingTheWindowKeepsTheProgram()
    {
        QSignalSpy quit(m_startup->engine(), &QQmlEngine::quit);
        m_window->close();
        QCoreApplication::processEvents();
        QVERIFY(m_window->isVisible());
        QCOMPARE(quit.count(), 0);
        m_window->showNormal();
    }

    void quitsFromTheTray()
    {
        QSignalSpy quit(m_startup->engine(), &QQmlEngine::quit);
        QVERIFY(QMetaObject::invokeMethod(trayItem(QStringLiteral("Sair")), "triggered"));
        QCOMPARE(quit.count(), 1);
    }
};

int main(int argc, char **argv)
{
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QtWebEngineQuick::initialize();
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    TestValmorindeWindow test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_valmorinde_window.moc"

/*
 * Checks the authorisation window that DesktopUtils opens around a web page: its settings, and
 * which slot of the asker runs when it goes away. A test opens it with webViewAuthorize, then
 * either closes the view as a user would or calls doneWebView as the program does. The first must
 * report webClosed, the second must report nothing. The file has its own main because the web
 * engine needs setting up before the application object exists.
 */
#include "AnswerReceiver.h"
#include "Config.h"
#include "FreshDatabase.h"
#include "PopupFinder.h"
#include "Wait.h"
#include "dialogs/DesktopUtils.h"

#include <QApplication>
#include <QPointer>
#include <QQmlContext>
#include <QtTest>
#include <QtWebEngineQuick/qtwebenginequickglobal.h>

class TestDesktopWebView : public QObject
{
    Q_OBJECT

private:
    FreshDatabase *m_database = nullptr;
    DesktopUtils *m_utils = nullptr;

    static QQuickView *webView()
    {
        return PopupFinder::onlyVisible(QStringLiteral("WebViewAuthorize.qml"));
    }

private slots:
    void init()
    {
        m_database = new FreshDatabase;
        m_utils = new DesktopUtils;
    }

    void cleanup()
    {
        delete m_utils;
        delete m_database;
    }

    void windowSettings()
    {
        AnswerReceiver receiver;
        m_utils->webViewAuthorize(QStringLiteral("https://127.0.0.1/authorize"), &receiver,
                                  "1receiveOauthUri(QString)", "1webClosed()", false);
        QPointer<QQuickView> view = webView();
        QVERIFY(view);
        QCOMPARE(view->modality(), Qt::ApplicationModal);
        QCOMPARE(view->minimumSize(), QSize(500, 700));
        QCOMPARE(view->size(), QSize(1000, 700));
        // The maximum is above the starting width, so the user can enlarge the window.
        QVERIFY(view->maximumSize().width() > 1000);
        QVERIFY(view->title() != QStringLiteral("Valmorinde"));
        // Both sides are brought to QObject pointers because QCOMPARE needs matching types; what
        // counts is that the page sees the very same configuration object.
        QCOMPARE(
            view->rootContext()->contextProperty(QStringLiteral("configModel")).value<QObject *>(),
            static_cast<QObject *>(m_database->config()));
        view->close();
        TRY_VERIFY(view.isNull());
    }

    // The slot meant for the finished answer decides whether a user's close also takes down the
    // loading pop-up: it does for receiveOauthUri and does not for another slot.
    void closedByTheUser_data()
    {
        QTest::addColumn<QByteArray>("doneSlot");
        QTest::addColumn<bool>("loadingClosed");
        QTest::newRow("cloud authorisation") << QByteArray("1receiveOauthUri(QString)") << true;
        QTest::newRow("other") << QByteArray("1chosen(QString)") << false;
    }

    void closedByTheUser()
    {
        QFETCH(QByteArray, doneSlot);
        QFETCH(bool, loadingClosed);
        AnswerReceiver receiver;
        m_utils->showLoadingDialog(QStringLiteral("Importação"), QStringLiteral("Aguarde"));
        m_utils->webViewAuthorize(QStringLiteral("https://127.0.0.1/authorize"), &receiver,
                                  doneSlot.constData(), "1webClosed()", true);
        QPointer<QQuickView> view = webView();
        QVERIFY(view);
        view->close();
        // Read without waiting, so webClosed must have been called before close returns.
        QCOMPARE(receiver.calls, QStringList{QStringLiteral("webClosed")});
        TRY_VERIFY(view.isNull());
        QCOMPARE(PopupFinder::visibleViews(QStringLiteral("Loading.qml")).isEmpty(), loadingClosed);
        // Removes the loading pop-up that the "other" row leaves open.
        m_utils->closeLoadingDialog();
    }

    void doneStopsTheClosingAnswer()
    {
        AnswerReceiver receiver;
        m_utils->webViewAuthorize(QStringLiteral("https://127.0.0.1/authorize"), &receiver,
                                  "1receiveOauthUri(QString)", "1webClosed()", false);
        QPointer<QQuickView> view = webView();
        QVERIFY(view);
        m_utils->doneWebView();
        // The window may already be deleted or just hidden at this point; either will do, as the
        // next line waits for the deletion.
        QVERIFY(!view || !view->isVisible());
        TRY_VERIFY(view.isNull());
        // Neither slot may run, since the program ended the window itself and the user did not
        // abandon it.
        QVERIFY(receiver.calls.isEmpty());
    }
};

int main(int argc, char **argv)
{
    // Set before the engine is initialised, so that it is in the environment when the engine
    // starts.
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // Qt requires this call before the application object is created, which QTEST_MAIN would leave
    // no room for.
    QtWebEngineQuick::initialize();
    QApplication app(argc, argv);
    TestDesktopWebView test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_desktop_webview.moc"

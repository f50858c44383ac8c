/*
 * Checks how two QML web view screens react to page loads: which addresses they hand back through
 * the done signal, what they store as the onboarding save point, when they close, and what they
 * show while loading or offline. Most cases set properties on the root item, call its loadChanged
 * function with an invented address, status and error code, then read signals, properties or the
 * config. The gateway link and offline cases set a real url instead and wait for the engine. A
 * fresh database and view surround each test row, so nothing stored or shown by one row reaches
 * the next.
 */
#include "Config.h"
#include "FreshDatabase.h"
#include "HttpFakeServer.h"
#include "LogCapture.h"
#include "Wait.h"

#include <QApplication>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickView>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTcpServer>
#include <QtTest>
#include <QtWebEngineQuick/qtwebenginequickglobal.h>

#include <memory>

// The web view's handling of each finished or failed load, driven directly so
// no page has to be served.
class TestWebViewAuthorize : public QObject
{
    Q_OBJECT

private:
    FreshDatabase *m_database = nullptr;
    QQuickView *m_view = nullptr;

    // Null when the QML failed to load, which init() checks before any test uses it.
    QQuickItem *root() const { return m_view->rootObject(); }

    // Stands in for the engine's load notification. The call runs directly on the same thread, so
    // its immediate effects can be compared as soon as this returns; closing the window is later
    // and has to be waited for.
    void loadChanged(const QString &address, int status, int errorCode)
    {
        // Untyped parameters of a QML function are QVariant to the meta-object system, so each
        // argument must be passed as one for the method to be found.
        QMetaObject::invokeMethod(root(), "loadChanged", Q_ARG(QVariant, address),
                                  Q_ARG(QVariant, status), Q_ARG(QVariant, errorCode));
    }

    // These follow the numbering of the web engine's load status enumeration, where 1 means
    // stopped; the tests here have no use for that one.
    static constexpr int started = 0;
    static constexpr int succeeded = 2;
    static constexpr int failed = 3;

private slots:
    void init()
    {
        m_database = new FreshDatabase;
        m_view = new QQuickView;
        // Set before the source, because the QML's bindings are evaluated while it loads and would
        // not find the name otherwise.
        m_view->rootContext()->setContextProperty(QStringLiteral("configModel"),
                                                  m_database->config());
        m_view->setSource(QUrl(QStringLiteral("qrc:/qml/WebViewAuthorize.qml")));
        QVERIFY(root());
        root()->setProperty("linkHost", QStringLiteral("signer.example.test"));
        // The address the "other step" row expects to find stored when the page visited is not a
        // save point.
        root()->setProperty("onboardingHome",
                            QStringLiteral("https://example.test/onboarding/index.html"));
        m_view->show();
    }

    void cleanup()
    {
        // The view goes first: its context still holds the config pointer obtained from the
        // database.
        delete m_view;
        delete m_database;
    }

    void onboardingRemembersSavePoints_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("stored");
        QTest::newRow("save point")
            << QStringLiteral("https://example.test/onboarding/3.html?save_point=true")
            << QStringLiteral("https://example.test/onboarding/3.html?save_point=true");
        // No save_point=true in the address, so the home address set in init() is stored, not
        // 2.html itself.
        QTest::newRow("other step") << QStringLiteral("https://example.test/onboarding/2.html")
                                    << QStringLiteral("https://example.test/onboarding/index.html");
    }

    void onboardingRemembersSavePoints()
    {
        QFETCH(QString, address);
        QFETCH(QString, stored);
        root()->setProperty("onboarding", true);
        loadChanged(address, succeeded, 0);
        QCOMPARE(m_database->config()->onboardingSavePoint(), stored);
    }

    // Same address as the "save point" row; only the onboarding property differs, left as the QML
    // sets it.
    void outsideOnboardingNothingIsStored()
    {
        loadChanged(QStringLiteral("https://example.test/onboarding/3.html?save_point=true"),
                    succeeded, 0);
        QVERIFY(m_database->config()->onboardingSavePoint().isEmpty());
    }

    void redirectToTheLinkHostIsHandedBack()
    {
        QSignalSpy done(root(), SIGNAL(done(QString)));
        loadChanged(QStringLiteral("https://example.test/authorize"), succeeded, 0);
        QCOMPARE(done.count(), 0);
        // The status is started, so the address is handed back without waiting for the load to
        // finish, and whole, with its query.
        loadChanged(QStringLiteral("https://signer.example.test/callback?code=1"), started, 0);
        QCOMPARE(done.count(), 1);
        QCOMPARE(done.at(0).at(0).toString(),
                 QStringLiteral("https://signer.example.test/callback?code=1"));
    }

    // The final address is on the link host only by its parsed scheme and
    // host: look-alike hosts, user parts, ports and other schemes stay out.
    void finalAddressIsParsed_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("handed");
        QTest::newRow("link host") << "https://signer.example.test/callback?code=1" << true;
        // Scheme and host compare without regard to case, so this is the same host as the row
        // above.
        QTest::newRow("link host, upper case") << "HTTPS://SIGNER.example.test/cb" << true;
        QTest::newRow("longer host")
            << "https://signer.example.test.attacker.example/cb?code=1" << false;
        // Everything before the @ is a user name; the host is what follows it.
        QTest::newRow("user part") << "https://signer.example.test@attacker.example/cb" << false;
        // The right host with an explicit port still does not count.
        QTest::newRow("port") << "https://signer.example.test:8443/cb" << false;
        QTest::newRow("plain http") << "http://signer.example.test/cb" << false;
        QTest::newRow("host as a path") << "https://attacker.example/signer.example.test" << false;
        QTest::newRow("not an address") << "https://signer.example.test%" << false;
        // The gateway link's scheme and path do not make up for a host that merely begins with the
        // link host.
        QTest::newRow("import link, longer host")
            << "ozm://signer.example.test.attacker.example/oauth/authorize?code=1" << false;
    }

    void finalAddressIsParsed()
    {
        QFETCH(QString, address);
        QFETCH(bool, handed);
        QSignalSpy done(root(), SIGNAL(done(QString)));
        loadChanged(address, started, 0);
        // An exact count, so a signal sent twice for one address fails as well.
        QCOMPARE(done.count(), handed ? 1 : 0);
    }

    void onboardingEndsOnlyOnTheLinkHostsImport_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("ends");
        QTest::newRow("link host") << "ozm://signer.example.test/import?x=1" << true;
        QTest::newRow("longer host")
            << "ozm://signer.example.test.attacker.example/import" << false;
        QTest::newRow("user part") << "ozm://signer.example.test@attacker.example/import" << false;
        // A path that starts with "/import" is not enough, as a prefix comparison would accept
        // this one.
        QTest::newRow("other path") << "ozm://signer.example.test/importer" << false;
    }

    void onboardingEndsOnlyOnTheLinkHostsImport()
    {
        QFETCH(QString, address);
        QFETCH(bool, ends);
        root()->setProperty("onboarding", true);
        loadChanged(address, started, 0);
        // The window closes on a later turn of the event loop.
        QCoreApplication::processEvents();
        // The second turn picks up what the first one left queued.
        QCoreApplication::processEvents();
        // init() showed the view, so in the rows that do not end onboarding it must still be
        // visible.
        QCOMPARE(m_view->isVisible(), !ends);
    }

    void gatewayLinkAtTheEndOfAProviderPage_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<bool>("handed");
        // The code value is a marker: gatewayLinkAtTheEndOfAProviderPage() searches the log for
        // this same text, so the two must change together.
        const QString query = QStringLiteral("?response_type=code&code=sessao-secreta-7");
        QTest::newRow("gateway link of the link host")
            << QStringLiteral("ozm://signer.example.test/oauth/authorize") + query << true;
        QTest::newRow("another host")
            << QStringLiteral("ozm://other.example/oauth/authorize") + query << false;
        // Right scheme and host, but "/import" is not the gateway's path.
        QTest::newRow("another path")
            << QStringLiteral("ozm://signer.example.test/import") + query << false;
    }

    // A provider's page, served for real, that sends the browser on to a
    // custom-scheme link: only the link host's gateway link is handed back,
    // once, and its query stays out of the log.
    void gatewayLinkAtTheEndOfAProviderPage()
    {
        QFETCH(QString, link);
        QFETCH(bool, handed);
        // Created before the load starts, so the whole navigation is captured.
        LogCapture log;
        HttpFakeServer provider;
        QVERIFY(provider.listen());
        // The link sits inside a single-quoted script string, so a row's link must not contain an
        // apostrophe.
        const QByteArray page = "<html><body>Autorizado<script>window.location.href = '"
                                + link.toLatin1() + "';</script></body></html>";
        provider.script("GET", QStringLiteral("/authorize"),
                        HttpFakeReply::raw(200, page, "text/html"));
        QSignalSpy done(root(), SIGNAL(done(QString)));
        // Setting the url starts the load, so the reply and the spy have to be in place by now.
        root()->setProperty("url", provider.baseUrl() + QStringLiteral("/authorize"));
        QTRY_VERIFY_WITH_TIMEOUT(provider.requestCount() > 0, scaledWait(20000));
        // The page went on to the link.
        const QString reached = QStringLiteral("URL: ") + link.left(link.indexOf(QLatin1Char('?')));
        QTRY_VERIFY_WITH_TIMEOUT(!log.messages().filter(reached).isEmpty(), scaledWait(20000));
        if (handed) {
            // The signal may come after the log line, so it is waited for.
            TRY_COMPARE(done.count(), 1);
            QCOMPARE(done.at(0).at(0).toString(), link);
        }
        // Watches a little longer for a surplus signal: a second one where the link is handed
        // back, a first one where it is not.
        QVERIFY(nothingHappensWithin(200, [&] { return done.count() > (handed ? 1 : 0); }));
        QCOMPARE(done.count(), handed ? 1 : 0);
        QVERIFY(
            !log.messages().join(QLatin1Char('\n')).contains(QLatin1String("sessao-secreta-7")));
    }

    // Here done carries a fixed word instead of an address, and the window closes by itself
    // afterwards.
    void error426EndsWithIncompatibleVersion()
    {
        QSignalSpy done(root(), SIGNAL(done(QString)));
        loadChanged(QStringLiteral("https://example.test/authorize"), failed, 426);
        QCOMPARE(done.count(), 1);
        QCOMPARE(done.at(0).at(0).toString(), QStringLiteral("incompatibleVersion"));
        TRY_VERIFY(!m_view->isVisible());
    }

    void loadingAnimationOnlyUntilTheFirstSuccess()
    {
        loadChanged(QStringLiteral("https://example.test/a"), started, 0);
        QVERIFY(root()->property("loadingVisible").toBool());
        loadChanged(QStringLiteral("https://example.test/a"), succeeded, 0);
        QVERIFY(!root()->property("loadingVisible").toBool());
        QVERIFY(root()->property("flagSuccess").toBool());
        // Once flagSuccess is set, a further navigation starts without bringing the animation
        // back.
        loadChanged(QStringLiteral("https://example.test/b"), started, 0);
        QVERIFY(!root()->property("loadingVisible").toBool());
    }

    // Offline: a page that cannot be reached stops the animation and says so
    // in Portuguese instead of the engine's English error page.
    void unreachablePageSaysSoInPortuguese()
    {
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        // Read while still listening, since a closed server reports port 0. The system picked a
        // free port; once closed, connections to it are refused, which gives a failed load without
        // touching the network.
        const quint16 port = closed.serverPort();
        closed.close();
        QObject *message = root()->findChild<QObject *>(QStringLiteral("offlineMessage"));
        QVERIFY(message);
        QVERIFY(!message->property("visible").toBool());
        root()->setProperty("url", QStringLiteral("http://127.0.0.1:%1/onboarding").arg(port));
        QTRY_VERIFY_WITH_TIMEOUT(message->property("visible").toBool(), scaledWait(20000));
        QVERIFY(!root()->property("loadingVisible").toBool());
        QObject *animation = root()->findChild<QObject *>(QStringLiteral("loadingAnimation"));
        // Stopped as well as hidden.
        QVERIFY(!animation->property("running").toBool());
        QCOMPARE(message->findChild<QObject *>(QStringLiteral("offlineText"))
                     ->property("text")
                     .toString(),
                 QStringLiteral("Não foi possível abrir esta página. Verifique a sua conexão com a "
                                "internet e tente novamente."));
        // A page that loads again takes the message away.
        loadChanged(QStringLiteral("https://example.test/a"), succeeded, 0);
        QVERIFY(!message->property("visible").toBool());
    }

    // The onboarding window of its own: its size and title, the animation
    // while it loads, the Portuguese message where it cannot.
    void onboardingWindowOffline()
    {
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const quint16 port = closed.serverPort();
        closed.close();
        // Shares the view's engine, whose root context already holds configModel from init().
        QQmlComponent component(m_view->engine(),
                                QUrl(QStringLiteral("qrc:/qml/WebViewWizardOnboarding.qml")));
        // The url is set as part of creation, before the component completes. The object has no
        // parent, so the pointer owns it and destroys the window before cleanup() deletes the
        // engine.
        std::unique_ptr<QObject> window(component.createWithInitialProperties(
            {{QStringLiteral("url"), QStringLiteral("http://127.0.0.1:%1/onboarding").arg(port)}}));
        QVERIFY2(window, qPrintable(component.errorString()));
        auto *quickWindow = qobject_cast<QQuickWindow *>(window.get());
        QVERIFY(quickWindow);
        QCOMPARE(quickWindow->title(), QStringLiteral("Como Funciona"));
        QCOMPARE(quickWindow->size(), QSize(800, 600));
        QObject *message = window->findChild<QObject *>(QStringLiteral("offlineMessage"));
        QVERIFY(message);
        QTRY_VERIFY_WITH_TIMEOUT(message->property("visible").toBool(), scaledWait(20000));
        QVERIFY(!window->property("loadingVisible").toBool());
        // The load is over but did not succeed: the animation ends without the success flag being
        // set.
        QVERIFY(!window->property("flagSuccess").toBool());
    }
};

int main(int argc, char **argv)
{
    // Set before the web engine starts, as it reads its environment then.
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // Must come before the application object, because it sets up the graphics context sharing
    // that the application is created with.
    QtWebEngineQuick::initialize();
    QApplication app(argc, argv);
    TestWebViewAuthorize test;
    // The result is the number of failed tests, so the exit code is zero when all pass.
    return QTest::qExec(&test, argc, argv);
}

#include "tst_webview_authorize.moc"

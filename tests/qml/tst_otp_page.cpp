/*
 * Drives the tokenization page through the real QML window: opening it behind the password,
 * getting a code, cancelling it, a server failure, locking, and the setting that shows its menu
 * entry. Before each test init() builds a new database, fake server, models and engine, and
 * cleanup() takes them down in dependency order and fails the test if a warning was logged. Tests
 * find objects by name, click them through press() or pressItem(), and then wait on page
 * properties, on Config or on the calls recorded by the fake dialogs and server. Config is one
 * shared instance, so what a test puts into its static members has to be cleared again afterwards.
 */
#include "../import/OtpTestSupport.h"
#include "FakeSignatureServer.h"
#include "FreshDatabase.h"
#include "LogCapture.h"
#include "Wait.h"
#include "app/WindowFonts.h"

#include "CertificadoModel.h"
#include "Config.h"
#include "HistoricoModel.h"
#include "ImportFlow.h"
#include "crypto/RSAEncryption.h"
#include "dialogs/Utils.h"
#include "gateway/ConexaoModel.h"
#include "signer_flows/OtpPageGate.h"
#include "signer_flows/valmorinde/tokenizarBiometric.h"
#include "webclient/OzmClient.h"

#include <QCryptographicHash>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

using namespace OtpTestSupport;

namespace {

// Used twice and must stay the same in both: registerMasterPassword() stores its checker, and
// openPageThroughGate() queues it as the answer to the password prompt.
const QString kMaster = QStringLiteral("Senha-Mestra-OTP-3");

void registerMasterPassword()
{
    Utils::writeMasterKeyChecker(kMaster);
}

} // namespace

// The tokenization page as the program shows it: the real main window,
// Config, ImportFlow and certificate list, the fake signature server behind
// them. The buttons are pressed as a person presses them.
class OtpPageTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void continueShowsCodesAndCancelEnds();
    void failureEndsLoadingAndPageLocksAgain();
    void settingsDialogShowsAndHidesThePage();

private:
    // By object name, through the object tree and then the item tree (list
    // delegates are only in the latter).
    QObject *find(const char *name) const
    {
        // The pointer is empty before the window is loaded and after the engine has destroyed it,
        // so a lookup at those times gives null.
        if (!m_window)
            return nullptr;
        // This search ignores visibility, so it can return a hidden object; press() therefore
        // waits for visibility itself.
        if (QObject *object = m_window->findChild<QObject *>(QString::fromLatin1(name)))
            return object;
        return findItem(m_window->contentItem(), QString::fromLatin1(name));
    }
    // Depth-first search that returns the first visible item with the name. A hidden match does
    // not end the search, so a later visible item with the same name is still found.
    static QQuickItem *findItem(QQuickItem *item, const QString &name)
    {
        if (!item)
            return nullptr;
        if (item->objectName() == name && item->isVisible())
            return item;
        for (QQuickItem *child : item->childItems()) {
            if (QQuickItem *found = findItem(child, name))
                return found;
        }
        return nullptr;
    }
    // Gives null when there is no window, no stack or no page on the stack. Ask again after each
    // navigation, since the current item changes with it.
    QObject *currentPage() const
    {
        QObject *stack = find("StackView");
        return stack ? stack->property("currentItem").value<QObject *>() : nullptr;
    }
    // Written to be polled: it looks the page up afresh on each call and is false, not an error,
    // while no page is there.
    bool onPage(const char *name) const
    {
        QObject *page = currentPage();
        return page && page->objectName() == QLatin1String(name);
    }
    void press(const char *name);
    void pressItem(QQuickItem *item);
    void scrollIntoView(QQuickItem *item);
    void settle();
    void answerOtpDialog(const char *button);
    void openPageThroughGate();
    void chooseFirstCertificate();

    // The declaration order matters. Members are destroyed in reverse, so the engine goes before
    // the models its context points to, and the database goes last, as in cleanup().
    std::unique_ptr<FreshDatabase> m_database;
    std::unique_ptr<LogCapture> m_log;
    std::unique_ptr<FakeSignatureServer> m_server;
    std::unique_ptr<CertificadoModel> m_certificates;
    std::unique_ptr<CertificadoModel> m_filtered;
    std::unique_ptr<CertificadoModel> m_choices;
    std::unique_ptr<HistoricoModel> m_history;
    std::unique_ptr<ConexaoModel> m_sessions;
    std::unique_ptr<ImportFlow> m_importFlow;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    // Not owned here: the window is a root object of the engine, and QPointer turns null when
    // m_engine is reset.
    QPointer<QQuickWindow> m_window;
};

void OtpPageTest::init()
{
    m_database = std::make_unique<FreshDatabase>();
    m_server = std::make_unique<FakeSignatureServer>();
    // The server has to be listening before its address is given to Config on the lines below.
    QVERIFY(m_server->listen());
    OzmClient::setDefaultTransferTimeout(5000);
    Config *config = Config::getInstance();
    config->setHost(m_server->baseUrl());
    // Stored before the models call loadAll() below; chooseFirstCertificate() needs at least one
    // row to press.
    QVERIFY(!storeCertificate(QStringLiteral("A1"), QString(), "0E0E01").serial.isEmpty());
    registerMasterPassword();
    m_database->utils().setDirectAnswers(true);
    // Config builds the page's gate through this factory. The gate gets the caller's parent and
    // the test keeps no pointer to it; cleanup() empties the factory again.
    Config::gateFactory = [](QObject *parent) -> OtpPageGate * {
        return new tokenizarBiometric(parent);
    };
    // Any warning from here on fails the test: QML errors arrive as warnings.
    m_log = std::make_unique<LogCapture>();

    m_certificates = std::make_unique<CertificadoModel>();
    m_certificates->loadAll();
    m_filtered = std::make_unique<CertificadoModel>();
    m_filtered->loadAll();
    m_choices = std::make_unique<CertificadoModel>();
    m_history = std::make_unique<HistoricoModel>();
    m_sessions = std::make_unique<ConexaoModel>(static_cast<QObject *>(nullptr));
    Config::conexaoModel = m_sessions.get();
    // Keeps raw pointers to both models, so it has to be reset before them.
    m_importFlow = std::make_unique<ImportFlow>(m_choices.get(), m_certificates.get());
    m_engine = std::make_unique<QQmlApplicationEngine>();
    QQmlContext *context = m_engine->rootContext();
    // All context properties are set before main.qml is loaded. A name missing while its bindings
    // are first evaluated would raise a QML warning, which m_log would count as a failure.
    context->setContextProperty(QStringLiteral("configModel"), config);
    context->setContextProperty(QStringLiteral("historicoModel"), m_history.get());
    context->setContextProperty(QStringLiteral("certificadoFilteredModel"), m_filtered.get());
    context->setContextProperty(QStringLiteral("certificadoModel"), m_certificates.get());
    context->setContextProperty(QStringLiteral("chooseCertToImportPopupModel"), m_choices.get());
    context->setContextProperty(QStringLiteral("conexaoModel"), m_sessions.get());
    context->setContextProperty(QStringLiteral("importFlow"), m_importFlow.get());
    WindowFonts::ensureLoaded();
    m_engine->load(QUrl(QStringLiteral("qrc:/qml/main.qml")));
    // A QML file that fails to load leaves this list empty, and constFirst() below must not be
    // called on an empty list.
    QVERIFY(!m_engine->rootObjects().isEmpty());
    m_window = qobject_cast<QQuickWindow *>(m_engine->rootObjects().constFirst());
    QVERIFY(m_window);
    m_window->show();
    m_window->requestActivate();
    QVERIFY(QTest::qWaitForWindowExposed(m_window, scaledWait(5000)));
    // As start-up does once the first frame is drawn, then once the page is.
    m_window->setProperty("firstFrameDrawn", true);
    m_window->setProperty("pageDrawn", true);
}

void OtpPageTest::cleanup()
{
    // The engine goes first, while the models its bindings read still exist. The log is read only
    // afterwards, so warnings raised while the QML objects are destroyed count too.
    m_engine.reset();
    QStringList problems;
    for (const LogCapture::Entry &entry : m_log->entries()) {
        if (entry.type == QtWarningMsg || entry.type == QtCriticalMsg || entry.type == QtFatalMsg)
            problems.append(entry.message);
    }
    m_log.reset();
    m_importFlow.reset();
    // Cleared before m_sessions is reset, or the static pointer would outlive the model it points
    // to.
    Config::conexaoModel = nullptr;
    Config::gateFactory = {};
    Config::pendingOtpSerial.clear();
    m_sessions.reset();
    m_history.reset();
    m_choices.reset();
    m_filtered.reset();
    m_certificates.reset();
    m_server.reset();
    m_database.reset();
    // Checked last because a failing QVERIFY2 returns at once; earlier, it would leave the
    // remaining objects alive for the next test.
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
}

// A mouse click in the middle of a visible item.
void OtpPageTest::press(const char *name)
{
    auto *item = qobject_cast<QQuickItem *>(find(name));
    QVERIFY2(item, name);
    TRY_VERIFY2(item->isVisible(), name);
    pressItem(item);
}

// Rows lay out again when rows or buttons appear: act once the frame settled.
void OtpPageTest::settle()
{
    waitForStillFrames(m_window.data());
}

void OtpPageTest::pressItem(QQuickItem *item)
{
    // The position is measured only after the layout has come to rest; otherwise the click could
    // land where the item used to be.
    settle();
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    // A person can only click what the window shows.
    QVERIFY2(QRectF(0, 0, m_window->width(), m_window->height()).contains(centre),
             qPrintable(item->objectName() + QStringLiteral(" is outside the window")));
    QTest::mouseClick(m_window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
}

// Scrolls the page that holds the item until the item is in its viewport,
// as a person scrolls before clicking.
void OtpPageTest::scrollIntoView(QQuickItem *item)
{
    QQuickItem *flickable = item->parentItem();
    while (flickable && !flickable->inherits("QQuickFlickable"))
        flickable = flickable->parentItem();
    // The loop above ends with null when no ancestor scrolls.
    QVERIFY(flickable);
    settle();
    // What a person sees of the page: its viewport inside the window.
    const QRectF view =
        flickable->mapRectToScene(QRectF(0, 0, flickable->width(), flickable->height()))
            .intersected(QRectF(0, 0, m_window->width(), m_window->height()));
    // A function rather than a value, because the item's place is needed twice: before the scroll
    // to work out the shift, and after it to check the result.
    const auto placed = [item] {
        return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    };
    // The furthest contentY that still fills the viewport; 0 when the content is shorter than the
    // viewport.
    const qreal most =
        qMax<qreal>(0, flickable->property("contentHeight").toReal() - flickable->height());
    const qreal contentY = flickable->property("contentY").toReal();
    // How far the row's centre is from the centre of the view, positive when the row is lower.
    // With a view from 0 to 600 and a row centred at 800, the shift is 500.
    const qreal shift = placed().center().y() - view.center().y();
    // The bounds keep the page within its ends. With contentY 0, a shift of 500 and content 1000
    // high in a 600 viewport, it stops at 400, and the row's centre lands at 400 instead of 300,
    // still in view.
    flickable->setProperty("contentY", qBound<qreal>(0, contentY + shift, most));
    QVERIFY2(view.contains(placed()), "the row cannot be scrolled into view");
}

// The settings page's "Exibir tokenização" dialog answered with one of its buttons.
void OtpPageTest::answerOtpDialog(const char *button)
{
    auto *row = qobject_cast<QQuickItem *>(find("otpRow"));
    QVERIFY(row);
    TRY_VERIFY(row->isVisible());
    scrollIntoView(row);
    pressItem(row);
    QObject *dialog = find("otpDialog");
    QVERIFY(dialog);
    // A popup reports opened only once its enter transition is over, so the button is not clicked
    // while it is still moving.
    TRY_VERIFY(dialog->property("opened").toBool());
    // Searched under the dialog only, so a button of the same name elsewhere in the window cannot
    // be taken.
    auto *answer = dialog->findChild<QQuickItem *>(QString::fromLatin1(button));
    QVERIFY2(answer, button);
    pressItem(answer);
    // Waits until the dialog is fully gone, so that the next click or a second call does not meet
    // it while closing.
    TRY_VERIFY(!dialog->property("visible").toBool());
}

// The menu's target: the gate asks for the password, then the page opens.
void OtpPageTest::openPageThroughGate()
{
    // Queued before the page is requested, so the answer is ready when the gate asks.
    m_database->utils().addPassword(kMaster);
    QMetaObject::invokeMethod(find("StackView"), "pushView",
                              Q_ARG(QVariant, QStringLiteral("OTPAuth.qml")));
    // Starts the authentication only if pushView has not already started or finished it; a second
    // start could ask twice, and the count below allows exactly one prompt.
    if (!Config::getInstance()->getAuthenticating() && !Config::getInstance()->getAuthenticated())
        Config::getInstance()->startAuthentication();
    QTRY_VERIFY_WITH_TIMEOUT(onPage("TokenizarPage"), scaledWait(5000));
    QCOMPARE(m_database->utils().count("askPasswordDialog"), 1);
}

void OtpPageTest::chooseFirstCertificate()
{
    TRY_VERIFY(find("certificateRow"));
    press("certificateRow");
    TRY_VERIFY(currentPage()->property("isSelected").toBool());
}

void OtpPageTest::continueShowsCodesAndCancelEnds()
{
    openPageThroughGate();
    chooseFirstCertificate();
    press("continueButton");
    // Checked without waiting: the loading state must already be on when the click returns.
    QVERIFY(Config::getInstance()->isOtpPageLoading());
    FakeUtils &utils = m_database->utils();
    TRY_VERIFY(utils.count("webViewAuthorize") > 0);
    // The test takes the part of the web view: it picks the receiver out of the recorded call's
    // second argument and hands it the final address itself. With no receiver, invokeMethod
    // returns false and the check fails.
    QObject *receiver = utils.last("webViewAuthorize").arguments.value(1).value<QObject *>();
    QVERIFY(QMetaObject::invokeMethod(receiver, "receiveOauthUriOTP",
                                      Q_ARG(QString, m_server->otp().finalUrl())));

    // The card comes with the code of this moment.
    QObject *page = currentPage();
    QTRY_VERIFY_WITH_TIMEOUT(page->property("confirm").toBool(), scaledWait(5000));
    QTRY_VERIFY_WITH_TIMEOUT(!Config::getInstance()->isOtpPageLoading(), scaledWait(5000));
    auto *code = qobject_cast<QQuickItem *>(find("otpCode"));
    QVERIFY(code && code->isVisible());
    const QString seed = m_server->otp().seed();
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const QString shown = code->property("text").toString();
    // The code may change between being drawn and the clock being read, so the code of one second
    // earlier is accepted too. If a new period begins at second 60 and now is 60, the code of
    // second 59 also passes.
    QVERIFY2(shown == pageForm("0", totpAt(seed, now))
                 || shown == pageForm("0", totpAt(seed, now - 1)),
             qPrintable(shown));
    QVERIFY(!page->property("date").toString().isEmpty());

    press("finalizeButton");
    TRY_VERIFY(!page->property("confirm").toBool());
    QCOMPARE(page->property("otpValue").toString(), QString());
    // The request reaches the server some time after the click, so it is awaited; only then is
    // first() valid on the list.
    TRY_VERIFY(!m_server->http().requestsTo("/ozm/signer/invalidate_otp_app").isEmpty());
    QCOMPARE(m_server->http().requestsTo("/ozm/signer/invalidate_otp_app").first().form("seed"),
             seed);
    QVERIFY(Config::getInstance()->totpSeed().isEmpty());
    QVERIFY(!Config::getInstance()->isOtpPageLoading());
    TRY_VERIFY(qobject_cast<QQuickItem *>(find("otpCertificateList"))->isVisible());
}

void OtpPageTest::failureEndsLoadingAndPageLocksAgain()
{
    // Scripted before the button is pressed, and for one request only.
    m_server->http().scriptOnce("GET", "/ozm/signer/authorize_otp_app",
                                HttpFakeReply::json(500, QJsonObject{{"error", "boom"}}));
    openPageThroughGate();
    chooseFirstCertificate();
    press("continueButton");
    FakeUtils &utils = m_database->utils();
    TRY_VERIFY(utils.count("showWarningDialog") > 0);
    QCOMPARE(utils.last("showWarningDialog").arguments.value(0).toString(),
             QStringLiteral("Não foi possível fazer a tokenização: o servidor respondeu com o "
                            "código 500."));
    // Not awaited: loading must already have ended by the time the warning is seen.
    QVERIFY(!Config::getInstance()->isOtpPageLoading());
    QVERIFY(!currentPage()->property("confirm").toBool());

    // The window loses the focus: the page locks; coming back leaves it.
    QVERIFY(Config::getInstance()->getAuthenticated());
    // Calls the page's own handler with the state as a number, so the window does not really have
    // to lose the focus.
    QMetaObject::invokeMethod(currentPage(), "applicationStateChanged",
                              Q_ARG(QVariant, int(Qt::ApplicationInactive)));
    QVERIFY(!Config::getInstance()->getAuthenticated());
    QMetaObject::invokeMethod(currentPage(), "applicationStateChanged",
                              Q_ARG(QVariant, int(Qt::ApplicationActive)));
    TRY_VERIFY(onPage("HistoricoPage"));
}

// "Exibir tokenização" among the advanced settings: "Sim" puts the page in
// the menu, "Não" takes it away; the choice is kept.
void OtpPageTest::settingsDialogShowsAndHidesThePage()
{
    Config *config = Config::getInstance();
    // The setting is the text "true" or "false", not a bool. Starting from "false" gives the test
    // a hidden menu entry whatever was set before.
    config->setOtpEnable(QStringLiteral("false"));
    auto *entry = qobject_cast<QQuickItem *>(m_window->findChild<QObject *>("menuTokenizar"));
    QVERIFY(entry);
    QVERIFY(!entry->isVisible());
    QMetaObject::invokeMethod(find("StackView"), "pushView",
                              Q_ARG(QVariant, QStringLiteral("Configuracoes.qml")));
    TRY_VERIFY(onPage("ConfiguracoesPage"));
    press("advancedButton");

    answerOtpDialog("acceptButton");
    QCOMPARE(config->otpEnable(), QStringLiteral("true"));
    TRY_VERIFY(entry->isVisible());
    // Reads the value back by its key as well, apart from the otpEnable() getter.
    QCOMPARE(Config::getConfigValue(Config::OTP_ENABLE).toString(), QStringLiteral("true"));

    answerOtpDialog("rejectButton");
    QCOMPARE(config->otpEnable(), QStringLiteral("false"));
    TRY_VERIFY(!entry->isVisible());
}

QTEST_MAIN(OtpPageTest)
#include "tst_otp_page.moc"

/*
 * Runs the program's main window under Qt Test and checks its menu, pages, dialogs, countdown and
 * closing. The tests work from outside the QML: they find objects by objectName, read and write
 * their properties, and invoke their functions by name. init() builds a whole program before each
 * test row and borrows its parts, and cleanup() ends it, so a page pushed or a property set in one
 * row is gone in the next. Navigation goes through the StackView, whose current item tells which
 * page is showing, while effects outside QML are read from the models, the config and the recorded
 * dialog calls.
 */
#include "CertificadoModel.h"
#include "Config.h"
#include "FreshDatabase.h"
#include "HistoricoModel.h"
#include "StartedProgram.h"
#include "Wait.h"
#include "base/Clock.h"
#include "dao/CertificateTransaction.h"
#include "signer_build_settings.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QSystemTrayIcon>
#include <QtTest>

namespace {

// Searches all descendants of root, not just its direct children. A null root gives null, so
// lookups can be nested: if the outer object is missing, the inner lookup also yields null instead
// of crashing. The name must match the objectName set in QML exactly, so renaming an object there
// breaks its tests here.
QObject *child(QObject *root, const char *name)
{
    return root ? root->findChild<QObject *>(QString::fromLatin1(name)) : nullptr;
}

} // namespace

// Each private slot is a test, and a slot ending in _data supplies its rows. Qt Test runs the data
// slot before init(), so data slots must not touch the members: they may still be null or belong
// to a program that has ended.
class TestMainWindow : public QObject
{
    Q_OBJECT

private:
    // The program as start-up builds it, dialogs recorded; the members below
    // are its parts.
    std::unique_ptr<StartedProgram> m_program;
    // This and the next three pointers are borrowed from m_program and must not be deleted. They
    // are valid only between init() and cleanup(), and init() assigns them anew for each row.
    FreshDatabase *m_database = nullptr;
    CertificadoModel *m_certificates = nullptr;
    HistoricoModel *m_history = nullptr;
    QQmlApplicationEngine *m_engine = nullptr;
    // A QPointer turns null by itself if the window is destroyed, which lets
    // closingWithoutTrayMinimises() tell a surviving window from a deleted one.
    QPointer<QQuickWindow> m_window;

    // Looked up on each call rather than stored, so it needs a living window. A missing stack
    // comes back as null, and the helpers below use the result directly.
    QObject *stack() const { return child(m_window, "StackView"); }

    // Identifies a page by the objectName of the stack's current item, such as "HistoricoPage",
    // not by its file name "Historico.qml". An empty stack gives an empty string, which matches no
    // expected page.
    QString currentPage() const
    {
        QObject *page = stack()->property("currentItem").value<QObject *>();
        return page ? page->objectName() : QString();
    }

    // Calls the entry's activate function instead of sending a mouse event, so it works even while
    // the menu is hidden. The call runs synchronously, so callers can check the page at once. If
    // the entry is missing, QVERIFY2 records the failure and returns from this helper only; the
    // caller's next lines still run.
    void clickMenu(const char *entry)
    {
        QObject *item = child(m_window, entry);
        QVERIFY2(item, entry);
        QMetaObject::invokeMethod(item, "activate");
    }

    // Pushes on top of the current page, so the depth grows, unlike a menu entry, which leaves a
    // depth of 1. Takes a file name such as "Tokenizar.qml" and returns whatever is current
    // afterwards. The stack owns that page, so callers must not delete it.
    QObject *pushPage(const QString &file)
    {
        // Functions written in QML take their untyped parameters as QVariant, so the QString has
        // to be passed under that type for the call to find its target.
        QMetaObject::invokeMethod(stack(), "pushView", Q_ARG(QVariant, file));
        return stack()->property("currentItem").value<QObject *>();
    }

    QImage grab(const QString &name)
    {
        // Waiting for the frames to settle first keeps a running transition from being caught
        // halfway in the picture.
        waitForStillFrames(m_window.data());
        const QImage image = m_window->grabWindow();
        // Files are written only when this variable names a folder, which is created if needed.
        // Without it the picture is still taken and returned, so callers can check it in an
        // ordinary run too.
        const QString folder = qEnvironmentVariable("SIGNER_SCREENSHOT_DIR");
        if (!folder.isEmpty()) {
            QDir().mkpath(folder);
            image.save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
        }
        return image;
    }

private slots:
    void init()
    {
        // If start-up fails, the row stops here and the pointers below are not refreshed. Qt Test
        // then skips the test function but still calls cleanup().
        QVERIFY((m_program = StartedProgram::shownAndBuilt(StartedProgram::Dialogs::Recorded)));
        m_database = &m_program->database();
        m_certificates = m_program->contextObject<CertificadoModel>("certificadoModel");
        m_history = m_program->contextObject<HistoricoModel>("historicoModel");
        m_engine = m_program->engine();
        m_window = m_program->window();
        // The tests use these pointers without checking them again, so a renamed context property
        // has to fail here rather than crash later.
        QVERIFY(m_certificates && m_history && m_engine && m_window);
        // Only what the window does counts from here on.
        WindowWalk::problems().clear();
    }

    // Runs after each row, failed or not. The program is handed over whole, and the borrowed
    // pointers must not be used after this.
    void cleanup() { StartedProgram::endWithoutProblems(m_program); }

    void loadsWithoutProblems()
    {
        QCOMPARE(m_window->objectName(), QStringLiteral("MainWindow"));
        QCOMPARE(m_window->title(), QStringLiteral("Valmorinde"));
        // The width matters to other tests as well: at 776 the menu is docked beside the page, and
        // narrowWindowFloatsTheDrawer() returns to this value to dock it again.
        QCOMPARE(m_window->size(), QSize(776, 480));
        QCOMPARE(currentPage(), QStringLiteral("HistoricoPage"));
        QVERIFY(StartedProgram::problems().isEmpty());
    }

    // Lists objects that must exist as soon as the window is loaded, before any page is pushed.
    // One row per name means a missing object is reported by name and does not hide the others.
    void namedObjectsExist_data()
    {
        QTest::addColumn<QString>("name");
        for (const char *name : {"StackView", "SystemTrayIcon", "GeneralWarning", "WrongPassword",
                                 "ExpiringWarning", "AskforPassword", "ChooseCertAuthorizeDialog",
                                 "CertificadoDialog", "LoadingDialog", "webViewWindow"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }

    void namedObjectsExist()
    {
        QFETCH(QString, name);
        QVERIFY(m_window->findChild<QObject *>(name));
    }

    // Shows that the tooltip starts as the plain title and can be replaced from C++ by writing the
    // property.
    void trayTooltipCanBeSet()
    {
        QObject *tray = child(m_window, "SystemTrayIcon");
        QCOMPARE(tray->property("tooltip").toString(), QStringLiteral("Valmorinde"));
        tray->setProperty("tooltip", QStringLiteral("Valmorinde 1.9.16"));
        QCOMPARE(tray->property("tooltip").toString(), QStringLiteral("Valmorinde 1.9.16"));
    }

    // Sets context properties after the window is already loaded, one to a model and one to null,
    // and then pushes a page that is built with them in place. The window must also accept
    // toggleConnection in that state and stay unconnected.
    void laterContextPropertiesAreTolerated()
    {
        QStandardItemModel sessions;
        m_engine->rootContext()->setContextProperty(QStringLiteral("conexaoModel"), &sessions);
        m_engine->rootContext()->setContextProperty(QStringLiteral("importFlow"), nullptr);
        QMetaObject::invokeMethod(stack(), "pushView",
                                  Q_ARG(QVariant, QStringLiteral("Conexoes.qml")));
        QCOMPARE(currentPage(), QStringLiteral("ConexoesPage"));
        QMetaObject::invokeMethod(m_window, "toggleConnection");
        QCOMPARE(m_window->property("connected").toBool(), false);
    }

    void menuNavigation_data()
    {
        QTest::addColumn<QByteArray>("entry");
        QTest::addColumn<QString>("page");
        QTest::addColumn<bool>("polling");
        QTest::newRow("certificates")
            << QByteArray("menuCertificados") << QStringLiteral("CertificadosPage") << true;
        QTest::newRow("settings") << QByteArray("menuConfiguracoes")
                                  << QStringLiteral("ConfiguracoesPage") << false;
        QTest::newRow("history") << QByteArray("menuHistorico") << QStringLiteral("HistoricoPage")
                                 << false;
    }

    // The polling column says whether the certificate refresh timer should still run once the page
    // has changed: it does on the certificates page and not on the settings or history page.
    void menuNavigation()
    {
        QFETCH(QByteArray, entry);
        QFETCH(QString, page);
        QFETCH(bool, polling);
        // The timer is started by hand so that the rows expecting false prove that navigation
        // stopped it. Without this line they would also pass if it had never run.
        m_certificates->startTimer();
        clickMenu(entry.constData());
        QCOMPARE(currentPage(), page);
        // A depth of 1 shows that the menu replaces the page instead of stacking it; pushView on
        // the same window gives 2.
        QCOMPARE(stack()->property("depth").toInt(), 1);
        QCOMPARE(m_certificates->refreshTimerActive(), polling);
    }

    void helpEntryKeepsThePageAndOpensOnboarding()
    {
        // Start-up may already have recorded dialog calls, so the record is emptied to make the
        // count of 1 below belong to this click alone.
        m_database->utils().clear();
        clickMenu("menuComoFunciona");
        QCOMPARE(currentPage(), QStringLiteral("HistoricoPage"));
        QCOMPARE(m_database->utils().count(QStringLiteral("webViewAuthorize")), 1);
        // The recorded arguments are positional and counted from zero, so this reads the fifth
        // one. A shorter list would give an invalid value, which reads as false and fails the
        // comparison.
        QCOMPARE(m_database->utils()
                     .last(QStringLiteral("webViewAuthorize"))
                     .arguments.value(4)
                     .toBool(),
                 true);
    }

    // Starts from the history page at depth 1, so one push must give 2. The header title and the
    // import popup are then looked up through the window, which shows that they came with the
    // page.
    void pushViewStacksPages()
    {
        QMetaObject::invokeMethod(stack(), "pushView",
                                  Q_ARG(QVariant, QStringLiteral("Certificados.qml")));
        QCOMPARE(stack()->property("depth").toInt(), 2);
        QCOMPARE(currentPage(), QStringLiteral("CertificadosPage"));
        QObject *title = child(m_window, "headerTitle");
        QCOMPARE(title->property("text").toString(), QStringLiteral("Certificados"));
        QVERIFY(child(m_window, "chooseCertToImportPopup"));
    }

    void firstExecutionOpensOnboarding()
    {
        m_database->utils().clear();
        QMetaObject::invokeMethod(m_window, "firstExecutionPreparation");
        QCOMPARE(m_database->utils().count(QStringLiteral("webViewAuthorize")), 1);
        // The property has to read false once the onboarding call is made; while it is true, menu
        // entries are ignored, as menuIgnoredDuringFirstExecution() checks.
        QCOMPARE(m_window->property("firstExecution").toBool(), false);
    }

    void menuIgnoredDuringFirstExecution()
    {
        m_window->setProperty("firstExecution", true);
        clickMenu("menuCertificados");
        QCOMPARE(currentPage(), QStringLiteral("HistoricoPage"));
        // The menu button shows only in a narrow window, so the window is shrunk before checking
        // it. The button must then be visible but disabled, which closes the second way into the
        // menu.
        m_window->setWidth(400);
        QObject *button = child(m_window, "menuButton");
        TRY_VERIFY(button->property("visible").toBool());
        QCOMPARE(button->property("enabled").toBool(), false);
    }

    // The setting is text, not a boolean, and the comparison is case-sensitive: "true" shows the
    // entry, while "True" hides it just as "false" does.
    void tokenEntryOnlyForExactTrue_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("visible");
        QTest::newRow("true") << QStringLiteral("true") << true;
        QTest::newRow("false") << QStringLiteral("false") << false;
        QTest::newRow("True") << QStringLiteral("True") << false;
    }

    void tokenEntryOnlyForExactTrue()
    {
        QFETCH(QString, value);
        QFETCH(bool, visible);
        // The setting changes after the window is built and visibility is read straight away, so
        // the entry has to follow the config live, without a reload.
        m_database->config()->setOtpEnable(value);
        QCOMPARE(child(m_window, "menuTokenizar")->property("visible").toBool(), visible);
    }

    // Walks through both layouts. At 776 the menu is docked, the page starts at x 210 and the
    // button is hidden. At 500 the page starts at 0, the menu is hidden and the button opens it.
    // Choosing an entry must close the floating menu again, and widening must bring the docked one
    // back.
    void narrowWindowFloatsTheDrawer()
    {
        QObject *button = child(m_window, "menuButton");
        QVERIFY(!button->property("visible").toBool());
        m_window->setWidth(500);
        TRY_VERIFY(button->property("visible").toBool());
        QQuickItem *stackItem = qobject_cast<QQuickItem *>(stack());
        QCOMPARE(stackItem->x(), 0.0);
        QObject *drawer = child(m_window, "sideMenu");
        TRY_VERIFY(!drawer->property("visible").toBool());
        QMetaObject::invokeMethod(button, "clicked");
        TRY_VERIFY(drawer->property("visible").toBool());
        QMetaObject::invokeMethod(child(m_window, "menuCertificados"), "activate");
        TRY_VERIFY(!drawer->property("visible").toBool());
        m_window->setWidth(776);
        TRY_VERIFY(drawer->property("visible").toBool());
        TRY_COMPARE(stackItem->x(), 210.0);
        QVERIFY(!button->property("visible").toBool());
    }

    // A floating menu dims the page; a press outside it or Escape closes it,
    // and the press reaches nothing below.
    void floatingMenuCloses_data()
    {
        QTest::addColumn<bool>("escape");
        QTest::newRow("press outside") << false;
        QTest::newRow("escape") << true;
    }

    void floatingMenuCloses()
    {
        QFETCH(bool, escape);
        m_window->setWidth(400);
        m_window->requestActivate();
        // Key events go to the active window, so Escape could be lost if it were sent before
        // activation. The limit of 5000 is scaled for the machine by scaledWait().
        QVERIFY(QTest::qWaitForWindowActive(m_window, scaledWait(5000)));
        QObject *drawer = child(m_window, "sideMenu");
        TRY_VERIFY(!drawer->property("visible").toBool());
        QMetaObject::invokeMethod(child(m_window, "menuButton"), "clicked");
        // Position runs from 0, closed, to 1, fully open. Waiting for 1 means the press or key
        // meets an open menu rather than one still sliding in.
        TRY_COMPARE(drawer->property("position").toReal(), 1.0);
        if (escape)
            QTest::keyClick(m_window, Qt::Key_Escape);
        else
            QTest::mouseClick(m_window, Qt::LeftButton, {}, QPoint(300, 240));
        TRY_VERIFY(!drawer->property("visible").toBool());
        QCOMPARE(currentPage(), QStringLiteral("HistoricoPage"));
    }

    void edgeDragOpensTheMenu_data()
    {
        QTest::addColumn<bool>("firstExecution");
        QTest::newRow("normal") << false;
        QTest::newRow("first execution") << true;
    }

    void edgeDragOpensTheMenu()
    {
        QFETCH(bool, firstExecution);
        m_window->setWidth(400);
        QObject *drawer = child(m_window, "sideMenu");
        TRY_VERIFY(!drawer->property("visible").toBool());
        m_window->setProperty("firstExecution", firstExecution);
        // The press lands two pixels from the left edge and the pointer then moves in steps of 10,
        // from 12 to 202, because a drawer follows a drag and would not treat one press and
        // release as such.
        QTest::mousePress(m_window, Qt::LeftButton, {}, QPoint(2, 200));
        for (int x = 12; x <= 202; x += 10)
            QTest::mouseMove(m_window, QPoint(x, 200), 5);
        QTest::mouseRelease(m_window, Qt::LeftButton, {}, QPoint(202, 200), 5);
        if (firstExecution) {
            // A thing that must not happen has to be watched over a span of time. A single check
            // right after the release could pass before the menu began to move.
            QVERIFY(nothingHappensWithin(
                300, [drawer] { return drawer->property("visible").toBool(); }));
        } else {
            TRY_COMPARE(drawer->property("position").toReal(), 1.0);
            QVERIFY(drawer->property("visible").toBool());
            // Dragged back from over an entry, it closes without choosing it.
            QTest::mousePress(m_window, Qt::LeftButton, {}, QPoint(150, 110));
            // Moves from 140 down to 0, towards the closing edge. Since the press began over an
            // entry, the page check below shows that the entry did not take the gesture as a
            // click.
            for (int x = 140; x >= 0; x -= 10)
                QTest::mouseMove(m_window, QPoint(x, 110), 5);
            QTest::mouseRelease(m_window, Qt::LeftButton, {}, QPoint(0, 110), 5);
            TRY_VERIFY(!drawer->property("visible").toBool());
            QCOMPARE(currentPage(), QStringLiteral("HistoricoPage"));
        }
        m_window->setProperty("firstExecution", false);
    }

    // Assistive technology sees the menu's buttons as buttons and presses them.
    void menuButtonsPressThroughAccessibility_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QString>("accessibleName");
        QTest::newRow("entry") << QByteArray("menuCertificados")
                               << QStringLiteral("id_side_certificate");
        QTest::newRow("menu button")
            << QByteArray("menuButton") << QStringLiteral("id_side_drawer");
    }

    void menuButtonsPressThroughAccessibility()
    {
        QFETCH(QByteArray, name);
        QFETCH(QString, accessibleName);
        m_window->setWidth(400);
        QObject *drawer = child(m_window, "sideMenu");
        TRY_VERIFY(!drawer->property("visible").toBool());
        // Goes through Qt's accessibility interface, the same route a screen reader takes, so
        // role, name and press action are tested apart from mouse handling. The interface belongs
        // to Qt and must not be deleted.
        QAccessibleInterface *button =
            QAccessible::queryAccessibleInterface(child(m_window, name.constData()));
        QVERIFY(button);
        QCOMPARE(button->role(), QAccessible::Button);
        QCOMPARE(button->text(QAccessible::Name), accessibleName);
        QVERIFY(button->actionInterface());
        button->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        // The two rows have different effects: the menu button opens the drawer, while the entry
        // changes the page although the drawer holding it is closed.
        if (name == "menuButton")
            TRY_VERIFY(drawer->property("visible").toBool());
        else
            QCOMPARE(currentPage(), QStringLiteral("CertificadosPage"));
    }

    void closingWithoutTrayMinimises()
    {
        // The behaviour tested applies only where there is no system tray, so on a desktop that
        // offers one this test fails here instead of giving a misleading result further down.
        QVERIFY(!QSystemTrayIcon::isSystemTrayAvailable());
        // Leaves the history page and gets the timer running first, so that the checks at the end
        // prove closing did both things: returned to history and stopped the polling.
        clickMenu("menuCertificados");
        QVERIFY(m_certificates->refreshTimerActive());
        m_window->close();
        // Handles what close() left in the event queue, so the checks below see the final state of
        // the window.
        QCoreApplication::processEvents();
        QVERIFY(m_window);
        QVERIFY(m_window->isVisible());
        QVERIFY(m_window->windowStates() & Qt::WindowMinimized);
        QCOMPARE(currentPage(), QStringLiteral("HistoricoPage"));
        QVERIFY(!m_certificates->refreshTimerActive());
    }

    void quitRemovesTheConnectionFirst()
    {
        CertificateDAO connected;
        connected.serial = QStringLiteral("C0C0");
        connected.certificate =
            QStringLiteral("-----BEGIN CERTIFICATE-----\nC0C0\n-----END CERTIFICATE-----\n");
        connected.connection = true;
        CertificateTransaction::setConnectionCertificate(connected);
        CertificateTransaction::setConnectionCertificatePassword(QStringLiteral("senha-")
                                                                 + QString::number(7));
        // This reads false right after a connection certificate has been stored, and the test
        // needs true once it is gone. The tests here therefore take true to mean that no
        // connection certificate is left.
        QVERIFY(!m_certificates->connectionCertificateExists());
        // What is left of the connection when the engine is told to quit.
        bool removedBeforeQuit = false;
        // Starts as a non-empty text so that the final isEmpty() check fails if the quit handler
        // never ran.
        QString passwordAtQuit = QStringLiteral("unset");
        // The handler runs inside the emission of quit, so it captures what is still stored at
        // that very moment. Reading the same values after quitApplication returned could not tell
        // whether the removal came before or after the signal.
        QObject::connect(m_engine, &QQmlEngine::quit, m_engine, [&] {
            removedBeforeQuit = m_certificates->connectionCertificateExists();
            passwordAtQuit = CertificateTransaction::getConnectionCertificatePassword();
        });
        QSignalSpy quit(m_engine, &QQmlEngine::quit);
        QMetaObject::invokeMethod(m_window, "quitApplication");
        QCOMPARE(quit.count(), 1);
        QVERIFY(removedBeforeQuit);
        QVERIFY(passwordAtQuit.isEmpty());
    }

    // In the narrowest window a long signer's name stops short of the date.
    void historyRowFitsTheNarrowestWindow()
    {
        m_history->signatureSave(QStringLiteral("/tmp/contrato.p7s"),
                                 QStringLiteral("Fulano Beltrano Cicrano Sauro"));
        m_window->resize(m_window->minimumSize());
        QObject *list = child(stack()->property("currentItem").value<QObject *>(), "historyList");
        QVERIFY(list);
        TRY_COMPARE(list->property("count").toInt(), 1);
        QQuickItem *signer = nullptr;
        QQuickItem *date = nullptr;
        // The list can report its count before its row's items exist, so both lookups are repeated
        // until neither is null. They search the visual tree from the content item, since row
        // items are not reliably found among an object's children.
        TRY_VERIFY((signer = WindowWalk::itemNamed(m_window->contentItem(),
                                                   QStringLiteral("historySigner")))
                   && (date = WindowWalk::itemNamed(m_window->contentItem(),
                                                    QStringLiteral("historyDate"))));
        // The resize takes effect through the window system, so the positions are measured only
        // after the new width has arrived.
        TRY_COMPARE(m_window->width(), m_window->minimumWidth());
        // Uses the drawn text rather than the whole item. In an item 200 wide holding text 120
        // wide only 120 counts, and text 350 wide counts as 200 because it is cut to the item.
        // Both rectangles are mapped to the scene so that they share one origin.
        const QRectF signerRect = signer->mapRectToScene(
            QRectF(0, 0, qMin(signer->width(), signer->property("contentWidth").toReal()),
                   signer->height()));
        const QRectF dateRect = date->mapRectToScene(QRectF(0, 0, date->width(), date->height()));
        QVERIFY2(!signerRect.intersects(dateRect),
                 qPrintable(QStringLiteral("signer ends at %1, date starts at %2")
                                .arg(signerRect.right())
                                .arg(dateRect.left())));
    }

    void emptyPagesShowTheirHint_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("hint");
        QTest::newRow("history") << QStringLiteral("Historico.qml")
                                 << QStringLiteral("Nenhuma assinatura salva");
        QTest::newRow("certificates")
            << QStringLiteral("Certificados.qml")
            << QStringLiteral("Importe um certificado clicando no botão abaixo");
        QTest::newRow("connections")
            << QStringLiteral("Conexoes.qml") << QStringLiteral("Nenhuma conexão ativa");
    }

    // Relies on the program being built afresh for each row with no signatures, certificates or
    // sessions in it; a single entry would hide the hint.
    void emptyPagesShowTheirHint()
    {
        QFETCH(QString, file);
        QFETCH(QString, hint);
        QObject *label = child(pushPage(file), "emptyHint");
        QVERIFY(label);
        QVERIFY(label->property("visible").toBool());
        QCOMPARE(label->property("text").toString(), hint);
    }

    void connectionScopeTexts_data()
    {
        QTest::addColumn<QString>("scope");
        QTest::addColumn<QString>("text");
        QTest::newRow("session") << QStringLiteral("signature_session")
                                 << QStringLiteral("Até expirar a conexão");
        QTest::newRow("multi") << QStringLiteral("multi_signature")
                               << QStringLiteral("Assinatura de múltiplos documentos");
        QTest::newRow("other") << QStringLiteral("signature")
                               << QStringLiteral("Assinatura de um único documento");
    }

    void connectionScopeTexts()
    {
        QFETCH(QString, scope);
        QFETCH(QString, text);
        QVariant result;
        // scopeText is declared in QML, so its result also comes back as a QVariant. The call is
        // synchronous, so result is filled when the next line reads it.
        QMetaObject::invokeMethod(pushPage(QStringLiteral("Conexoes.qml")), "scopeText",
                                  Q_RETURN_ARG(QVariant, result), Q_ARG(QVariant, scope));
        QCOMPARE(result.toString(), text);
    }

    void helpCarouselButtons()
    {
        // Set to true beforehand so that false at the end proves the begin button cleared it.
        m_window->setProperty("firstExecution", true);
        QObject *page = pushPage(QStringLiteral("ComoFunciona.qml"));
        QObject *pages = child(page, "helpPages");
        QObject *next = child(page, "nextButton");
        QObject *back = child(page, "backButton");
        QObject *begin = child(page, "beginButton");
        QVERIFY(next->property("visible").toBool());
        QVERIFY(!back->property("visible").toBool());
        QVERIFY(!begin->property("visible").toBool());
        // At index 0 only the next button shows. At index 3 it gives way to back and begin, and
        // begin leads on to the certificates page.
        pages->setProperty("currentIndex", 3);
        QVERIFY(!next->property("visible").toBool());
        QVERIFY(back->property("visible").toBool());
        QVERIFY(begin->property("visible").toBool());
        QMetaObject::invokeMethod(begin, "clicked");
        QCOMPARE(currentPage(), QStringLiteral("CertificadosPage"));
        QCOMPARE(m_window->property("firstExecution").toBool(), false);
    }

    void certificateChoiceWithoutSelectionRejects()
    {
        QObject *dialog = child(m_window, "ChooseCertAuthorizeDialog");
        // These signals are declared in QML and have no C++ member to point to, so the spies need
        // the string form of the signature.
        QSignalSpy rejected(dialog, SIGNAL(reject()));
        QSignalSpy sent(dialog, SIGNAL(send(int)));
        QMetaObject::invokeMethod(dialog, "readValues",
                                  Q_ARG(QVariant, QVariant(QStringList{"Maria", "Empresa"})));
        QMetaObject::invokeMethod(dialog, "openChoice");
        // Nothing is selected yet, so advancing must reject and send nothing.
        QMetaObject::invokeMethod(dialog, "advance");
        QCOMPARE(rejected.count(), 1);
        QCOMPARE(sent.count(), 0);
        child(dialog, "certificates")->setProperty("currentIndex", 1);
        QMetaObject::invokeMethod(dialog, "advance");
        QCOMPARE(sent.count(), 1);
        // The value sent is the zero-based position in the list given to readValues, so 1 stands
        // for "Empresa".
        QCOMPARE(sent.at(0).at(0).toInt(), 1);
    }

    // The second of the minute maps to a position in a 30-second window, and the page shows what
    // is left. Second 31 is position 1 and leaves 29, and second 59 is position 29 and leaves 1.
    // Second 30 still counts as the end of the first window: position 30, nothing left.
    void otpSecondsLeft_data()
    {
        QTest::addColumn<int>("second");
        QTest::addColumn<int>("left");
        QTest::newRow("0") << 0 << 30;
        QTest::newRow("30") << 30 << 0;
        QTest::newRow("31") << 31 << 29;
        QTest::newRow("59") << 59 << 1;
    }

    void otpSecondsLeft()
    {
        QFETCH(int, second);
        QFETCH(int, left);
        QVariant position;
        QMetaObject::invokeMethod(pushPage(QStringLiteral("Tokenizar.qml")), "windowPosition",
                                  Q_RETURN_ARG(QVariant, position), Q_ARG(QVariant, second));
        QCOMPARE(30 - position.toInt(), left);
    }

    // The countdown follows the program's clock, as the codes do; the
    // system's is fifteen seconds away from it.
    void otpCountdownFollowsTheProgramsClock()
    {
        // Fifteen seconds is half a window, so the two clocks give clearly different positions: if
        // the program reads :40 the expected value is 10, while the system reads :25 and would
        // give 25.
        QDateTime programNow = QDateTime::currentDateTime().addSecs(15);
        // Keeps the expected position off the window's edges, 0 and 30. A time ending in :30
        // becomes :31 and expects 1, and one ending in :00 becomes :01 and also expects 1.
        if (programNow.time().second() % 30 == 0)
            programNow = programNow.addSecs(1);
        Config *config = m_database->config();
        // Created before the clock is changed because a failed check returns from the function
        // early. The guard runs on that path too, so neither the test time nor the loaded values
        // reach the next test.
        const auto restore = qScopeGuard([config] {
            config->loadTOTPInfos({}, {}, {}, {}, {}, {});
            Clock::setTestTime(QDateTime());
        });
        Clock::setTestTime(programNow);
        config->loadTOTPInfos(QStringLiteral("JBSWY3DPEHPK3PXP"),
                              programNow.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                              QStringLiteral("600"), QString(), QStringLiteral("A1"), QString());
        QObject *page = pushPage(QStringLiteral("Tokenizar.qml"));
        QVERIFY(page->property("runningOtpTimer").toBool());
        const int second = programNow.time().second();
        // The same rule as in otpSecondsLeft(): 45 gives 15, and 20 stays 20. The test clock is
        // fixed, so the expected value stays put while the page's timer catches up.
        TRY_COMPARE(page->property("currentValueTimerOtp").toInt(),
                    second > 30 ? second - 30 : second);
    }

    // The code is displayed in groups, and "1 234 567" must reach the clipboard as "1234567". The
    // text has exactly two blanks, so dropping two leaves only digits.
    void otpCopyDropsTheFirstTwoBlanks()
    {
        QObject *page = pushPage(QStringLiteral("Tokenizar.qml"));
        page->setProperty("otpValue", QStringLiteral("1 234 567"));
        QMetaObject::invokeMethod(page, "copyCode");
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("1234567"));
    }

    void otpContinueHiddenUntilChosen()
    {
        QObject *page = pushPage(QStringLiteral("Tokenizar.qml"));
        QObject *next = child(page, "continueButton");
        QVERIFY(!next->property("visible").toBool());
        // Choosing the entry at index 0 is enough to show the button, so the first position has to
        // count as a choice and not as "none".
        QMetaObject::invokeMethod(page, "choose", Q_ARG(QVariant, 0));
        QVERIFY(next->property("visible").toBool());
    }

    void everyScreenFileCompiles_data()
    {
        QTest::addColumn<QString>("file");
        // Reads the folder from the compiled-in resources, so a new screen file gets its own row
        // without a change here.
        const QStringList files =
            QDir(QStringLiteral(":/qml")).entryList({QStringLiteral("*.qml")}, QDir::Files);
        for (const QString &file : files) {
            // The web view needs the web engine started first; it has its own test.
            if (!file.startsWith(QLatin1String("WebView")))
                QTest::newRow(qPrintable(file)) << file;
        }
    }

    void everyScreenFileCompiles()
    {
        QFETCH(QString, file);
        // Resource files load synchronously, so errors are known at once. The component is only
        // compiled, never created, so this finds syntax and type errors but not those that appear
        // while a screen runs.
        QQmlComponent component(m_engine, QUrl(QStringLiteral("qrc:/qml/") + file));
        QVERIFY2(!component.isError(), qPrintable(component.errorString()));
    }

    // The button works one way: it reveals the rows and then hides itself.
    void advancedSettingsShownOnRequest()
    {
        QObject *page = pushPage(QStringLiteral("Configuracoes.qml"));
        QObject *rows = child(page, "advancedRows");
        QObject *button = child(page, "advancedButton");
        QVERIFY(!rows->property("visible").toBool());
        QMetaObject::invokeMethod(button, "clicked");
        QVERIFY(rows->property("visible").toBool());
        QVERIFY(!button->property("visible").toBool());
    }

    // Turning on the manual proxy alone leaves the row disabled; it becomes enabled once
    // setAnonymousUser(true) is added. The middle check is what proves that both are needed.
    void proxyAuthenticationNeedsAManualProxy()
    {
        QObject *row = child(pushPage(QStringLiteral("Configuracoes.qml")), "proxyAuthRow");
        QVERIFY(!row->property("enabled").toBool());
        m_database->config()->setManualProxy(true);
        QVERIFY(!row->property("enabled").toBool());
        m_database->config()->setAnonymousUser(true);
        QVERIFY(row->property("enabled").toBool());
    }

    void forgettingPasswordsResetsTheDurations()
    {
        Config *config = m_database->config();
        // The two values differ from each other and from the 4 expected below, so neither check
        // can pass unless its own duration was reset.
        config->setTempoConexaoValue(1);
        config->setTempoOTPValue(2);
        QMetaObject::invokeMethod(pushPage(QStringLiteral("Configuracoes.qml")), "forgetPasswords");
        QCOMPARE(config->tempoConexaoValue(), 4);
        QCOMPARE(config->tempoOTPValue(), 4);
    }

    void systemProxyPortZeroReadsAs443()
    {
        QObject *dialog = child(pushPage(QStringLiteral("Configuracoes.qml")), "proxyHostDialog");
        QVariant port;
        QMetaObject::invokeMethod(dialog, "systemPort", Q_RETURN_ARG(QVariant, port));
        QCOMPARE(port.toString(), QStringLiteral("443"));
    }

    void blankHostIsRefused()
    {
        QObject *dialog = child(pushPage(QStringLiteral("Configuracoes.qml")), "hostDialog");
        const QString host = m_database->config()->host();
        QMetaObject::invokeMethod(dialog, "open");
        TRY_VERIFY(dialog->property("opened").toBool());
        QObject *field = child(dialog, "hostField");
        // A single space rather than empty text, so a plain test for emptiness would let it
        // through.
        field->setProperty("text", QStringLiteral(" "));
        QMetaObject::invokeMethod(dialog, "accepted");
        // Refusal has four visible parts: the error flag is set, the dialog stays open, the field
        // shows the old host again and the stored host is unchanged.
        QVERIFY(dialog->property("error").toBool());
        QVERIFY(dialog->property("visible").toBool());
        QCOMPARE(field->property("text").toString(), host);
        QCOMPARE(m_database->config()->host(), host);
    }

    void restoringTheServerTakesTheSeededAddress()
    {
        Config *config = m_database->config();
        const QString seeded = QStringLiteral(SIGNER_PRODUCTION_HOST);
        QCOMPARE(config->host(), seeded);
        // Moves away from the seeded address first, so finding it again at the end proves that the
        // confirmation restored it.
        config->setHost(QStringLiteral("https://outro.exemplo"));
        QObject *page = pushPage(QStringLiteral("Configuracoes.qml"));
        QObject *confirmation = child(page, "resetHostConfirmation");
        QCOMPARE(confirmation->property("warningText").toString(),
                 "Tem certeza que deseja redefinir o servidor para \"" + seeded + "\"?");
        QMetaObject::invokeMethod(confirmation, "confirm");
        QCOMPARE(config->host(), seeded);
        // Reads the value through the static lookup as well, so the restored address is checked
        // there and not only in the object the page works with.
        QCOMPARE(Config::getConfigValue(Config::HOST).toString(), seeded);
    }

    // Only the cloud row offers removal. The same "HSM" type with the connection flag set opens
    // the token dialog instead and hides the button, so the flag outweighs the type.
    void certificateDetailsOfferRemoval_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("connection");
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<bool>("removable");
        QTest::newRow("A1") << QStringLiteral("A1") << false
                            << QStringLiteral("certificateInfoDialog") << false;
        QTest::newRow("cloud") << QStringLiteral("HSM") << false
                               << QStringLiteral("certificateInfoDialog") << true;
        QTest::newRow("token") << QStringLiteral("A3") << false
                               << QStringLiteral("certificateInfoDialogToken") << false;
        QTest::newRow("connection") << QStringLiteral("HSM") << true
                                    << QStringLiteral("certificateInfoDialogToken") << false;
    }

    void certificateDetailsOfferRemoval()
    {
        QFETCH(QString, type);
        QFETCH(bool, connection);
        QFETCH(QString, dialog);
        QFETCH(bool, removable);
        QObject *page = pushPage(QStringLiteral("Certificados.qml"));
        // The arguments are matched by position and all travel as QVariant, so a swapped pair
        // would not be caught by the compiler. The fifth is the type and the last is the
        // connection flag; these are the two that vary between rows.
        QMetaObject::invokeMethod(page, "showDetails", Q_ARG(QVariant, 0), Q_ARG(QVariant, "Maria"),
                                  Q_ARG(QVariant, "52998224725"), Q_ARG(QVariant, "AC"),
                                  Q_ARG(QVariant, type), Q_ARG(QVariant, "0A"),
                                  Q_ARG(QVariant, "01/01/2030 10:00:00"), Q_ARG(QVariant, true),
                                  Q_ARG(QVariant, connection));
        QObject *shown = page->findChild<QObject *>(dialog);
        TRY_VERIFY(shown->property("opened").toBool());
        // Searched inside the dialog that opened, not the whole page, so a button of the same name
        // in the other dialog cannot be picked up.
        QObject *remove = child(shown, "removeButton");
        QCOMPARE(remove->property("visible").toBool(), removable);
        if (removable)
            QCOMPARE(remove->property("text").toString(), QStringLiteral("Excluir"));
    }

    // Fills the models, visits the pages and states one after another and takes a picture of each.
    // Each step builds on the one before, so an open dialog or a narrowed window would show up in
    // the later pictures.
    void screenshots()
    {
        m_certificates->append(QStringLiteral("0A1B"), QStringLiteral("MARIA DA SILVA"),
                               QStringLiteral("52998224725"), QStringLiteral("A1"),
                               QStringLiteral("AC TESTE"), QStringLiteral("01/01/2030 10:00:00"),
                               true);
        m_certificates->append(QStringLiteral("0C2D"), QStringLiteral("EMPRESA EXEMPLO LTDA"),
                               QStringLiteral("11222333000181"), QStringLiteral("A3"),
                               QStringLiteral("AC TESTE"), QStringLiteral("01/01/2020 10:00:00"),
                               false);
        m_history->addNew(QStringLiteral("PDF"), QStringLiteral("contrato.pdf"),
                          QStringLiteral("Assinado por: MARIA DA SILVA"));
        m_history->addNew(QStringLiteral("XML"), QStringLiteral("nota.xml"),
                          QStringLiteral("Assinado por: MARIA DA SILVA"));
        QStandardItemModel sessions;
        // The pages read a session's fields by these role names, so the numbers here must match
        // those used in the setData calls below.
        sessions.setItemRoleNames({{Qt::UserRole + 1, "company"},
                                   {Qt::UserRole + 2, "validity"},
                                   {Qt::UserRole + 3, "scope"},
                                   {Qt::UserRole + 4, "code"},
                                   {Qt::UserRole + 5, "code_token"}});
        auto *session = new QStandardItem;
        session->setData(QStringLiteral("Hospital Exemplo"), Qt::UserRole + 1);
        session->setData(QDateTime(QDate(2030, 1, 1), QTime(10, 0)), Qt::UserRole + 2);
        session->setData(QStringLiteral("multi_signature"), Qt::UserRole + 3);
        session->setData(QStringLiteral("abc"), Qt::UserRole + 4);
        session->setData(QStringLiteral("digest"), Qt::UserRole + 5);
        // From here the model owns the row and deletes it with itself.
        sessions.appendRow(session);
        // Must come before Conexoes.qml is pushed, so that the page is built with the sample
        // session.
        m_engine->rootContext()->setContextProperty(QStringLiteral("conexaoModel"), &sessions);
        // A grabbed picture is measured in device pixels and the window in logical ones, so this
        // equality holds at a scale factor of 1.
        QCOMPARE(grab(QStringLiteral("historico")).size(), m_window->size());
        const struct
        {
            const char *file;
            const char *name;
        } pages[] = {{"Certificados.qml", "certificados"},
                     {"Configuracoes.qml", "configuracoes"},
                     {"Conexoes.qml", "conexoes"},
                     {"ComoFunciona.qml", "como_funciona"},
                     {"Tokenizar.qml", "tokenizar"}};
        for (const auto &page : pages) {
            QMetaObject::invokeMethod(stack(), "pushView",
                                      Q_ARG(QVariant, QString::fromLatin1(page.file)));
            const QImage image = grab(QString::fromLatin1(page.name));
            QVERIFY(!image.isNull());
        }
        QObject *settings = pushPage(QStringLiteral("Configuracoes.qml"));
        QMetaObject::invokeMethod(child(settings, "advancedButton"), "clicked");
        grab(QStringLiteral("configuracoes_avancadas"));
        QMetaObject::invokeMethod(child(settings, "proxyHostDialog"), "open");
        grab(QStringLiteral("proxy_dialog"));
        // Closed again so that the dialog does not cover the pictures that follow.
        QMetaObject::invokeMethod(child(settings, "proxyHostDialog"), "close");
        QObject *tokenPage = pushPage(QStringLiteral("Tokenizar.qml"));
        tokenPage->setProperty("otpValue", QStringLiteral("1 234 567"));
        tokenPage->setProperty("date", QStringLiteral("01/01/2030 10:00:00"));
        tokenPage->setProperty("certChoose", QVariantMap{{"name", "MARIA DA SILVA"},
                                                         {"type", "A1"},
                                                         {"validity", "01/01/2030"},
                                                         {"identifier", "52998224725"}});
        tokenPage->setProperty("confirm", true);
        grab(QStringLiteral("tokenizar_card"));
        QMetaObject::invokeMethod(child(m_window, "ChooseCertAuthorizeDialog"), "openChoice");
        grab(QStringLiteral("choose_cert_authorize"));
        QMetaObject::invokeMethod(child(m_window, "ChooseCertAuthorizeDialog"), "close");
        // Done last because the narrow layout would affect all later pictures. The menu must have
        // finished hiding before the picture is taken.
        m_window->setWidth(400);
        TRY_COMPARE(m_window->width(), 400);
        TRY_VERIFY(!child(m_window, "sideMenu")->property("visible").toBool());
        grab(QStringLiteral("narrow"));
        QVERIFY(StartedProgram::problems().isEmpty());
    }
};

// A QApplication is used because the tests ask about the system tray, which belongs to the widgets
// module. It has to exist before any window is built, and qExec's result becomes the exit code, so
// a failed test makes the run fail.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    TestMainWindow test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_main_window.moc"

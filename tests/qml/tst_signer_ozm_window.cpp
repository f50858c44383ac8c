/*
 * Walks one running program through Qt Test, whose private slots run in the order they are
 * declared and share the window and engine that initTestCase starts. The first walk needs the
 * untouched start page and the last one closes the window, so both must keep their places. Page
 * tests go to their page through the menu, find items by name, press them and read properties
 * back. The signing test points the configured host at a local fake server and puts the old host
 * back afterwards. A check for QML problems follows each test function or data row.
 */
#include "CertFactory.h"
#include "CertificadoModel.h"
#include "Config.h"
#include "FakeSignatureServer.h"
#include "LogCapture.h"
#include "PopupFinder.h"
#include "ProgramWindowTest.h"
#include "Wait.h"
#include "dao/CertificateTransaction.h"
#include "dao/PscCertificate.h"
#include "dialogs/UtilsFactory.h"
#include "signer_build_settings.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>

using WindowWalk::child;
using WindowWalk::press;

// signer-ozm's real start-up and main window, walked as a person would: its
// own title and pages, every menu entry and the dialogs the pages open, and
// its window life. Any QML warning fails the test that caused it.
class TestSignerOzmWindow : public ProgramWindowTest
{
    Q_OBJECT

public slots:
    // QDesktopServices calls this handler by name through the meta-object system, so it has to be
    // a slot. Being public also keeps Qt Test from running it as a test, since only private slots
    // are taken as tests.
    void openUrl(const QUrl &url) { m_opened << url; }

private:
    // Addresses caught by openUrl, in order of arrival. The list is not emptied between tests, so
    // a second test that opens links would also find the earlier ones.
    QList<QUrl> m_opened;

private slots:
    // Runs once before the tests. If a check fails here, Qt Test runs none of the test functions.
    void initTestCase()
    {
        // QImage::save does not create folders, so the folder for the screenshots must exist
        // first. mkpath also succeeds when it is already there.
        QVERIFY(QDir().mkpath(QStringLiteral(SIGNER_ARTEFACT_DIR)));
        // The list holds the program name alone, which is the start without arguments that the
        // first walk relies on.
        startProgram(QStringLiteral("signer-ozm-window-test"), {"signer-ozm"});
    }

    // Qt Test calls this after each test function and each data row, so a QML problem is charged
    // to the step that has just run and not to a later one.
    void cleanup() { checkNoQmlProblems(); }
    void cleanupTestCase() { stopProgram(); }

    // Qt Test pairs this with the test of the same name without "_data". The rows come from the
    // shared helper, one run for each row.
    void screensUseOnlyThisProgramsMembers_data() { ScreenMembers::addScreenRows(); }

    // Read from the files, so that no click is needed to find a missing member.
    void screensUseOnlyThisProgramsMembers()
    {
        // The column name and type must match those the shared helper declares; a mismatch stops
        // the test at run time, not at compile time.
        QFETCH(QString, screen);
        const QStringList missing = missingMembers(screen);
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QLatin1Char('\n'))));
    }

    // Has to run before the menu walk: it reads the page and stack depth left by the start-up
    // itself.
    void firstRunShowsItsOwnWindowOnTheHelp()
    {
        QCOMPARE(m_window->title(), QStringLiteral("Valmorinde Signer"));
        QVERIFY(m_window->isVisible()); // started without arguments
        QCOMPARE(WindowWalk::currentPageName(m_window), QStringLiteral("ComoFuncionaPage"));
        // The help page lies on top of one other page, the same depth that the menu walk expects
        // after each choice.
        QCOMPARE(WindowWalk::stackDepth(m_window), 2);
        QVERIFY(!onPage("beginButton")->property("visible").toBool());
        QCOMPARE(m_window->property("firstExecution").toBool(), false);
        QVERIFY(!inWindow("SystemTrayIcon"));
        // These three must not exist in this window at all, while the five names after them must
        // exist, open and close again. The name is passed as the failure text, since the loop line
        // alone would not tell which one failed.
        for (const char *name : {"WrongPassword", "ChooseCertAuthorizeDialog", "webViewWindow"})
            QVERIFY2(!inWindow(name), name);
        for (const char *name : {"GeneralWarning", "ExpiringWarning", "AskforPassword",
                                 "CertificadoDialog", "LoadingDialog"})
            QVERIFY2(WindowWalk::openAndClose(inWindow(name)), name);
    }

    // The rows depend on their order. The walk starts on the help page, leaves it, returns to it
    // in the third row, and the last row goes back to a page already visited, which shows that
    // repeated visits do not let the stack grow.
    void menuWalk_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("page");
        // The number that the side menu must report as selected once the entry is chosen. It is
        // the menu's own numbering, not the position of the row in this table: the history is the
        // second row but has number 3.
        QTest::addColumn<int>("itemNumber");
        QTest::addColumn<QString>("title");
        QTest::newRow("certificates") << "menuCertificados"
                                      << "CertificadosPage" << 1 << "Certificados";
        QTest::newRow("history") << "menuHistorico"
                                 << "HistoricoPage" << 3 << "Assinaturas";
        QTest::newRow("help") << "menuComoFunciona"
                              << "ComoFuncionaPage" << 4 << "Como Funciona";
        QTest::newRow("settings") << "menuConfiguracoes"
                                  << "ConfiguracoesPage" << 5 << "Configurações";
        QTest::newRow("certificates again") << "menuCertificados"
                                            << "CertificadosPage" << 1 << "Certificados";
    }

    // Each entry pushes its page; the stack keeps only the page below.
    void menuWalk()
    {
        QFETCH(QString, entry);
        QFETCH(QString, page);
        QFETCH(int, itemNumber);
        QFETCH(QString, title);
        QVERIFY(WindowWalk::chooseMenu(m_window, entry));
        QCOMPARE(WindowWalk::currentPageName(m_window), page);
        QCOMPARE(WindowWalk::stackDepth(m_window), 2);
        // Page, highlighted entry and header text are checked separately because the page could
        // change while the menu or the header still shows the previous choice.
        QCOMPARE(inWindow("sideMenu")->property("selectedItem").toInt(), itemNumber);
        QCOMPARE(inWindow("headerTitle")->property("text").toString(), title);
        // The chosen entry again changes nothing.
        QVERIFY(WindowWalk::chooseMenu(m_window, entry));
        QCOMPARE(WindowWalk::currentPageName(m_window), page);
        QCOMPARE(WindowWalk::stackDepth(m_window), 2);
    }

    // The shared side menu over this program's window: docked beside the
    // pages and over the header's left on a wide window, floating on a narrow
    // one, where the button opens it and a press outside closes it.
    void sideMenuDocksAndFloats()
    {
        auto *drawer = qobject_cast<QQuickItem *>(inWindow("sideMenu"));
        auto *stack = qobject_cast<QQuickItem *>(inWindow("StackView"));
        QObject *button = inWindow("menuButton");
        QVERIFY(drawer && stack && button);
        QVERIFY(drawer->isVisible());
        // Docked means three things here: the menu starts at the window's top left corner, fills
        // its full height, and the pages begin exactly where it ends. Scene coordinates are used
        // because the two items may have different parents.
        QCOMPARE(drawer->mapToScene(QPointF(0, 0)), QPointF(0, 0));
        QCOMPARE(drawer->height(), qreal(m_window->height()));
        QCOMPARE(stack->mapToScene(QPointF(0, 0)).x(), drawer->width());
        QVERIFY(!button->property("visible").toBool());
        m_window->setWidth(400);
        // The new width reaches the QML bindings through the event loop, so the button is waited
        // for. Once it shows, the menu must already be gone and the pages must start at x = 0.
        TRY_VERIFY(button->property("visible").toBool());
        QVERIFY(!drawer->isVisible());
        QCOMPARE(stack->mapToScene(QPointF(0, 0)).x(), 0.0);
        QVERIFY(press(button));
        // Position runs from 0 (closed) to 1 (fully open). Waiting for 1.0 lets the sliding end,
        // so that the picture shows the menu at rest and the next press does not land on a moving
        // one.
        TRY_COMPARE(drawer->property("position").toReal(), 1.0);
        const QImage open = m_window->grabWindow();
        QVERIFY(open.save(QStringLiteral(SIGNER_ARTEFACT_DIR "/menu_open_narrow.png")));
        // The point must lie outside the open menu but inside the 400 pixel wide window; x = 300
        // does so only while the menu is narrower than that.
        QTest::mouseClick(m_window, Qt::LeftButton, {}, QPoint(300, 240));
        TRY_VERIFY(!drawer->isVisible());
        m_window->setWidth(776);
        TRY_VERIFY(drawer->isVisible());
        QVERIFY(!button->property("visible").toBool());
        QVERIFY(m_window->grabWindow().save(QStringLiteral(SIGNER_ARTEFACT_DIR "/wide.png")));
    }

    void avalieOpensTheProductSite()
    {
        // Takes over https links for the whole process, so that no browser is started. It is
        // removed before the comparison, which keeps a mismatch from leaving the handler in place.
        QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "openUrl");
        QVERIFY(WindowWalk::chooseMenu(m_window, QStringLiteral("menuAvalie")));
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        // Comparing the whole list also proves that the entry opened exactly one address.
        QCOMPARE(m_opened, QList<QUrl>{QUrl(QStringLiteral("https://" SIGNER_PRODUCT_DOMAIN))});
    }

    // Leaves the choice dialog closed, so that the following import tests can open it afresh with
    // the same button.
    void importChoiceOffersThisBuildsOptions()
    {
        goTo("menuCertificados", "CertificadosPage");
        QVERIFY(press(onPage("importButton")));
        QObject *choice = onPage("chooseCertTypeImport");
        QVERIFY(opened(choice));
        QStringList offered;
        // Only options that are visible are collected, in the fixed order of these names. A hidden
        // option shows up as a shorter list, and a changed text as a different one.
        for (const char *name : {"cloudOption", "tokenOption", "fileOption"}) {
            QObject *option = child(choice, QString::fromLatin1(name));
            if (option->property("visible").toBool())
                offered << option->property("text").toString();
        }
        QCOMPARE(offered, (QStringList{"nuvem", "token ou cartão", "arquivo (.p12 ou .pfx)"}));
        // Nothing chosen: the dialog stays.
        QVERIFY(press(child(choice, QStringLiteral("acceptButton"))));
        QVERIFY(opened(choice));
        QVERIFY(press(child(choice, QStringLiteral("rejectButton"))));
        QVERIFY(!opened(choice));
    }

    // Provider, identifier with its punctuation and code reach the password
    // grant (the code never the log); the unreachable server ends in a warning.
    void cloudImportAsksProviderAndCode()
    {
        // Created before the first press, so that everything the import writes to the log is
        // caught.
        LogCapture log;
        goTo("menuCertificados", "CertificadosPage");
        QVERIFY(press(onPage("importButton")));
        QObject *choice = onPage("chooseCertTypeImport");
        // The option is set directly, not pressed; it is the accept button that acts on the
        // choice.
        child(choice, QStringLiteral("cloudOption"))->setProperty("checked", true);
        QVERIFY(press(child(choice, QStringLiteral("acceptButton"))));
        QObject *providers = onPage("chooseHsmImport");
        QVERIFY(opened(providers));
        QObject *combo = child(providers, QStringLiteral("providers"));
        QCOMPARE(combo->property("model").toStringList(), (QStringList{"Quartox", "BirdID"}));
        // Index 1 picks BirdID from the two-entry model checked above. The name then appears in
        // two spellings: BirdID in the code dialog and BIRDID in the log.
        combo->setProperty("currentIndex", 1);
        QVERIFY(press(child(providers, QStringLiteral("acceptButton"))));
        QObject *askOtp = onPage("askOtpPopup");
        QVERIFY(opened(askOtp));
        QCOMPARE(askOtp->property("hsm").toString(), QStringLiteral("BirdID"));
        child(askOtp, QStringLiteral("cpfField"))
            ->setProperty("text", QStringLiteral("529.982.247-25"));
        child(askOtp, QStringLiteral("otpField"))->setProperty("text", QStringLiteral("123456"));
        QVERIFY(press(child(askOtp, QStringLiteral("acceptButton"))));
        QVERIFY(!opened(askOtp));
        // The dialog object outlives its closing, so the typed code must be wiped or it would
        // still be there at the next opening.
        QCOMPARE(child(askOtp, QStringLiteral("otpField"))->property("text").toString(), QString());
        QVERIFY(
            log.contains(QStringLiteral("Importação de certificado HSM iniciada. PSC: BIRDID")));
        QVERIFY(log.contains(QStringLiteral("Solicitando autorização por senha ao PSC")));
        TRY_VERIFY(WindowWalk::shownPopups().contains(QStringLiteral("Warning.qml")));
        // Checked last, after the warning has appeared, so that messages written while the request
        // was failing are covered too.
        QVERIFY(!log.contains(QStringLiteral("123456")));
    }

    void tokenImportStartsTheCardReading()
    {
        goTo("menuCertificados", "CertificadosPage");
        QVERIFY(press(onPage("importButton")));
        QObject *choice = onPage("chooseCertTypeImport");
        child(choice, QStringLiteral("tokenOption"))->setProperty("checked", true);
        QVERIFY(press(child(choice, QStringLiteral("acceptButton"))));
        QVERIFY(!opened(choice));
        // No card here: the import says so.
        TRY_VERIFY(WindowWalk::shownPopups().contains(QStringLiteral("Warning.qml")));
    }

    void everyCertificateCanBeRemoved()
    {
        goTo("menuCertificados", "CertificadosPage");
        // The model that the screens themselves use, taken from the QML context. value<QObject
        // *>() gives null when the property is missing, and the cast passes that on to the check
        // below.
        auto *certificates = qobject_cast<CertificadoModel *>(
            m_startup->engine()
                ->rootContext()
                ->contextProperty(QStringLiteral("certificadoModel"))
                .value<QObject *>());
        QVERIFY(certificates);
        certificates->append(QStringLiteral("0A1B"), QStringLiteral("Maria"),
                             QStringLiteral("52998224725"), QStringLiteral("A3"),
                             QStringLiteral("AC Teste"), QStringLiteral("2030-01-01T00:00:00Z"),
                             true);
        // Counted after the append, so the new row has index rows - 1. With an empty list before,
        // rows is 1 and the index 0; the refused removal leaves 1 and the accepted one leaves 0.
        const int rows = certificates->rowCount();
        QObject *list = onPage("certificateList");
        TRY_VERIFY(list->property("count").toInt() == rows);
        // Sends the list's own signal in place of a mouse click. The arguments are matched by
        // position and type, and their order differs from append: here the issuer comes before the
        // type, and the serial number follows both.
        QMetaObject::invokeMethod(list, "clicked", Q_ARG(int, rows - 1), Q_ARG(QString, "Maria"),
                                  Q_ARG(QString, "52998224725"), Q_ARG(QString, "AC Teste"),
                                  Q_ARG(QString, "A3"), Q_ARG(QString, "0A1B"),
                                  Q_ARG(QString, "2030-01-01T00:00:00Z"), Q_ARG(bool, true),
                                  Q_ARG(bool, false));
        QObject *details = onPage("certificateInfoDialog");
        QVERIFY(opened(details));
        QObject *remove = child(details, QStringLiteral("removeButton"));
        QVERIFY(remove->property("visible").toBool());
        QCOMPARE(remove->property("text").toString(), QStringLiteral("Excluir"));
        QVERIFY(press(remove));
        QObject *confirmation = onPage("certificateRemovalConfirmation");
        QVERIFY(opened(confirmation));
        QVERIFY(press(child(confirmation, QStringLiteral("rejectButton"))));
        QCOMPARE(certificates->rowCount(), rows);
        // The details dialog stays usable after the refusal, so its button is pressed again
        // without reopening it.
        QVERIFY(press(remove));
        QVERIFY(press(child(confirmation, QStringLiteral("acceptButton"))));
        QCOMPARE(certificates->rowCount(), rows - 1);
        QVERIFY(WindowWalk::openAndClose(onPage("chooseCertToImportPopup")));
    }

    void historyHasOnlyTheSignButton()
    {
        goTo("menuHistorico", "HistoricoPage");
        QVERIFY(!onPage("clearHistoryButton")->property("visible").toBool());
        QObject *sign = onPage("signButton");
        QVERIFY(sign->property("visible").toBool());
        QCOMPARE(sign->property("width").toInt(), 48);
    }

    // Goes through the settings from top to bottom. Rows that are plain items get their "clicked"
    // signal invoked, while buttons are pressed; the dialogs are closed again before the next step
    // so that none covers the following button.
    void settingsRowsAndDialogs()
    {
        goTo("menuConfiguracoes", "ConfiguracoesPage");
        QVERIFY(!onPage("biometryRow")->property("visible").toBool());
        QVERIFY(onPage("hostRow")->property("visible").toBool());
        // These must be absent from the page, which is stricter than the biometry row above: that
        // one exists but is hidden.
        for (const char *absent :
             {"otpRow", "infoRow", "advancedButton", "proxyAuthRow", "logSwitch"})
            QVERIFY2(!onPage(absent), absent);

        QVERIFY(press(onPage("forgetPasswordsButton")));
        QObject *forget = onPage("forgetPasswordsConfirmation");
        QVERIFY(opened(forget));
        QVERIFY(press(child(forget, QStringLiteral("acceptButton"))));

        QVERIFY(press(onPage("clearHistoryButton")));
        QObject *clear = onPage("clearHistoryConfirmation");
        QVERIFY(opened(clear));
        QVERIFY(press(child(clear, QStringLiteral("rejectButton"))));

        QVERIFY(QMetaObject::invokeMethod(onPage("hostRow"), "clicked"));
        QVERIFY(opened(onPage("hostDialog")));
        QMetaObject::invokeMethod(onPage("hostDialog"), "close");

        // Read before the dialog opens, to prove that refusing the reset leaves the configured
        // host as it was.
        const QString host = Config::getInstance()->host();
        QVERIFY(press(onPage("resetHostButton")));
        QObject *reset = onPage("resetHostConfirmation");
        QVERIFY(opened(reset));
        QVERIFY(press(child(reset, QStringLiteral("rejectButton"))));
        QCOMPARE(Config::getInstance()->host(), host);

        QVERIFY(QMetaObject::invokeMethod(onPage("updateRow"), "clicked"));
        QVERIFY(opened(onPage("updateConfigDialog")));
        QMetaObject::invokeMethod(onPage("updateConfigDialog"), "close");
        QVERIFY(press(onPage("updateNowButton")));
        QVERIFY(WindowWalk::openAndClose(onPage("changePasswordPolicyWarning")));
        QVERIFY(WindowWalk::openAndClose(onPage("disableBiometryConfirmation")));
    }

    // There is no row with both values true: the link road does not reach the save pop-up, so
    // cancelling has no meaning there.
    void cloudSigningRoads_data()
    {
        QTest::addColumn<bool>("byLink");
        QTest::addColumn<bool>("saveCancelled");
        QTest::newRow("window road, saved") << false << false;
        QTest::newRow("window road, save cancelled") << false << true;
        QTest::newRow("link road") << true << false;
    }

    // Cloud signing through the program's own pop-ups against the fake
    // server: the one-time code typed, the save pop-up answered or cancelled.
    // No loading window is left behind, and a cancelled save is told.
    void cloudSigningRoads()
    {
        QFETCH(bool, byLink);
        QFETCH(bool, saveCancelled);
        FakeSignatureServer server;
        QVERIFY(server.listen());
        // Kept for the scope guard. The fake server lives only as long as this function, so its
        // address must not remain in the settings that later tests read.
        const QString host = Config::getInstance()->host();
        Config::getInstance()->setHost(server.baseUrl());
        Config::setConfigValue(Config::SAVE_PASSWORD, "0");
        // The certificate has to be in the database before either road starts. It is a freshly
        // made test one with an end date a year ahead, and its holder number 52998224725 is the
        // same one that the link carries as identifier.
        pscCertificate record;
        record.serial_number = QStringLiteral("0C1D2E3F");
        record.subject_dn = QStringLiteral("CN=FULANO DE TAL:52998224725,O=ICP-Brasil");
        record.issuer_dn = QStringLiteral("CN=AC Exemplo");
        record.not_after =
            QDateTime::currentDateTimeUtc().addYears(1).toString("yyyy-MM-ddTHH:mm:ssZ");
        record.certificate = QString::fromLatin1(TestIdentity(CertSpec()).certPem());
        const CertificateDAO cert(record, QStringLiteral("52998224725"), QStringLiteral("BIRDID"));
        QVERIFY(CertificateTransaction::insertCertificate(cert));
        // A failed QVERIFY returns at once, so the restoring sits in a guard that runs on every
        // way out. It is declared after cert and host, which it holds by reference, and therefore
        // runs while both still exist.
        const auto restore = qScopeGuard([&] {
            CertificateTransaction::removeBySerial(cert.serial);
            Config::getInstance()->setHost(host);
        });
        // The folder and all files in it are deleted at the end of the function, including a saved
        // signature.
        QTemporaryDir folder;
        const QString document = folder.filePath(QStringLiteral("contrato.pdf"));
        QFile file(document);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("%PDF-1.4 documento de teste\n");
        file.close();

        if (byLink) {
            // The transaction is registered with the server first, because the link must carry the
            // code that the server gave out. The window road needs no such step here.
            const QString code =
                server.addTransaction(QStringLiteral("CADES"), "aGFzaC1kby1kb2N1bWVudG8=");
            QObject *controller = m_startup->engine()
                                      ->rootContext()
                                      ->contextProperty(QStringLiteral("signatureController"))
                                      .value<QObject *>();
            QVERIFY(controller);
            const QString link = "ozm://signer.example/sign?code=" + code
                                 + "&identifier=52998224725&url=" + server.baseUrl()
                                 + "&company=Empresa";
            QVERIFY(QMetaObject::invokeMethod(controller, "urlSelected", Q_ARG(QString, link),
                                              Q_ARG(bool, false), Q_ARG(QString, QString())));
        } else {
            goTo("menuHistorico", "HistoricoPage");
            // The page builds its file dialog when first asked, as its sign button does.
            QVariant dialog;
            // The QML function returns its dialog wrapped in a QVariant, so the return argument
            // must be a QVariant too; another type would make the call fail.
            QVERIFY(QMetaObject::invokeMethod(page(), "signFileDialog",
                                              Q_RETURN_ARG(QVariant, dialog)));
            QObject *chooser = dialog.value<QObject *>();
            QVERIFY(chooser);
            // The file is set before "accepted" is sent, since the page can only act on what the
            // dialog holds at that moment. This replaces the user's choice in the file dialog.
            QVERIFY(chooser->setProperty("file", QUrl::fromLocalFile(document)));
            QVERIFY(QMetaObject::invokeMethod(chooser, "accepted"));
        }

        // The pop-ups are destroyed after their answer, and QPointer then turns null by itself.
        // The assignment stands inside the waited expression, so the search is repeated until the
        // view is there.
        QPointer<QQuickView> ask;
        QTRY_VERIFY_WITH_TIMEOUT(
            (ask = PopupFinder::onlyVisible(QStringLiteral("AskPassword.qml"))), scaledWait(10000));
        PopupFinder::child(ask, "passwordField")->setProperty("text", QStringLiteral("246810"));
        QVERIFY(PopupFinder::click(ask, "acceptButton"));

        // The text that the closing warning must show. It stays empty for one row only, the saved
        // one, and the warning step is then skipped; the link road expects a success message and
        // the cancelled save its own notice.
        QString told;
        if (byLink) {
            told = QStringLiteral("Assinaturas realizadas com sucesso");
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(
                !PopupFinder::views(QStringLiteral("SaveSignature.qml")).isEmpty(),
                scaledWait(10000));
            QPointer<QQuickView> save =
                PopupFinder::views(QStringLiteral("SaveSignature.qml")).constFirst();
            const QString saved = folder.filePath(QStringLiteral("contrato-assinado"));
            if (saveCancelled) {
                told = QStringLiteral("A assinatura não foi salva.");
                QVERIFY(
                    QMetaObject::invokeMethod(PopupFinder::child(save, "fileDialog"), "reject"));
            } else {
                // Hands over the target as the file dialog would: the name without ending and the
                // ending apart. Together they give contrato-assinado.p7m, the file looked for
                // below.
                QVERIFY(QMetaObject::invokeMethod(save->rootObject(), "send",
                                                  Q_ARG(QUrl, QUrl::fromLocalFile(saved)),
                                                  Q_ARG(QString, QStringLiteral(".p7m"))));
                QVERIFY(QMetaObject::invokeMethod(save->rootObject(), "close"));
            }
            // Waiting for the view to be destroyed lets the answer be fully handled before the
            // folder is examined.
            TRY_VERIFY(save.isNull());
            // One comparison serves both rows: saveCancelled false requires the file to exist, and
            // true requires that it does not.
            QCOMPARE(QFile::exists(saved + ".p7m"), !saveCancelled);
        }
        if (!told.isEmpty()) {
            QPointer<QQuickView> warning;
            QTRY_VERIFY_WITH_TIMEOUT(
                (warning = PopupFinder::onlyVisible(QStringLiteral("Warning.qml"))),
                scaledWait(10000));
            QCOMPARE(warning->rootObject()->property("message").toString(), told);
            QVERIFY(PopupFinder::click(warning, "acceptButton"));
            TRY_VERIFY(warning.isNull());
        }
        // On the window road the server must hold the last transaction as signed even when the
        // save was cancelled, since signing comes before saving. The link road is judged by its
        // success message above.
        QVERIFY(server.transaction(server.lastCode()).signedOk || byLink);
        // The warning has been answered and is gone by now, so nothing may be left on screen that
        // would disturb the next row.
        QCOMPARE(PopupFinder::visibleViews(QStringLiteral("Loading.qml")).size(), 0);
        QCOMPARE(WindowWalk::shownPopups(), QStringList());
    }

    // The window is hidden while a pop-up is answered: the program goes on.
    void answeringAPopupWhileHiddenKeepsRunning()
    {
        m_window->hide();
        UtilsFactory::getUtils()->showWarningDialog(QStringLiteral("Aviso de teste"), false,
                                                    QStringLiteral("Teste"));
        // Timers are needed because exec() below blocks: this one answers the pop-up once the loop
        // runs, and the later one ends the loop.
        QTimer::singleShot(100, this, [] {
            const QList<QQuickView *> warnings =
                PopupFinder::visibleViews(QStringLiteral("Warning.qml"));
            if (!warnings.isEmpty())
                PopupFinder::click(warnings.constFirst(), "acceptButton");
        });
        // An ordinary quit returns 0, so 42 can only come from this timer. If answering the pop-up
        // ended the loop early, exec() would return before 1500 ms with another value and the
        // comparison would fail.
        QTimer::singleShot(1500, this, [] { QCoreApplication::exit(42); });
        QCOMPARE(QCoreApplication::exec(), 42);
        QVERIFY(WindowWalk::shownPopups().isEmpty());
        // Shown again because the next test closes it and expects that to end the program.
        m_window->show();
    }

    void closingTheWindowEndsTheProgram()
    {
        // The spy must be in place before the close, as the signal is expected during close()
        // itself: the count is read without returning to the event loop.
        QSignalSpy quit(m_startup->engine(), &QQmlEngine::quit);
        m_window->close();
        QCOMPARE(quit.count(), 1);
    }
};

// Supplies main() with the application object and runs the class. The .moc include after it is
// required because a Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestSignerOzmWindow)
#include "tst_signer_ozm_window.moc"

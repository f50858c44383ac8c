/*
 * Starts the program anew for each test and drives it through its tray, menu, links and dialogs,
 * then reads back pages, windows and stored data. The cloud tests point the configured host at a
 * FakeSignatureServer, catch the address meant for the browser, and feed the provider's redirect
 * back through a MessageReceiver. QML objects are reached by object name, property name and method
 * name, so renaming one in QML breaks a test at run time, not at compile time. Effects that arrive
 * through the event loop are polled with the TRY_ macros, while plain checks demand that the state
 * is already there.
 */
#include "../dao/KeychainStoreTestSupport.h"
#include "CertFactory.h"
#include "CertificadoModel.h"
#include "Config.h"
#include "FakeSignatureServer.h"
#include "HistoricoModel.h"
#include "PopupFinder.h"
#include "StartedProgram.h"
#include "Wait.h"
#include "dao/CertificateTransaction.h"
#include "dialogs/StatusBar.h"
#include "gateway/ConexaoModel.h"
#include "valmorinde/MessageReceiver.h"
#include "webclient/valmorinde/CloudBrowser.h"

#include <QApplication>
#include <QFileDialog>
#include <QFontInfo>
#include <QFontMetrics>
#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QQuickItem>
#include <QtTest>

#include <memory>

namespace {

// The file dialog the program opened, once it is on screen.
QFileDialog *openFileDialog()
{
    // The list also holds hidden widgets, so a dialog that was closed but not yet deleted must be
    // skipped. The null result when none is visible lets callers poll this function until the
    // dialog appears.
    const QWidgetList widgets = QApplication::topLevelWidgets();
    for (QWidget *widget : widgets) {
        auto *dialog = qobject_cast<QFileDialog *>(widget);
        if (dialog && dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

// The tray menu entry with that text, as the tray host shows it.
QObject *trayEntry(QObject *tray, const QString &text)
{
    // A null tray, or one without a "menu" property, ends in a null menu and so in a null result,
    // which callers must check.
    QObject *menu = tray ? tray->property("menu").value<QObject *>() : nullptr;
    if (!menu)
        return nullptr;
    // The search goes through all levels below the menu, so entries of submenus are found too. The
    // match is on the exact displayed text, and the first hit wins.
    const QList<QObject *> items = menu->findChildren<QObject *>();
    for (QObject *item : items) {
        if (item->property("text").toString() == text)
            return item;
    }
    return nullptr;
}

// The licence text the licences page shows in its section at that index.
QString shownText(QObject *page, int index)
{
    // Functions written in QML take and return QVariant, so both the index and the result must be
    // declared as such. If the call fails, the variant stays invalid and the result is an empty
    // string, which then fails the caller's comparison.
    QVariant text;
    QMetaObject::invokeMethod(page, "shownText", Q_RETURN_ARG(QVariant, text),
                              Q_ARG(QVariant, index));
    return text.toString();
}

// The browser loads the provider's page and is sent back to the program's link.
QByteArray redirectOf(const QUrl &page)
{
    QNetworkAccessManager browser;
    QNetworkRequest request(page);
    // The redirect must not be followed: its target is the link meant for the program, and the
    // test needs the header itself.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    // Declared after the manager, so the reply is destroyed first, while the manager it came from
    // still exists.
    std::unique_ptr<QNetworkReply> reply(browser.get(request));
    // A timeout gives an empty array; the callers notice it because they look for
    // "/psc_cloud_import" in the result.
    if (!waitUntil([&reply] { return reply->isFinished(); }, 5000))
        return {};
    return reply->rawHeader("Location");
}

} // namespace

// Roads a person walks through the current program's own screens and dialogs,
// with no stand-in for the window, the dialog layer or the flows. Any warning
// logged on the way fails the road.
class TestScreenRoads : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<StartedProgram> m_program;

    // Puts the recorded problems, one per line, into the failure message. A failure here returns
    // from this helper only, so the tests call it as their last step.
    void verifyNoProblems()
    {
        QVERIFY2(StartedProgram::problems().isEmpty(),
                 qPrintable(StartedProgram::problems().join(QLatin1Char('\n'))));
    }

private slots:
    // Runs once for the whole class, before the first program is started.
    void initTestCase() { QVERIFY(KeychainStoreTestSupport::createDatabase()); }

    // The inner parentheses make the assignment itself the checked value, so a null program fails
    // here. Qt Test then skips the test function, which is why the tests use m_program without
    // checking it.
    void init() { QVERIFY((m_program = StartedProgram::shownAndBuilt())); }

    // Qt Test calls this after a failed test as well, so a program left halfway along a road is
    // still ended before the next one starts.
    void cleanup() { StartedProgram::endWithoutProblems(m_program); }

    // Tray, "Conectar", "Arquivo (.p12 ou .pfx)", "Avançar": the file dialog
    // opens without a native dialog provider and the chosen file is imported.
    void trayConnectionFromAFile()
    {
        // Writes a real .p12 file into the program's home folder, so the dialog has an existing
        // file to select.
        TestIdentity identity;
        const QString path =
            identity.writeP12(m_program->database().homePath(), QStringLiteral("conexao.p12"),
                              QStringLiteral("senha"));
        QVERIFY(!path.isEmpty());
        QObject *connect =
            trayEntry(m_program->child("SystemTrayIcon"), QStringLiteral("Conectar"));
        QVERIFY(connect);
        QMetaObject::invokeMethod(connect, "triggered");
        QQuickView *choice = nullptr;
        // value(0) gives null for an empty list, so the condition can be polled before the window
        // exists; first() would not allow that.
        TRY_VERIFY((choice = PopupFinder::visibleViews("ChooseCertTypeDesktop.qml").value(0)));
        QObject *fileOption = PopupFinder::child(choice, "fileOption");
        QVERIFY(fileOption && fileOption->property("visible").toBool());
        // Setting "checked" picks the option without a mouse; the click on the accept button then
        // goes on with that choice.
        fileOption->setProperty("checked", true);
        QVERIFY(PopupFinder::click(choice, "acceptButton"));
        QFileDialog *dialog = nullptr;
        TRY_VERIFY((dialog = openFileDialog()));
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Selecione o seu certificado digital"));
        dialog->selectFile(path);
        // accept() is protected in QFileDialog, so it is called by name through the meta-object.
        QMetaObject::invokeMethod(dialog, "accept");
        // The road ends at the password question, with the choice window gone. The password the
        // file was written with is not typed in.
        TRY_VERIFY(!PopupFinder::visibleViews("AskPassword.qml").isEmpty());
        TRY_VERIFY(PopupFinder::visibleViews("ChooseCertTypeDesktop.qml").isEmpty());
        verifyNoProblems();
    }

    // A cloud import asked for by a link while the window sits in the tray:
    // the choice among the provider's certificates comes up with the window.
    void cloudImportFromALinkWithTheWindowHidden()
    {
        FakeSignatureServer server;
        QVERIFY(server.listen());
        // Has to be set before the link is received, so that the import talks to the local server.
        m_program->database().config()->setHost(server.baseUrl());
        // Two entries, so that there is a choice to make; the test later takes the second.
        server.cloud().setCertificates(
            QJsonArray{FakeCloudProvider::certificateEntry("5C01", 300),
                       FakeCloudProvider::certificateEntry("5C02", 200)});
        QList<QUrl> opened;
        // Replaces the step that would start a browser and records the address instead. The lambda
        // holds a reference to the local list, so it must not stay installed after the test.
        CloudBrowser::setOpener([&opened](const QUrl &url) {
            opened.append(url);
            return true;
        });
        m_program->window()->hide();
        MessageReceiver receiver(m_program->contextObject<ConexaoModel>("conexaoModel"),
                                 m_program->window());
        // The message is a whole command line, with the program's path before the link. The
        // cancelling test sends the bare link, so both forms are covered.
        receiver.receivedMessage(
            2, "/usr/bin/Valmorinde ozm://signer.valmorinde.com.br/import?type=HSM&psc=VIDAAS");
        TRY_COMPARE(opened.size(), 1);
        // Plays the browser's part: loads the recorded page and takes the link it is sent back to,
        // which the next message hands to the program.
        const QByteArray redirect = redirectOf(opened.constFirst());
        QVERIFY(redirect.contains("/psc_cloud_import"));
        receiver.receivedMessage(3, "/usr/bin/Valmorinde " + redirect);
        QObject *choice = m_program->child("chooseCertToImportPopup");
        QVERIFY(choice);
        TRY_VERIFY(choice->property("opened").toBool());
        // The window was hidden before the link arrived, so being visible now shows that the
        // import brought it back.
        QVERIFY(m_program->window()->isVisible());
        QCOMPARE(m_program->currentPage(), QStringLiteral("HistoricoPage"));
        // Emits the popup's own signal with the zero-based row and the serial: row 1 is the second
        // entry, 5C02.
        QMetaObject::invokeMethod(choice, "clicked", Q_ARG(int, 1), Q_ARG(QString, "5C02"));
        QQuickView *done = nullptr;
        TRY_VERIFY((done = PopupFinder::visibleViews("Warning.qml").value(0)));
        QCOMPARE(done->rootObject()->property("message").toString(),
                 QStringLiteral("Certificado importado com sucesso"));
        // Both are static and would outlive this test: the opener refers to a local list, and
        // redirectClient would carry over into the next program.
        CloudBrowser::setOpener({});
        Config::redirectClient = nullptr;
        verifyNoProblems();
    }

    // "Cancelar" on the wait for the provider ends it: the browser's later
    // redirect imports nothing.
    void cancellingTheCloudWaitEndsIt()
    {
        FakeSignatureServer server;
        QVERIFY(server.listen());
        m_program->database().config()->setHost(server.baseUrl());
        server.cloud().setCertificates(
            QJsonArray{FakeCloudProvider::certificateEntry("5D01", 300)});
        QList<QUrl> opened;
        CloudBrowser::setOpener([&opened](const QUrl &url) {
            opened.append(url);
            return true;
        });
        // Passes messages to the connection model and the window of the program under test, as the
        // running program's receiver would get them.
        MessageReceiver receiver(m_program->contextObject<ConexaoModel>("conexaoModel"),
                                 m_program->window());
        receiver.receivedMessage(2, "ozm://signer.valmorinde.com.br/import?type=HSM&psc=VIDAAS");
        TRY_COMPARE(opened.size(), 1);
        QQuickView *loading = nullptr;
        TRY_VERIFY((loading = PopupFinder::visibleViews("Loading.qml").value(0)));
        // Looked up from the root object of the pop-up, because the button belongs to that view
        // and not to the main window.
        QObject *cancel =
            loading->rootObject()->findChild<QObject *>(QStringLiteral("cancelButton"));
        QVERIFY(cancel);
        QCOMPARE(cancel->property("text").toString(), QStringLiteral("Cancelar"));
        QMetaObject::invokeMethod(cancel, "clicked");
        // Cancelling must do two things: close the wait and drop redirectClient. The second is
        // checked without waiting, so it has to be done by the time the pop-up is gone.
        TRY_VERIFY(PopupFinder::visibleViews("Loading.qml").isEmpty());
        QVERIFY(!Config::redirectClient);
        // Fetched only after the cancelling, to play a person who finishes in the browser too
        // late. The provider still answers with a valid redirect, so it is the program that has to
        // ignore it.
        const QByteArray redirect = redirectOf(opened.constFirst());
        QVERIFY(redirect.contains("/psc_cloud_import"));
        receiver.receivedMessage(3, redirect);
        // The condition must stay false for the whole time. It watches for a message on screen and
        // for a stored certificate, since an import could show up as either; an empty certificate
        // field means that the serial is not stored.
        QVERIFY(nothingHappensWithin(500, [] {
            return !PopupFinder::visibleViews("Warning.qml").isEmpty()
                   || !CertificateTransaction::getCertBySerial(QStringLiteral("5D01"))
                           .certificate.isEmpty();
        }));
        QVERIFY(PopupFinder::visibleViews("Warning.qml").isEmpty());
        QVERIFY(
            CertificateTransaction::getCertBySerial(QStringLiteral("5D01")).certificate.isEmpty());
        CloudBrowser::setOpener({});
        verifyNoProblems();
    }

    // Settings, advanced information, "Licenças de terceiros": the licence of
    // every library and font the program ships is there to read, in full.
    void licencesFromTheSettings()
    {
        QMetaObject::invokeMethod(m_program->child("menuConfiguracoes"), "activate");
        QObject *settings = m_program->currentItem();
        QObject *info = settings->findChild<QObject *>(QStringLiteral("infoDialog"));
        QVERIFY(info);
        QMetaObject::invokeMethod(info, "open");
        TRY_VERIFY(info->property("opened").toBool());
        auto *link = info->findChild<QQuickItem *>(QStringLiteral("licensesLink"));
        QVERIFY(link && link->isVisible());
        // The click needs window coordinates, while width and height are the link's own. A link of
        // 120x20 placed at (40, 300) is clicked at (100, 310).
        const QPointF centre = link->mapToScene(QPointF(link->width() / 2, link->height() / 2));
        // A real mouse click rather than a call by name, so the link must also be reachable where
        // it is drawn.
        QTest::mouseClick(m_program->window(), Qt::LeftButton, {}, centre.toPoint());
        TRY_COMPARE(m_program->currentPage(), QStringLiteral("LicencasPage"));
        // The dialog must be gone as soon as the page has changed, or it would cover the licences.
        QVERIFY(!info->property("visible").toBool());
        QObject *page = m_program->currentItem();
        const QVariantList sections = page->property("sections").toList();
        QStringList titles;
        // Each section is compared with the resource file it names, so a section that points to a
        // missing file fails at open(). The title list keeps the order of the sections, which lets
        // a title's position serve as the section's index further down.
        for (int i = 0; i < sections.size(); ++i) {
            const QVariantMap section = sections.at(i).toMap();
            titles << section.value("title").toString();
            QFile shipped(QStringLiteral(":/licenses/") + section.value("file").toString());
            QVERIFY2(shipped.open(QIODevice::ReadOnly), qPrintable(shipped.fileName()));
            const QString expected = QString::fromUtf8(shipped.readAll());
            // Rules out an empty or stub file, which would otherwise match an equally empty
            // section.
            QVERIFY(expected.size() > 1000);
            // Polled, because the text of a section need not be there at the first request.
            TRY_COMPARE(shownText(page, i), expected);
        }
        // The match is on whole titles: "Qt: GNU General Public License 3" does not count as "Qt".
        // A library added to the program needs a line here to be covered.
        const QStringList shippedLibraries{"Qt",        "Qt WebEngine (Chromium)",
                                           "OpenSSL",   "libp11",
                                           "pcsc-lite", "QtKeychain",
                                           "NSS",       "SQLite",
                                           "Quicksand", "Font Awesome"};
        for (const QString &library : shippedLibraries)
            QVERIFY2(titles.contains(library), qPrintable(library));
        // Finds a section by its exact title. A title that is not in the list gives index -1, so
        // the wording must stay the same as on the page.
        const auto licenceOf = [&](const QString &title) {
            return shownText(page, int(titles.indexOf(title)));
        };
        QVERIFY(
            licenceOf("Qt: GNU General Public License 3").contains("GNU GENERAL PUBLIC LICENSE"));
        QVERIFY(licenceOf("NSS: Mozilla Public License 2.0").contains("Mozilla Public License"));
        QVERIFY(licenceOf("libp11: GNU Lesser General Public License 2.1").contains("Version 2.1"));
        QVERIFY(licenceOf("Quicksand").contains("OFL"));
        QObject *flick = page->findChild<QObject *>(QStringLiteral("licencesFlick"));
        QVERIFY(flick);
        // NSS is not the first section, so reaching it must move the view down. The position is
        // read at once, so scrollTo() has to set it directly and not by an animation that starts
        // later.
        QMetaObject::invokeMethod(page, "scrollTo", Q_ARG(QVariant, titles.indexOf("NSS")));
        QVERIFY(flick->property("contentY").toReal() > 0);
        verifyNoProblems();
    }

    // A saved signature's row names the file and badges it with the file's
    // first letter, not the "/" its recorded path begins with.
    void savedSignatureRowNamesTheFile()
    {
        QCOMPARE(m_program->currentPage(), QStringLiteral("HistoricoPage"));
        // Saved through the model the page shows, so the row must appear without reloading the
        // page.
        m_program->contextObject<HistoricoModel>("historicoModel")
            ->signatureSave(QStringLiteral("/home/ana/Documentos/contrato-assinado.p7s"),
                            QStringLiteral("FULANO DE TAL"));
        QQuickItem *badge = nullptr;
        QQuickItem *name = nullptr;
        // Only the badge is waited for. The name is part of the same row, so it must be there as
        // soon as the badge is.
        TRY_VERIFY((badge = WindowWalk::itemNamed(m_program->currentItem(), "historyBadgeText")));
        QVERIFY((name = WindowWalk::itemNamed(m_program->currentItem(), "historyName")));
        // The recorded path starts with "/", the file name with "c". The letter is expected as
        // written, not in upper case.
        QCOMPARE(badge->property("text").toString(), QStringLiteral("c"));
        QCOMPARE(name->property("text").toString(), QStringLiteral("contrato-assinado.p7s"));
        verifyNoProblems();
    }

    // The status-bar colour of the screens is kept by the registered type.
    void statusBarInTheWindow()
    {
        // The search is by C++ type as well as by name, so an object of another type called
        // "statusBar" gives null here.
        auto *bar = m_program->window()->findChild<StatusBar *>(QStringLiteral("statusBar"));
        QVERIFY(bar);
        QCOMPARE(bar->color(), QColor("#104858"));
        QCOMPARE(bar->theme(), StatusBar::Dark);
        verifyNoProblems();
    }

    // Every icon a page title, the menu button or a button names has a glyph
    // in its font, and the header draws the page's icon before its title.
    void iconFontsDrawTheNamedIcons()
    {
        // The code points lie in Unicode's private use area, where ordinary fonts have no agreed
        // glyphs, so each must come from the font listed beside it. An icon newly used in QML
        // should be added under its font.
        const QList<QPair<QString, QList<char32_t>>> fonts{
            {"fontello",
             {0xE803, 0xE804, 0xE805, 0xE806, 0xE80B, 0xE814, 0xE815, 0xF0C9, 0xF1F8, 0xF2C3}},
            {"fontello_storage", {0xE800, 0xF15B, 0xF1C1}},
            {"certificate", {0xF2C1}}};
        for (const auto &[family, codes] : fonts) {
            const QFont font(family);
            // Qt silently substitutes another font for one that is not loaded, and QFontInfo
            // reports the font really used. Without this check the glyph test could run against
            // the substitute.
            QCOMPARE(QFontInfo(font).family(), family);
            const QFontMetrics metrics(font);
            for (char32_t code : codes)
                QVERIFY2(metrics.inFontUcs4(code), qPrintable(family + QString::number(code, 16)));
        }
        QMetaObject::invokeMethod(m_program->child("menuCertificados"), "activate");
        TRY_COMPARE(m_program->currentPage(), QStringLiteral("CertificadosPage"));
        QObject *icon = m_program->child("headerIcon");
        QVERIFY(icon && icon->property("visible").toBool());
        // The same code point as 0xF2C3 in the fontello list above, so the glyph is already known
        // to exist.
        QCOMPARE(icon->property("text").toString(), QStringLiteral("\uf2c3"));
        QCOMPARE(m_program->child("headerTitle")->property("text").toString(),
                 QStringLiteral("Certificados"));
        verifyNoProblems();
    }

    // A link naming no known provider starts nothing.
    void cloudImportLinkWithUnknownProvider()
    {
        QList<QUrl> opened;
        CloudBrowser::setOpener([&opened](const QUrl &url) {
            opened.append(url);
            return true;
        });
        MessageReceiver receiver(m_program->contextObject<ConexaoModel>("conexaoModel"),
                                 m_program->window());
        // Has the same form as the links that work; only the provider's name differs, so a refusal
        // can only come from that name.
        receiver.receivedMessage(2, "ozm://signer.valmorinde.com.br/import?type=HSM&psc=ATACANTE");
        // Two signs of a start are watched: a page handed to the browser and the waiting pop-up.
        QVERIFY(nothingHappensWithin(200, [&opened] {
            return !opened.isEmpty() || !PopupFinder::visibleViews("Loading.qml").isEmpty();
        }));
        CloudBrowser::setOpener({});
        QVERIFY(opened.isEmpty());
        QVERIFY(PopupFinder::visibleViews("Loading.qml").isEmpty());
    }

    // The "Tokenizar" page waits for its question while the user answers it,
    // and gives up only once the question is gone.
    void pageGateWaitsForTheAnswer()
    {
        m_program->database().config()->setOtpEnable(QStringLiteral("true"));
        QMetaObject::invokeMethod(m_program->child("menuTokenizar"), "activate");
        QCOMPARE(m_program->currentPage(), QStringLiteral("OTPAuthPage"));
        QQuickView *question = nullptr;
        TRY_VERIFY((question = PopupFinder::visibleViews("AskPassword.qml").value(0)));
        // Shortens the page's patience to two checks, so that a page that wrongly counts while the
        // question is open would leave within the time watched here.
        m_program->currentItem()->setProperty("reps", 2);
        // More checks of the page's timer (the one-second one) than its reps,
        // the page staying.
        QObject *checks = nullptr;
        const QObjectList pageObjects = m_program->currentItem()->findChildren<QObject *>();
        // The timer has no object name and its class is private to Qt, so it is recognised by
        // class name and interval. If several match, the last one is taken, so the page should
        // keep a single one-second timer.
        for (QObject *child : pageObjects) {
            if (qstrcmp(child->metaObject()->className(), "QQmlTimer") == 0
                && child->property("interval").toInt() == 1000)
                checks = child;
        }
        QVERIFY(checks);
        // The string form of the signal is needed because no public header declares the timer's
        // class.
        QSignalSpy ticks(checks, SIGNAL(triggered()));
        // Three ticks are one more than reps allows. The wait also ends when the page changes or
        // the question closes, so a failure shows in the next two checks without running out the
        // time.
        QTRY_VERIFY_WITH_TIMEOUT(ticks.size() > 2 || m_program->currentPage() != "OTPAuthPage"
                                     || !question->isVisible(),
                                 scaledWait(10000));
        QCOMPARE(m_program->currentPage(), QStringLiteral("OTPAuthPage"));
        QVERIFY(question->isVisible());
        QObject *dialog = PopupFinder::child(question, "dialog");
        QVERIFY(dialog);
        QObject *cancel = dialog->findChild<QObject *>(QStringLiteral("rejectButton"));
        QVERIFY(cancel);
        QMetaObject::invokeMethod(cancel, "clicked");
        // The page may leave some ticks after the cancelling: two reps of one second fit well
        // within the six seconds allowed.
        QTRY_COMPARE_WITH_TIMEOUT(m_program->currentPage(), QStringLiteral("HistoricoPage"),
                                  scaledWait(6000));
        verifyNoProblems();
    }

    // "Tokenizar" the first time: the OTP password chosen opens the page, its
    // title and certificate list at once; a later visit asks for the same
    // password by the same name.
    void tokenizationFirstAndLaterVisit()
    {
        Config *config = m_program->database().config();
        config->setOtpEnable(QStringLiteral("true"));
        // No password has been set yet, which is what makes the first round ask for a new one. If
        // a checker were stored, the first round would fail at the "confirm" check.
        QVERIFY(Config::getConfigValue(Config::PASSWORD_CHECKER).toString().isEmpty());
        const QString password = QStringLiteral("Senha-OTP-da-pagina-1");
        // The second round repeats the steps with the password the first one stored, so the order
        // of the two values matters.
        for (const bool first : {true, false}) {
            // The person is back at the window when choosing the entry.
            m_program->window()->requestActivate();
            // The password pop-up is a window of its own and may have taken the focus in the round
            // before, so the test waits until the application counts as active again.
            TRY_COMPARE(QGuiApplication::applicationState(), Qt::ApplicationActive);
            QMetaObject::invokeMethod(m_program->child("menuTokenizar"), "activate");
            QCOMPARE(m_program->currentPage(), QStringLiteral("OTPAuthPage"));
            QQuickView *question = nullptr;
            TRY_VERIFY((question = PopupFinder::visibleViews("AskPassword.qml").value(0)));
            QObject *dialog = PopupFinder::child(question, "dialog");
            QVERIFY(dialog);
            // True in the first round, where the password is typed twice, and false in the second,
            // where it is only asked for.
            QCOMPARE(dialog->property("confirm").toBool(), first);
            QVERIFY2(dialog->property("infoText").toString().contains(QStringLiteral("senha OTP")),
                     qPrintable(dialog->property("infoText").toString()));
            dialog->findChild<QObject *>(QStringLiteral("passwordField"))
                ->setProperty("text", password);
            if (first)
                dialog->findChild<QObject *>(QStringLiteral("confirmField"))
                    ->setProperty("text", password);
            QVERIFY(PopupFinder::click(question, "acceptButton"));
            // In the second round this also shows that the password from the first is accepted,
            // since a refused one would not open the page.
            TRY_COMPARE(m_program->currentPage(), QStringLiteral("TokenizarPage"));
            QCOMPARE(m_program->child("headerTitle")->property("text").toString(),
                     QStringLiteral("Selecione o certificado para tokenizar"));
            QQuickItem *list =
                WindowWalk::itemNamed(m_program->currentItem(), "otpCertificateList");
            QVERIFY(list && list->isVisible());
            QVERIFY(PopupFinder::visibleViews("AskPassword.qml").isEmpty());
            // Leaving the window locks the page, as losing the focus does.
            config->deAuthenticate();
            // Goes back to the history page, so that the next round enters the page anew instead
            // of finding it already open.
            QMetaObject::invokeMethod(m_program->child("menuHistorico"), "activate");
            TRY_COMPARE(m_program->currentPage(), QStringLiteral("HistoricoPage"));
        }
        verifyNoProblems();
    }
};

int main(int argc, char **argv)
{
    // A QApplication is needed, not just a QGuiApplication, because the file dialog is a widget.
    // It is created before the test object, so it also outlives the program the test holds.
    QApplication app(argc, argv);
    TestScreenRoads test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_screen_roads.moc"

#include "CertFactory.h"
#include "DesktopRoad.h"
#include "FakeSignatureServer.h"
#include "Wait.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

#include <algorithm>

using DesktopRig::Probe;

namespace {

const QString &kMain = DesktopRoad::mainWindow;
const QString &kPassword = DesktopRoad::password;
const QString &kFileDialog = DesktopRoad::fileDialog;
constexpr int kWait = DesktopRoad::wait;

} // namespace

// Valmorinde's real binary on an X desktop with a window manager and a tray
// host, driven by real mouse clicks and key presses as a person drives it,
// against the fake signature server. The slots run in order on one program.
// Any screen warning in the program's log fails the road that caused it, and
// a screenshot of every page is kept under the build folder.
class TestValmorindeDesktop : public QObject
{
    Q_OBJECT

private:
    DesktopRoad m_road;
    FakeSignatureServer m_server;
    QString m_folder;
    QByteArray m_lastProperties;

    Probe &probe() { return m_road.probe(); }

    // "Assinar", the document written and chosen in the file dialog, the
    // first certificate chosen: true once "Salvar assinatura" shows.
    bool signUpToTheSave(const QString &name, const QByteArray &content, bool photos = false)
    {
        const auto photo = [&](const QString &shotName) {
            return !photos || m_road.shot(shotName);
        };
        QFile file(m_folder + QLatin1Char('/') + name);
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
            return false;
        file.close();
        const QString choice = QStringLiteral("ChooseCert.qml");
        return m_road.goTo(QStringLiteral("menuHistorico"), QStringLiteral("HistoricoPage"))
               && probe().click(kMain, {QStringLiteral("@page"), QStringLiteral("signButton")})
               && m_road.waitFor(kFileDialog) && photo(QStringLiteral("10-assinar-arquivo"))
               && m_road.chooseFile(file.fileName()) && m_road.waitFor(choice)
               && photo(QStringLiteral("11-escolha-do-certificado"))
               && probe().click(choice,
                                {QStringLiteral("dialog"), QStringLiteral("certificateRow")})
               && m_road.waitFor(kFileDialog);
    }

    // The text of one of the open file dialog's fields or labels.
    QString fileDialogText(const char *objectName)
    {
        return probe()
            .property(kFileDialog, {QString::fromLatin1(objectName)}, QStringLiteral("text"))
            .toString();
    }

    int shownFileDialogs()
    {
        const QJsonArray windows = probe().windows();
        return int(std::count_if(windows.begin(), windows.end(), [](const QJsonValue &window) {
            return window["name"] == kFileDialog && window["visible"].toBool();
        }));
    }

    int historyCount()
    {
        return probe()
            .property(kMain, {QStringLiteral("@page"), QStringLiteral("historyList")},
                      QStringLiteral("count"))
            .toInt();
    }

private slots:
    void initTestCase()
    {
        m_folder = qEnvironmentVariable("SIGNER_TEST_TMP");
        QVERIFY2(!m_folder.isEmpty(), "needs the rigs of run-test.sh");
        QVERIFY2(!qEnvironmentVariable("DISPLAY").isEmpty(), "needs the x11 rig");
        QVERIFY(m_server.listen());
        QVERIFY(m_road.startShown());
    }

    void cleanupTestCase() { m_road.checkLogKeptAndClean(); }

    void cleanup()
    {
        m_road.checkNoNewProblems();
        QVERIFY2(m_road.program().running()
                     || QTest::currentTestFunction() == QByteArray("quitsFromTheTray"),
                 qPrintable(m_road.program().exitText()));
    }

    // A first start shows the window and, over it, the onboarding, which an
    // offline machine answers in Portuguese; its window closes as any other.
    void firstStartShowsTheOnboarding()
    {
        QTRY_VERIFY_WITH_TIMEOUT(probe().showing(kMain), scaledWait(kWait));
        QCOMPARE(probe().page(), QStringLiteral("HistoricoPage"));
        QJsonObject onboarding;
        QTRY_VERIFY_WITH_TIMEOUT(
            !(onboarding = probe().window(QStringLiteral("WebViewAuthorize.qml"))).isEmpty(),
            scaledWait(kWait));
        const QStringList offline{QStringLiteral("offlineMessage")};
        QVERIFY(m_road.waitForItem(QStringLiteral("WebViewAuthorize.qml"), offline));
        QVERIFY(!probe().itemShowing(QStringLiteral("WebViewAuthorize.qml"),
                                     {QStringLiteral("loadingAnimation")}));
        QVERIFY(m_road.shot(QStringLiteral("01-onboarding")));
        QVERIFY(DesktopRig::closeWindow(onboarding.value("id").toString()));
        QTRY_VERIFY_WITH_TIMEOUT(!probe().showing(QStringLiteral("WebViewAuthorize.qml")),
                                 scaledWait(kWait));
        QVERIFY(probe().showing(kMain));
        QVERIFY(m_road.shot(QStringLiteral("02-assinaturas")));
    }

    // Settings, advanced, "Endereço de servidor": the address typed there is
    // the server every later road talks to.
    void serverAddressFromTheSettings()
    {
        QVERIFY(
            m_road.goTo(QStringLiteral("menuConfiguracoes"), QStringLiteral("ConfiguracoesPage")));
        QVERIFY(m_road.shot(QStringLiteral("03-configuracoes")));
        QVERIFY(probe().click(kMain, {QStringLiteral("@page"), QStringLiteral("advancedButton")}));
        QVERIFY(
            m_road.waitForItem(kMain, {QStringLiteral("@page"), QStringLiteral("advancedRows")}));
        QVERIFY(m_road.shot(QStringLiteral("04-configuracoes-avancadas")));
        const QStringList dialog{QStringLiteral("@page"), QStringLiteral("hostDialog")};
        QVERIFY(
            m_road.clickInView(kMain, {QStringLiteral("@page"), QStringLiteral("hostRow")}, 0.2));
        QVERIFY(m_road.waitForItem(kMain, dialog));
        QVERIFY(probe().click(kMain, dialog + QStringList{QStringLiteral("hostField")}, 0.7));
        QVERIFY(DesktopRig::key(QStringLiteral("ctrl+a")));
        QVERIFY(DesktopRig::type(m_server.baseUrl()));
        QVERIFY(m_road.shot(QStringLiteral("05-endereco-do-servidor")));
        QVERIFY(DesktopRig::key(QStringLiteral("Return")));
        QVERIFY(m_road.waitForItem(kMain, dialog, false));
        QCOMPARE(probe().property(kMain, dialog, QStringLiteral("_host")).toString(),
                 m_server.baseUrl());
    }

    void importFromAFile_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("cpf");
        QTest::newRow("modern") << int(TestIdentity::P12Kind::Modern) << "FULANO DE TAL:52998224725"
                                << QByteArray("52998224725");
        QTest::newRow("legacy") << int(TestIdentity::P12Kind::Legacy)
                                << "BELTRANO DE TAL:11144477735" << QByteArray("11144477735");
    }

    // Certificates, "Importar", "Arquivo", the file chosen in the file
    // dialog and its password typed: the certificate is listed.
    void importFromAFile()
    {
        QFETCH(int, kind);
        QFETCH(QString, name);
        QFETCH(QByteArray, cpf);
        CertSpec spec;
        spec.commonName = name;
        spec.cpfField = "01011990" + cpf + QByteArray(22, '0');
        spec.serial =
            QByteArray::fromHex(kind == int(TestIdentity::P12Kind::Modern) ? "0A01" : "0A02");
        TestIdentity identity(spec);
        const QString tag = QString::fromLatin1(QTest::currentDataTag());
        const QString path =
            identity.writeP12(m_folder, tag + QStringLiteral(".p12"),
                              QStringLiteral("senha-") + tag, TestIdentity::P12Kind(kind));
        QVERIFY(!path.isEmpty());
        QVERIFY(m_road.importFile(path, QStringLiteral("senha-") + tag,
                                  QStringLiteral("06-importar-") + tag));
    }

    // Pop-ups as a desktop's dialogs: Esc closes the import question;
    // "Assinar", even double-clicked, gives the Portuguese file dialog the
    // keyboard;
    // the password window is a dialog of the main window, centred over it,
    // and a pop-up minimised with it comes back with a later launch.
    void desktopDialogs()
    {
        QVERIFY(m_road.goTo(QStringLiteral("menuHistorico"), QStringLiteral("HistoricoPage")));
        const QJsonObject main = probe().window(kMain);
        // The window's icon: the drawing at 256 pixels (its width and height lead).
        QVERIFY(DesktopRig::run(QStringLiteral("xprop"),
                                {QStringLiteral("-id"), main.value("id").toString(),
                                 QStringLiteral("-f"), QStringLiteral("_NET_WM_ICON"),
                                 QStringLiteral("32c"), QStringLiteral(" = $0, $1\\n"),
                                 QStringLiteral("_NET_WM_ICON")},
                                &m_lastProperties));
        QVERIFY2(m_lastProperties.contains("= 256, 256"), m_lastProperties.constData());

        // A double-click, as many people open things: one dialog, which
        // keeps the keyboard (a single click is the signing road's).
        QVERIFY(probe().click(kMain, {QStringLiteral("@page"), QStringLiteral("signButton")}, 0.5,
                              0.5, 2));
        QVERIFY(m_road.waitFor(kFileDialog));
        QTRY_VERIFY_WITH_TIMEOUT(probe().window(kFileDialog).value("focused").toBool(),
                                 scaledWait(kWait));
        QCOMPARE(shownFileDialogs(), 1);
        QCOMPARE(fileDialogText("lookInLabel"), QStringLiteral("Procurar em:"));
        QCOMPARE(fileDialogText("fileTypeLabel"), QStringLiteral("Arquivos do tipo:"));
        QVERIFY(DesktopRig::type(QStringLiteral("nada")));
        QTRY_COMPARE_WITH_TIMEOUT(fileDialogText("fileNameEdit"), QStringLiteral("nada"),
                                  scaledWait(kWait));
        QVERIFY(m_road.shot(QStringLiteral("07-assinar-em-portugues")));
        QVERIFY(DesktopRig::key(QStringLiteral("Escape")));
        QVERIFY(m_road.waitGone(kFileDialog));

        QVERIFY(
            m_road.goTo(QStringLiteral("menuCertificados"), QStringLiteral("CertificadosPage")));
        const QStringList choice{QStringLiteral("@page"), QStringLiteral("chooseCertTypeImport")};
        QVERIFY(probe().click(kMain, {QStringLiteral("@page"), QStringLiteral("importButton")}));
        QVERIFY(m_road.waitForItem(kMain, choice));
        QVERIFY(DesktopRig::key(QStringLiteral("Escape")));
        QVERIFY(m_road.waitForItem(kMain, choice, false));

        // The password window of an import.
        TestIdentity identity(CertSpec{});
        const QString path = identity.writeP12(m_folder, QStringLiteral("janela.p12"),
                                               QStringLiteral("senha-janela"));
        QVERIFY(!path.isEmpty());
        QVERIFY(probe().click(kMain, {QStringLiteral("@page"), QStringLiteral("importButton")}));
        QVERIFY(m_road.waitForItem(kMain, choice));
        QVERIFY(probe().click(kMain, choice + QStringList{QStringLiteral("fileOption")}));
        QVERIFY(probe().click(kMain, choice + QStringList{QStringLiteral("acceptButton")}));
        QVERIFY(m_road.chooseFile(path));
        QVERIFY(m_road.waitFor(kPassword));
        QTRY_VERIFY_WITH_TIMEOUT(probe().window(kPassword).value("focused").toBool(),
                                 scaledWait(kWait));
        const QJsonObject popup = probe().window(kPassword);
        const QString popupId = popup.value("id").toString();
        QVERIFY(DesktopRig::run(QStringLiteral("xprop"),
                                {QStringLiteral("-id"), popupId, QStringLiteral("WM_TRANSIENT_FOR"),
                                 QStringLiteral("_NET_WM_WINDOW_TYPE"),
                                 QStringLiteral("_MOTIF_WM_HINTS")},
                                &m_lastProperties));
        const QString properties = QString::fromLatin1(m_lastProperties);
        const QString mainId =
            QStringLiteral("0x%1").arg(main.value("id").toString().toULongLong(), 0, 16);
        QVERIFY2(properties.contains(QStringLiteral("window id # ") + mainId),
                 qPrintable(properties));
        QVERIFY2(properties.contains(QStringLiteral("= _NET_WM_WINDOW_TYPE_DIALOG")),
                 qPrintable(properties));
        // Motif hints: flags, functions, decorations; neither minimise nor maximise.
        static const QRegularExpression motif(
            QStringLiteral("_MOTIF_WM_HINTS\\S* = (0x[0-9a-f]+), (0x[0-9a-f]+), (0x[0-9a-f]+)"));
        const QRegularExpressionMatch hints = motif.match(properties);
        QVERIFY2(hints.hasMatch(), qPrintable(properties));
        QCOMPARE(hints.captured(2).toUInt(nullptr, 16) & 0x18u, 0u);
        QCOMPARE(hints.captured(3).toUInt(nullptr, 16) & 0x61u, 0u);
        const QPoint mainCentre(main["x"].toInt() + main["w"].toInt() / 2,
                                main["y"].toInt() + main["h"].toInt() / 2);
        const QPoint popupCentre(popup["x"].toInt() + popup["w"].toInt() / 2,
                                 popup["y"].toInt() + popup["h"].toInt() / 2);
        QVERIFY2((popupCentre - mainCentre).manhattanLength() <= 4,
                 qPrintable(QStringLiteral("pop-up at %1,%2, main window at %3,%4")
                                .arg(popupCentre.x())
                                .arg(popupCentre.y())
                                .arg(mainCentre.x())
                                .arg(mainCentre.y())));

        // Minimised, then brought back by a later launch, as a person with
        // no taskbar would.
        QVERIFY(DesktopRig::run(QStringLiteral("xdotool"),
                                {QStringLiteral("windowminimize"), popupId}));
        QTRY_VERIFY_WITH_TIMEOUT(!probe().window(kPassword).value("exposed").toBool(),
                                 scaledWait(kWait));
        QProcess later;
        later.start(QStringLiteral(VALMORINDE_BINARY), {});
        QVERIFY(later.waitForFinished(scaledWait(20000)));
        QCOMPARE(later.exitCode(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(probe().window(kPassword).value("exposed").toBool(),
                                 scaledWait(kWait));
        QTRY_VERIFY_WITH_TIMEOUT(probe().window(kPassword).value("focused").toBool(),
                                 scaledWait(kWait));
        QVERIFY(probe().window(kMain).value("exposed").toBool());
        QVERIFY(m_road.shot(QStringLiteral("08-senha-de-volta")));
        // Esc answers as "Cancelar": the window goes, the main window takes clicks.
        QVERIFY(DesktopRig::key(QStringLiteral("Escape")));
        QVERIFY(m_road.waitGone(kPassword));
        QVERIFY(m_road.goTo(QStringLiteral("menuHistorico"), QStringLiteral("HistoricoPage")));
    }

    void slowClicksOnAssinar_data()
    {
        QTest::addColumn<int>("apartMs");
        // Past the double-click time (400 ms): the second click comes as the
        // dialog opens, or once it shows.
        QTest::newRow("as the dialog opens") << 600;
        QTest::newRow("once the dialog shows") << 0;
    }

    // Two slow clicks on "Assinar", the second after the file dialog opened:
    // it lands on the main window, which the dialog blocks. One dialog still,
    // and it keeps the keyboard.
    void slowClicksOnAssinar()
    {
        QFETCH(int, apartMs);
        QVERIFY(m_road.goTo(QStringLiteral("menuHistorico"), QStringLiteral("HistoricoPage")));
        const QStringList sign{QStringLiteral("@page"), QStringLiteral("signButton")};
        const auto shown = [this] {
            return QJsonDocument(probe().windows()).toJson(QJsonDocument::Compact);
        };
        if (apartMs > 0) {
            QVERIFY(probe().click(kMain, sign, 0.5, 0.5, 2, apartMs));
        } else {
            QVERIFY(probe().click(kMain, sign));
            QVERIFY(m_road.waitFor(kFileDialog));
            QTRY_VERIFY2_WITH_TIMEOUT(probe().window(kFileDialog).value("focused").toBool(),
                                      shown().constData(), scaledWait(kWait));
            QVERIFY(probe().click(kMain, sign));
        }
        QVERIFY(m_road.waitFor(kFileDialog));
        const auto keyboardOnTheDialog = [this] {
            return shownFileDialogs() == 1 && probe().window(kFileDialog).value("focused").toBool();
        };
        QTRY_VERIFY2_WITH_TIMEOUT(keyboardOnTheDialog(), shown().constData(), scaledWait(kWait));
        // Long enough for a second dialog, or the keyboard handed back, to come.
        QVERIFY2(nothingHappensWithin(1500, [&] { return !keyboardOnTheDialog(); }),
                 shown().constData());
        QVERIFY(DesktopRig::type(QStringLiteral("lento")));
        QTRY_COMPARE_WITH_TIMEOUT(fileDialogText("fileNameEdit"), QStringLiteral("lento"),
                                  scaledWait(kWait));
        QVERIFY(DesktopRig::key(QStringLiteral("Escape")));
        QVERIFY(m_road.waitGone(kFileDialog));
        QCOMPARE(shownFileDialogs(), 0);
    }

    // "Assinar", a document chosen in the file dialog, one of the two
    // certificates chosen: the fake server checks the signature, the signed
    // file is saved where the save dialog says and the history lists it.
    void signALocalFile()
    {
        QVERIFY(signUpToTheSave(QStringLiteral("contrato.txt"), "Contrato de teste\n", true));
        QVERIFY(m_road.shot(QStringLiteral("12-salvar-assinatura")));
        const QString saved = m_folder + QStringLiteral("/contrato-assinado.p7s");
        QVERIFY(DesktopRig::key(QStringLiteral("ctrl+a")));
        QVERIFY(m_road.chooseFile(saved));
        QCOMPARE(m_road.warningMessage(), QStringLiteral("Assinaturas realizadas com sucesso"));
        QVERIFY(QFile::exists(saved));
        QCOMPARE(m_server.checks().size(), 1);
        QVERIFY(m_server.checks().constFirst().valid);
        QVERIFY(m_road.shot(QStringLiteral("13-assinatura-salva")));
        QVERIFY(m_road.acceptWarning());
        const QStringList list{QStringLiteral("@page"), QStringLiteral("historyList")};
        QCOMPARE(probe().property(kMain, list, QStringLiteral("count")).toInt(), 1);
        QCOMPARE(probe()
                     .property(kMain, list + QStringList{QStringLiteral("historyName")},
                               QStringLiteral("text"))
                     .toString(),
                 QStringLiteral("contrato-assinado.p7s"));
        QCOMPARE(probe()
                     .property(kMain, list + QStringList{QStringLiteral("historyBadgeText")},
                               QStringLiteral("text"))
                     .toString(),
                 QStringLiteral("c"));
    }

    // Esc in "Salvar assinatura": the program says the signature was not
    // saved, not that it succeeded, and the history gains no row.
    void cancelledSaveIsNotASuccess()
    {
        const int before = historyCount();
        QVERIFY(signUpToTheSave(QStringLiteral("recibo.txt"), "Recibo de teste\n"));
        QVERIFY(DesktopRig::key(QStringLiteral("Escape")));
        QVERIFY(m_road.waitGone(kFileDialog));
        QCOMPARE(m_road.warningMessage(), QStringLiteral("A assinatura não foi salva."));
        QVERIFY(m_road.shot(QStringLiteral("13a-assinatura-nao-salva")));
        QVERIFY(m_road.acceptWarning());
        QVERIFY(!probe().showing(QStringLiteral("Loading.qml")));
        QVERIFY(!QFile::exists(m_folder + QStringLiteral("/recibo_sig.p7s")));
        QCOMPARE(historyCount(), before);
    }

    // A PDF: the server returns the signed document, which is saved where the
    // save dialog says; success only then, with the history listing it.
    void signALocalPdf()
    {
        const int before = historyCount();
        QVERIFY(signUpToTheSave(QStringLiteral("laudo.pdf"),
                                "%PDF-1.4\n1 0 obj\n<<>>\nendobj\n%%EOF\n"));
        QVERIFY(m_road.shot(QStringLiteral("13b-salvar-pdf")));
        const QString saved = m_folder + QStringLiteral("/laudo-assinado.pdf");
        QVERIFY(DesktopRig::key(QStringLiteral("ctrl+a")));
        QVERIFY(m_road.chooseFile(saved));
        QCOMPARE(m_road.warningMessage(), QStringLiteral("Assinaturas realizadas com sucesso"));
        QVERIFY(QFile::exists(saved));
        QVERIFY(!probe().showing(QStringLiteral("Loading.qml")));
        QVERIFY(m_road.acceptWarning());
        QCOMPARE(historyCount(), before + 1);
    }

    // A certificate's details open from its row and close with "Ok".
    void certificateDetails()
    {
        QVERIFY(
            m_road.goTo(QStringLiteral("menuCertificados"), QStringLiteral("CertificadosPage")));
        const QStringList details{QStringLiteral("@page"), QStringLiteral("certificateInfoDialog")};
        QVERIFY(
            probe().click(kMain, {QStringLiteral("@page"), QStringLiteral("certificateRow")}, 0.3));
        QVERIFY(m_road.waitForItem(kMain, details));
        QVERIFY(m_road.shot(QStringLiteral("14-detalhes-do-certificado")));
        QVERIFY(probe().click(kMain, details + QStringList{QStringLiteral("okButton")}));
        QVERIFY(m_road.waitForItem(kMain, details, false));
    }

    // Settings: the program's information, then "Exibir tokenização" turned
    // on, which brings the "Tokenizar" page; the OTP password chosen there
    // the first time opens it at once, with its title and certificate list.
    void settingsDialogsAndTheTokenizationPage()
    {
        QVERIFY(
            m_road.goTo(QStringLiteral("menuConfiguracoes"), QStringLiteral("ConfiguracoesPage")));
        const QStringList info{QStringLiteral("@page"), QStringLiteral("infoDialog")};
        QVERIFY(
            m_road.clickInView(kMain, {QStringLiteral("@page"), QStringLiteral("infoRow")}, 0.2));
        QVERIFY(m_road.waitForItem(kMain, info));
        QVERIFY(m_road.shot(QStringLiteral("15-informacoes")));
        QVERIFY(probe().click(kMain, info + QStringList{QStringLiteral("acceptButton")}));
        QVERIFY(m_road.waitForItem(kMain, info, false));
        if (!probe().itemShowing(kMain, {QStringLiteral("@page"), QStringLiteral("advancedRows")}))
            QVERIFY(
                probe().click(kMain, {QStringLiteral("@page"), QStringLiteral("advancedButton")}));
        const QStringList otp{QStringLiteral("@page"), QStringLiteral("otpDialog")};
        QVERIFY(
            m_road.clickInView(kMain, {QStringLiteral("@page"), QStringLiteral("otpRow")}, 0.2));
        QVERIFY(m_road.waitForItem(kMain, otp));
        QVERIFY(m_road.shot(QStringLiteral("16-exibir-tokenizacao")));
        QVERIFY(probe().click(kMain, otp + QStringList{QStringLiteral("acceptButton")}));
        QVERIFY(m_road.waitForItem(kMain, otp, false));
        QVERIFY(m_road.waitForItem(kMain, {QStringLiteral("menuTokenizar")}));
        QVERIFY(m_road.goTo(QStringLiteral("menuTokenizar"), QStringLiteral("OTPAuthPage")));
        QVERIFY(m_road.waitFor(kPassword));
        QVERIFY(m_road.shot(QStringLiteral("17-tokenizar")));
        QVERIFY(m_road.choosePassword(QStringLiteral("Senha-OTP-da-estrada-1")));
        QTRY_COMPARE_WITH_TIMEOUT(probe().page(), QStringLiteral("TokenizarPage"),
                                  scaledWait(kWait));
        QVERIFY(m_road.waitForItem(
            kMain, {QStringLiteral("@page"), QStringLiteral("otpCertificateList")}));
        QCOMPARE(probe()
                     .property(kMain, {QStringLiteral("headerTitle")}, QStringLiteral("text"))
                     .toString(),
                 QStringLiteral("Selecione o certificado para tokenizar"));
        QVERIFY(m_road.shot(QStringLiteral("17-tokenizar-lista")));
        // The header's icon is drawn with its own font, not a fallback.
        QCOMPARE(probe()
                     .property(kMain, {QStringLiteral("headerIcon")}, QStringLiteral("fontInfo"))
                     .toObject()
                     .value("family")
                     .toString(),
                 QStringLiteral("certificate"));
        QCOMPARE(probe().page(), QStringLiteral("TokenizarPage"));
        QVERIFY(m_road.goTo(QStringLiteral("menuHistorico"), QStringLiteral("HistoricoPage")));
    }

    void settingsConfirmations_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("dialog");
        QTest::newRow("clear history") << "clearHistoryButton"
                                       << "clearHistoryConfirmation";
        QTest::newRow("forget passwords") << "forgetPasswordsButton"
                                          << "forgetPasswordsConfirmation";
    }

    // Each settings button that asks first opens its question; "Cancelar" closes it.
    void settingsConfirmations()
    {
        QFETCH(QString, button);
        QFETCH(QString, dialog);
        QVERIFY(
            m_road.goTo(QStringLiteral("menuConfiguracoes"), QStringLiteral("ConfiguracoesPage")));
        const QStringList question{QStringLiteral("@page"), dialog};
        QVERIFY(m_road.clickInView(kMain, {QStringLiteral("@page"), button}));
        QVERIFY(m_road.waitForItem(kMain, question));
        QVERIFY(m_road.shot(QStringLiteral("20-") + dialog));
        QVERIFY(probe().click(kMain, question + QStringList{QStringLiteral("rejectButton")}));
        QVERIFY(m_road.waitForItem(kMain, question, false));
    }

    // "Verificar agora" on an installation without its maintenance tool says
    // it has no updater.
    void updateNowSaysThereIsNoUpdater()
    {
        QVERIFY(
            m_road.goTo(QStringLiteral("menuConfiguracoes"), QStringLiteral("ConfiguracoesPage")));
        QVERIFY(m_road.clickInView(kMain,
                                   {QStringLiteral("@page"), QStringLiteral("updateNowButton")}));
        const QString message = m_road.warningMessage();
        QCOMPARE(message, QStringLiteral("Esta instalação não tem atualizador."));
        QVERIFY(m_road.shot(QStringLiteral("21-verificar-agora")));
        QVERIFY(m_road.acceptWarning());
        QVERIFY(m_road.goTo(QStringLiteral("menuHistorico"), QStringLiteral("HistoricoPage")));
    }

    // "Como Funciona" opens the onboarding again, in its own window.
    void helpOpensTheOnboarding()
    {
        const QString onboarding = QStringLiteral("WebViewAuthorize.qml");
        QVERIFY(probe().click(kMain, {QStringLiteral("menuComoFunciona")}));
        QVERIFY(m_road.waitFor(onboarding));
        QVERIFY(m_road.waitForItem(onboarding, {QStringLiteral("offlineMessage")}));
        QVERIFY(m_road.shot(QStringLiteral("18-como-funciona")));
        QVERIFY(DesktopRig::closeWindow(probe().window(onboarding).value("id").toString()));
        QVERIFY(m_road.waitGone(onboarding));
        QCOMPARE(probe().page(), QStringLiteral("HistoricoPage"));
    }

    // The window manager's close hides the window in the tray; "Abrir" brings
    // it back; "Conectar" offers the kinds of certificate.
    void trayOpensAndConnects()
    {
        QVERIFY(DesktopRig::closeWindow(probe().window(kMain).value("id").toString()));
        QVERIFY(m_road.waitGone(kMain));
        QVERIFY(m_road.openTrayMenu());
        QVERIFY(DesktopRig::key(QStringLiteral("Down")));
        QVERIFY(DesktopRig::key(QStringLiteral("Return")));
        QVERIFY(m_road.waitFor(kMain));
        // The window comes back with the focus, once the window manager gives it.
        QTRY_VERIFY_WITH_TIMEOUT(probe().window(kMain).value("active").toBool(), scaledWait(kWait));
        QVERIFY(m_road.openTrayMenu());
        QVERIFY(DesktopRig::key(QStringLiteral("Down")));
        QVERIFY(DesktopRig::key(QStringLiteral("Down")));
        QVERIFY(DesktopRig::key(QStringLiteral("Return")));
        const QString choice = QStringLiteral("ChooseCertTypeDesktop.qml");
        QVERIFY(m_road.waitFor(choice));
        QVERIFY(
            m_road.waitForItem(choice, {QStringLiteral("dialog"), QStringLiteral("rejectButton")}));
        QVERIFY(m_road.shot(QStringLiteral("19-conectar")));
        QVERIFY(probe().click(choice, {QStringLiteral("dialog"), QStringLiteral("rejectButton")}));
        QVERIFY(m_road.waitGone(choice));
    }

    // Tray, right button, "Sair": the program ends by itself without a crash.
    void quitsFromTheTray()
    {
        QVERIFY(m_road.quitFromTheTray(QStringLiteral("99-menu-da-bandeja")));
    }
};

QTEST_GUILESS_MAIN(TestValmorindeDesktop)

#include "tst_valmorinde_desktop.moc"

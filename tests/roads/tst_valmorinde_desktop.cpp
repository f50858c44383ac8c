#include "CertFactory.h"
#include "DesktopRig.h"
#include "FakeSignatureServer.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QtTest>

using DesktopRig::Probe;

namespace {

const QString kMain = QStringLiteral("MainWindow");
const QString kWarning = QStringLiteral("Warning.qml");
const QString kPassword = QStringLiteral("AskPassword.qml");
const QString kFileDialog = QStringLiteral("QFileDialog");
constexpr int kWait = 15000;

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
    DesktopRig::Program m_program;
    FakeSignatureServer m_server;
    QString m_folder;
    int m_problemsSeen = 0;

    Probe &probe() { return m_program.probe(); }

    bool goTo(const QString &entry, const QString &page)
    {
        return probe().click(kMain, {entry})
               && QTest::qWaitFor([&] { return probe().page() == page; }, kWait);
    }

    // A screenshot once every showing window is on the screen.
    bool shot(const QString &name)
    {
        QTest::qWaitFor([this] {
            const QJsonArray windows = probe().windows();
            for (const QJsonValue &window : windows) {
                if (window["visible"].toBool() && !window["exposed"].toBool())
                    return false;
            }
            return true;
        }, kWait);
        return DesktopRig::screenshot(name);
    }

    bool waitFor(const QString &window)
    {
        return QTest::qWaitFor([&] { return probe().showing(window); }, kWait);
    }

    bool waitGone(const QString &window)
    {
        return QTest::qWaitFor([&] { return !probe().showing(window); }, kWait);
    }

    bool waitForItem(const QString &window, const QStringList &path, bool showing = true)
    {
        return QTest::qWaitFor([&] { return probe().itemShowing(window, path) == showing; }, kWait);
    }

    // Types a path into the open file dialog, which has the focus, and accepts it.
    // Qt's widget dialog can leave its completion list on screen after it
    // closes, and that list takes the next click: a click on the bare desktop
    // sends it away, as a person would.
    bool chooseFile(const QString &path)
    {
        if (!waitFor(kFileDialog) || !DesktopRig::type(path) || !DesktopRig::key(QStringLiteral("Return"))
            || !waitGone(kFileDialog))
            return false;
        if (!probe().showing(QStringLiteral("QListView")))
            return true;
        return DesktopRig::click(2, 2) && waitGone(QStringLiteral("QListView"));
    }

    // Types a password into the program's password window and sends it.
    bool answerPassword(const QString &password)
    {
        return waitFor(kPassword) && probe().click(kPassword, {QStringLiteral("dialog"), QStringLiteral("passwordField")})
               && DesktopRig::type(password) && DesktopRig::key(QStringLiteral("Return"))
               && waitGone(kPassword);
    }

    // The message of the warning window that shows, once it does.
    QString warningMessage()
    {
        if (!waitFor(kWarning))
            return QStringLiteral("(no warning window)");
        return probe().property(kWarning, {}, QStringLiteral("message")).toString();
    }

    bool acceptWarning()
    {
        return probe().click(kWarning, {QStringLiteral("dialog"), QStringLiteral("acceptButton")})
               && waitGone(kWarning);
    }

    // A right click on the icon the tray host shows opens the tray menu. Right
    // after the menu was last used the icon may let a click pass, as it does
    // for a person, who clicks again.
    bool openTrayMenu()
    {
        const QJsonObject tray = probe().item(kMain, {QStringLiteral("SystemTrayIcon")},
                                              {QStringLiteral("geometry"), QStringLiteral("available")});
        const QJsonObject props = tray.value("props").toObject();
        const QJsonObject where = props.value("geometry").toObject();
        if (!props.value("available").toBool() || where.value("w").toInt() <= 0) {
            qWarning() << "no tray icon on screen";
            return false;
        }
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (!DesktopRig::click(where.value("x").toInt() + where.value("w").toInt() / 2,
                                   where.value("y").toInt() + where.value("h").toInt() / 2, 3))
                return false;
            if (QTest::qWaitFor([&] { return probe().showing(QStringLiteral("QMenu")); }, 3000))
                return true;
        }
        return false;
    }

    int certificateCount()
    {
        return probe().property(kMain, {QStringLiteral("@page"), QStringLiteral("certificateList")},
                                QStringLiteral("count")).toInt();
    }

private slots:
    void initTestCase()
    {
        m_folder = qEnvironmentVariable("SIGNER_TEST_TMP");
        QVERIFY2(!m_folder.isEmpty(), "needs the rigs of run-test.sh");
        QVERIFY2(!qEnvironmentVariable("DISPLAY").isEmpty(), "needs the x11 rig");
        QVERIFY(m_server.listen());
        DesktopRig::clearArtefacts();
        QVERIFY(m_program.start(QStringLiteral(VALMORINDE_BINARY), {QStringLiteral("-show")}));
    }

    void cleanupTestCase() { DesktopRig::Program::keepLog(); }

    void cleanup()
    {
        const QStringList problems = DesktopRig::Program::screenProblems();
        const QStringList fresh = problems.mid(m_problemsSeen);
        m_problemsSeen = int(problems.size());
        QVERIFY2(fresh.isEmpty(), qPrintable(fresh.join(QLatin1Char('\n'))));
        QVERIFY2(m_program.running() || QTest::currentTestFunction() == QByteArray("quitsFromTheTray"),
                 qPrintable(m_program.exitText()));
    }

    // A first start shows the window and, over it, the onboarding, which an
    // offline machine answers in Portuguese; its window closes as any other.
    void firstStartShowsTheOnboarding()
    {
        QTRY_VERIFY_WITH_TIMEOUT(probe().showing(kMain), kWait);
        QCOMPARE(probe().page(), QStringLiteral("HistoricoPage"));
        QJsonObject onboarding;
        QTRY_VERIFY_WITH_TIMEOUT(!(onboarding = probe().window(QStringLiteral("WebViewAuthorize.qml"))).isEmpty(),
                                 kWait);
        const QStringList offline{QStringLiteral("offlineMessage")};
        QVERIFY(waitForItem(QStringLiteral("WebViewAuthorize.qml"), offline));
        QVERIFY(!probe().itemShowing(QStringLiteral("WebViewAuthorize.qml"), {QStringLiteral("loadingAnimation")}));
        QVERIFY(shot(QStringLiteral("01-onboarding")));
        QVERIFY(DesktopRig::closeWindow(onboarding.value("id").toString()));
        QTRY_VERIFY_WITH_TIMEOUT(!probe().showing(QStringLiteral("WebViewAuthorize.qml")), kWait);
        QVERIFY(probe().showing(kMain));
        QVERIFY(shot(QStringLiteral("02-assinaturas")));
    }

    // Settings, advanced, "Endereço de servidor": the address typed there is
    // the server every later road talks to.
    void serverAddressFromTheSettings()
    {
        QVERIFY(goTo(QStringLiteral("menuConfiguracoes"), QStringLiteral("ConfiguracoesPage")));
        QVERIFY(shot(QStringLiteral("03-configuracoes")));
        QVERIFY(probe().click(kMain, {QStringLiteral("@page"), QStringLiteral("advancedButton")}));
        QVERIFY(waitForItem(kMain, {QStringLiteral("@page"), QStringLiteral("advancedRows")}));
        QVERIFY(shot(QStringLiteral("04-configuracoes-avancadas")));
        const QStringList dialog{QStringLiteral("@page"), QStringLiteral("hostDialog")};
        QVERIFY(probe().click(kMain, {QStringLiteral("@page"), QStringLiteral("hostRow")}, 0.2));
        QVERIFY(waitForItem(kMain, dialog));
        QVERIFY(probe().click(kMain, dialog + QStringList{QStringLiteral("hostField")}, 0.7));
        QVERIFY(DesktopRig::key(QStringLiteral("ctrl+a")));
        QVERIFY(DesktopRig::type(m_server.baseUrl()));
        QVERIFY(shot(QStringLiteral("05-endereco-do-servidor")));
        QVERIFY(DesktopRig::key(QStringLiteral("Return")));
        QVERIFY(waitForItem(kMain, dialog, false));
        QCOMPARE(probe().property(kMain, dialog, QStringLiteral("_host")).toString(), m_server.baseUrl());
    }

    void importFromAFile_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("cpf");
        QTest::newRow("modern") << int(TestIdentity::P12Kind::Modern) << "FULANO DE TAL:52998224725"
                                << QByteArray("52998224725");
        QTest::newRow("legacy") << int(TestIdentity::P12Kind::Legacy) << "BELTRANO DE TAL:11144477735"
                                << QByteArray("11144477735");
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
        spec.serial = QByteArray::fromHex(kind == int(TestIdentity::P12Kind::Modern) ? "0A01" : "0A02");
        TestIdentity identity(spec);
        const QString tag = QString::fromLatin1(QTest::currentDataTag());
        const QString path = identity.writeP12(m_folder, tag + QStringLiteral(".p12"), QStringLiteral("senha-") + tag,
                                               TestIdentity::P12Kind(kind));
        QVERIFY(!path.isEmpty());
        QVERIFY(goTo(QStringLiteral("menuCertificados"), QStringLiteral("CertificadosPage")));
        const int before = certificateCount();
        const QStringList choice{QStringLiteral("@page"), QStringLiteral("chooseCertTypeImport")};
        QVERIFY(probe().click(kMain, {QStringLiteral("@page"), QStringLiteral("importButton")}));
        QVERIFY(waitForItem(kMain, choice));
        QVERIFY(probe().click(kMain, choice + QStringList{QStringLiteral("fileOption")}));
        QVERIFY(shot(QStringLiteral("06-importar-") + tag));
        QVERIFY(probe().click(kMain, choice + QStringList{QStringLiteral("acceptButton")}));
        QVERIFY(waitFor(kFileDialog));
        QVERIFY(shot(QStringLiteral("07-arquivo-") + tag));
        QVERIFY(chooseFile(path));
        QVERIFY(waitFor(kPassword));
        QVERIFY(shot(QStringLiteral("08-senha-") + tag));
        QVERIFY(answerPassword(QStringLiteral("senha-") + tag));
        QCOMPARE(warningMessage(), QStringLiteral("Certificado importado com sucesso"));
        QVERIFY(acceptWarning());
        QTRY_COMPARE_WITH_TIMEOUT(certificateCount(), before + 1, kWait);
        QVERIFY(shot(QStringLiteral("09-certificados-") + tag));
    }

    // "Assinar", a document chosen in the file dialog, one of the two
    // certificates chosen: the fake server checks the signature, the signed
    // file is saved where the save dialog says and the history lists it.
    void signALocalFile()
    {
        QVERIFY(goTo(QStringLiteral("menuHistorico"), QStringLiteral("HistoricoPage")));
        const QString document = m_folder + QStringLiteral("/contrato.txt");
        QFile file(document);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("Contrato de teste\n");
        file.close();
        QVERIFY(probe().click(kMain, {QStringLiteral("@page"), QStringLiteral("signButton")}));
        QVERIFY(waitFor(kFileDialog));
        QVERIFY(shot(QStringLiteral("10-assinar-arquivo")));
        QVERIFY(chooseFile(document));
        QVERIFY(waitFor(QStringLiteral("ChooseCert.qml")));
        QVERIFY(shot(QStringLiteral("11-escolha-do-certificado")));
        QVERIFY(probe().click(QStringLiteral("ChooseCert.qml"), {QStringLiteral("dialog"), QStringLiteral("certificateRow")}));
        QVERIFY(waitFor(kFileDialog));
        QVERIFY(shot(QStringLiteral("12-salvar-assinatura")));
        const QString saved = m_folder + QStringLiteral("/contrato-assinado.p7s");
        QVERIFY(DesktopRig::key(QStringLiteral("ctrl+a")));
        QVERIFY(chooseFile(saved));
        QCOMPARE(warningMessage(), QStringLiteral("Assinaturas realizadas com sucesso"));
        QVERIFY(QFile::exists(saved));
        QCOMPARE(m_server.checks().size(), 1);
        QVERIFY(m_server.checks().constFirst().valid);
        QVERIFY(shot(QStringLiteral("13-assinatura-salva")));
        QVERIFY(acceptWarning());
        QCOMPARE(probe().property(kMain, {QStringLiteral("@page"), QStringLiteral("historyList")},
                                  QStringLiteral("count")).toInt(), 1);
    }

    // A certificate's details open from its row and close with "Ok".
    void certificateDetails()
    {
        QVERIFY(goTo(QStringLiteral("menuCertificados"), QStringLiteral("CertificadosPage")));
        const QStringList details{QStringLiteral("@page"), QStringLiteral("certificateInfoDialog")};
        QVERIFY(probe().click(kMain, {QStringLiteral("@page"), QStringLiteral("certificateRow")}, 0.3));
        QVERIFY(waitForItem(kMain, details));
        QVERIFY(shot(QStringLiteral("14-detalhes-do-certificado")));
        QVERIFY(probe().click(kMain, details + QStringList{QStringLiteral("okButton")}));
        QVERIFY(waitForItem(kMain, details, false));
    }

    // Settings: the program's information, then "Exibir tokenização" turned
    // on, which brings the "Tokenizar" page and its password question.
    void settingsDialogsAndTheTokenizationPage()
    {
        QVERIFY(goTo(QStringLiteral("menuConfiguracoes"), QStringLiteral("ConfiguracoesPage")));
        const QStringList info{QStringLiteral("@page"), QStringLiteral("infoDialog")};
        QVERIFY(probe().click(kMain, {QStringLiteral("@page"), QStringLiteral("infoRow")}, 0.2));
        QVERIFY(waitForItem(kMain, info));
        QVERIFY(shot(QStringLiteral("15-informacoes")));
        QVERIFY(probe().click(kMain, info + QStringList{QStringLiteral("acceptButton")}));
        QVERIFY(waitForItem(kMain, info, false));
        if (!probe().itemShowing(kMain, {QStringLiteral("@page"), QStringLiteral("advancedRows")}))
            QVERIFY(probe().click(kMain, {QStringLiteral("@page"), QStringLiteral("advancedButton")}));
        const QStringList otp{QStringLiteral("@page"), QStringLiteral("otpDialog")};
        QVERIFY(probe().click(kMain, {QStringLiteral("@page"), QStringLiteral("otpRow")}, 0.2));
        QVERIFY(waitForItem(kMain, otp));
        QVERIFY(shot(QStringLiteral("16-exibir-tokenizacao")));
        QVERIFY(probe().click(kMain, otp + QStringList{QStringLiteral("acceptButton")}));
        QVERIFY(waitForItem(kMain, otp, false));
        QVERIFY(waitForItem(kMain, {QStringLiteral("menuTokenizar")}));
        QVERIFY(goTo(QStringLiteral("menuTokenizar"), QStringLiteral("OTPAuthPage")));
        QVERIFY(waitFor(kPassword));
        QVERIFY(shot(QStringLiteral("17-tokenizar")));
        QVERIFY(probe().click(kPassword, {QStringLiteral("dialog"), QStringLiteral("rejectButton")}));
        QVERIFY(waitGone(kPassword));
        QVERIFY(goTo(QStringLiteral("menuHistorico"), QStringLiteral("HistoricoPage")));
    }

    // "Como Funciona" opens the onboarding again, in its own window.
    void helpOpensTheOnboarding()
    {
        const QString onboarding = QStringLiteral("WebViewAuthorize.qml");
        QVERIFY(probe().click(kMain, {QStringLiteral("menuComoFunciona")}));
        QVERIFY(waitFor(onboarding));
        QVERIFY(waitForItem(onboarding, {QStringLiteral("offlineMessage")}));
        QVERIFY(shot(QStringLiteral("18-como-funciona")));
        QVERIFY(DesktopRig::closeWindow(probe().window(onboarding).value("id").toString()));
        QVERIFY(waitGone(onboarding));
        QCOMPARE(probe().page(), QStringLiteral("HistoricoPage"));
    }

    // The window manager's close hides the window in the tray; "Abrir" brings
    // it back; "Conectar" offers the kinds of certificate.
    void trayOpensAndConnects()
    {
        QVERIFY(DesktopRig::closeWindow(probe().window(kMain).value("id").toString()));
        QVERIFY(waitGone(kMain));
        QVERIFY(openTrayMenu());
        QVERIFY(DesktopRig::key(QStringLiteral("Down")));
        QVERIFY(DesktopRig::key(QStringLiteral("Return")));
        QVERIFY(waitFor(kMain));
        // The window comes back with the focus, once the window manager gives it.
        QTRY_VERIFY_WITH_TIMEOUT(probe().window(kMain).value("active").toBool(), kWait);
        QVERIFY(openTrayMenu());
        QVERIFY(DesktopRig::key(QStringLiteral("Down")));
        QVERIFY(DesktopRig::key(QStringLiteral("Down")));
        QVERIFY(DesktopRig::key(QStringLiteral("Return")));
        const QString choice = QStringLiteral("ChooseCertTypeDesktop.qml");
        QVERIFY(waitFor(choice));
        QVERIFY(waitForItem(choice, {QStringLiteral("dialog"), QStringLiteral("rejectButton")}));
        QVERIFY(shot(QStringLiteral("19-conectar")));
        QVERIFY(probe().click(choice, {QStringLiteral("dialog"), QStringLiteral("rejectButton")}));
        QVERIFY(waitGone(choice));
    }

    // Tray, right button, "Sair": the program ends by itself without a crash.
    void quitsFromTheTray()
    {
        QVERIFY(openTrayMenu());
        QVERIFY(shot(QStringLiteral("99-menu-da-bandeja")));
        // The menu opens with no entry chosen: up wraps to the last one, "Sair".
        QVERIFY(DesktopRig::key(QStringLiteral("Up")));
        QVERIFY(DesktopRig::key(QStringLiteral("Return")));
        QVERIFY2(m_program.endedCleanly(kWait), qPrintable(m_program.exitText()));
    }
};

QTEST_GUILESS_MAIN(TestValmorindeDesktop)

#include "tst_valmorinde_desktop.moc"

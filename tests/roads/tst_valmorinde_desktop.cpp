#include "CertFactory.h"
#include "DesktopRig.h"
#include "FakeSignatureServer.h"

#include <QCoreApplication>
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
    bool chooseFile(const QString &path)
    {
        return waitFor(kFileDialog) && DesktopRig::type(path) && DesktopRig::key(QStringLiteral("Return"))
               && waitGone(kFileDialog);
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
        QVERIFY(m_program.start(QStringLiteral(VALMORINDE_BINARY), {QStringLiteral("-show")}));
    }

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
        QVERIFY(DesktopRig::screenshot(QStringLiteral("01-onboarding")));
        QVERIFY(DesktopRig::closeWindow(onboarding.value("id").toString()));
        QTRY_VERIFY_WITH_TIMEOUT(!probe().showing(QStringLiteral("WebViewAuthorize.qml")), kWait);
        QVERIFY(probe().showing(kMain));
        QVERIFY(DesktopRig::screenshot(QStringLiteral("02-assinaturas")));
    }

    // Settings, advanced, "Endereço de servidor": the address typed there is
    // the server every later road talks to.
    void serverAddressFromTheSettings()
    {
        QVERIFY(goTo(QStringLiteral("menuConfiguracoes"), QStringLiteral("ConfiguracoesPage")));
        QVERIFY(DesktopRig::screenshot(QStringLiteral("03-configuracoes")));
        QVERIFY(probe().click(kMain, {QStringLiteral("@page"), QStringLiteral("advancedButton")}));
        QVERIFY(waitForItem(kMain, {QStringLiteral("@page"), QStringLiteral("advancedRows")}));
        QVERIFY(DesktopRig::screenshot(QStringLiteral("04-configuracoes-avancadas")));
        const QStringList dialog{QStringLiteral("@page"), QStringLiteral("hostDialog")};
        QVERIFY(probe().click(kMain, {QStringLiteral("@page"), QStringLiteral("hostRow")}, 0.2));
        QVERIFY(waitForItem(kMain, dialog));
        QVERIFY(probe().click(kMain, dialog + QStringList{QStringLiteral("hostField")}, 0.7));
        QVERIFY(DesktopRig::key(QStringLiteral("ctrl+a")));
        QVERIFY(DesktopRig::type(m_server.baseUrl()));
        QVERIFY(DesktopRig::screenshot(QStringLiteral("05-endereco-do-servidor")));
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
        QVERIFY(DesktopRig::screenshot(QStringLiteral("06-importar-") + tag));
        QVERIFY(probe().click(kMain, choice + QStringList{QStringLiteral("acceptButton")}));
        QVERIFY(waitFor(kFileDialog));
        QVERIFY(DesktopRig::screenshot(QStringLiteral("07-arquivo-") + tag));
        QVERIFY(chooseFile(path));
        QVERIFY(waitFor(kPassword));
        QVERIFY(DesktopRig::screenshot(QStringLiteral("08-senha-") + tag));
        QVERIFY(answerPassword(QStringLiteral("senha-") + tag));
        QCOMPARE(warningMessage(), QStringLiteral("Certificado importado com sucesso"));
        QVERIFY(acceptWarning());
        QTRY_COMPARE_WITH_TIMEOUT(certificateCount(), before + 1, kWait);
        QVERIFY(DesktopRig::screenshot(QStringLiteral("09-certificados-") + tag));
    }

    // Tray, right button, "Sair": the program ends by itself without a crash.
    void quitsFromTheTray()
    {
        const QJsonObject tray = probe().item(kMain, {QStringLiteral("SystemTrayIcon")},
                                              {QStringLiteral("geometry"), QStringLiteral("available")});
        QVERIFY2(tray.value("props").toObject().value("available").toBool(), "no tray host");
        const QJsonObject where = tray.value("props").toObject().value("geometry").toObject();
        QVERIFY(where.value("w").toInt() > 0);
        QVERIFY(DesktopRig::click(where.value("x").toInt() + where.value("w").toInt() / 2,
                                  where.value("y").toInt() + where.value("h").toInt() / 2, 3));
        QTRY_VERIFY_WITH_TIMEOUT(probe().showing(QStringLiteral("QMenu")), kWait);
        QVERIFY(DesktopRig::screenshot(QStringLiteral("99-tray-menu")));
        // The menu opens with no entry chosen: up wraps to the last one, "Sair".
        QVERIFY(DesktopRig::key(QStringLiteral("Up")));
        QVERIFY(DesktopRig::key(QStringLiteral("Return")));
        QVERIFY2(m_program.endedCleanly(kWait), qPrintable(m_program.exitText()));
    }
};

QTEST_GUILESS_MAIN(TestValmorindeDesktop)

#include "tst_valmorinde_desktop.moc"

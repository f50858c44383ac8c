/*
 * Opens the program's pop-ups one at a time through one shared DesktopUtils and saves a picture of
 * each. A test slot asks for a dialog with sample text and then calls shoot(), which finds the
 * window by its QML file name, lets it settle, grabs it and closes it. The closing matters because
 * shoot() insists on exactly one visible window of its scene, and two scenes are used by more than
 * one slot. The pictures are not compared with a reference.
 */
#include "AnswerReceiver.h"
#include "CertificadoModel.h"
#include "FreshDatabase.h"
#include "PopupFinder.h"
#include "Wait.h"
#include "dialogs/DesktopUtils.h"

#include <QDir>
#include <QImage>
#include <QtTest>

// Renders every pop-up with realistic contents and writes one PNG per pop-up
// into the build tree (popup-screenshots/), for people to look at.
class TestPopupScreenshots : public QObject
{
    Q_OBJECT

private:
    // These three are owned here: created in initTestCase(), shared by the slots and deleted in
    // cleanupTestCase().
    FreshDatabase *m_database = nullptr;
    DesktopUtils *m_utils = nullptr;
    CertificadoModel *m_model = nullptr;
    // A member rather than a local, so it outlives the dialogs that are handed its address.
    AnswerReceiver m_receiver;
    QString m_folder;

    // The optional prepare step runs once the window is exposed and before the wait for still
    // frames, so what it changes is in the picture. A failed check returns from this function
    // only, not from the slot, so call it last.
    void shoot(const QString &scene, const QString &name,
               const std::function<void(QQuickView *)> &prepare = {})
    {
        const QList<QQuickView *> views = PopupFinder::visibleViews(scene);
        QVERIFY2(views.size() == 1, qPrintable(scene));
        QQuickView *view = views.constFirst();
        QVERIFY(QTest::qWaitForWindowExposed(view, scaledWait(5000)));
        if (prepare)
            prepare(view);
        waitForStillFrames(view);
        const QImage image = view->grabWindow();
        QVERIFY(!image.isNull());
        // The grabbed image is in physical pixels: a 400x300 view at a ratio of 2 must give
        // 800x600.
        QCOMPARE(image.size(), view->size() * view->devicePixelRatio());
        QVERIFY(image.save(m_folder + QLatin1Char('/') + name + QStringLiteral(".png")));
        view->close();
        // Carries out any deletion the closing has posted now, for all receivers, instead of
        // leaving it to a later event loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

private slots:
    void initTestCase()
    {
        m_folder = QStringLiteral(SIGNER_TEST_BINARY_DIR) + QStringLiteral("/popup-screenshots");
        // mkpath() also succeeds when the folder exists, so a new run overwrites the pictures of
        // the last one.
        QVERIFY(QDir().mkpath(m_folder));
        qInfo().noquote() << "Screenshots in" << m_folder;
        m_database = new FreshDatabase;
        m_utils = new DesktopUtils;
        m_model = new CertificadoModel;
        // The rows mix A1 and A3 and both values of the last flag, so the list shows each kind.
        // The flag is given by hand, not worked out from the date.
        m_model->append(QStringLiteral("0A1B"), QStringLiteral("ANA MARIA DE SOUZA"),
                        QStringLiteral("123.456.789-01"), QStringLiteral("A1"),
                        QStringLiteral("AC Teste"), QStringLiteral("31/12/2027 23:59:59"), true);
        m_model->append(QStringLiteral("0C2D"), QStringLiteral("EMPRESA EXEMPLO LTDA"),
                        QStringLiteral("12.345.678/0001-90"), QStringLiteral("A3"),
                        QStringLiteral("AC Teste"), QStringLiteral("01/01/2024 00:00:00"), false);
        m_model->append(QStringLiteral("0E3F"), QStringLiteral("BRUNO LIMA"),
                        QStringLiteral("987.654.321-00"), QStringLiteral("A1"),
                        QStringLiteral("AC Teste"), QStringLiteral("15/06/2026 10:00:00"), true);
    }

    void cleanupTestCase()
    {
        delete m_model;
        delete m_utils;
        delete m_database;
    }

    void askPassword()
    {
        // The leading "1" is what Qt's SLOT() macro puts before a signature; without it the string
        // is no valid slot name for a connection.
        m_utils->askPasswordDialog(
            &m_receiver, "1password(QString,bool)",
            QStringLiteral("Digite a senha do certificado ANA MARIA DE SOUZA:12345678901 "
                           "para assinar o documento"),
            QStringLiteral("Assinatura Local"));
        shoot(QStringLiteral("AskPassword.qml"), QStringLiteral("ask-password"),
              [](QQuickView *view) {
                  PopupFinder::child(view, "passwordField")->setProperty("text", "abc");
              });
    }

    void createPassword()
    {
        m_utils->createPasswordDialog(&m_receiver, "1password(QString,bool)",
                                      QStringLiteral("Crie a senha mestra"), false,
                                      QStringLiteral("Senha mestra"));
        shoot(QStringLiteral("AskPassword.qml"), QStringLiteral("create-password-refused"),
              [](QQuickView *view) {
                  // Both fields get the same seven characters, so they do match. The click must
                  // leave the window open, since it is grabbed afterwards.
                  PopupFinder::child(view, "passwordField")->setProperty("text", "1234567");
                  PopupFinder::child(view, "confirmField")->setProperty("text", "1234567");
                  PopupFinder::click(view, "acceptButton");
              });
    }

    void warning()
    {
        m_utils->showWarningDialog(
            QStringLiteral("Erro durante o processo de assinatura:\n\nNão foi possível "
                           "comunicar com o servidor de assinaturas. Verifique sua conexão "
                           "com a internet e tente novamente."),
            true, QStringLiteral("Assinatura Local"), &m_receiver, "1accept()", "1reject()", true);
        shoot(QStringLiteral("Warning.qml"), QStringLiteral("warning-long-error"));
    }

    void warningShort()
    {
        m_utils->showWarningDialog(QStringLiteral("Assinaturas realizadas com sucesso"), false,
                                   QStringLiteral("Assinatura Local"));
        shoot(QStringLiteral("Warning.qml"), QStringLiteral("warning-success"));
    }

    void wrongPassword()
    {
        m_utils->showWrongPasswordDialog(QStringLiteral("Senha mestra incorreta."), true,
                                         QStringLiteral("Assinatura Local"), &m_receiver,
                                         "1accept()", "1reject()", "1tryAgain()");
        shoot(QStringLiteral("WrongPassword.qml"), QStringLiteral("wrong-password"));
    }

    void chooseCertAuth()
    {
        m_utils->showChooseCertAuth(
            {QStringLiteral("ANA MARIA DE SOUZA"), QStringLiteral("EMPRESA EXEMPLO LTDA")},
            &m_receiver);
        shoot(QStringLiteral("ChooseCertAuthorizeDesktop.qml"),
              QStringLiteral("choose-cert-authorize"), [](QQuickView *view) {
                  // The index counts from zero, so 1 selects EMPRESA EXEMPLO LTDA.
                  PopupFinder::child(view, "certificates")->setProperty("currentIndex", 1);
              });
    }

    void loading()
    {
        m_utils->showLoadingDialog(QStringLiteral("Realizando Assinatura"),
                                   QStringLiteral("Assinando..."));
        shoot(QStringLiteral("Loading.qml"), QStringLiteral("loading"));
    }

    void certificates()
    {
        m_utils->showCertificadosDialog(&m_receiver, "1chosen(QString)",
                                        QStringLiteral("Assinatura Local"), m_model);
        shoot(QStringLiteral("ChooseCert.qml"), QStringLiteral("choose-cert"));
    }

    void expiring()
    {
        // The three days are plain text, not computed; the serial is that of the first row in
        // m_model.
        m_utils->showExpiringWarningDialog(
            QStringLiteral("O certificado A1 de ANA MARIA DE SOUZA expirará em 3 dias."),
            QStringLiteral("0A1B"));
        shoot(QStringLiteral("ExpiringWarning.qml"), QStringLiteral("expiring-warning"));
    }

    void certificateType()
    {
        m_utils->OpenChooseCertType(nullptr);
        shoot(QStringLiteral("ChooseCertTypeDesktop.qml"), QStringLiteral("choose-cert-type"));
    }

    void cloudProvider()
    {
        m_utils->OpenChooseHSM(nullptr);
        shoot(QStringLiteral("ChooseHSMDesktop.qml"), QStringLiteral("choose-hsm"));
    }
};

// Supplies main() with an application object. The moc output is included after it because the
// Q_OBJECT class is defined in this .cpp.
QTEST_MAIN(TestPopupScreenshots)
#include "tst_popup_screenshots.moc"

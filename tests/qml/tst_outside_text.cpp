#include "../dao/KeychainStoreTestSupport.h"
#include "AnswerReceiver.h"
#include "CertificadoModel.h"
#include "Config.h"
#include "HistoricoModel.h"
#include "HttpFakeServer.h"
#include "PopupFinder.h"
#include "ShownTexts.h"
#include "StartedProgram.h"
#include "Wait.h"
#include "WindowWalk.h"
#include "dao/CertificateTransaction.h"
#include "gateway/ConexaoModel.h"
#include "gateway/SlotCertificateToken.h"

#include <QBuffer>
#include <QImage>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickView>
#include <QtTest>

#include <memory>

namespace {

// Every name below carries this word, so the texts that show it can be found.
const QString marker = QStringLiteral("Hostil");

QList<QQuickItem *> shownIn(QQuickWindow *window)
{
    return ShownTexts::showing(window, marker);
}

// Characters a name is never shown with: controls, line and paragraph
// separators, direction marks, embeddings, overrides and isolates.
bool isHidden(QChar c)
{
    const char16_t u = c.unicode();
    return c.category() == QChar::Other_Control || u == 0x2028 || u == 0x2029 || u == 0x200E
           || u == 0x200F || u == 0x061C || (u >= 0x202A && u <= 0x202E)
           || (u >= 0x2066 && u <= 0x2069);
}

bool hasHidden(const QString &text)
{
    return std::any_of(text.cbegin(), text.cend(), isHidden);
}

} // namespace

// Text from certificates and links is shown through the program's real
// screens and pop-ups as plain text: markup is not rendered (no image is
// fetched, nothing styled), and certificate names lose their control and
// direction characters on screen while the store keeps them.
class TestOutsideText : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<StartedProgram> m_program;
    HttpFakeServer m_images;

    QString imageUrl(const char *name) const
    {
        return m_images.baseUrl() + QLatin1Char('/') + QLatin1String(name);
    }

    // What is wrong with the texts of window that show the marker: each
    // must be plain and, for a name, keep none of the hidden characters;
    // at least atLeast of them must show.
    static QStringList faultsOf(const char *surface, QQuickWindow *window, bool isName, int atLeast)
    {
        QStringList faults;
        const auto shownEnough = [window, atLeast] { return shownIn(window).size() >= atLeast; };
        if (!waitUntil(shownEnough, 5000))
            return {QLatin1String(surface) + QStringLiteral(": not shown")};
        for (QQuickItem *text : shownIn(window)) {
            const QString value = text->property("text").toString();
            if (!ShownTexts::isPlain(text))
                faults << QLatin1String(surface) + QStringLiteral(": markup rendered: ")
                              + value.toHtmlEscaped();
            else if (isName && hasHidden(value))
                faults << QLatin1String(surface) + QStringLiteral(": hidden characters: ")
                              + QString::fromLatin1(value.toUtf8().toHex());
        }
        return faults;
    }

    // A rich text of our own fetches its image: once it did, any image of
    // the hostile texts would have been asked for too.
    void waitForControlImage()
    {
        QQmlComponent component(m_program->engine());
        component.setData("import QtQuick\nimport QtQuick.Window\nWindow { visible: true; "
                          "width: 50; height: 50; Text { textFormat: Text.RichText; text: '<img "
                          "src=\""
                              + imageUrl("controle.png").toUtf8() + "\">' } }",
                          QUrl());
        std::unique_ptr<QObject> control(component.create());
        QVERIFY2(control, qPrintable(component.errorString()));
        QTRY_VERIFY_WITH_TIMEOUT(!m_images.requestsTo(QStringLiteral("/controle.png")).isEmpty(),
                                 scaledWait(10000));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(KeychainStoreTestSupport::createDatabase());
        QVERIFY(m_images.listen());
        QImage pixel(1, 1, QImage::Format_ARGB32);
        pixel.fill(Qt::white);
        QBuffer png;
        QVERIFY(png.open(QIODevice::WriteOnly) && pixel.save(&png, "PNG"));
        m_images.script("GET", QStringLiteral("/controle.png"),
                        HttpFakeReply::raw(200, png.data(), "image/png"));
        m_images.script("GET", QStringLiteral("/hostil.png"),
                        HttpFakeReply::raw(404, "no", "text/plain"));
    }

    void init()
    {
        m_images.clearRequests();
        QVERIFY((m_program = StartedProgram::shownAndBuilt()));
    }

    void cleanup() { StartedProgram::endWithoutProblems(m_program); }

    void hostileNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("image") << QStringLiteral("<img src=\"IMAGE\">Hostil");
        QTest::newRow("markup") << QStringLiteral(
            "<b>Hostil</b><font color=\"red\" size=\"7\">Banco</font><a href=\"https://x\">y</a>");
        QTest::newRow("table") << QStringLiteral("<table><tr><td>Hostil</td></tr></table>");
        QTest::newRow("line breaks") << QStringLiteral("Hostil\nBanco\r\u2028Oficial\u2029\tx");
        QTest::newRow("direction override") << QStringLiteral("Hostil \u202Efdp.exe");
        QTest::newRow("isolates and marks")
            << QStringLiteral("\u2066Hostil\u2069\u200E\u200F\u061C\u202A\u202B\u202C\u202D x");
        QTest::newRow("terminal escape") << QStringLiteral("Hostil\x1b[31m\x07\x7f\u0085 x");
    }

    // One name through the certificate page, the certificate choice, the
    // gateway's certificate choice, a warning titled by a link's company and
    // the history; each shows it plain, and no image is fetched.
    void hostileNames()
    {
        QFETCH(QString, name);
        name.replace(QLatin1String("IMAGE"), imageUrl("hostil.png"));
        CertificateDAO cert;
        cert.serial = QStringLiteral("0A1B");
        cert.certificate = QStringLiteral("-----BEGIN CERTIFICATE-----\n0A1B\n-----END "
                                          "CERTIFICATE-----\n");
        cert.common_name = name;
        cert.identifier = QStringLiteral("52998224725");
        cert.subject = QStringLiteral("CN=") + name;
        cert.issuer = name;
        cert.validity = QDateTime::currentDateTimeUtc().addDays(30);
        cert.type = QStringLiteral("A1");
        QVERIFY(CertificateTransaction::insertCertificate(cert));
        CertificadoModel *certificates =
            m_program->contextObject<CertificadoModel>("certificadoModel");
        certificates->loadAll();
        certificates->stopTimer();

        QStringList faults;
        // The certificate page's list.
        QVERIFY(WindowWalk::chooseMenu(m_program->window(), QStringLiteral("menuCertificados")));
        TRY_COMPARE(m_program->currentPage(), QStringLiteral("CertificadosPage"));
        faults << faultsOf("certificate page", m_program->window(), true, 1);

        // The choice of the certificate to sign with.
        Utils *utils = UtilsFactory::getUtils();
        AnswerReceiver receiver;
        utils->showCertificadosDialog(&receiver, "1chosen(QString)", QStringLiteral("Empresa"),
                                      certificates);
        QQuickView *choice = PopupFinder::onlyVisible(QStringLiteral("ChooseCert.qml"));
        QVERIFY(choice);
        faults << faultsOf("certificate choice", choice, true, 1);

        // A warning titled by a link's company, its message from the server.
        utils->showWarningDialog(name, true, name);
        QQuickView *warning = PopupFinder::onlyVisible(QStringLiteral("Warning.qml"));
        QVERIFY(warning);
        faults << faultsOf("warning", warning, false, 2);

        // The history: the signed file and the signer's name.
        QVERIFY(WindowWalk::chooseMenu(m_program->window(), QStringLiteral("menuHistorico")));
        m_program->contextObject<HistoricoModel>("historicoModel")
            ->signatureSave(name + QStringLiteral(".p7s"), name);
        TRY_COMPARE(m_program->currentPage(), QStringLiteral("HistoricoPage"));
        faults << faultsOf("history", m_program->window(), true, 2);

        // The gateway's choice, its list open on the name.
        utils->showChooseCertAuth(SlotCertificateToken::shownNames({cert}), &receiver, QString());
        QQuickView *authorize =
            PopupFinder::onlyVisible(QStringLiteral("ChooseCertAuthorizeDesktop.qml"));
        QVERIFY(authorize);
        QObject *list = PopupFinder::child(authorize, "certificates");
        QVERIFY(list);
        list->setProperty("currentIndex", 0);
        QObject *popup = list->property("popup").value<QObject *>();
        QVERIFY(popup && QMetaObject::invokeMethod(popup, "open"));
        faults << faultsOf("gateway choice", authorize, true, 1);
        if (hasHidden(list->property("displayText").toString()))
            faults << QStringLiteral("gateway choice: hidden characters in the chosen entry");

        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
        waitForControlImage();
        QCOMPARE(m_images.requestsTo(QStringLiteral("/hostil.png")).size(), 0);
        // Shown without its hidden characters, stored with them.
        QCOMPARE(CertificateTransaction::getCertList().first().common_name, name);
    }
};

QTEST_MAIN(TestOutsideText)
#include "tst_outside_text.moc"

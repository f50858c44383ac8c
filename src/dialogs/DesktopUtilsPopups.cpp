/*
 * Adds the dialogs built outside signer-ozm: warnings with several answers, certificate and import
 * choices, and the authorization web view, together with the slots that release their windows.
 * Those slots find their window through sender(), so each acts on the window whose signal started
 * it; called outside a signal, sender() is null and they take the latest of the kind.
 * connectAnswer skips a null receiver or slot, so a caller can leave out the answers it does not
 * need.
 */
#include "dialogs/DesktopUtils.h"

#if !defined(SIGNER_OZM_BUILD)
#include "Config.h"
#include "dialogs/DesktopPopup.h"
#include "dialogs/DesktopPopupWindows.h"

#include <QQuickItem>
#include <QQuickView>

namespace {

using Kind = DesktopPopupWindows::Kind;
using Window = DesktopPopup::Window;

// webViewAuthorize compares this text as it stands, so a caller's slot has to be spelled the same,
// spaces included.
const char *const oauthDoneSlot = "1receiveOauthUri(QString)";

} // namespace

void DesktopUtils::createPasswordDialog(QObject *receiver, const char *slot, QString infoText, bool,
                                        QString title)
{
    // confirm is true here and false in askPasswordDialog, which gives prompts 250 and 200 high.
    passwordDialog(receiver, slot, infoText, true, title, false);
}

void DesktopUtils::askPasswordDialog(QObject *receiver, const char *slot, QString infoText,
                                     QString title)
{
    passwordDialog(receiver, slot, infoText, false, title, false);
}

void DesktopUtils::showWarningDialog(QString message, bool error, QString title, QObject *receiver,
                                     const char *acceptSlot, const char *rejectSlot,
                                     bool visibleButtonReject, QString acceptText,
                                     QString rejectText)
{
    QVariantMap properties{{QStringLiteral("message"), message},
                           {QStringLiteral("popupError"), error},
                           {QStringLiteral("popupTitle"), title},
                           {QStringLiteral("acceptText"), acceptText},
                           {QStringLiteral("rejectText"), rejectText}};
    // Without a receiver the property is not set and the scene keeps its own default.
    if (receiver)
        properties.insert(QStringLiteral("popupVisibleButtonReject"), visibleButtonReject);
    QQuickView *view = openWarning("Warning.qml", properties);
    QQuickItem *root = view->rootObject();
    // openWarning connected close to the view earlier, so the window closes first; if hiding it
    // has already released it, this slot finds no match and changes nothing.
    DesktopPopup::connectAnswer(root, "2close()", this, "1deleteWarningDialog()");
    DesktopPopup::connectAnswer(root, "2confirm()", receiver, acceptSlot);
    DesktopPopup::connectAnswer(root, "2reject()", receiver, rejectSlot);
    DesktopPopup::show(view);
}

void DesktopUtils::showWrongPasswordDialog(QString message, bool error, QString title,
                                           QObject *receiver, const char *confirmSlot,
                                           const char *rejectSlot, const char *tryAgainSlot)
{
    QVariantMap properties{{QStringLiteral("message"), message},
                           {QStringLiteral("popupError"), error},
                           {QStringLiteral("popupTitle"), title}};
    if (receiver)
        properties.insert(QStringLiteral("popupVisibleButtonReject"), true);
    // openWarning picks the 220-high window by this scene name, so renaming the scene means
    // changing the comparison there too.
    QQuickView *view = openWarning("WrongPassword.qml", properties);
    QQuickItem *root = view->rootObject();
    DesktopPopup::connectAnswer(root, "2close()", this, "1deleteWarningDialog()");
    DesktopPopup::connectAnswer(root, "2reject()", receiver, rejectSlot);
    DesktopPopup::connectAnswer(root, "2confirm()", receiver, confirmSlot);
    DesktopPopup::connectAnswer(root, "2tryAgain()", receiver, tryAgainSlot);
    DesktopPopup::show(view);
}

void DesktopUtils::showChooseCertAuth(QVector<QString> namesCerts, QObject *receiverObj,
                                      QString infoText)
{
    if (infoText.isEmpty())
        infoText = QStringLiteral("Escolha o certificado com o qual deseja autorizar a conexão");
    DesktopPopup::Setup setup;
    setup.scene = QStringLiteral("qrc:/qml/desktopPopups/ChooseCertAuthorizeDesktop.qml");
    setup.minimum = setup.maximum = QSize(350, 200);
    setup.window = Window::HideOnClose;
    QQuickView *view = DesktopPopup::create(setup);
    DesktopPopup::setRootProperties(view, {{QStringLiteral("_title"), QStringLiteral("Conexão")},
                                           {QStringLiteral("infoText"), infoText}});
    QQuickItem *root = view->rootObject();
    // A function written in QML takes its arguments as QVariant, hence the wrapped list. The call
    // comes before show, so the names are in place when the window appears.
    if (root)
        QMetaObject::invokeMethod(root, "readValues",
                                  Q_ARG(QVariant, QVariant::fromValue(QStringList(namesCerts))));
    DesktopPopup::connectAnswer(root, "2send(int)", receiverObj, "1selectCert(int)");
    DesktopPopup::connectAnswer(root, "2reject()", receiverObj, "1cancelSelection()");
    DesktopPopup::connectAnswer(root, "2close()", view, "1close()");
    m_windows->add(Kind::CertificateAuth, view);
    DesktopPopup::show(view);
}

void DesktopUtils::openImportChoice(const QString &scene, int height, QObject *importFlow, int kind)
{
    DesktopPopup::Setup setup;
    setup.scene = QStringLiteral("qrc:/qml/desktopPopups/") + scene;
    setup.minimum = setup.maximum = QSize(300, height);
    setup.window = Window::HideOnClose;
    // Put in the context before the scene loads. The context does not own importFlow, which must
    // stay alive as long as the window.
    setup.contextProperties.insert(QStringLiteral("importFlow"), QVariant::fromValue(importFlow));
    QQuickView *view = DesktopPopup::create(setup);
    DesktopPopup::connectAnswer(view->rootObject(), "2close()", view, "1close()");
    // kind arrives as an int because the header only forward-declares DesktopPopupWindows, so its
    // nested enum cannot be named there.
    m_windows->add(static_cast<Kind>(kind), view);
    DesktopPopup::show(view);
}

void DesktopUtils::OpenChooseCertType(QObject *importFlow)
{
    openImportChoice(QStringLiteral("ChooseCertTypeDesktop.qml"), 230, importFlow,
                     Kind::CertificateType);
}

void DesktopUtils::OpenChooseHSM(QObject *importFlow)
{
    openImportChoice(QStringLiteral("ChooseHSMDesktop.qml"), 200, importFlow, Kind::CloudProvider);
}

void DesktopUtils::webViewAuthorize(QString url, QObject *receiver, const char *doneSlot,
                                    const char *closingSlot, bool onboarding)
{
    DesktopPopup::Setup setup;
    setup.scene = QStringLiteral("qrc:/qml/WebViewAuthorize.qml");
    setup.minimum = QSize(500, 700);
    setup.maximum = QSize(1000, 700);
    // With this set, create uses 1000x700 only as the opening size: the user can enlarge the
    // window beyond it, but not shrink it below 500x700.
    setup.resizable = true;
    setup.titled = false;
    setup.contextProperties.insert(
        QStringLiteral("configModel"),
        QVariant::fromValue(static_cast<QObject *>(Config::getInstance())));
    QQuickView *view = DesktopPopup::create(setup);
    DesktopPopup::setRootProperties(
        view, {{QStringLiteral("url"), url}, {QStringLiteral("onboarding"), onboarding}});
    const char *closing = "2closing(QQuickCloseEvent*)";
    // Connection order is call order when the window closes: closingLoadingDialog, for the OAuth
    // slot only, then the receiver's slot, then the release in closingWebView.
    if (doneSlot && qstrcmp(doneSlot, oauthDoneSlot) == 0)
        DesktopPopup::connectAnswer(view, closing, this, "1closingLoadingDialog()");
    DesktopPopup::connectAnswer(view, closing, receiver, closingSlot);
    DesktopPopup::connectAnswer(view, closing, this, "1closingWebView()");
    QQuickItem *root = view->rootObject();
    DesktopPopup::connectAnswer(root, "2done(QString)", receiver, doneSlot);
    // The receiver gets the string first; then doneWebView, which Qt lets ignore the argument,
    // closes the window.
    DesktopPopup::connectAnswer(root, "2done(QString)", this, "1doneWebView()");
    m_windows->add(Kind::WebView, view);
    DesktopPopup::show(view);
}

void DesktopUtils::closingWebView()
{
    // Release only schedules the deletion, so the closing signal that led here can finish on a
    // live window.
    m_windows->release(Kind::WebView, m_windows->find(Kind::WebView, sender()));
}

void DesktopUtils::doneWebView()
{
    QQuickView *view = m_windows->find(Kind::WebView, sender());
    if (!view)
        return;
    // Cut before close(), or a finished authorization would also run the closing slots and report
    // a closed window to a receiver that already has its result.
    QObject::disconnect(view, SIGNAL(closing(QQuickCloseEvent *)), nullptr, nullptr);
    m_windows->release(Kind::WebView, view);
    view->close();
}

void DesktopUtils::deleteWarningDialog()
{
    m_windows->release(Kind::Warning, m_windows->find(Kind::Warning, sender()));
}

void DesktopUtils::deletePasswordDialog()
{
    // cancel is not connected to the view's close, so the scheduled deletion is what takes the
    // prompt off the screen.
    m_windows->release(Kind::Password, m_windows->find(Kind::Password, sender()));
}

void DesktopUtils::deleteCertificadosDialog()
{
    m_windows->release(Kind::Certificates, m_windows->find(Kind::Certificates, sender()));
}

void DesktopUtils::deleteExpiringWarningDialog()
{
    // A sender that belongs to no tracked expiring window gives null, which release ignores.
    m_windows->release(Kind::Expiring, m_windows->find(Kind::Expiring, sender()));
}
#endif

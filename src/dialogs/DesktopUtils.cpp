/*
 * Builds the password, loading, certificate, expiry and warning pop-ups on top of DesktopPopup.
 * They share one path: create loads the scene, setRootProperties fills it, connectAnswer ties the
 * scene's signals to slots, m_windows starts tracking the window and show opens it. The calls
 * return while the pop-up is still open, and the answer arrives later through the connected slot.
 * The leading 2 and 1 in the signatures are the prefixes that Qt's SIGNAL and SLOT macros add.
 */
#include "dialogs/DesktopUtils.h"

#include "Config.h"
#include "dialogs/DesktopPopup.h"
#include "dialogs/DesktopPopupWindows.h"

#include <QAbstractItemModel>
#include <QQuickItem>
#include <QQuickView>

namespace {

using Kind = DesktopPopupWindows::Kind;
using Window = DesktopPopup::Window;

// Windows of the choice pop-ups: hidden on close in Valmorinde, closed for
// real in signer-ozm. Either way they are released once hidden.
#if defined(SIGNER_OZM_BUILD)
constexpr Window choiceWindow = Window::Plain;
#else
constexpr Window choiceWindow = Window::HideOnClose;
#endif

// Equal minimum and maximum sizes keep the user from resizing the window. The scene is given by
// file name: Loading.qml becomes qrc:/qml/desktopPopups/Loading.qml.
DesktopPopup::Setup fixed(const char *scene, int width, int height, Window window)
{
    DesktopPopup::Setup setup;
    setup.scene = QStringLiteral("qrc:/qml/desktopPopups/") + QLatin1String(scene);
    setup.minimum = QSize(width, height);
    setup.maximum = QSize(width, height);
    setup.window = window;
    return setup;
}

} // namespace

// The tracker is this object's child, so Qt deletes it along with this object, and its destructor
// deletes the pop-ups still open.
DesktopUtils::DesktopUtils(QObject *parent)
    : Utils(parent), m_windows(new DesktopPopupWindows(this))
{
    // The images live in the core library's resources; the screens are compiled in.
    Q_INIT_RESOURCE(resources);
}

DesktopUtils::~DesktopUtils() = default;

// Returns the window unshown so that the caller can connect more answers first. The prompt is 250
// high when confirm is set and 200 otherwise. A scene that failed to load gives a null root, which
// connectAnswer turns down.
QQuickView *DesktopUtils::openPasswordPrompt(QObject *receiver, const char *slot,
                                             const QString &infoText, bool confirm,
                                             const QString &title)
{
    QQuickView *view =
        DesktopPopup::create(fixed("AskPassword.qml", 300, confirm ? 250 : 200, choiceWindow));
    DesktopPopup::setRootProperties(view, {{QStringLiteral("confirmPopup"), confirm},
                                           {QStringLiteral("popupMessage"), infoText},
                                           {QStringLiteral("popupTitle"), title}});
    QQuickItem *root = view->rootObject();
    DesktopPopup::connectAnswer(root, "2send(QString, bool)", receiver, slot);
    DesktopPopup::connectAnswer(root, "2close()", view, "1close()");
    m_windows->add(Kind::Password, view);
    return view;
}

QQuickView *DesktopUtils::openWarning(const char *scene, const QVariantMap &properties)
{
    const bool wrongPassword = qstrcmp(scene, "WrongPassword.qml") == 0;
    DesktopPopup::Setup setup = fixed(scene, 299, wrongPassword ? 220 : 199, Window::Plain);
    setup.maximum = wrongPassword ? QSize(400, 220) : QSize(300, 200);
    QQuickView *view = DesktopPopup::create(setup);
    // create opens the window at its maximum, which is 400x220 for the wrong-password scene; this
    // brings it back to 300x220, from where the user can widen it to 400. Other warnings stay at
    // 300x200.
    view->resize(300, wrongPassword ? 220 : 200);
    DesktopPopup::setRootProperties(view, properties);
    DesktopPopup::connectAnswer(view->rootObject(), "2close()", view, "1close()");
    m_windows->add(Kind::Warning, view);
    return view;
}

void DesktopUtils::passwordDialog(QObject *receiver, const char *slot, QString infoText,
                                  bool confirm, QString title, bool)
{
    QQuickView *view = openPasswordPrompt(receiver, slot, infoText, confirm, title);
#if !defined(SIGNER_OZM_BUILD)
    QQuickItem *root = view->rootObject();
    // Slots run in the order they were connected: the window is released first, then the receiver
    // hears of the cancel. Release only schedules the deletion, so the scene is still alive for
    // the second slot.
    DesktopPopup::connectAnswer(root, "2cancel()", this, "1deletePasswordDialog()");
    DesktopPopup::connectAnswer(root, "2cancel()", receiver, "1closeConnection()");
#endif
    DesktopPopup::show(view);
}

void DesktopUtils::showLoadingDialog(QString title, QString text)
{
    QQuickView *view = DesktopPopup::create(fixed("Loading.qml", 300, 180, Window::Plain));
    DesktopPopup::setRootProperties(
        view, {{QStringLiteral("popupTitle"), title}, {QStringLiteral("popupText"), text}});
    DesktopPopup::connectAnswer(view->rootObject(), "2cancel()", this, "1cancelLoadingDialog()");
    m_windows->add(Kind::Loading, view);
    DesktopPopup::show(view);
}

void DesktopUtils::loadingDialogUpdateText(QString text)
{
    // Updating and closing act on the loading window opened last: after two showLoadingDialog
    // calls, one close leaves the first window open.
    QQuickView *view = m_windows->latest(Kind::Loading);
    if (view)
        DesktopPopup::setRootProperties(view, {{QStringLiteral("popupText"), text}});
}

void DesktopUtils::closeLoadingDialog()
{
    QQuickView *view = m_windows->latest(Kind::Loading);
    if (!view)
        return;
    // Released before it is closed, so hidden no longer finds the window and schedules no second
    // deletion.
    m_windows->release(Kind::Loading, view);
    view->close();
}

void DesktopUtils::showCertificadosDialog(QObject *receiver, const char *slot, QString title,
                                          QAbstractItemModel *model)
{
    DesktopPopup::Setup setup = fixed("ChooseCert.qml", 400, 280, choiceWindow);
    // Set before create loads the scene, so its bindings can find the model. The context does not
    // own the model, which has to outlive the window.
    setup.contextProperties.insert(QStringLiteral("certificadoFilteredModel"),
                                   QVariant::fromValue(static_cast<QObject *>(model)));
    QQuickView *view = DesktopPopup::create(setup);
    DesktopPopup::setRootProperties(view, {{QStringLiteral("popupTitle"), title}});
    QQuickItem *root = view->rootObject();
    DesktopPopup::connectAnswer(root, "2send(QString)", receiver, slot);
    DesktopPopup::connectAnswer(root, "2close()", view, "1close()");
#if !defined(SIGNER_OZM_BUILD)
    // Runs after the view's own close; if hiding has already released the window, the slot finds
    // no match and changes nothing.
    DesktopPopup::connectAnswer(root, "2close()", this, "1deleteCertificadosDialog()");
#endif
    m_windows->add(Kind::Certificates, view);
    DesktopPopup::show(view);
}

void DesktopUtils::showExpiringWarningDialog(QString message, QString serial)
{
    QQuickView *view = DesktopPopup::create(fixed("ExpiringWarning.qml", 300, 200, choiceWindow));
    DesktopPopup::setRootProperties(
        view, {{QStringLiteral("popupMessage"), message}, {QStringLiteral("popupSerial"), serial}});
    QQuickItem *root = view->rootObject();
    DesktopPopup::connectAnswer(root, "2send(QString, bool)", this,
                                "1expiringWarningClosed(QString, bool)");
    DesktopPopup::connectAnswer(root, "2close()", view, "1close()");
    m_windows->add(Kind::Expiring, view);
    DesktopPopup::show(view);
}

#if defined(SIGNER_OZM_BUILD)
void DesktopUtils::showWarningDialog(QString message, bool error, QString title, QObject *receiver,
                                     const char *slot)
{
    // The reject button follows whether there is a receiver, though only confirm is connected to
    // it; a null slot leaves confirm unconnected too.
    QQuickView *view = openWarning(
        "Warning.qml", {{QStringLiteral("message"), message},
                        {QStringLiteral("popupError"), error},
                        {QStringLiteral("popupTitle"), title},
                        {QStringLiteral("popupVisibleButtonReject"), receiver != nullptr}});
    DesktopPopup::connectAnswer(view->rootObject(), "2confirm()", receiver, slot);
    DesktopPopup::show(view);
}
#endif

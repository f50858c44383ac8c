#include "dialogs/DesktopPopup.h"

#include "dialogs/QuickView.h"

#include <QGuiApplication>
#include <QMetaObject>
#include <QQmlContext>
#include <QQuickItem>
#include <QScreen>

const QString DesktopPopup::productName = QStringLiteral("Valmorinde");

namespace {

bool hasMethod(const QMetaObject *meta, const char *method)
{
    const QByteArray normalized = QMetaObject::normalizedSignature(method + 1);
    return meta->indexOfMethod(normalized.constData()) >= 0;
}

// A dialog's title bar: its title and a close button, nothing to minimise or
// maximise it with.
constexpr Qt::WindowFlags kDialogFlags =
    Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;

// While a modal window shows, the keyboard focus never stays on the main
// window it blocks: a click there (Qt activates a window on any click), a later
// launch or the tray hands the focus on to the modal window, brought to the
// front. Installed once per application: the guard is the application's child
// of that name.
void installFocusFollowsModalWindow()
{
    static const QString name = QStringLiteral("focusFollowsModalWindow");
    QCoreApplication *application = QCoreApplication::instance();
    if (!application || application->findChild<QObject *>(name, Qt::FindDirectChildrenOnly))
        return;
    auto *guard = new QObject(application);
    guard->setObjectName(name);
    QObject::connect(qGuiApp, &QGuiApplication::focusWindowChanged, guard, [](QWindow *focus) {
        if (focus && focus == DesktopPopup::mainWindow())
            DesktopPopup::raisePopups();
    });
}

} // namespace

QWindow *DesktopPopup::mainWindow()
{
    const QWindowList windows = QGuiApplication::topLevelWindows();
    for (QWindow *window : windows) {
        if (window->objectName() == QLatin1String("MainWindow"))
            return window;
    }
    return nullptr;
}

void DesktopPopup::placeOverMainWindow(QWindow *window)
{
    QWindow *main = mainWindow();
    if (main == window)
        return;
    window->setFlags(kDialogFlags);
    window->setTransientParent(main);
    const bool overMain = main && main->isVisible() && main->windowState() != Qt::WindowMinimized;
    QScreen *screen = main ? main->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // Client areas centred on each other: the title bars, alike, line up
    // the frames too, whose size the window manager tells only once shown.
    const QRect area = overMain ? main->geometry() : screen->availableGeometry();
    QRect client(QPoint(), window->size());
    client.moveCenter(area.center());
    // Whole on the screen, even over a main window that is partly off it.
    const QRect screenArea = screen->availableGeometry();
    client.moveLeft(
        qBound(screenArea.left(), client.left(), screenArea.right() - client.width() + 1));
    client.moveTop(
        qBound(screenArea.top(), client.top(), screenArea.bottom() - client.height() + 1));
    window->setPosition(client.topLeft());
    installFocusFollowsModalWindow();
}

void DesktopPopup::keepFocusOnModalWindows()
{
    installFocusFollowsModalWindow();
}

void DesktopPopup::raisePopups()
{
    QWindow *popup = QGuiApplication::modalWindow();
    if (!popup || popup == mainWindow() || !popup->isVisible())
        return;
    if (popup->windowState() == Qt::WindowMinimized)
        popup->showNormal();
    popup->raise();
    popup->requestActivate();
}

QQuickView *DesktopPopup::create(const Setup &setup)
{
    QQuickView *view = setup.window == Window::HideOnClose ? new QuickView : new QQuickView;
    for (auto it = setup.contextProperties.cbegin(); it != setup.contextProperties.cend(); ++it)
        view->rootContext()->setContextProperty(it.key(), it.value());
    view->setResizeMode(QQuickView::SizeRootObjectToView);
    view->setSource(QUrl(setup.scene));
    if (setup.titled)
        view->setTitle(productName);
    if (setup.minimum.isValid())
        view->setMinimumSize(setup.minimum);
    if (setup.maximum.isValid()) {
        if (!setup.resizable)
            view->setMaximumSize(setup.maximum);
        view->resize(setup.maximum);
    }
    return view;
}

void DesktopPopup::setRootProperties(QQuickView *view, const QVariantMap &properties)
{
    QQuickItem *root = view->rootObject();
    if (!root)
        return;
    for (auto it = properties.cbegin(); it != properties.cend(); ++it)
        root->setProperty(it.key().toUtf8().constData(), it.value());
}

bool DesktopPopup::connectAnswer(QObject *sender, const char *signal, QObject *receiver,
                                 const char *slot)
{
    if (!sender || !receiver || !slot || !signal)
        return false;
    if (!hasMethod(sender->metaObject(), signal) || !hasMethod(receiver->metaObject(), slot))
        return false;
    return QObject::connect(sender, signal, receiver, slot);
}

void DesktopPopup::show(QQuickView *view)
{
    view->setModality(Qt::ApplicationModal);
    placeOverMainWindow(view);
    view->show();
    view->raise();
    view->requestActivate();
}

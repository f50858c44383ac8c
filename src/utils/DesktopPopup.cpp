/*
 * Builds a QML window from a Setup, fills in its root properties, connects its answers and shows
 * it. create comes first, since the root object exists only once the scene has loaded.
 */
#include "utils/DesktopPopup.h"

#include "utils/QuickView.h"

#include <QMetaObject>
#include <QQmlContext>
#include <QQuickItem>

const QString DesktopPopup::productName = QStringLiteral("Valmorinde");

namespace {

// Skips the digit that SIGNAL and SLOT put in front: "2closed()" is looked up as closed().
// Normalizing removes differences in spacing.
bool hasMethod(const QMetaObject *meta, const char *method)
{
    const QByteArray normalized = QMetaObject::normalizedSignature(method + 1);
    return meta->indexOfMethod(normalized.constData()) >= 0;
}

} // namespace

QQuickView *DesktopPopup::create(const Setup &setup)
{
    QQuickView *view = setup.window == Window::HideOnClose ? new QuickView : new QQuickView;
    // Set before setSource, because the scene's bindings read these names while it loads.
    for (auto it = setup.contextProperties.cbegin(); it != setup.contextProperties.cend(); ++it)
        view->rootContext()->setContextProperty(it.key(), it.value());
    view->setResizeMode(QQuickView::SizeRootObjectToView);
    view->setSource(QUrl(setup.scene));
    if (setup.titled)
        view->setTitle(productName);
    if (setup.minimum.isValid())
        view->setMinimumSize(setup.minimum);
    // A resizable window gets only the opening size; otherwise the same size is also its upper
    // limit.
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
    // The value 2 is Qt::ApplicationModal. It is set before show, as a visible window doesn't take
    // a new modality.
    view->setProperty("modality", 2);
    view->show();
    view->raise();
}

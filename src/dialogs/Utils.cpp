/*
 * Shows the main window's QML dialogs by driving objects found by name. Most requests take one
 * path: look up the object, set its properties, drop the connections of the previous request,
 * connect the new receiver and invoke the opening method. The dialog objects are reused, so
 * without the disconnect an earlier receiver would also get the new answer. If the object is not
 * found, the request ends silently and the receiver hears nothing. setEngine() must be called and
 * the main QML loaded first, because lookups start at the engine's first root object.
 */
#include "dialogs/Utils.h"

#include "dialogs/StatusBar.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QVariant>
#include <QVariantMap>
#include <QWindow>

Utils::Utils(QObject *parent) : QObject(parent) {}

Utils::~Utils() = default;

void Utils::setEngine(QQmlApplicationEngine *engine)
{
    // The engine is kept as a plain pointer and not owned, so it must outlive the calls that look
    // up dialogs.
    m_engine = engine;
}

namespace {

// Every program and test that has the dialog layer can load the screens.
void registerScreenTypes()
{
    StatusBar::registerType();
}

} // namespace

// Qt runs this while the application object is being constructed, so the type is registered before
// an engine created afterwards loads QML that imports it.
Q_COREAPP_STARTUP_FUNCTION(registerScreenTypes)

QObject *Utils::mainWindow() const
{
    // There are no root objects until a QML file has loaded successfully, so callers must expect
    // null during startup.
    if (!m_engine || m_engine->rootObjects().isEmpty())
        return nullptr;
    return m_engine->rootObjects().constFirst();
}

// Looks at top-level windows only, so a dialog drawn inside the main window does not count. Menus
// and tooltips are windows too but are passed over: the main window plus a tooltip gives false,
// while a visible file chooser beside it gives true. With no main window yet, another visible
// window is enough for true.
bool Utils::dialogOpen() const
{
    const QObject *main = mainWindow();
    const QWindowList windows = QGuiApplication::topLevelWindows();
    for (const QWindow *window : windows) {
        const Qt::WindowType type = window->type();
        if (window != main && window->isVisible() && type != Qt::Popup && type != Qt::ToolTip)
            return true;
    }
    return false;
}

QObject *Utils::findWindowObject(const char *objectName) const
{
    QObject *root = mainWindow();
    if (!root)
        return nullptr;
    return root->findChild<QObject *>(QString::fromLatin1(objectName));
}

// Signal and slot strings carry the prefixes that Qt's SIGNAL and SLOT macros add, "2" and "1".
// They are matched at run time, so a misspelt name or incompatible parameters give a warning and
// no connection instead of a build error. The slot may take fewer arguments than the signal sends.
// The dialog itself must not be null.
void Utils::connectAnswer(QObject *dialog, const char *signal, QObject *receiver, const char *slot)
{
    if (!receiver || !slot)
        return;
    QObject::connect(dialog, signal, receiver, slot);
}

void Utils::invoke(QObject *object, const char *method)
{
    // The method is looked up by name at run time and the result is dropped, so renaming a QML
    // function breaks the call without a build error.
    QMetaObject::invokeMethod(object, method);
}

void Utils::invoke(QObject *object, const char *method, const QVariant &argument)
{
    // Untyped parameters of QML functions are QVariant to the meta-object system, so the argument
    // must be passed as QVariant for the call to match.
    QMetaObject::invokeMethod(object, method, Q_ARG(QVariant, argument));
}

void Utils::createPasswordDialog(QObject *receiver, const char *slot, QString infoText,
                                 bool biometryAvailable, QString title)
{
    // This and askPasswordDialog() differ only in the confirm flag and in biometry, which the
    // latter turns off. Both go through the virtual passwordDialog(), so overriding that one
    // covers both.
    passwordDialog(receiver, slot, infoText, true, title, biometryAvailable);
}

void Utils::askPasswordDialog(QObject *receiver, const char *slot, QString infoText, QString title)
{
    passwordDialog(receiver, slot, infoText, false, title, false);
}

void Utils::passwordDialog(QObject *receiver, const char *slot, QString infoText, bool confirm,
                           QString title, bool biometryAvailable)
{
    QObject *dialog = findWindowObject("AskforPassword");
    if (!dialog)
        return;
    dialog->setProperty("infoText", infoText);
    dialog->setProperty("confirm", confirm);
    dialog->setProperty("_title", title);
    dialog->setProperty("biometryAvailable", biometryAvailable);
    // A request made while an earlier one is unanswered takes the dialog over, and the earlier
    // receiver gets no answer. This happens even when the new receiver is null.
    QObject::disconnect(dialog, nullptr, nullptr, nullptr);
    connectAnswer(dialog, "2send(QString, bool)", receiver, slot);
#if defined(SIGNER_OZM_BUILD)
    invoke(dialog, "open");
#else
    invoke(dialog, "askOpen");
#endif
}

#if defined(SIGNER_OZM_BUILD)
void Utils::showWarningDialog(QString message, bool error, QString title, QObject *receiver,
                              const char *slot)
{
    QObject *dialog = findWindowObject("GeneralWarning");
    if (!dialog)
        return;
    dialog->setProperty("warningText", message);
    dialog->setProperty("_title", title);
    dialog->setProperty("error", error);
    QObject::disconnect(dialog, nullptr, nullptr, nullptr);
    connectAnswer(dialog, "2confirm()", receiver, slot);
    invoke(dialog, "open");
}
#else
void Utils::showWarningDialog(QString message, bool error, QString title, QObject *receiver,
                              const char *acceptSlot, const char *rejectSlot,
                              bool visibleButtonReject, QString acceptText, QString rejectText)
{
    QObject *dialog = findWindowObject("GeneralWarning");
    if (!dialog)
        return;
    dialog->setProperty("warningText", message);
    dialog->setProperty("_title", title);
    dialog->setProperty("error", error);
    // Button texts are set on each call because the dialog keeps its properties: labels from an
    // earlier warning would otherwise show again.
    dialog->setProperty("buttonAcceptText", acceptText);
    dialog->setProperty("buttonRejectText", rejectText);
    if (receiver)
        dialog->setProperty("visibleButtonReject", visibleButtonReject);
    QObject::disconnect(dialog, nullptr, nullptr, nullptr);
    connectAnswer(dialog, "2confirm()", receiver, acceptSlot);
    connectAnswer(dialog, "2reject()", receiver, rejectSlot);
    invoke(dialog, "open");
}

void Utils::showWrongPasswordDialog(QString message, bool error, QString title, QObject *receiver,
                                    const char *confirmSlot, const char *rejectSlot,
                                    const char *tryAgainSlot)
{
    Q_UNUSED(rejectSlot)
    QObject *dialog = findWindowObject("WrongPassword");
    if (!dialog)
        return;
    dialog->setProperty("warningText", message);
    dialog->setProperty("_title", title);
    dialog->setProperty("error", error);
    QObject::disconnect(dialog, nullptr, nullptr, nullptr);
    connectAnswer(dialog, "2confirm()", receiver, confirmSlot);
    // The receiver must declare a closeConnection() slot for the reject answer; the other two
    // answers go to the slots named by the caller.
    connectAnswer(dialog, "2reject()", receiver, "1closeConnection()");
    connectAnswer(dialog, "2tryAgain()", receiver, tryAgainSlot);
    invoke(dialog, "open");
}

// The answer slots are fixed here: the receiver must declare selectCert(int) and
// cancelSelection(). An empty infoText selects the default question.
void Utils::showChooseCertAuth(QVector<QString> namesCerts, QObject *receiverObj, QString infoText)
{
    QObject *dialog = findWindowObject("ChooseCertAuthorizeDialog");
    if (!dialog)
        return;
    if (infoText.isEmpty())
        infoText = QStringLiteral("Escolha o certificado com o qual deseja autorizar a conexão");
    dialog->setProperty("infoText", infoText);
    dialog->setProperty("_title", QStringLiteral("Conexão"));
    // The names are handed over before openChoice, so the dialog has its list when it appears.
    invoke(dialog, "readValues", QVariant::fromValue(namesCerts));
    QObject::disconnect(dialog, nullptr, nullptr, nullptr);
    connectAnswer(dialog, "2send(int)", receiverObj, "1selectCert(int)");
    connectAnswer(dialog, "2reject()", receiverObj, "1cancelSelection()");
    invoke(dialog, "openChoice");
}
#endif

void Utils::showLoadingDialog(QString title, QString text)
{
    QObject *dialog = findWindowObject("LoadingDialog");
    if (!dialog)
        return;
    dialog->setProperty("_title", title);
    dialog->setProperty("_text", text);
    // Only this object's own cancel connection is removed. Without that, showing the dialog twice
    // would connect it twice, and one click would emit loadingCancelled twice.
    QObject::disconnect(dialog, SIGNAL(cancel()), this, SLOT(cancelLoadingDialog()));
    connectAnswer(dialog, "2cancel()", this, "1cancelLoadingDialog()");
    invoke(dialog, "open");
}

void Utils::cancelLoadingDialog()
{
    qInfo().noquote() << "Espera cancelada pelo usuário";
    // Closing comes before the signal, so a listener that shows a new loading dialog at once does
    // not have it closed again.
    closeLoadingDialog();
    emit loadingCancelled();
}

void Utils::loadingDialogUpdateText(QString text)
{
    if (QObject *dialog = findWindowObject("LoadingDialog"))
        dialog->setProperty("_text", text);
}

void Utils::closeLoadingDialog()
{
    if (QObject *dialog = findWindowObject("LoadingDialog"))
        invoke(dialog, "close");
}

// The chosen entry comes back as one string through send(QString), so the slot must accept a
// QString or no argument. The model is not used in this implementation.
void Utils::showCertificadosDialog(QObject *receiver, const char *slot, QString title,
                                   QAbstractItemModel *model)
{
    Q_UNUSED(model)
    QObject *dialog = findWindowObject("CertificadoDialog");
    if (!dialog)
        return;
    dialog->setProperty("_title", title);
    QObject::disconnect(dialog, nullptr, nullptr, nullptr);
    connectAnswer(dialog, "2send(QString)", receiver, slot);
    invoke(dialog, "open");
}

void Utils::showExpiringWarningDialog(QString message, QString serial)
{
    QObject *dialog = findWindowObject("ExpiringWarning");
    if (!dialog)
        return;
    dialog->setProperty("warningText", message);
    dialog->setProperty("serial", serial);
    QObject::disconnect(dialog, nullptr, nullptr, nullptr);
    // The answer returns to this object and not to a caller's receiver, since
    // expiringWarningClosed() moves the queue on.
    connectAnswer(dialog, "2send(QString, bool)", this, "1expiringWarningClosed(QString, bool)");
    invoke(dialog, "open");
}

#if defined(SIGNER_OZM_BUILD)
void Utils::saveFile(QByteArray content, QString originalDocumentName)
{
    Q_UNUSED(content)
    Q_UNUSED(originalDocumentName)
}
#else
void Utils::hideMainWindow()
{
    if (QObject *window = mainWindow())
        invoke(window, "hide");
}

void Utils::OpenChooseCertType(QObject *importFlow)
{
    Q_UNUSED(importFlow)
}

void Utils::OpenChooseHSM(QObject *importFlow)
{
    Q_UNUSED(importFlow)
}

// A no-op in this class: neither signatureFileSaved nor signatureFileNotSaved is emitted, so a
// caller waiting for one needs an override that saves.
void Utils::saveFile(QByteArray content, QString originalDocumentName, QString alias)
{
    Q_UNUSED(content)
    Q_UNUSED(originalDocumentName)
    Q_UNUSED(alias)
}

void Utils::savePDF(QByteArray content, QString originalDocumentName, QString alias)
{
    Q_UNUSED(content)
    Q_UNUSED(originalDocumentName)
    Q_UNUSED(alias)
}

void Utils::webViewAuthorize(QString url, QObject *receiver, const char *doneSlot,
                             const char *closingSlot, bool onboarding)
{
    Q_UNUSED(onboarding)
    QObject *view = findWindowObject("webViewWindow");
    if (!view)
        return;
    QObject::disconnect(view, nullptr, nullptr, nullptr);
    connectAnswer(view, "2done(QString)", receiver, doneSlot);
    connectAnswer(view, "2forcedClose()", receiver, closingSlot);
    // Opening the page comes last, so a done or forcedClose signal raised while it loads already
    // has its receiver.
    invoke(view, "webOpen", url);
}

void Utils::closingLoadingDialog()
{
    // Goes through the virtual closeLoadingDialog(), so an override of that method also serves
    // this slot; hidingMainWindow() does the same with hideMainWindow().
    closeLoadingDialog();
}

void Utils::closingWebView() {}

void Utils::doneWebView() {}

void Utils::hidingMainWindow()
{
    hideMainWindow();
}

void Utils::writePDF(QUrl fileUrl, QString sufix)
{
    Q_UNUSED(fileUrl)
    Q_UNUSED(sufix)
}

void Utils::deleteWarningDialog() {}

void Utils::deleteWrongPasswordDialog(QObject *dialog)
{
    // Deletion waits for the event loop, so this slot can be called from one of the dialog's own
    // signals. Null is accepted.
    if (dialog)
        dialog->deleteLater();
}

void Utils::deletePasswordDialog() {}

void Utils::deleteCertificadosDialog() {}

void Utils::deleteExpiringWarningDialog() {}
#endif

void Utils::writeFile(QUrl fileUrl, QString sufix)
{
    Q_UNUSED(fileUrl)
    Q_UNUSED(sufix)
}

// The page string is passed on unchecked to the QML stack's pushView; without a "StackView" object
// the call does nothing.
void Utils::stackViewPush(QString page)
{
    if (QObject *stack = findWindowObject("StackView"))
        invoke(stack, "pushView", page);
}

void Utils::chooseCertToImport(QObject *receiver, const char *slot)
{
    QObject *popup = findWindowObject("chooseCertToImportPopup");
    if (!popup)
        return;
    QObject::disconnect(popup, nullptr, nullptr, nullptr);
    // The slot receives the int and the string of the clicked signal, so its parameters must match
    // them in that order.
    connectAnswer(popup, "2clicked(int, QString)", receiver, slot);
    invoke(popup, "open");
}

/*
 * Replaces the dialogs with a log of calls plus queues of scripted replies. A dialog request is
 * first recorded, then takes the next reply from its queue, if there is one, and passes it through
 * answer() to invokeSlot(), which finds the receiver's method by its text signature and calls it.
 * Saves take no queue: endSave() emits the outcome signal before the request returns. Replies must
 * be queued before the code under test opens the dialog, because a request that finds its queue
 * empty is not answered later.
 */
#include "FakeUtils.h"

#include "dialogs/UtilsFactory.h"

#include <QMetaMethod>
#include <QUrl>

namespace {

// Copies the characters, so the log doesn't depend on the caller's buffer. A null slot becomes an
// invalid QVariant, which reads back as empty text.
QVariant slotText(const char *slot)
{
    return slot ? QVariant(QString::fromLatin1(slot)) : QVariant();
}

// Stores the bare pointer without owning it; compare it with a live object rather than
// dereferencing it, since the receiver may be gone when the log is read.
QVariant objectArg(QObject *object)
{
    return QVariant::fromValue(object);
}

} // namespace

FakeUtils::FakeUtils(QObject *parent) : Utils(parent) {}

FakeUtils::~FakeUtils()
{
    // A fake that was never installed must leave the factory alone, or it would remove another
    // object's registration.
    if (m_installed)
        UtilsFactory::setUtilsForTesting(nullptr);
}

void FakeUtils::install()
{
    UtilsFactory::setUtilsForTesting(this);
    m_installed = true;
}

QStringList FakeUtils::operations() const
{
    QStringList names;
    for (const Call &call : m_calls)
        names << call.operation;
    return names;
}

int FakeUtils::count(const QString &operation) const
{
    return operations().count(operation);
}

FakeUtils::Call FakeUtils::last(const QString &operation) const
{
    // Searches from the newest call backwards, so repeated operations yield the most recent one.
    for (auto it = m_calls.crbegin(); it != m_calls.crend(); ++it) {
        if (it->operation == operation)
            return *it;
    }
    return {};
}

QString FakeUtils::argument(const QString &operation, int index) const
{
    // An unknown operation gives an empty argument list and value() accepts an index out of range,
    // so both cases end as an empty string. For example, index 1 of saveFile is the original
    // document name.
    return last(operation).arguments.value(index).toString();
}

QStringList FakeUtils::warningMessages() const
{
    QStringList messages;
    for (const Call &call : m_calls) {
        // Wrong-password dialogs are recorded under another operation name and are not included
        // here.
        if (call.operation == QLatin1String("showWarningDialog"))
            messages << call.arguments.value(0).toString();
    }
    return messages;
}

// One queue feeds all three password dialogs, so passwords go out in the order the dialogs open,
// whichever kind they are.
void FakeUtils::addPassword(const QString &password, bool biometry)
{
    m_passwords.enqueue({password, biometry});
}

// Shared by the warning dialog and, where it is built, the wrong-password dialog.
void FakeUtils::addWarningAnswer(Answer answer)
{
    m_warningAnswers.enqueue(answer);
}

void FakeUtils::addCertificateChoice(int index)
{
    m_certificateChoices.enqueue(index);
}

void FakeUtils::addCertificateSerial(const QString &serial)
{
    m_certificateSerials.enqueue(serial);
}

void FakeUtils::addExpiringAnswer(bool dontWarnAgain)
{
    m_expiringAnswers.enqueue(dontWarnAgain);
}

bool FakeUtils::invokeSlot(QObject *receiver, const char *slot, const QVariantList &arguments,
                           Qt::ConnectionType type)
{
    if (!receiver || !slot || !*slot)
        return false;
    // SLOT() puts a digit before the signature: "1selectCert(int)" is looked up as
    // "selectCert(int)". Text without the digit works too.
    const char *signature = (*slot >= '0' && *slot <= '9') ? slot + 1 : slot;
    const QMetaObject *meta = receiver->metaObject();
    const int index = meta->indexOfMethod(QMetaObject::normalizedSignature(signature).constData());
    if (index < 0) {
        qWarning("FakeUtils: %s has no slot %s", meta->className(), signature);
        return false;
    }
    const QMetaMethod method = meta->method(index);
    const int taken = method.parameterCount();
    // A slot may take fewer arguments than offered but not more: of the two password arguments, a
    // slot taking (QString) gets the text alone, and one with three parameters is refused. Ten is
    // the most that QMetaMethod::invoke() accepts.
    if (taken > arguments.size() || taken > 10)
        return false;
    QVariantList values;
    for (int i = 0; i < taken; ++i) {
        QVariant value = arguments.at(i);
        // The invocation reads raw memory as the parameter's type, so the variant must hold
        // exactly that type first.
        value.convert(method.parameterMetaType(i));
        values << value;
    }
    // These hold pointers into values, so they are filled in a second loop, once the list has
    // stopped growing; an append could move the elements. Entries left at their default mark the
    // end of the arguments.
    QGenericArgument args[10];
    for (int i = 0; i < taken; ++i)
        args[i] = QGenericArgument(method.parameterMetaType(i).name(), values.at(i).constData());
    // With a queued connection Qt copies the arguments before returning, so the locals may go out
    // of scope. True then means the call was posted, not that the slot has run.
    return method.invoke(receiver, type, args[0], args[1], args[2], args[3], args[4], args[5],
                         args[6], args[7], args[8], args[9]);
}

void FakeUtils::record(const QString &operation, const QVariantList &arguments)
{
    m_calls.append({operation, arguments});
}

// The result of invokeSlot() is dropped, so a reply aimed at a null or empty slot is used up
// without effect.
void FakeUtils::answer(QObject *receiver, const char *slot, const QVariantList &arguments)
{
    invokeSlot(receiver, slot, arguments, m_direct ? Qt::DirectConnection : Qt::QueuedConnection);
}

FakeUtils::Answer FakeUtils::nextWarningAnswer()
{
    // The default is not consumed and serves every request made while the queue is empty.
    return m_warningAnswers.isEmpty() ? m_defaultWarningAnswer : m_warningAnswers.dequeue();
}

void FakeUtils::createPasswordDialog(QObject *receiver, const char *slot, QString infoText,
                                     bool biometryAvailable, QString title)
{
    // Recording comes before answering: with direct answers the slot may open further dialogs, and
    // these must appear after this one in the log.
    record(QStringLiteral("createPasswordDialog"),
           {objectArg(receiver), slotText(slot), infoText, biometryAvailable, title});
    // Without a receiver the password stays queued for the next dialog.
    if (receiver && !m_passwords.isEmpty()) {
        // Taken off the queue before the slot runs, so a password dialog opened from within that
        // slot gets the following password.
        const Password password = m_passwords.dequeue();
        answer(receiver, slot, {password.text, password.biometry});
    }
}

void FakeUtils::askPasswordDialog(QObject *receiver, const char *slot, QString infoText,
                                  QString title)
{
    record(QStringLiteral("askPasswordDialog"),
           {objectArg(receiver), slotText(slot), infoText, title});
    if (receiver && !m_passwords.isEmpty()) {
        const Password password = m_passwords.dequeue();
        answer(receiver, slot, {password.text, password.biometry});
    }
}

void FakeUtils::passwordDialog(QObject *receiver, const char *slot, QString infoText, bool confirm,
                               QString title, bool biometryAvailable)
{
    record(QStringLiteral("passwordDialog"),
           {objectArg(receiver), slotText(slot), infoText, confirm, title, biometryAvailable});
    if (receiver && !m_passwords.isEmpty()) {
        const Password password = m_passwords.dequeue();
        answer(receiver, slot, {password.text, password.biometry});
    }
}

void FakeUtils::showLoadingDialog(QString title, QString text)
{
    record(QStringLiteral("showLoadingDialog"), {title, text});
    m_loadingTexts.append(text);
}

void FakeUtils::loadingDialogUpdateText(QString text)
{
    record(QStringLiteral("loadingDialogUpdateText"), {text});
    // Only the newest indicator changes. With none open, the update is recorded and otherwise
    // ignored.
    if (!m_loadingTexts.isEmpty())
        m_loadingTexts.last() = text;
}

void FakeUtils::closeLoadingDialog()
{
    record(QStringLiteral("closeLoadingDialog"), {});
    if (!m_loadingTexts.isEmpty())
        m_loadingTexts.removeLast();
}

void FakeUtils::endSave(const QString &path)
{
    // Emitted directly, whatever setDirectAnswers() says. The flag of signatureFileNotSaved is
    // true for a cancelled save and false for a failed one.
    if (m_saveOutcome == SaveOutcome::Saved)
        emit signatureFileSaved(path);
    else
        emit signatureFileNotSaved(m_saveOutcome == SaveOutcome::Cancelled);
}

void FakeUtils::showCertificadosDialog(QObject *receiver, const char *slot, QString title,
                                       QAbstractItemModel *model)
{
    // The model is stored as void *, so read it back with value<void *>().
    record(QStringLiteral("showCertificadosDialog"),
           {objectArg(receiver), slotText(slot), title,
            QVariant::fromValue(static_cast<void *>(model))});
    if (receiver && !m_certificateSerials.isEmpty())
        answer(receiver, slot, {m_certificateSerials.dequeue()});
}

void FakeUtils::writeFile(QUrl fileUrl, QString sufix)
{
    record(QStringLiteral("writeFile"), {fileUrl, sufix});
}

void FakeUtils::showExpiringWarningDialog(QString message, QString serial)
{
    record(QStringLiteral("showExpiringWarningDialog"), {message, serial});
    // This dialog has no receiver argument, so the reply goes to this object's own
    // expiringWarningClosed, with the serial it was asked about.
    if (!m_expiringAnswers.isEmpty())
        answer(this, "1expiringWarningClosed(QString,bool)", {serial, m_expiringAnswers.dequeue()});
}

#if defined(SIGNER_OZM_BUILD)
void FakeUtils::showWarningDialog(QString message, bool error, QString title, QObject *receiver,
                                  const char *slot)
{
    record(QStringLiteral("showWarningDialog"),
           {message, error, title, objectArg(receiver), slotText(slot)});
    // Any reply other than Accept is consumed and leaves the dialog unanswered, as there is no
    // reject slot here.
    if (receiver && nextWarningAnswer() == Answer::Accept)
        answer(receiver, slot, {});
}

void FakeUtils::saveFile(QByteArray content, QString originalDocumentName)
{
    record(QStringLiteral("saveFile"), {content, originalDocumentName});
    // Nothing is written to disk; the reported path is the name plus a suffix, such as
    // contract.pdf.p7m.
    endSave(originalDocumentName + QStringLiteral(".p7m"));
}
#else
void FakeUtils::showWarningDialog(QString message, bool error, QString title, QObject *receiver,
                                  const char *acceptSlot, const char *rejectSlot,
                                  bool visibleButtonReject, QString acceptText, QString rejectText)
{
    record(QStringLiteral("showWarningDialog"),
           {message, error, title, objectArg(receiver), slotText(acceptSlot), slotText(rejectSlot),
            visibleButtonReject, acceptText, rejectText});
    if (!receiver)
        return;
    // Fetched once into a variable because each call may dequeue. None and TryAgain match no
    // branch and leave the dialog unanswered.
    const Answer reply = nextWarningAnswer();
    if (reply == Answer::Accept)
        answer(receiver, acceptSlot, {});
    else if (reply == Answer::Reject)
        answer(receiver, rejectSlot, {});
}

void FakeUtils::showWrongPasswordDialog(QString message, bool error, QString title,
                                        QObject *receiver, const char *confirmSlot,
                                        const char *rejectSlot, const char *tryAgainSlot)
{
    record(QStringLiteral("showWrongPasswordDialog"),
           {message, error, title, objectArg(receiver), slotText(confirmSlot), slotText(rejectSlot),
            slotText(tryAgainSlot)});
    if (!receiver)
        return;
    const Answer reply = nextWarningAnswer();
    if (reply == Answer::Accept)
        answer(receiver, confirmSlot, {});
    else if (reply == Answer::Reject)
        answer(receiver, rejectSlot, {});
    else if (reply == Answer::TryAgain)
        answer(receiver, tryAgainSlot, {});
}

void FakeUtils::showChooseCertAuth(QVector<QString> namesCerts, QObject *receiverObj,
                                   QString infoText)
{
    record(QStringLiteral("showChooseCertAuth"),
           {QStringList(namesCerts), objectArg(receiverObj), infoText});
    if (!receiverObj || m_certificateChoices.isEmpty())
        return;
    // The index is passed on without comparing it to the number of names, so the script must
    // choose one that fits the list. Any negative value cancels.
    const int index = m_certificateChoices.dequeue();
    if (index < 0)
        answer(receiverObj, "1cancelSelection()", {});
    else
        answer(receiverObj, "1selectCert(int)", {index});
}

void FakeUtils::hideMainWindow()
{
    record(QStringLiteral("hideMainWindow"), {});
}

void FakeUtils::OpenChooseCertType(QObject *importFlow)
{
    record(QStringLiteral("OpenChooseCertType"),
           {QVariant::fromValue(static_cast<void *>(importFlow))});
}

void FakeUtils::OpenChooseHSM(QObject *importFlow)
{
    record(QStringLiteral("OpenChooseHSM"), {QVariant::fromValue(static_cast<void *>(importFlow))});
}

void FakeUtils::resetMasterPassword()
{
    record(QStringLiteral("resetMasterPassword"), {});
}

void FakeUtils::saveFile(QByteArray content, QString originalDocumentName, QString alias)
{
    record(QStringLiteral("saveFile"), {content, originalDocumentName, alias});
    // The suffix follows the whole name, so contract.pdf is reported as contract.pdf.p7s. The
    // alias is recorded but does not affect the path.
    endSave(originalDocumentName + QStringLiteral(".p7s"));
}

void FakeUtils::savePDF(QByteArray content, QString originalDocumentName, QString alias)
{
    record(QStringLiteral("savePDF"), {content, originalDocumentName, alias});
    endSave(originalDocumentName + QStringLiteral(".pdf"));
}

void FakeUtils::webViewAuthorize(QString url, QObject *receiver, const char *doneSlot,
                                 const char *closingSlot, bool onboarding)
{
    record(QStringLiteral("webViewAuthorize"),
           {url, objectArg(receiver), slotText(doneSlot), slotText(closingSlot), onboarding});
    if (!receiver || m_webViewAnswers.isEmpty())
        return;
    // A finished page calls doneSlot with the scripted final address; a closed one calls
    // closingSlot without arguments.
    const WebViewAnswer reply = m_webViewAnswers.dequeue();
    if (reply.done)
        answer(receiver, doneSlot, {reply.url});
    else
        answer(receiver, closingSlot, {});
}

void FakeUtils::addWebViewDone(const QString &finalUrl)
{
    m_webViewAnswers.enqueue({true, finalUrl});
}

void FakeUtils::addWebViewClosed()
{
    m_webViewAnswers.enqueue({false, QString()});
}

// Removes an indicator just as closeLoadingDialog() does, so calling both takes away two when two
// are open.
void FakeUtils::closingLoadingDialog()
{
    record(QStringLiteral("closingLoadingDialog"), {});
    if (!m_loadingTexts.isEmpty())
        m_loadingTexts.removeLast();
}

void FakeUtils::closingWebView()
{
    record(QStringLiteral("closingWebView"), {});
}

void FakeUtils::doneWebView()
{
    record(QStringLiteral("doneWebView"), {});
}

void FakeUtils::hidingMainWindow()
{
    record(QStringLiteral("hidingMainWindow"), {});
}

// Recorded only: unlike savePDF(), it emits no outcome signal.
void FakeUtils::writePDF(QUrl fileUrl, QString sufix)
{
    record(QStringLiteral("writePDF"), {fileUrl, sufix});
}

void FakeUtils::deleteWarningDialog()
{
    record(QStringLiteral("deleteWarningDialog"), {});
}

// The dialog is not deleted, only its pointer is noted, so ownership stays with the caller.
void FakeUtils::deleteWrongPasswordDialog(QObject *dialog)
{
    record(QStringLiteral("deleteWrongPasswordDialog"), {objectArg(dialog)});
}

void FakeUtils::deletePasswordDialog()
{
    record(QStringLiteral("deletePasswordDialog"), {});
}

void FakeUtils::deleteCertificadosDialog()
{
    record(QStringLiteral("deleteCertificadosDialog"), {});
}

void FakeUtils::deleteExpiringWarningDialog()
{
    record(QStringLiteral("deleteExpiringWarningDialog"), {});
}
#endif

#pragma once

#include "dialogs/Utils.h"

#include <QList>
#include <QQueue>
#include <QString>
#include <QVariantList>

// A recording dialog layer for tests. Every operation is recorded with its
// arguments (slot strings as text); requests that expect an answer are
// answered from scripted next answers by invoking the receiver's named slot,
// as the real dialogs do through their signals. With nothing scripted the
// request stays unanswered, like a dialog the user left open.
//
// Answers are queued to the event loop by default (a caller never gets its
// answer inside the request); setDirectAnswers(true) answers at once.
// install() makes UtilsFactory::getUtils() return this object until it goes.
// The non-virtual operations (stackViewPush, chooseCertToImport) are not
// recorded: give the fake an engine with a test window to exercise them.
class FakeUtils : public Utils
{
    Q_OBJECT

public:
    struct Call
    {
        QString operation;
        QVariantList arguments;
    };

    enum class Answer { None, Accept, Reject, TryAgain };

    explicit FakeUtils(QObject *parent = nullptr);
    ~FakeUtils() override;

    void install();

    // Recording.
    QList<Call> calls() const { return m_calls; }
    QStringList operations() const;
    int count(const QString &operation) const;
    // The last call of that operation; an empty Call when there was none.
    Call last(const QString &operation) const;
    // Text of one argument of the last call of an operation; empty when absent.
    QString argument(const QString &operation, int index) const;
    // Messages of every warning dialog shown so far, in order.
    QStringList warningMessages() const;
    void clear() { m_calls.clear(); }

    // Loading indicators as the operations left them. As on the desktop, each
    // show opens one more and each close closes the latest one open.
    bool loadingVisible() const { return !m_loadingTexts.isEmpty(); }
    int openLoadingDialogs() const { return int(m_loadingTexts.size()); }
    // Text of the latest indicator open; empty when none is.
    QString loadingText() const { return m_loadingTexts.value(m_loadingTexts.size() - 1); }

    // Scripted answers, consumed in order.
    void setDirectAnswers(bool direct) { m_direct = direct; }
    void addPassword(const QString &password, bool biometry = false);
    void addWarningAnswer(Answer answer);
    // Used when no warning answer is queued (None by default).
    void setDefaultWarningAnswer(Answer answer) { m_defaultWarningAnswer = answer; }
    void addCertificateChoice(int index);             // connection certificate; -1 rejects
    void addCertificateSerial(const QString &serial); // certificate list
    void addExpiringAnswer(bool dontWarnAgain);
    // How the saves end, reported at once as the desktop layer reports them:
    // written (the default), cancelled in the save dialog, or failed.
    enum class SaveOutcome { Saved, Cancelled, Failed };
    void setSaveOutcome(SaveOutcome outcome) { m_saveOutcome = outcome; }
    // true is Saved, false Cancelled.
    void setSavesSucceed(bool succeed)
    {
        m_saveOutcome = succeed ? SaveOutcome::Saved : SaveOutcome::Cancelled;
    }
#if !defined(SIGNER_OZM_BUILD)
    void addWebViewDone(const QString &finalUrl);
    void addWebViewClosed();
#endif

    // Invokes a slot given as a SLOT-macro string ("1name(types)") with the
    // leading arguments it takes; false when the receiver has no such slot.
    static bool invokeSlot(QObject *receiver, const char *slot, const QVariantList &arguments,
                           Qt::ConnectionType type);

#if defined(SIGNER_OZM_BUILD)
    void createPasswordDialog(QObject *receiver, const char *slot, QString infoText,
                              bool biometryAvailable, QString title) override;
    void askPasswordDialog(QObject *receiver, const char *slot, QString infoText,
                           QString title) override;
    void passwordDialog(QObject *receiver, const char *slot, QString infoText, bool confirm,
                        QString title, bool biometryAvailable) override;
    void showWarningDialog(QString message, bool error, QString title, QObject *receiver,
                           const char *slot) override;
    void showLoadingDialog(QString title, QString text) override;
    void loadingDialogUpdateText(QString text) override;
    void closeLoadingDialog() override;
    void showCertificadosDialog(QObject *receiver, const char *slot, QString title,
                                QAbstractItemModel *model) override;
    void saveFile(QByteArray content, QString originalDocumentName) override;
    void writeFile(QUrl fileUrl, QString sufix) override;
    void showExpiringWarningDialog(QString message, QString serial) override;
#else
    void createPasswordDialog(QObject *receiver, const char *slot, QString infoText,
                              bool biometryAvailable, QString title) override;
    void askPasswordDialog(QObject *receiver, const char *slot, QString infoText,
                           QString title) override;
    void passwordDialog(QObject *receiver, const char *slot, QString infoText, bool confirm,
                        QString title, bool biometryAvailable) override;
    void showWarningDialog(QString message, bool error, QString title, QObject *receiver,
                           const char *acceptSlot, const char *rejectSlot, bool visibleButtonReject,
                           QString acceptText, QString rejectText) override;
    void showWrongPasswordDialog(QString message, bool error, QString title, QObject *receiver,
                                 const char *confirmSlot, const char *rejectSlot,
                                 const char *tryAgainSlot) override;
    void showChooseCertAuth(QVector<QString> namesCerts, QObject *receiverObj,
                            QString infoText = QString()) override;
    void showLoadingDialog(QString title, QString text) override;
    void loadingDialogUpdateText(QString text) override;
    void closeLoadingDialog() override;
    void hideMainWindow() override;
    void OpenChooseCertType(QObject *importFlow) override;
    void OpenChooseHSM(QObject *importFlow) override;
    void showCertificadosDialog(QObject *receiver, const char *slot, QString title,
                                QAbstractItemModel *model) override;
    void resetMasterPassword() override;
    void saveFile(QByteArray content, QString originalDocumentName, QString alias) override;
    void savePDF(QByteArray content, QString originalDocumentName, QString alias) override;
    void webViewAuthorize(QString url, QObject *receiver, const char *doneSlot,
                          const char *closingSlot, bool onboarding) override;
    void closingLoadingDialog() override;
    void closingWebView() override;
    void doneWebView() override;
    void hidingMainWindow() override;
    void writeFile(QUrl fileUrl, QString sufix) override;
    void writePDF(QUrl fileUrl, QString sufix) override;
    void deleteWarningDialog() override;
    void deleteWrongPasswordDialog(QObject *dialog) override;
    void deletePasswordDialog() override;
    void deleteCertificadosDialog() override;
    void deleteExpiringWarningDialog() override;
    void showExpiringWarningDialog(QString message, QString serial) override;
#endif

private:
    struct Password
    {
        QString text;
        bool biometry = false;
    };
    struct WebViewAnswer
    {
        bool done = false;
        QString url;
    };

    void record(const QString &operation, const QVariantList &arguments);
    // Reports the end of a save as the scripted outcome says.
    void endSave(const QString &path);
    void answer(QObject *receiver, const char *slot, const QVariantList &arguments);
    Answer nextWarningAnswer();

    QList<Call> m_calls;
    bool m_direct = false;
    bool m_installed = false;
    QStringList m_loadingTexts;
    Answer m_defaultWarningAnswer = Answer::None;
    SaveOutcome m_saveOutcome = SaveOutcome::Saved;
    QQueue<Password> m_passwords;
    QQueue<Answer> m_warningAnswers;
    QQueue<int> m_certificateChoices;
    QQueue<QString> m_certificateSerials;
    QQueue<bool> m_expiringAnswers;
    QQueue<WebViewAnswer> m_webViewAnswers;
};

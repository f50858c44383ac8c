#pragma once

#include "dialogs/Utils.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QVariantMap>

class DesktopPopupWindows;
class QQuickView;

// The dialog layer that getUtils() returns on the desktop: each dialog opens
// as an application-modal window of its own, titled with the product name.
// Every window is released once it closes; several windows of one kind may be
// open at once. Signed files are saved through the system save dialog (a save
// pop-up in signer-ozm) and written atomically. GUI thread only.
class DesktopUtils : public Utils
{
    Q_OBJECT

public:
    explicit DesktopUtils(QObject *parent = nullptr);
    ~DesktopUtils() override;

    // The folder the save dialog opens in, created when missing; home when
    // it cannot be created.
    static QString signatureFolderPath();

#if defined(SIGNER_OZM_BUILD)
    void passwordDialog(QObject *receiver, const char *slot, QString infoText, bool confirm,
                        QString title, bool biometryAvailable) override;
    void showWarningDialog(QString message, bool error, QString title, QObject *receiver = nullptr,
                           const char *slot = nullptr) override;
    void showLoadingDialog(QString title, QString text) override;
    void loadingDialogUpdateText(QString text) override;
    void closeLoadingDialog() override;
    void showCertificadosDialog(QObject *receiver, const char *slot, QString title,
                                QAbstractItemModel *model) override;
    // Asks for the file in a save pop-up; the answer reaches writeFile.
    Q_INVOKABLE void saveFile(QByteArray content, QString originalDocumentName) override;
    void showExpiringWarningDialog(QString message, QString serial) override;

public slots:
    // Writes the content of the save the answering pop-up belongs to (the
    // last save when called directly) to the path with the suffix appended.
    void writeFile(QUrl fileUrl, QString sufix) override;

private slots:
    void saveSceneClosed();

private:
    QHash<QObject *, QByteArray> m_pendingBySaveScene;
    QByteArray m_pendingContent;
#else
public:
    void createPasswordDialog(QObject *receiver, const char *slot, QString infoText,
                              bool biometryAvailable, QString title) override;
    void askPasswordDialog(QObject *receiver, const char *slot, QString infoText,
                           QString title) override;
    void passwordDialog(QObject *receiver, const char *slot, QString infoText, bool confirm,
                        QString title, bool biometryAvailable) override;
    void showWarningDialog(QString message, bool error, QString title, QObject *receiver = nullptr,
                           const char *acceptSlot = nullptr, const char *rejectSlot = nullptr,
                           bool visibleButtonReject = true,
                           QString acceptText = QStringLiteral("Ok"),
                           QString rejectText = QStringLiteral("Cancelar")) override;
    void showWrongPasswordDialog(QString message, bool error, QString title, QObject *receiver,
                                 const char *confirmSlot, const char *rejectSlot,
                                 const char *tryAgainSlot) override;
    Q_INVOKABLE void showChooseCertAuth(QVector<QString> namesCerts, QObject *receiverObj,
                                        QString infoText = QString()) override;
    void showLoadingDialog(QString title, QString text) override;
    void loadingDialogUpdateText(QString text) override;
    void closeLoadingDialog() override;
    void OpenChooseCertType(QObject *importFlow) override;
    void OpenChooseHSM(QObject *importFlow) override;
    void showCertificadosDialog(QObject *receiver, const char *slot, QString title,
                                QAbstractItemModel *model) override;
    Q_INVOKABLE void saveFile(QByteArray content, QString originalDocumentName,
                              QString alias) override;
    Q_INVOKABLE void savePDF(QByteArray content, QString originalDocumentName,
                             QString alias) override;
    void webViewAuthorize(QString url, QObject *receiver, const char *doneSlot,
                          const char *closingSlot, bool onboarding) override;
    void showExpiringWarningDialog(QString message, QString serial) override;

    // Lower-cases the text, then upper-cases the first letter of each word;
    // runs of spaces become one.
    static QString toCamelCase(QString text);
    // The signer's name in a certificate subject: the CN's value, wherever the
    // CN stands, without a trailing ":" and digits (the CPF or CNPJ). A text
    // without "=" is taken as the CN's value itself.
    static QString signerFromSubject(const QString &subject);
public slots:
    void closingWebView() override;
    void doneWebView() override;
    void writeFile(QUrl fileUrl, QString sufix) override;
    void writePDF(QUrl fileUrl, QString sufix) override;
    void deleteWarningDialog() override;
    void deletePasswordDialog() override;
    void deleteCertificadosDialog() override;
    void deleteExpiringWarningDialog() override;

signals:
    void signatureToSaveNew(QString company, QString signer);

protected:
    // The system save dialog; the chosen path, empty when cancelled.
    virtual QString chooseSaveFileName(const QString &caption, const QString &defaultFile,
                                       const QString &filter);

private:
    struct PendingSave
    {
        QByteArray content;
        QString signer;
    };

    void save(const PendingSave &pending, const QString &originalDocumentName,
              const QString &suffix);
    // Writes the pending content and announces how the save ended.
    void writePending(const QString &path, const QString &signer);
    void openImportChoice(const QString &scene, int height, QObject *importFlow, int kind);

    PendingSave m_pending;
#endif

    // The name with the suffix appended unless it already ends with it.
    static QString withSuffix(const QString &fileName, const QString &suffix);
    // Writes content atomically; on failure shows why and returns false.
    bool writeSigned(const QString &path, const QByteArray &content);
    QQuickView *openPasswordPrompt(QObject *receiver, const char *slot, const QString &infoText,
                                   bool confirm, const QString &title);
    QQuickView *openWarning(const char *scene, const QVariantMap &properties);

    DesktopPopupWindows *m_windows = nullptr;
};

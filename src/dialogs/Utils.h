#pragma once

#include "base/Clock.h"

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVector>

class QAbstractItemModel;
class QQmlApplicationEngine;
class CertificadoModel;

// The dialog and platform interface. Every part of the client talks to the
// user outside its own screens through this class, obtained from
// UtilsFactory::getUtils(). A request that expects an answer names a receiver
// and a slot string in the form of Qt's SLOT macro ("1selectCert(int)"); a null
// receiver means no answer is wanted.
//
// This class is the in-window implementation: it drives the main window's
// dialog objects, found by object name. The screens' objects a dialog shows
// (a certificate list, the import flow) come in as Qt objects: this layer sits
// below the classes that make them. It also carries the static services of
// the signer home, the log files and the machine identity (defined in utils/).
// GUI thread only, except logOutput, which runs on whichever thread logs.
class Utils : public QObject
{
    Q_OBJECT

public:
    explicit Utils(QObject *parent = nullptr);
    ~Utils() override;

    // The virtual operations keep this exact declaration order.
#if defined(SIGNER_OZM_BUILD)
    virtual void createPasswordDialog(QObject *receiver, const char *slot, QString infoText,
                                      bool biometryAvailable, QString title);
    virtual void askPasswordDialog(QObject *receiver, const char *slot, QString infoText,
                                   QString title);
    virtual void passwordDialog(QObject *receiver, const char *slot, QString infoText, bool confirm,
                                QString title, bool biometryAvailable);
    virtual void showWarningDialog(QString message, bool error, QString title,
                                   QObject *receiver = nullptr, const char *slot = nullptr);
    virtual void showLoadingDialog(QString title, QString text);
    virtual void loadingDialogUpdateText(QString text);
    virtual void closeLoadingDialog();
    virtual void showCertificadosDialog(QObject *receiver, const char *slot, QString title,
                                        QAbstractItemModel *model);
    Q_INVOKABLE virtual void saveFile(QByteArray content, QString originalDocumentName);

public slots:
    virtual void writeFile(QUrl fileUrl, QString sufix);

public:
    virtual void showExpiringWarningDialog(QString message, QString serial);
#else
    virtual void createPasswordDialog(QObject *receiver, const char *slot, QString infoText,
                                      bool biometryAvailable, QString title);
    virtual void askPasswordDialog(QObject *receiver, const char *slot, QString infoText,
                                   QString title);
    virtual void passwordDialog(QObject *receiver, const char *slot, QString infoText, bool confirm,
                                QString title, bool biometryAvailable);
    virtual void showWarningDialog(QString message, bool error, QString title,
                                   QObject *receiver = nullptr, const char *acceptSlot = nullptr,
                                   const char *rejectSlot = nullptr,
                                   bool visibleButtonReject = true,
                                   QString acceptText = QStringLiteral("Ok"),
                                   QString rejectText = QStringLiteral("Cancelar"));
    virtual void showWrongPasswordDialog(QString message, bool error, QString title,
                                         QObject *receiver, const char *confirmSlot,
                                         const char *rejectSlot, const char *tryAgainSlot);
    // infoText replaces the dialog's default question when not empty.
    Q_INVOKABLE virtual void showChooseCertAuth(QVector<QString> namesCerts, QObject *receiverObj,
                                                QString infoText = QString());
    virtual void showLoadingDialog(QString title, QString text);
    virtual void loadingDialogUpdateText(QString text);
    virtual void closeLoadingDialog();
    virtual void hideMainWindow();
    virtual void OpenChooseCertType(QObject *importFlow);
    virtual void OpenChooseHSM(QObject *importFlow);
    virtual void showCertificadosDialog(QObject *receiver, const char *slot, QString title,
                                        QAbstractItemModel *model);
    virtual void resetMasterPassword();
    Q_INVOKABLE virtual void saveFile(QByteArray content, QString originalDocumentName,
                                      QString alias);
    Q_INVOKABLE virtual void savePDF(QByteArray content, QString originalDocumentName,
                                     QString alias);
    virtual void webViewAuthorize(QString url, QObject *receiver, const char *doneSlot,
                                  const char *closingSlot, bool onboarding);

public slots:
    virtual void closingLoadingDialog();
    virtual void closingWebView();
    virtual void doneWebView();
    virtual void hidingMainWindow();
    virtual void writeFile(QUrl fileUrl, QString sufix);
    virtual void writePDF(QUrl fileUrl, QString sufix);
    virtual void deleteWarningDialog();
    virtual void deleteWrongPasswordDialog(QObject *dialog);
    virtual void deletePasswordDialog();
    virtual void deleteCertificadosDialog();
    virtual void deleteExpiringWarningDialog();

public:
    virtual void showExpiringWarningDialog(QString message, QString serial);
#endif

signals:
    // How a save that saveFile or savePDF was given ended: the signed file is
    // on disk at that path, or nothing was written because the user cancelled
    // the save dialog or the write failed (its reason already shown).
    void signatureFileSaved(QString path);
    void signatureFileNotSaved(bool cancelled);

public slots:
    // Answer of the expiring warning: switches the warning off for the
    // certificate when asked to, then shows the next one of the queue.
    void expiringWarningClosed(QString serial, bool warnExpiring);
    // "Cancelar" of the loading indicator: it closes, and whoever waits behind
    // it is told to stop waiting.
    void cancelLoadingDialog();

signals:
    void loadingCancelled();

public:
    void stackViewPush(QString page);
    void chooseCertToImport(QObject *receiver, const char *slot);
    void showNextExpiringWarning();
    void checkExpireSoon();
    void setEngine(QQmlApplicationEngine *engine);
    QQmlApplicationEngine *engine() const
    {
        return m_engine;
    }

    static bool runningOnDesktop()
    {
        return true;
    }

    // Text of the warning about a certificate whose validity (shown form,
    // "dd/MM/yyyy hh:mm:ss") ends soon, counted in whole days from now.
    static QString expiringWarningMessage(const QString &type, const QString &name,
                                          const QString &validity,
                                          const QDateTime &now = Clock::currentDateTime());

    // Signer home, logs and machine identity.
    static QString logDir;
    static QString getSignerHome();
    static QString getSignerHomeMacOS();
    static void createLogDir();
    static void removeOldLog();
    static void removeOldLog(const QDateTime &now);
    static void logOutput(QtMsgType type, const QMessageLogContext &context,
                          const QString &message);
    // Set by the settings once they exist: whether debug lines, and warnings
    // that are not the screens', are left out of the log. Unset, every line
    // is written.
    using DebugLoggingOff = bool (*)();
    static void setDebugLoggingOff(DebugLoggingOff check);
    // Whether a message comes from the screens: the QML engine names the file
    // it comes from, in the context or at the start of the message.
    static bool fromScreens(const QMessageLogContext &context, const QString &message);
    static QString machineID();
    Q_INVOKABLE QString getComponentsVersion();
    // Whether a window of its own besides the main one (a dialog, a file
    // chooser, a web page) is on screen, waiting for the user.
    Q_INVOKABLE bool dialogOpen() const;
    bool validMasterKey(QString password);

    // Whether a decrypted master-password checker is "text:base64(sha256(text))".
    static bool checkerMatches(const QString &decryptedChecker);
    // Writes a new master-password checker and salt for the password.
    static void writeMasterKeyChecker(const QString &password);

protected:
    // The main window's named dialog object, or null.
    QObject *findWindowObject(const char *objectName) const;
    QObject *mainWindow() const;

private:
    static void connectAnswer(QObject *dialog, const char *signal, QObject *receiver,
                              const char *slot);
    static void invoke(QObject *object, const char *method);
    static void invoke(QObject *object, const char *method, const QVariant &argument);

    QQmlApplicationEngine *m_engine = nullptr;
    CertificadoModel *m_expiringQueue = nullptr;
};

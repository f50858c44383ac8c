#pragma once

#include "webclient/OzmRecords.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

// What the signing controllers of both programs share: who asked, the
// document, the signer flow under way and the report of a failed exchange.
// The controller owns the flow until it ends. GUI thread only.
class SignatureControllerBase : public QObject
{
    Q_OBJECT

public:
    // Who asked and where: the request code, the flow's server host and the
    // title of the flow's dialogs.
    struct Signer
    {
        QString code;
        QString host;
        QString company;
    };

    explicit SignatureControllerBase(QObject *parent = nullptr);
    ~SignatureControllerBase() override;

public slots:
    void error(int httpCode, Status status);

protected:
    // The next save the dialog layer ends is this request's: a written file
    // goes to signatureSaved; a save that wrote nothing goes to
    // signatureNotSaved and, when the user cancelled it, the user is told.
    void awaitSave();
    // This request no longer waits for a save.
    void stopAwaitingSave() { m_savePending = false; }
    virtual void signatureSaved() = 0;
    virtual void signatureNotSaved() = 0;

    // Ends the flow under way; it may still be delivering the signal that
    // ended it, so it goes later.
    void releaseFlow();
    // The document's name without folder and extension.
    QString documentBaseName() const;
    // The name the signed file is offered under.
    QString signedFileName() const;

    QUrl documentUrl;
    QPointer<QObject> flow;

private slots:
    void saveEnded(QString path);
    void saveFailed(bool cancelled);

private:
    bool m_savePending = false;
};

#pragma once

#include <QObject>
#include <QStringList>

// Records every answer a dialog or pop-up delivers, in order, one text per call.
class AnswerReceiver : public QObject
{
    Q_OBJECT

public:
    QStringList calls;

public slots:
    void password(QString text, bool biometry);
    void passwordOnly(QString text);
    void accept();
    void reject();
    void tryAgain();
    void closeConnection();
    void selectCert(int index);
    void cancelSelection();
    void chosen(QString serial);
    void importChosen(int index, QString serial);
    void done(QString url);
    void receiveOauthUri(QString url);
    void forcedClose();
    void webClosed();
};

#pragma once

#include <QAbstractListModel>
#include <QMap>
#include <QString>
#include <QVariantMap>

class GatewayEnvironment;
class QQmlApplicationEngine;
class SlotSocket;

// The live gateway sessions, one per authorisation link, keyed and ordered by
// session code, as a list model for the connection screens. Owns the sessions
// it lists. Access tokens never reach the views: "code_token" only tells
// whether the session holds one.
class ConexaoModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum ConexaoRole {
        CodeTokenRole = 0,
        CodeRole = 1,
        ResponseTypeRole = 2,
        ClientIdRole = 256,
        CodeChallengeRole,
        CodeChallengeMethodRole,
        RedirectUriRole,
        ScopeRole,
        StateRole,
        LifetimeRole,
        LoginHintRole,
        CompanyRole,
        ValidityRole,
    };

    explicit ConexaoModel(QObject *parent = nullptr);
    explicit ConexaoModel(QQmlApplicationEngine *engine);
    ~ConexaoModel() override;

    // Not owned; handed to every session this list creates.
    void setEnvironment(GatewayEnvironment *environment) { m_environment = environment; }
    SlotSocket *socket(const QString &code) const { return m_sockets.value(code); }
    QList<SlotSocket *> sockets() const { return m_sockets.values(); }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    Q_INVOKABLE QVariantMap get(int row) const;
    Q_INVOKABLE void remove(int row);
    Q_INVOKABLE int onClicked(int row, bool isChosen);

public slots:
    // The new session, or null when its link was refused.
    SlotSocket *createSocket(QString signatureRequestUrl);
    SlotSocket *createSocketInternal(QString signatureRequestUrl);
    void insertSocket(SlotSocket *slotSocket);
    void removeSocket(QString code);
    void changeCodeToken(QString code, QString accessToken);
    void refreshUi();
    void openOnboarding();

private:
    SlotSocket *startSocket(const QString &link, bool internal);
    QVariant value(const SlotSocket *socket, int role) const;
    int rowOf(const QString &code) const;

    QMap<QString, SlotSocket *> m_sockets;
    QQmlApplicationEngine *m_engine = nullptr;
    GatewayEnvironment *m_environment = nullptr;
};

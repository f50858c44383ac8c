/*
 * Keeps the sessions in a map sorted by code and presents that order as rows. A link becomes a
 * session in startSocket, but gets a row only when its connected signal reaches insertSocket;
 * removeSocket later takes the row away and ends the session. Views and get read through the same
 * value method, so both see the same fields.
 */
#include "gateway/ConexaoModel.h"

#include "Config.h"
#include "dao/valmorinde/ConnectionTransaction.h"
#include "gateway/GatewaySessionRow.h"
#include "gateway/SlotSocket.h"

ConexaoModel::ConexaoModel(QObject *parent) : QAbstractListModel(parent) {}

ConexaoModel::ConexaoModel(QQmlApplicationEngine *engine)
    : QAbstractListModel(nullptr), m_engine(engine)
{
}

ConexaoModel::~ConexaoModel()
{
    // Covers the listed sessions; those that never connected are children of the model and go with
    // the QObject base.
    qDeleteAll(m_sockets);
}

int ConexaoModel::rowCount(const QModelIndex &) const
{
    return int(m_sockets.size());
}

QHash<int, QByteArray> ConexaoModel::roleNames() const
{
    // Replaces the base class's names. Roles 0 to 2 share their numbers with Qt's display,
    // decoration and edit roles, so a view asking for Qt::DisplayRole receives the token flag.
    return {{CodeTokenRole, "code_token"},
            {CodeRole, "code"},
            {ResponseTypeRole, "response_type"},
            {ClientIdRole, "client_id"},
            {CodeChallengeRole, "code_challenge"},
            {CodeChallengeMethodRole, "code_challenge_method"},
            {RedirectUriRole, "redirect_uri"},
            {ScopeRole, "scope"},
            {StateRole, "state"},
            {LifetimeRole, "lifetime"},
            {LoginHintRole, "login_hint"},
            {CompanyRole, "company"},
            {ValidityRole, "validity"}};
}

QVariant ConexaoModel::value(const SlotSocket *socket, int role) const
{
    const AuthorizeDao &dao = socket->getAuthorizeDao();
    switch (role) {
    case CodeTokenRole:
        return socket->hasAccessToken();
    case CodeRole:
        return dao.code;
    case ResponseTypeRole:
        return dao.response_type;
    case ClientIdRole:
        return dao.client_id;
    case CodeChallengeRole:
        return dao.code_challenge;
    case CodeChallengeMethodRole:
        return dao.code_challenge_method;
    case RedirectUriRole:
        return dao.redirect_uri;
    case ScopeRole:
        return AuthorizeDao::scopeName(dao.scope);
    case StateRole:
        return dao.state;
    case LifetimeRole:
        return dao.lifetime;
    case LoginHintRole:
        return dao.login_hint;
    case CompanyRole:
        return dao.company;
    case ValidityRole:
        // Unlike LifetimeRole, which is the number of seconds taken from the link, this is the
        // value kept by the session and set through setLifetime.
        return socket->getLifetime();
    default:
        return {};
    }
}

QVariant ConexaoModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_sockets.size())
        return {};
    // Map iterators cannot jump, so reaching a row takes as many steps as its number.
    return value(std::next(m_sockets.cbegin(), index.row()).value(), role);
}

QVariantMap ConexaoModel::get(int row) const
{
    QVariantMap map;
    if (row < 0 || row >= m_sockets.size())
        return map;
    const SlotSocket *socket = std::next(m_sockets.cbegin(), row).value();
    // Keys the result by role name, so a role added to roleNames appears here as well, but holds
    // an invalid value until the value method handles it.
    const auto names = roleNames();
    for (auto it = names.cbegin(); it != names.cend(); ++it)
        map.insert(QString::fromLatin1(it.value()), value(socket, it.key()));
    return map;
}

void ConexaoModel::remove(int row)
{
    if (row < 0 || row >= m_sockets.size())
        return;
    // The code is passed by value, so it outlives the map entry it was read from.
    removeSocket(std::next(m_sockets.cbegin(), row).key());
}

int ConexaoModel::onClicked(int row, bool isChosen)
{
    qDebug().noquote() << "row: " << row << " isChoosen: " << (isChosen ? "true" : "false");
    return 0;
}

SlotSocket *ConexaoModel::createSocket(QString signatureRequestUrl)
{
    return startSocket(signatureRequestUrl, false);
}

SlotSocket *ConexaoModel::createSocketInternal(QString signatureRequestUrl)
{
    return startSocket(signatureRequestUrl, true);
}

SlotSocket *ConexaoModel::startSocket(const QString &link, bool internal)
{
    // Owned by the model from the start: a session whose connection never
    // comes up is never listed, and would otherwise be lost.
    auto *socket = new SlotSocket(this);
    socket->setEnvironment(m_environment);
    socket->setUserConfirmation(!internal);
    // An internal session starts with 180 seconds. Once it connects, insertSocket replaces this
    // with the link's own lifetime.
    if (internal)
        socket->setLifetime(socket->now().addSecs(180));
    // Connected before the request goes out, so that a signal emitted during requestUrl is not
    // missed.
    connect(socket, &SlotSocket::connected, this, &ConexaoModel::insertSocket);
    connect(socket, &SlotSocket::authorized, this, &ConexaoModel::refreshUi);
    connect(socket, &SlotSocket::disconnected, this, &ConexaoModel::removeSocket);
    connect(socket, &SlotSocket::tokenized, this, &ConexaoModel::changeCodeToken);
    if (!socket->requestUrl(link, QString())) {
        delete socket;
        return nullptr;
    }
    return socket;
}

void ConexaoModel::insertSocket(SlotSocket *slotSocket)
{
    const AuthorizeDao &dao = slotSocket->getAuthorizeDao();
    // The lifetime counts from the moment of connection, not from when the link was opened: with
    // 300 the session ends five minutes from now.
    slotSocket->setLifetime(slotSocket->now().addSecs(dao.lifetime));
    // Worked out before the map changes, because beginInsertRows must announce the row in advance.
    const int row = rowOf(dao.code);
    // A code already listed keeps its row: the entry is replaced and views are told of changed
    // data. Announcing an insertion here would leave them with one row too many.
    if (m_sockets.contains(dao.code)) {
        m_sockets.insert(dao.code, slotSocket);
        emit dataChanged(index(row), index(row));
    } else {
        beginInsertRows(QModelIndex(), row, row);
        m_sockets.insert(dao.code, slotSocket);
        endInsertRows();
    }
    qDebug().noquote() << "Socket with code " + slotSocket->logName() + " added!";
}

void ConexaoModel::removeSocket(QString code)
{
    // An unknown code yields null, so a second removal of the same code does nothing.
    SlotSocket *socket = m_sockets.value(code);
    if (!socket)
        return;
    const int row = rowOf(code);
    beginRemoveRows(QModelIndex(), row, row);
    m_sockets.remove(code);
    endRemoveRows();
    // Cut off before the disconnect request, so that a disconnected signal it may cause does not
    // come back into this method.
    socket->disconnect(this);
    socket->disconnectRequest(QStringLiteral("closed_by_user"));
    ConnectionTransaction::invalidateConnection(code);
    GatewaySessionRow::remove(code);
    qDebug().noquote() << "Socket with code " + socket->logName() + " removed!";
    // This slot may be running inside a signal of the same session, so the object must survive
    // until control returns to the event loop.
    socket->deleteLater();
}

// The token itself is ignored; views learn only that the flag has changed.
void ConexaoModel::changeCodeToken(QString code, QString)
{
    SlotSocket *socket = m_sockets.value(code);
    if (!socket)
        return;
    qDebug().noquote() << "Token issued for socket " + socket->logName();
    const QModelIndex changed = index(rowOf(code));
    emit dataChanged(changed, changed, {CodeTokenRole});
}

void ConexaoModel::refreshUi()
{
    qDebug().noquote() << "Do refreshUi";
    // With no sessions there is no valid first or last index to report.
    if (!m_sockets.isEmpty())
        emit dataChanged(index(0), index(int(m_sockets.size()) - 1));
}

// The row a code has, or would have once inserted: rows follow the code order.
int ConexaoModel::rowOf(const QString &code) const
{
    // With codes "A" and "C" listed, "B" gives 1, the position of "C", and "D" gives 2, the end.
    return int(std::distance(m_sockets.cbegin(), m_sockets.lowerBound(code)));
}

void ConexaoModel::openOnboarding()
{
    qInfo().noquote() << "Onboarding pedido pela lista de conexões";
    Config::getInstance()->openOnboarding();
}

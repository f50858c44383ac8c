/*
 * Keeps the authorised sessions in the connection table, one lookup code to a digest of the access
 * token. Tokens are hashed on the way in, by insertConnection() and updateAccessToken(), and
 * reading hands back the digest, so a caller checks a presented token by comparing its digest()
 * with the stored one. Expiry is decided in SQL against the current UTC time, and expired rows
 * stay until something deletes them.
 */
#include "dao/valmorinde/ConnectionTransaction.h"

#include "base/UserWarning.h"
#include "dao/Sql.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QSqlError>
#include <QSqlQuery>

QString ConnectionTransaction::digest(const QString &accessToken)
{
    // Hashing an empty token would give 64 ordinary hex digits, so the empty text is kept to mark
    // a session without a token.
    if (accessToken.isEmpty())
        return QStringLiteral("");
    return QString::fromLatin1(
        QCryptographicHash::hash(accessToken.toUtf8(), QCryptographicHash::Sha256).toHex());
}

bool ConnectionTransaction::insertConnection(const ConnectionDAO &connection)
{
    QSqlQuery query;
    // The token is hashed here, so pass the plain one. An entry from getAllConnections() already
    // holds a digest and would be hashed twice.
    if (Sql::run(query,
                 QStringLiteral("INSERT INTO connection (created, validity, code, access_token) "
                                "VALUES (?, ?, ?, ?)"),
                 {connection.getCreatedAsString(), connection.getValidityAsString(),
                  Sql::text(connection.code), digest(connection.access_token)}))
        return true;

    const QSqlError error = query.lastError();
    qDebug().noquote() << error.text() << error.nativeErrorCode();
    // A code already stored keeps its first row; the session needs no dialog for that.
    if (!Sql::isDuplicate(error))
        UserWarning::show(QStringLiteral("Erro inesperado: ") + error.text(),
                          QStringLiteral("Conexão"));
    // A duplicate code also returns false, although no warning is shown.
    return false;
}

QString ConnectionTransaction::getValidConnection(const QString &code)
{
    QSqlQuery query;
    if (!Sql::run(
            query,
            QStringLiteral("SELECT access_token FROM connection WHERE code = ? AND validity > ?"),
            {Sql::text(code), Sql::nowUtc()})) {
        qDebug().noquote() << query.lastError().text();
        return QStringLiteral("");
    }
    // Empty text can mean an unknown code, an expired session or a session stored without a token.
    return query.next() ? query.value(0).toString() : QStringLiteral("");
}

// Deleting a code that has no row still succeeds, so true does not prove that a session existed.
bool ConnectionTransaction::invalidateConnection(const QString &code)
{
    return Sql::runWrite(QStringLiteral("DELETE FROM connection WHERE code = ?"), {Sql::text(code)},
                         QStringLiteral("Erro ao remover conexão: "));
}

// Replaces the digest only; the validity stays as it was. An unknown code changes no row and still
// returns true.
bool ConnectionTransaction::updateAccessToken(const QString &code, const QString &accessToken)
{
    return Sql::runWrite(QStringLiteral("UPDATE connection SET access_token = ? WHERE code = ?"),
                         {digest(accessToken), Sql::text(code)},
                         QStringLiteral("Erro ao atualizar conexão: "));
}

// Expired sessions are included. A failed query returns an empty list, which looks the same as an
// empty table.
QList<ConnectionDAO> ConnectionTransaction::getAllConnections()
{
    QList<ConnectionDAO> list;
    QSqlQuery query;
    if (!Sql::run(query,
                  QStringLiteral("SELECT created, validity, code, access_token FROM connection"))) {
        qDebug().noquote() << QStringLiteral("Erro ao executar a query:")
                           << query.lastError().text();
        return list;
    }
    while (query.next()) {
        ConnectionDAO connection;
        // The stored text ends in "Z", so the ISO parse yields a UTC time.
        connection.created = QDateTime::fromString(query.value(0).toString(), Qt::ISODate);
        connection.validity = QDateTime::fromString(query.value(1).toString(), Qt::ISODate);
        connection.code = query.value(2).toString();
        connection.access_token = query.value(3).toString();
        list.append(connection);
    }
    return list;
}

bool ConnectionTransaction::invalidateAllConnections()
{
    return Sql::runWrite(QStringLiteral("DELETE FROM connection"), {},
                         QStringLiteral("Erro ao remover conexões: "));
}

bool ConnectionTransaction::hasValidConnections()
{
    QSqlQuery query;
    // The comparison is strict: a session whose validity equals the current second no longer
    // counts.
    if (!Sql::run(query, QStringLiteral("SELECT COUNT(*) FROM connection WHERE validity > ?"),
                  {Sql::nowUtc()})
        || !query.next()) {
        qDebug().noquote() << query.lastError().text();
        return false;
    }
    return query.value(0).toInt() > 0;
}

/*
 * Splits each provider token between two places: the table row holds the dates, the system
 * keychain holds the secret under keychainKey(). The row decides whether a token may be used, so
 * reading checks it before the keychain, and removal deletes it first. Rows that still carry the
 * token in clear text are moved over when getValidToken() meets them. Database failures while
 * inserting or removing are shown to the user; failures while reading are logged and count as no
 * token.
 */
#include "dao/TokenTransaction.h"

#include "base/UserWarning.h"
#include "dao/Sql.h"
#include "platform/Keychain.h"

#include <QDebug>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

namespace {

// A failure is only logged: without its row the entry is no longer returned by getValidToken().
void forgetKeychainEntry(const QString &serial)
{
    if (!Keychain::system().remove(TokenTransaction::keychainKey(serial)))
        qDebug().noquote() << QStringLiteral("Keychain did not remove the provider token of ")
                                  + serial;
}

} // namespace

QString TokenTransaction::keychainKey(const QString &serial)
{
    return QStringLiteral("psc_access_token_") + serial;
}

// Succeeds only when both the row and the keychain entry are written. The row's token column is
// left blank on purpose.
bool TokenTransaction::insertToken(const TokenDAO &token)
{
    QSqlQuery query;
    if (!Sql::run(
            query,
            QStringLiteral("INSERT OR REPLACE INTO token (created, validity, serial, access_token) "
                           "VALUES (?, ?, ?, ?)"),
            {token.getCreatedAsString(), token.getValidityAsString(), Sql::text(token.serial),
             QStringLiteral("")})) {
        const QSqlError error = query.lastError();
        qDebug().noquote() << error.text() << error.nativeErrorCode();
        UserWarning::show(QStringLiteral("Erro inesperado: ") + error.text(),
                          QStringLiteral("Importação"));
        return false;
    }
    if (Keychain::system().write(keychainKey(token.serial), token.access_token))
        return true;

    // Without the keychain the token is kept nowhere, so its row goes too.
    QSqlQuery remove;
    Sql::run(remove, QStringLiteral("DELETE FROM token WHERE serial = ?"),
             {Sql::text(token.serial)});
    qDebug().noquote() << QStringLiteral("Keychain did not keep the provider token of ")
                              + token.serial;
    UserWarning::show(QStringLiteral("Erro inesperado: o chaveiro do sistema não guardou o token"),
                      QStringLiteral("Importação"));
    return false;
}

QString TokenTransaction::getValidToken(const QString &serial)
{
    // Runs before the validity check so that even an expired row gets its clear text moved out of
    // the table.
    const QString clearText = takeClearTextToken(serial);
    if (!isValidRow(serial))
        return QStringLiteral("");
    // Using the text just read keeps the token usable when the keychain refused it.
    if (!clearText.isEmpty())
        return clearText;
    const Keychain::Entry entry = Keychain::system().read(keychainKey(serial));
    return entry.found() ? entry.value : QStringLiteral("");
}

// Both sides are fixed-width UTC text, so comparing text compares time. A token whose validity
// equals the current second is already invalid, and a failed query counts as invalid too.
bool TokenTransaction::isValidRow(const QString &serial)
{
    QSqlQuery query;
    if (!Sql::run(query,
                  QStringLiteral("SELECT serial FROM token WHERE serial = ? AND validity > ?"),
                  {Sql::text(serial), Sql::nowUtc()})) {
        qDebug().noquote() << query.lastError().text();
        return false;
    }
    return query.next();
}

// Earlier installs kept the token in the row. Such a token moves into the
// keychain and the column is blanked; it is returned either way.
QString TokenTransaction::takeClearTextToken(const QString &serial)
{
    QSqlQuery query;
    if (!Sql::run(query,
                  QStringLiteral(
                      "SELECT access_token FROM token WHERE serial = ? AND access_token <> ''"),
                  {Sql::text(serial)})
        || !query.next())
        return QString();
    const QString token = query.value(0).toString();
    // The keychain write comes before the blanking; in the other order a refused write would lose
    // the token.
    if (!Keychain::system().write(keychainKey(serial), token)) {
        qDebug().noquote() << QStringLiteral("Keychain unavailable; the provider token of ")
                                  + serial + QStringLiteral(" stays in the table");
        return token;
    }
    // If blanking fails, the text stays in the row and the next call moves it again.
    QSqlQuery blank;
    if (!Sql::run(blank, QStringLiteral("UPDATE token SET access_token = ? WHERE serial = ?"),
                  {QStringLiteral(""), Sql::text(serial)}))
        qDebug().noquote() << blank.lastError().text();
    return token;
}

bool TokenTransaction::invalidateToken(const QString &serial)
{
    // When the row cannot be deleted, the keychain entry is kept so that the two still match.
    if (!Sql::runWrite(QStringLiteral("DELETE FROM token WHERE serial = ?"), {Sql::text(serial)},
                       QStringLiteral("Erro ao remover token: ")))
        return false;
    forgetKeychainEntry(serial);
    return true;
}

bool TokenTransaction::invalidateAllTokens()
{
    // The serials are collected before the delete, because the rows are what tells which keychain
    // entries exist.
    QStringList serials;
    QSqlQuery select;
    if (Sql::run(select, QStringLiteral("SELECT serial FROM token"))) {
        while (select.next())
            serials.append(select.value(0).toString());
    }
    if (!Sql::runWrite(QStringLiteral("DELETE FROM token"), {},
                       QStringLiteral("Erro ao remover tokens: ")))
        return false;
    for (const QString &serial : serials)
        forgetKeychainEntry(serial);
    return true;
}

// Looks at the rows alone, so a true result does not prove that the keychain still holds a token.
bool TokenTransaction::hasValidTokens()
{
    QSqlQuery query;
    if (!Sql::run(query, QStringLiteral("SELECT COUNT(*) FROM token WHERE validity > ?"),
                  {Sql::nowUtc()})
        || !query.next()) {
        qDebug().noquote() << query.lastError().text();
        return false;
    }
    return query.value(0).toInt() > 0;
}

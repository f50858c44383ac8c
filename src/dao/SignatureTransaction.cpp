/*
 * Stores the signing history in the signature table and reads it back newest first. Each
 * successful insert is followed by removeOldest(), which keeps the table at MAX_STORAGE_SIZE rows.
 * Trimming and reading sort by the same expression, kDateKey, with id breaking ties between
 * entries of the same second, so both agree on which entries are newest.
 */
#include "dao/SignatureTransaction.h"

#include "dao/Sql.h"

#include <QDebug>
#include <QSqlError>
#include <QSqlQuery>

namespace {

// The stored date is day-first; rearranged, its text order is time order.
const QString kDateKey = QStringLiteral(
    "(substr(sign_date, 7, 4) || substr(sign_date, 4, 2) || substr(sign_date, 1, 2) || "
    "substr(sign_date, 12, 8))");

bool run(QSqlQuery &query, const QString &statement, const QVariantList &values = {})
{
    if (Sql::run(query, statement, values))
        return true;
    qDebug().noquote() << query.lastError().text();
    return false;
}

} // namespace

bool SignatureTransaction::insertSignature(const SignatureDAO &signature)
{
    QSqlQuery query;
    // Stored as local time, and getSignatureList() reads the text back as local time.
    const QString date = signature.sign_date.toLocalTime().toString(DATE_STRING_FORMAT);
    if (!run(query,
             QStringLiteral("INSERT INTO signature (file_type, sign_date, company, details) "
                            "VALUES (?, ?, ?, ?)"),
             {Sql::text(signature.file_type), Sql::text(date), Sql::text(signature.company),
              Sql::text(signature.details)}))
        return false;
    // A false result from here means the trim failed; the new entry is already in the table.
    return removeOldest();
}

// Everything past the newest MAX_STORAGE_SIZE entries goes in one statement,
// so a table an earlier program let grow is trimmed at once. The index on
// the sort key finds the kept entries without sorting the table.
bool SignatureTransaction::removeOldest()
{
    QSqlQuery index;
    // chopped(1) takes off the closing bracket of kDateKey so that id can join the key. The date
    // "05/03/2024 14:07:09" is indexed as "2024030514:07:09".
    if (!run(index, QStringLiteral("CREATE INDEX IF NOT EXISTS signature_date_order ON signature ")
                        + kDateKey.chopped(1) + QStringLiteral(", id)")))
        return false;
    QSqlQuery remove;
    // SQLite needs a LIMIT before OFFSET, and -1 means no limit. With 53 rows the offset of 50
    // passes over the newest 50 and the 3 oldest are deleted.
    return run(remove,
               QStringLiteral("DELETE FROM signature WHERE id IN (SELECT id FROM signature "
                              "ORDER BY ")
                   + kDateKey + QStringLiteral(" DESC, id DESC LIMIT -1 OFFSET ?)"),
               {MAX_STORAGE_SIZE});
}

// A failed query gives an empty list, just like an empty history. SQLite takes a negative n as no
// limit.
QList<SignatureDAO> SignatureTransaction::getSignatureList(int n)
{
    QList<SignatureDAO> list;
    QSqlQuery query;
    if (run(query,
            QStringLiteral(
                "SELECT id, file_type, company, details, sign_date FROM signature ORDER BY ")
                + kDateKey + QStringLiteral(" DESC, id DESC LIMIT ?"),
            {n})) {
        while (query.next()) {
            SignatureDAO entry;
            entry.id = query.value(0).toInt();
            entry.file_type = query.value(1).toString();
            entry.company = query.value(2).toString();
            entry.details = query.value(3).toString();
            entry.sign_date = QDateTime::fromString(query.value(4).toString(), DATE_STRING_FORMAT);
            list.append(entry);
        }
    }
    qDebug().noquote() << QStringLiteral("signaturelist Lenth: ") + QString::number(list.size());
    return list;
}

bool SignatureTransaction::removeAll()
{
    QSqlQuery query;
    return run(query, QStringLiteral("DELETE FROM signature"));
}

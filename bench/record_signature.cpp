// Recording a signature in the history as a saved signed file records it (the
// history model's slot: the row stored in the real SQLite file, the table
// trimmed, the row shown), with the table holding many rows, against the same
// recording with the table holding 100 rows. Before each round the table is
// filled again, outside the timing, as an earlier program left it; the
// round's first recording trims it to the kept entries and is printed apart
// (once per table, not per recording); the next recordings are the measured
// ones. Sizes take turns, so load from other processes hits them alike.
// ratio = recording time with the large table / with 100 rows (at most 2.00 wanted).
//
// Usage: record_signature [rounds, default 6] [large table rows, default 100000]
#include "BenchSupport.h"

#include "FreshDatabase.h"
#include "HistoricoModel.h"
#include "dao/SignatureTransaction.h"

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlQuery>

namespace {

const char kName[] = "record_signature";
constexpr int kSmall = 100;
constexpr int kRecordingsPerRound = 20;

// Empties the table and writes that many entries of the last years.
bool refill(int rows)
{
    QSqlDatabase db = QSqlDatabase::database();
    QSqlQuery query;
    if (!db.transaction() || !query.exec(QStringLiteral("DELETE FROM signature")))
        return false;
    query.prepare(QStringLiteral("INSERT INTO signature (file_type, sign_date, company, details) "
                                 "VALUES ('PDF', ?, 'EMPRESA EXEMPLO LTDA', ?)"));
    const QDateTime base = QDateTime::currentDateTime().addYears(-3);
    for (int i = 0; i < rows; ++i) {
        query.addBindValue(
            base.addSecs(qint64(i) * 613).toString(SignatureTransaction::DATE_STRING_FORMAT));
        query.addBindValue(QStringLiteral("Assinado por: FULANO DE TAL %1").arg(i));
        if (!query.exec())
            return false;
    }
    return db.commit();
}

int storedRows()
{
    QSqlQuery query;
    return query.exec(QStringLiteral("SELECT COUNT(*) FROM signature")) && query.next()
               ? query.value(0).toInt()
               : -1;
}

struct Size
{
    int rows;
    qint64 firstNs = 0;
    qint64 recordingNs = 0;
};

} // namespace

int main(int argc, char **argv)
{
    Bench::prepareQuietStart();
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? qMax(2, atoi(argv[1])) : 6;
    const int large = argc > 2 ? qMax(kSmall, atoi(argv[2])) : 100000;
    FreshDatabase database;
    HistoricoModel history;
    Size sizes[] = {{kSmall}, {large}};
    for (int round = 0; round < rounds; ++round) {
        for (int turn = 0; turn < 2; ++turn) {
            Size &size = sizes[(round + turn) % 2];
            if (!refill(size.rows))
                return Bench::failed(kName, QStringLiteral("the table could not be filled"));
            size.firstNs += Bench::timed([&] {
                history.signatureSave(QStringLiteral("EMPRESA"), QStringLiteral("FULANO"));
            });
            size.recordingNs += Bench::timed([&] {
                for (int i = 0; i < kRecordingsPerRound; ++i)
                    history.signatureSave(QStringLiteral("EMPRESA"), QStringLiteral("FULANO"));
            });
            if (storedRows() != SignatureTransaction::MAX_STORAGE_SIZE)
                return Bench::failed(kName, QStringLiteral("%1 rows kept after recording into %2")
                                                .arg(storedRows())
                                                .arg(size.rows));
        }
    }
    const int recordings = rounds * kRecordingsPerRound;
    for (const Size &size : sizes)
        std::printf("table of %d rows: first recording (trims it) %.2f ms, then %.3f ms each\n",
                    size.rows, Bench::ms(size.firstNs) / rounds,
                    Bench::ms(size.recordingNs) / recordings);
    return Bench::verdict(
        kName,
        QStringLiteral("recording with %1 rows stored %2 ms")
            .arg(large)
            .arg(Bench::ms(sizes[1].recordingNs) / recordings, 0, 'f', 3),
        QStringLiteral("with %1 rows %2 ms")
            .arg(kSmall)
            .arg(Bench::ms(sizes[0].recordingNs) / recordings, 0, 'f', 3),
        double(sizes[1].recordingNs) / double(qMax<qint64>(sizes[0].recordingNs, 1)), 2.0, false);
}

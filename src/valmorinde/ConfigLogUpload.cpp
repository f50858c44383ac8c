/*
 * Gathers the log files of the last days, merges them into one temporary file and posts it to the
 * server as a multipart form. sendLogs gives up with a log line and no dialog on a bad token, a
 * missing folder or an empty selection; selectLogs picks the files by the date in their name and
 * mergeLogs joins them. The request runs asynchronously and a dialog tells the outcome. The reply
 * ends up owning the multipart, which owns the temporary file, so deleting the reply frees all
 * three.
 */
#include "Config.h"

#include "base/Clock.h"
#include "base/ControlCharacters.h"
#include "dialogs/UtilsFactory.h"
#include "webclient/ReplyBodyLimit.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QTemporaryFile>

namespace {

// The paths keep the unsorted order of the folder listing; latest stays invalid until a file has
// been accepted.
struct SelectedLogs
{
    QStringList paths;
    QDate latest;
};

SelectedLogs selectLogs(const QDir &folder, int days)
{
    // The start day itself still counts: with 7 days on the 10th, files from the 3rd onwards are
    // taken.
    const QDate start = Clock::currentDate().addDays(-days);
    const QStringList names =
        folder.entryList({QStringLiteral("logFile.*.log")}, QDir::Files, QDir::Unsorted);
    qDebug().noquote() << "Arquivos encontrados no diretório de logs: " + names.join(", ");
    static const QRegularExpression pattern(
        QStringLiteral("logFile\\.(\\d{4}-\\d{2}-\\d{2})\\.log"));
    SelectedLogs selected;
    for (const QString &name : names) {
        qDebug().noquote() << "fileName: " + name;
        const QRegularExpressionMatch match = pattern.match(name);
        if (!match.hasMatch())
            continue;
        const QDate date = QDate::fromString(match.captured(1), QStringLiteral("yyyy-MM-dd"));
        // The pattern checks digits alone, so a name with month 13 matches it and is dropped here
        // as an invalid date.
        if (!date.isValid() || date < start)
            continue;
        selected.paths.append(folder.absoluteFilePath(name));
        if (!selected.latest.isValid() || date > selected.latest)
            selected.latest = date;
    }
    return selected;
}

// Merges the files into a private temporary file in the signer home.
QTemporaryFile *mergeLogs(const QStringList &paths, QObject *parent)
{
    // The parent deletes the object, which also removes the file from disk, so the caller has
    // nothing to clean up after success.
    auto *merged =
        new QTemporaryFile(Utils::getSignerHome() + QStringLiteral("/merged_logs.XXXXXX"), parent);
    if (!merged->open()) {
        qWarning().noquote() << "Erro ao criar o arquivo temporário de logs.";
        delete merged;
        return nullptr;
    }
    for (const QString &path : paths) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
            qWarning().noquote() << "Erro ao abrir o arquivo:" << path;
            // An unreadable log is left out and the others still go up. Its heading is written
            // after a successful open, so no empty section remains.
            continue;
        }
        merged->write("=== LOG FILE: " + QFileInfo(path).fileName().toUtf8() + " ===\n");
        merged->write(file.readAll());
        merged->write("\n\n");
    }
    merged->flush();
    // Writing leaves the position at the end, while the upload has to read from the beginning.
    merged->seek(0);
    return merged;
}

void showUploadResult(bool failed)
{
    UtilsFactory::getUtils()->showWarningDialog(
        failed ? QStringLiteral("Erro ao enviar arquivos de logs")
               : QStringLiteral("Arquivos de logs enviados com sucesso"),
        failed, QStringLiteral("Envio de log"));
}

} // namespace

void Config::sendLogs(const QString &logsDir, int days, const QString &token)
{
    qDebug().noquote() << "Iniciando o envio de logs, diretório: " + logsDir;
    // The token becomes a raw header, where a line break would end the value early, so it is
    // checked before any file is touched.
    if (hasControlCharacters(token)) {
        qWarning().noquote() << "Envio de logs recusado: token inválido";
        return;
    }
    const QDir folder(logsDir);
    if (!folder.exists()) {
        qWarning().noquote() << "Diretório de logs não encontrado: " + logsDir;
        return;
    }
    const SelectedLogs selected = selectLogs(folder, days);
    if (selected.paths.isEmpty()) {
        qWarning().noquote() << "Nenhum log encontrado no intervalo de" << days << "dias.";
        return;
    }
    auto *multiPart = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    QTemporaryFile *merged = mergeLogs(selected.paths, multiPart);
    if (!merged) {
        // mergeLogs has already deleted its own file on failure; just the multipart is left to
        // free.
        delete multiPart;
        return;
    }
    // The name carries the newest date among the accepted files. getMachineId creates and stores
    // an id if there is none yet.
    const QString partName = getMachineId() + QLatin1Char('-')
                             + selected.latest.toString(QStringLiteral("yyyy-MM-dd"))
                             + QStringLiteral(".txt");
    QHttpPart part;
    part.setHeader(QNetworkRequest::ContentDispositionHeader,
                   QStringLiteral("form-data; name=\"file\"; filename=\"%1\"").arg(partName));
    // The part does not take ownership of the device, so merged has to live until the transfer
    // ends; its parent multiPart sees to that.
    part.setBodyDevice(merged);
    multiPart->append(part);

    QNetworkRequest request(QUrl(host() + QStringLiteral("/ozm/maintenance/upload_log")));
    request.setRawHeader("token", token.toUtf8());
    // One manager serves all uploads of this Config: it is found again by its object name and
    // created on the first upload.
    auto *manager = findChild<QNetworkAccessManager *>(QStringLiteral("logUploadManager"));
    if (!manager) {
        manager = new BoundedNetworkAccessManager(this);
        manager->setObjectName(QStringLiteral("logUploadManager"));
    }
    QNetworkReply *reply = manager->post(request, multiPart);
    // post does not take ownership either. Hanging the multipart on the reply keeps it alive
    // during the transfer and deletes it afterwards.
    multiPart->setParent(reply);
    connect(reply, &QNetworkReply::finished, this, [reply]() {
        const bool failed = reply->error() != QNetworkReply::NoError;
        if (failed)
            qWarning().noquote() << "Erro ao enviar logs:" << reply->errorString();
        showUploadResult(failed);
        reply->deleteLater();
    });
}

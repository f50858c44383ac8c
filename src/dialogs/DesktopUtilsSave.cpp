/*
 * Holds the steps both save variants share: find a usable folder, complete the file name and write
 * the bytes, warning the user on failure. signatureFolderPath() falls back to the home directory
 * when the wanted folder is empty or cannot be created.
 */
#include "dialogs/DesktopUtils.h"

#include "Config.h"

#include <QDebug>
#include <QDir>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrl>

QString DesktopUtils::signatureFolderPath()
{
#if defined(SIGNER_OZM_BUILD)
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
#else
    const QString folder = QUrl(Config::getInstance()->signatureFolder()).toLocalFile();
#endif
    if (!folder.isEmpty() && QDir().mkpath(folder))
        return folder;
    qWarning() << "Signature folder unavailable, using home:" << folder;
    return QDir::homePath();
}

QString DesktopUtils::withSuffix(const QString &fileName, const QString &suffix)
{
    // Ignoring case keeps "contract.PDF" from becoming "contract.PDF.pdf".
    if (fileName.endsWith(suffix, Qt::CaseInsensitive))
        return fileName;
    return fileName + suffix;
}

bool DesktopUtils::writeSigned(const QString &path, const QByteArray &content)
{
    QSaveFile file(path);
    // QSaveFile replaces the target only on commit(), so a failed or short write leaves an
    // existing file untouched.
    const bool written =
        file.open(QIODevice::WriteOnly) && file.write(content) == content.size() && file.commit();
    if (written)
        return true;
    // Read the reason first: cancelWriting() sets an error text of its own.
    const QString reason = file.errorString();
    file.cancelWriting();
    qWarning().noquote() << "Signature not saved:" << path << reason;
    const QString message = QStringLiteral("Não foi possível salvar a assinatura: ") + reason;
    showWarningDialog(message, true, QStringLiteral("Assinatura Local"));
    return false;
}

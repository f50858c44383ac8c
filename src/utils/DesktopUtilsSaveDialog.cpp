/*
 * Saves a signature as .p7s or .pdf under a name the user picks, then announces the written file.
 * saveFile and savePDF differ in suffix and in how they prepare the signer's name; both go through
 * save, which passes content to the writers in m_pending.
 */
#include "utils/DesktopUtils.h"

#if !defined(SIGNER_EARLIER_BUILD)
#include <QFileDialog>
#include <QStringList>

namespace {

const QString p7sSuffix = QStringLiteral(".p7s");
const QString pdfSuffix = QStringLiteral(".pdf");

} // namespace

QString DesktopUtils::toCamelCase(QString text)
{
    // Skipping empty parts means each word has a first letter. "FIRMA  DE TESTE" becomes "Firma De
    // Teste".
    QStringList words = text.toLower().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (QString &word : words)
        word[0] = word.at(0).toUpper();
    return words.join(QLatin1Char(' '));
}

// Takes the text after the last '=' and cuts 12 characters off its end: "CN=ABCDEFGHIJKLMNOPQ"
// gives "ABCDE". Without '=' the whole text is used, and 12 characters or fewer leave an empty
// name.
QString DesktopUtils::signerFromSubject(const QString &subject)
{
    QString name = subject.mid(subject.lastIndexOf(QLatin1Char('=')) + 1);
    name.chop(12);
    return name;
}

QString DesktopUtils::chooseSaveFileName(const QString &caption, const QString &defaultFile,
                                         const QString &filter)
{
    return QFileDialog::getSaveFileName(nullptr, caption, defaultFile, filter);
}

void DesktopUtils::saveFile(QByteArray content, QString originalDocumentName, QString alias)
{
    save({content, alias}, originalDocumentName, p7sSuffix);
}

void DesktopUtils::savePDF(QByteArray content, QString originalDocumentName, QString alias)
{
    save({content, signerFromSubject(alias)}, originalDocumentName, pdfSuffix);
}

void DesktopUtils::save(const PendingSave &pending, const QString &originalDocumentName,
                        const QString &suffix)
{
    const QString defaultFile =
        signatureFolderPath() + QLatin1Char('/') + originalDocumentName + QStringLiteral("_sig");
    const QString filter = QStringLiteral("Arquivo assinado (*%1)").arg(suffix);
    const QString chosen =
        chooseSaveFileName(QStringLiteral("Salvar assinatura"), defaultFile, filter);
    // Cancelling returns an empty name; nothing is written and m_pending stays as it was.
    if (chosen.isEmpty())
        return;
    // The dialog runs its own event loop, so another save may have come and
    // gone meanwhile: this call's content is set right before its write.
    m_pending = pending;
    const QUrl fileUrl = QUrl::fromLocalFile(withSuffix(chosen, suffix));
    if (suffix == pdfSuffix)
        writePDF(fileUrl, suffix);
    else
        writeFile(fileUrl, suffix);
}

// The suffix argument goes unused because the path already includes it. The signal is sent only
// when the write succeeded.
void DesktopUtils::writeFile(QUrl fileUrl, QString)
{
    const QString path = fileUrl.toLocalFile();
    if (writeSigned(path, m_pending.content))
        emit signatureToSaveNew(path, m_pending.signer);
}

void DesktopUtils::writePDF(QUrl fileUrl, QString)
{
    const QString path = fileUrl.toLocalFile();
    if (writeSigned(path, m_pending.content))
        emit signatureToSaveNew(path, toCamelCase(m_pending.signer));
}
#endif

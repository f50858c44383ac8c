/*
 * Saves signatures through a file dialog in builds without SIGNER_OZM_BUILD. saveFile() and
 * savePDF() bundle the content with a signer and pass it to save(), which asks for a path and
 * routes by suffix to writeFile() or writePDF(). Both end in writePending(), which writes
 * m_pending and reports the result. A cancelled dialog gives signatureFileNotSaved(true) and a
 * failed write gives false; success emits signatureToSaveNew, then signatureFileSaved.
 */
#include "dialogs/DesktopUtils.h"

#if !defined(SIGNER_OZM_BUILD)
#include <QFileDialog>
#include <QStringList>

namespace {

const QString p7sSuffix = QStringLiteral(".p7s");
const QString pdfSuffix = QStringLiteral(".pdf");

} // namespace

QString DesktopUtils::toCamelCase(QString text)
{
    // Skipping empty parts keeps at(0) below valid when spaces are doubled, and also collapses
    // them: "MARIA  DA SILVA" becomes "Maria Da Silva".
    QStringList words = text.toLower().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (QString &word : words)
        word[0] = word.at(0).toUpper();
    return words.join(QLatin1Char(' '));
}

namespace {

// The attribute-value pairs of a distinguished name, unescaped: "," "+" and
// ";" separate them (a name written "/C=BR/CN=..." is split at "/").
QStringList nameComponents(const QString &name)
{
    // The leading slash decides the separator for the whole name, so commas stay inside values of
    // the slashed form. "/C=BR/CN=Ana" yields an empty component first, then "C=BR" and "CN=Ana".
    const bool slashed = name.startsWith(QLatin1Char('/'));
    QStringList components;
    QString current;
    bool escaped = false;
    for (const QChar c : name) {
        if (escaped) {
            // An escaped separator is plain text: "CN=Silva\, Ana,O=X" gives "CN=Silva, Ana" and
            // "O=X".
            current += c;
            escaped = false;
        } else if (c == QLatin1Char('\\')) {
            escaped = true;
        } else if (slashed ? c == QLatin1Char('/')
                           : (c == QLatin1Char(',') || c == QLatin1Char('+')
                              || c == QLatin1Char(';'))) {
            components << current;
            current.clear();
        } else {
            current += c;
        }
    }
    components << current;
    return components;
}

} // namespace

// Accepts a plain name or a distinguished name. Text without "=" is taken as the name itself;
// otherwise the first CN component wins, and a subject without one gives an empty string.
QString DesktopUtils::signerFromSubject(const QString &subject)
{
    QString name;
    if (!subject.contains(QLatin1Char('='))) {
        name = subject;
    } else {
        for (const QString &component : nameComponents(subject)) {
            const qsizetype equals = component.indexOf(QLatin1Char('='));
            if (equals > 0
                && component.left(equals).trimmed().compare(QLatin1String("CN"),
                                                            Qt::CaseInsensitive)
                       == 0) {
                name = component.mid(equals + 1);
                break;
            }
        }
    }
    name = name.trimmed();
    // ":" and the CPF or CNPJ after the holder's name.
    qsizetype digits = name.size();
    // Walks back over trailing digits: for "ANA:123" the index goes from 7 to 4, the colon sits at
    // 3, and truncating there leaves "ANA". "ANA 123" and "ANA:" stay whole, since both a colon
    // and at least one digit are required.
    while (digits > 0 && name.at(digits - 1) >= QLatin1Char('0')
           && name.at(digits - 1) <= QLatin1Char('9'))
        --digits;
    if (digits < name.size() && digits > 0 && name.at(digits - 1) == QLatin1Char(':'))
        name.truncate(digits - 1);
    return name.trimmed();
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
    // Here alias may be a full certificate subject, so it is reduced to the holder's name;
    // saveFile() passes its alias on unchanged.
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
    if (chosen.isEmpty()) {
        emit signatureFileNotSaved(true);
        return;
    }
    // The dialog runs its own event loop, so another save may have come and
    // gone meanwhile: this call's content is set right before its write.
    m_pending = pending;
    // The suggested name has no suffix, so it is added to whatever the user chose: "doc_sig"
    // becomes "doc_sig.p7s".
    const QUrl fileUrl = QUrl::fromLocalFile(withSuffix(chosen, suffix));
    if (suffix == pdfSuffix)
        writePDF(fileUrl, suffix);
    else
        writeFile(fileUrl, suffix);
}

// The suffix argument goes unused because save() has already put it in the URL.
void DesktopUtils::writeFile(QUrl fileUrl, QString)
{
    writePending(fileUrl.toLocalFile(), m_pending.signer);
}

void DesktopUtils::writePDF(QUrl fileUrl, QString)
{
    writePending(fileUrl.toLocalFile(), toCamelCase(m_pending.signer));
}

void DesktopUtils::writePending(const QString &path, const QString &signer)
{
    // writeSigned() has already told the user the reason, so only the outcome is signalled.
    if (!writeSigned(path, m_pending.content)) {
        emit signatureFileNotSaved(false);
        return;
    }
    emit signatureToSaveNew(path, signer);
    emit signatureFileSaved(path);
}
#endif

/*
 * Maps card ATRs to driver names from colon-separated text tables. loadDefaults reads the table in
 * the installation folder and then the one in the signer's home folder, adding both to m_table
 * without clearing it. findLibs then selects by ATR and operating system.
 */
#include "crypto/SCBinder.h"

#include "platform/SignerHome.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QTextStream>

namespace {

const QString kTableName = QStringLiteral("knowns_atr");

QString &installationFolderOverride()
{
    // One value for the whole process; setting it to an empty text brings back the application's
    // folder.
    static QString folder;
    return folder;
}

} // namespace

SCBinder::SCBinder(QObject *parent) : QObject(parent) {}

QString SCBinder::installationTablePath()
{
    const QString folder = installationFolderOverride().isEmpty()
                               ? QCoreApplication::applicationDirPath()
                               : installationFolderOverride();
    return folder + QLatin1Char('/') + kTableName;
}

void SCBinder::setInstallationFolderForTests(const QString &folder)
{
    installationFolderOverride() = folder;
}

void SCBinder::loadDefaults()
{
    loadDefaults(installationTablePath());
    loadDefaults(SignerHome::path() + QLatin1Char('/') + kTableName);
}

void SCBinder::loadDefaults(const QString &path)
{
    QFile file(path);
    const bool opened = file.open(QIODevice::ReadOnly);
    qDebug().noquote() << "Open ATR?" << (opened ? "true" : "false");
    // A missing or unreadable table is skipped, so either file may be absent.
    if (!opened)
        return;
    QTextStream in(&file);
    QString line;
    while (in.readLineInto(&line))
        m_table.insert(readLine(line.split(QLatin1Char(':'), Qt::KeepEmptyParts)));
}

std::pair<QString, p11lib> SCBinder::readLine(const QStringList &fields) const
{
    // A short line becomes an entry under a null ATR. Fields after the third are ignored, and a
    // driver name cannot contain a colon.
    if (fields.size() < 3)
        return {QString(), p11lib()};
    p11lib entry;
    entry.atr = fields.at(0).toUpper();
    entry.lib = fields.at(1);
    entry.os = readOS(fields.at(2));
    return {entry.atr, entry};
}

OS SCBinder::readOS(const QString &token) const
{
#if defined(SIGNER_OZM_BUILD)
    if (token == QLatin1String("LINUX_OS"))
        return LINUX_OS;
    if (token == QLatin1String("WINDOWS_OS"))
        return WINDOWS_OS;
#else
    // In this build the system field has no effect, so each line passes the filter in findLibs.
    Q_UNUSED(token)
#endif
    return ANY_OS;
}

QStringList SCBinder::findLibs(const QString &atr, OS os) const
{
    QStringList libs;
    // Keys are upper case, so the ATR must be given that way too.
    const auto [first, last] = m_table.equal_range(atr);
    for (auto it = first; it != last; ++it) {
        const OS lineOs = it->second.os;
        // Asking for LINUX_OS takes lines marked LINUX_OS or ANY_OS and leaves out WINDOWS_OS;
        // asking for ANY_OS takes them all.
        if (os == ANY_OS || lineOs == ANY_OS || lineOs == os)
            libs << it->second.lib;
    }
    return libs;
}

/*
 * Turns a driver name or an absolute path into the canonical paths of existing library files. The
 * folder list is built once, from fixed folders and p11-kit's registry files, and every lookup
 * goes through it in order, system folders before test folders. An absolute path gets no wider
 * reach than a name, since its folder must be in one of the two lists. Files from system folders
 * must also pass the ownership check, which guards the registry files as well.
 */
#include "platform/LinuxModuleLocator.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <sys/stat.h>

#ifndef SIGNER_MULTIARCH
#define SIGNER_MULTIARCH ""
#endif

namespace {

const QStringList kP11KitRegistries = {QStringLiteral("/usr/share/p11-kit/modules"),
                                       QStringLiteral("/etc/pkcs11/modules")};

// The name is joined to a folder path, so a slash or ".." could lead out of that folder, and a
// zero character would cut the path short in system calls.
bool isPlainName(const QString &name)
{
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && name != QLatin1String(".")
           && name != QLatin1String("..") && !name.contains(QChar(0));
}

QStringList fileNamesFor(const QString &name)
{
    return {name, QStringLiteral("lib") + name + QStringLiteral(".so"),
            name + QStringLiteral(".so")};
}

// An empty item stands for "nothing found", so callers pass results in without testing them.
void appendUnique(QStringList &list, const QString &item)
{
    if (!item.isEmpty() && !list.contains(item))
        list << item;
}

QString moduleFolderOf(const QString &registryFile)
{
    QFile file(registryFile);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QTextStream in(&file);
    QString line;
    while (in.readLineInto(&line)) {
        const QString text = line.trimmed();
        if (!text.startsWith(QLatin1String("module:")))
            continue;
        // The first "module:" line decides: "module: /usr/lib/x/foo.so" gives "/usr/lib/x", while
        // a relative path gives nothing.
        const QString module = text.mid(7).trimmed();
        return QDir::isAbsolutePath(module) ? QFileInfo(module).absolutePath() : QString();
    }
    return {};
}

} // namespace

LinuxModuleLocator::LinuxModuleLocator(const QStringList &systemFolders)
    : m_systemFolders(systemFolders)
{
}

QStringList LinuxModuleLocator::defaultFolders()
{
    QStringList folders;
    const QString multiarch = QStringLiteral(SIGNER_MULTIARCH);
    if (!multiarch.isEmpty()) {
        folders << QStringLiteral("/usr/lib/") + multiarch;
        folders << QStringLiteral("/usr/lib/") + multiarch + QStringLiteral("/pkcs11");
    }
    folders << QStringLiteral("/usr/lib") << QStringLiteral("/usr/local/lib");
    for (const QString &folder : p11KitModuleFolders(kP11KitRegistries))
        appendUnique(folders, folder);
    return folders;
}

QStringList LinuxModuleLocator::p11KitModuleFolders(const QStringList &registryFolders)
{
    QStringList folders;
    for (const QString &registry : registryFolders) {
        // Registry files decide which folders are searched, so they must meet the same ownership
        // rule as the libraries.
        if (!isProtected(registry))
            continue;
        const QDir dir(registry);
        const QStringList files =
            dir.entryList({QStringLiteral("*.module")}, QDir::Files, QDir::Name);
        for (const QString &file : files) {
            const QString path = dir.filePath(file);
            if (isProtected(path))
                appendUnique(folders, moduleFolderOf(path));
        }
    }
    return folders;
}

bool LinuxModuleLocator::isProtected(const QString &path)
{
    // Links are resolved first, so the walk checks the real folders: for /usr/lib/a.so it checks
    // the file, /usr/lib, /usr and /. A path that does not exist fails here.
    QString current = QFileInfo(path).canonicalFilePath();
    if (current.isEmpty())
        return false;
    while (true) {
        struct stat info;
        if (::stat(QFile::encodeName(current).constData(), &info) != 0)
            return false;
        if (info.st_uid != 0 || (info.st_mode & (S_IWGRP | S_IWOTH)) != 0)
            return false;
        if (current == QLatin1String("/"))
            return true;
        current = QFileInfo(current).path();
    }
}

LinuxModuleLocator &LinuxModuleLocator::instance()
{
    // The folders are collected on first use; registry changes after that are not seen by this
    // instance.
    static LinuxModuleLocator locator;
    return locator;
}

ModuleLocator &ModuleLocator::system()
{
    return LinuxModuleLocator::instance();
}

QStringList LinuxModuleLocator::folders() const
{
    return m_systemFolders + m_testFolders;
}

void LinuxModuleLocator::addTestFolder(const QString &folder)
{
    // A folder that does not exist has an empty canonical path and is not added.
    appendUnique(m_testFolders, QFileInfo(folder).canonicalFilePath());
}

QString LinuxModuleLocator::inFolder(const QString &folder, const QString &fileName,
                                     bool trusted) const
{
    const QFileInfo candidate(QDir(folder).filePath(fileName));
    if (!candidate.isFile())
        return {};
    // The path checked is also the path returned, with links resolved, so two names that lead to
    // one file give a single result.
    const QString canonical = candidate.canonicalFilePath();
    if (!trusted && !isProtected(canonical))
        return {};
    return canonical;
}

QStringList LinuxModuleLocator::locate(const QString &driverName) const
{
    if (QDir::isAbsolutePath(driverName))
        return locateAbsolute(driverName);
    QStringList found;
    if (!isPlainName(driverName))
        return found;
    for (const QString &folder : m_systemFolders) {
        for (const QString &fileName : fileNamesFor(driverName))
            appendUnique(found, inFolder(folder, fileName, false));
    }
    for (const QString &folder : m_testFolders) {
        for (const QString &fileName : fileNamesFor(driverName))
            appendUnique(found, inFolder(folder, fileName, true));
    }
    return found;
}

QStringList LinuxModuleLocator::locateAbsolute(const QString &path) const
{
    // Cleaning removes ".." before the folder is compared: "/usr/lib/../../tmp/a.so" becomes
    // "/tmp/a.so", which does not count as lying in /usr/lib.
    const QFileInfo info(QDir::cleanPath(path));
    const QString folder = info.absolutePath();
    QStringList found;
    // System folders are tried first, so a folder in both lists keeps the ownership check.
    if (m_systemFolders.contains(folder))
        appendUnique(found, inFolder(folder, info.fileName(), false));
    else if (m_testFolders.contains(folder))
        appendUnique(found, inFolder(folder, info.fileName(), true));
    return found;
}

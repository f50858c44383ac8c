#pragma once

#include "platform/ModuleLocator.h"

// Driver libraries on Linux: a driver name N is looked for as the exact file
// names N, libN.so and N.so, folder by folder, in the multiarch library folder,
// its pkcs11/ subfolder, /usr/lib, /usr/local/lib and the folders of the
// modules registered with p11-kit. No prefix matching, no walking into
// subfolders. A file counts only when it and every folder above it belong to
// root and are writable by nobody else.
class LinuxModuleLocator : public ModuleLocator
{
public:
    explicit LinuxModuleLocator(const QStringList &systemFolders = defaultFolders());

    QStringList locate(const QString &driverName) const override;
    QStringList folders() const override;

    // Test seam: a folder searched after the system ones, exempt from the
    // ownership rule (tests build their stub modules in a temporary folder).
    void addTestFolder(const QString &folder);

    static LinuxModuleLocator &instance();
    static QStringList defaultFolders();
    // Folders of the absolute "module:" paths in p11-kit's system registry files.
    static QStringList p11KitModuleFolders(const QStringList &registryFolders);
    // The path and every folder above it belong to root and are writable by no other user.
    static bool isProtected(const QString &path);

private:
    QString inFolder(const QString &folder, const QString &fileName, bool trusted) const;
    QStringList locateAbsolute(const QString &path) const;

    QStringList m_systemFolders;
    QStringList m_testFolders;
};

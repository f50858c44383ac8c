#pragma once

#include <QString>
#include <QStringList>

// Finds the PKCS#11 driver library that a driver name from the ATR table (or a
// stored token driver) stands for. Only libraries inside the platform's fixed,
// administrator-owned module folders are ever returned, as absolute canonical
// paths: the ATR table lives in the user's home and must not be able to name
// arbitrary code. Read-only after start-up; any thread.
class ModuleLocator
{
public:
    virtual ~ModuleLocator() = default;

    // Candidate files for the name, best first, without duplicates; empty when
    // no module folder holds one. An absolute path is returned only when it
    // lies directly inside a module folder.
    virtual QStringList locate(const QString &driverName) const = 0;
    // The folders searched, in order.
    virtual QStringList folders() const = 0;

    // The locator of this platform, shared by the whole program.
    static ModuleLocator &system();
};

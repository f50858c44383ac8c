#pragma once

#include "platform/MaintenanceTool.h"

// The executable "maintenancetool" in the installation folder: the folder set
// at build time, else the folder of the running executable.
class LinuxMaintenanceTool : public MaintenanceTool
{
public:
    LinuxMaintenanceTool();
    // Tests name the folder that holds their tool.
    explicit LinuxMaintenanceTool(const QString &installationFolder);

    QString installationFolder() const override;
    CheckResult run(const QStringList &arguments, int timeoutMs,
                    const OutputReader &reader) override;
    bool startDetached(const QStringList &arguments) override;

    QString programPath() const;

private:
    bool toolPresent() const;

    QString m_folder;
};

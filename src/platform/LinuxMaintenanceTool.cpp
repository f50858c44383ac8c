/*
 * Runs an external executable from one folder, either waiting for it under a time limit or leaving
 * it detached. Both ways first check that the executable is there, and both use the folder as
 * working directory. The waiting run gathers standard output while it blocks, passing each piece
 * to the reader on the calling thread, and then turns the way the process ended into an outcome.
 */
#include "platform/LinuxMaintenanceTool.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

namespace {

QString defaultFolder()
{
    const QString configured = QStringLiteral(SIGNER_INSTALLATION_FOLDER);
    if (!configured.isEmpty())
        return configured;
    return QCoreApplication::applicationDirPath();
}

} // namespace

MaintenanceTool *MaintenanceTool::create()
{
    return new LinuxMaintenanceTool();
}

LinuxMaintenanceTool::LinuxMaintenanceTool() : m_folder(defaultFolder()) {}

LinuxMaintenanceTool::LinuxMaintenanceTool(const QString &installationFolder)
    : m_folder(installationFolder)
{
}

QString LinuxMaintenanceTool::installationFolder() const
{
    return m_folder;
}

QString LinuxMaintenanceTool::programPath() const
{
    return QDir(m_folder).absoluteFilePath(QStringLiteral("maintenancetool"));
}

bool LinuxMaintenanceTool::toolPresent() const
{
    const QFileInfo info(programPath());
    // A relative folder is refused, because the program path would then depend on the current
    // directory.
    return QDir::isAbsolutePath(m_folder) && info.isFile() && info.isExecutable();
}

MaintenanceTool::CheckResult LinuxMaintenanceTool::run(const QStringList &arguments, int timeoutMs,
                                                       const OutputReader &reader)
{
    CheckResult result;
    if (!toolPresent()) {
        qWarning().noquote() << "Maintenance tool not found: " + programPath();
        return result;
    }
    QProcess process;
    process.setProgram(programPath());
    process.setArguments(arguments);
    process.setWorkingDirectory(m_folder);
    // A tool that asks for input reads end of file instead of waiting for an answer.
    process.setStandardInputFile(QProcess::nullDevice());
    QObject::connect(&process, &QProcess::readyReadStandardOutput, [&]() {
        const QByteArray piece = process.readAllStandardOutput();
        result.output += piece;
        if (reader)
            reader(piece);
    });
    // One deadline covers start and finish: of 3000 ms, a start that takes 200 leaves 2800 for the
    // run.
    const QDeadlineTimer deadline(timeoutMs);
    process.start(QIODevice::ReadOnly);
    if (!process.waitForStarted(int(deadline.remainingTime()))) {
        result.outcome = Outcome::FailedToStart;
        return result;
    }
    if (!process.waitForFinished(int(deadline.remainingTime()))) {
        result.outcome = Outcome::TimedOut;
        // Disconnected before the kill, so that the reader is not called again during the last
        // wait.
        QObject::disconnect(&process, nullptr, nullptr, nullptr);
        process.kill();
        process.waitForFinished(1000);
        return result;
    }
    // Takes output that the signal handler has not read yet.
    const QByteArray rest = process.readAllStandardOutput();
    if (!rest.isEmpty()) {
        result.output += rest;
        if (reader)
            reader(rest);
    }
    result.exitCode = process.exitCode();
    result.outcome =
        process.exitStatus() == QProcess::NormalExit ? Outcome::Finished : Outcome::Crashed;
    return result;
}

bool LinuxMaintenanceTool::startDetached(const QStringList &arguments)
{
    if (!toolPresent()) {
        qWarning().noquote() << "Maintenance tool not found: " + programPath();
        return false;
    }
    return QProcess::startDetached(programPath(), arguments, m_folder);
}

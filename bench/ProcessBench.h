#pragma once

// Helpers of the benchmarks that start whole programs: a private HOME and
// runtime folder shared by every process of a run, starting a program there,
// and waiting for a line in its log or on its output.

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

namespace Bench {

class ProgramRig
{
public:
    ProgramRig()
    {
        QDir root(m_root.path());
        for (const char *folder : {"home", "runtime", "config", "data", "cache"})
            root.mkpath(QString::fromLatin1(folder));
        QFile::setPermissions(root.filePath(QStringLiteral("runtime")),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                  | QFileDevice::ExeOwner);
        m_environment.insert(QStringLiteral("HOME"), root.filePath(QStringLiteral("home")));
        m_environment.insert(QStringLiteral("XDG_RUNTIME_DIR"),
                             root.filePath(QStringLiteral("runtime")));
        m_environment.insert(QStringLiteral("XDG_CONFIG_HOME"),
                             root.filePath(QStringLiteral("config")));
        m_environment.insert(QStringLiteral("XDG_DATA_HOME"),
                             root.filePath(QStringLiteral("data")));
        m_environment.insert(QStringLiteral("XDG_CACHE_HOME"),
                             root.filePath(QStringLiteral("cache")));
        if (!m_environment.contains(QStringLiteral("QT_QPA_PLATFORM")))
            m_environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        m_environment.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
    }

    bool isValid() const { return m_root.isValid(); }

    // Starts the program in the rig; its output is kept apart for reading.
    void start(QProcess &process, const QString &program, const QStringList &arguments = {}) const
    {
        process.setProcessEnvironment(m_environment);
        process.setProgram(program);
        process.setArguments(arguments);
        process.setProcessChannelMode(QProcess::SeparateChannels);
        process.start();
    }

    // Nanoseconds from the start to the program's end; -1 when it failed or
    // did not end within a minute.
    qint64 runToEnd(const QString &program, const QStringList &arguments = {}) const
    {
        QProcess process;
        QElapsedTimer timer;
        timer.start();
        start(process, program, arguments);
        if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit
            || process.exitCode() != 0)
            return -1;
        return timer.nsecsElapsed();
    }

    static void stop(QProcess &process)
    {
        process.terminate();
        if (!process.waitForFinished(10000)) {
            process.kill();
            process.waitForFinished(5000);
        }
    }

    // The signer's log so far.
    QByteArray logText() const
    {
        QByteArray text;
        const QDir logs(m_environment.value(QStringLiteral("HOME"))
                        + QStringLiteral("/.signer-ozm/logs"));
        for (const QString &name :
             logs.entryList({QStringLiteral("logFile.*.log")}, QDir::Files, QDir::Name)) {
            QFile file(logs.filePath(name));
            if (file.open(QIODevice::ReadOnly))
                text += file.readAll();
        }
        return text;
    }

    // Waits until the signer's log holds the line that many times; false
    // after a minute or when the program ended first.
    bool waitForLog(QProcess &process, const QByteArray &line, int occurrences) const
    {
        return waitFor(process, [&] { return logText().count(line) >= occurrences; });
    }

    // Waits until the program printed the text on its standard output.
    static bool waitForOutput(QProcess &process, const QByteArray &text)
    {
        QByteArray output;
        return waitFor(process, [&] {
            process.waitForReadyRead(0);
            output += process.readAllStandardOutput();
            return output.contains(text);
        });
    }

private:
    // Polls every two milliseconds, the same for every program measured.
    template <typename Condition>
    static bool waitFor(QProcess &process, Condition condition)
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 60000) {
            if (condition())
                return true;
            if (process.state() == QProcess::NotRunning || process.waitForFinished(0))
                return false;
            QThread::msleep(2);
        }
        return false;
    }

    QTemporaryDir m_root;
    QProcessEnvironment m_environment = QProcessEnvironment::systemEnvironment();
};

} // namespace Bench

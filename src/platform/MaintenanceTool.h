#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

// The installer's maintenance tool, started with an argument list from the
// installation folder. GUI thread only.
class MaintenanceTool
{
public:
    enum class Outcome { Finished, Missing, FailedToStart, Crashed, TimedOut };

    struct CheckResult
    {
        Outcome outcome = Outcome::Missing;
        int exitCode = -1;
        QByteArray output;
    };

    // Called with each piece of standard output as it arrives.
    using OutputReader = std::function<void(const QByteArray &piece)>;

    virtual ~MaintenanceTool() = default;

    virtual QString installationFolder() const = 0;
    // Runs the tool and waits for it at most timeoutMs; a tool still running
    // then is stopped.
    virtual CheckResult run(const QStringList &arguments, int timeoutMs,
                            const OutputReader &reader) = 0;
    // Starts the tool without following it; false when it could not start.
    virtual bool startDetached(const QStringList &arguments) = 0;

    // The platform's tool.
    static MaintenanceTool *create();
};

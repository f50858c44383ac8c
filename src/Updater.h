#pragma once

#include <QObject>
#include <QString>

#include <memory>

class MaintenanceTool;

// Asks the installer's maintenance tool for updates and starts its update,
// as the update policy allows or the user agrees. GUI thread only; a check
// blocks while the tool runs.
class Updater : public QObject
{
    Q_OBJECT

public:
    static constexpr int kCheckTimeoutMs = 30000;

    Updater();
    // Takes the tool; tests pass one with their own folder.
    explicit Updater(MaintenanceTool *tool);
    ~Updater() override;

    void updateOnStartUp();
    // Runs the check; the text receives the tool's output.
    bool available(QString &text);
    bool execUpdate(bool choose);
    Q_INVOKABLE void updateNow();
    void restartAfterUpdate();

    // Tests shorten the wait for the tool.
    void setCheckTimeout(int milliseconds) { m_checkTimeoutMs = milliseconds; }

public slots:
    void updateDialogReturn();
    void verifyUpdateSuccess();

private:
    void askToUpdate();
    QStringList checkArguments() const;
    QStringList updateArguments(bool choose) const;

    std::unique_ptr<MaintenanceTool> m_tool;
    int m_checkTimeoutMs = kCheckTimeoutMs;
    // How the last check ended; "Verificar agora" tells a missing tool apart.
    int m_lastOutcome = -1;
};

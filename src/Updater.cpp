/*
 * Runs the maintenance tool to check for updates and, if there is one, starts it again detached to
 * install. updateOnStartUp lets the configured policy choose between asking and installing without
 * a question; updateNow asks, or reports that nothing was found. Both rest on available(), which
 * judges the tool's exit and its printed text and keeps the outcome in m_lastOutcome for
 * updateNow's message. Agreement in the dialog arrives later through updateDialogReturn.
 */
#include "Updater.h"

#include "Config.h"
#include "dialogs/UtilsFactory.h"
#include "platform/MaintenanceTool.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QProcess>

namespace {

const QString kQuestion =
    QStringLiteral("Há uma versão mais recente disponível, deseja atualizar agora?");

// Whether one piece of the tool's output says there is nothing to install.
bool saysNoUpdate(const QByteArray &output)
{
    // The answer is recognised by the tool's English text; an update list with invalid content
    // counts as no update too.
    return output.contains("There are currently no updates available")
           || output.contains("Cannot retrieve remote tree Updates.xml contains invalid content");
}

QString outcomeText(MaintenanceTool::Outcome outcome)
{
    switch (outcome) {
    case MaintenanceTool::Outcome::Finished:
        return QStringLiteral("finished");
    case MaintenanceTool::Outcome::Missing:
        return QStringLiteral("tool missing");
    case MaintenanceTool::Outcome::FailedToStart:
        return QStringLiteral("failed to start");
    case MaintenanceTool::Outcome::Crashed:
        return QStringLiteral("crashed");
    case MaintenanceTool::Outcome::TimedOut:
        return QStringLiteral("timed out");
    }
    return {};
}

// What "Verificar agora" says when it found nothing to install.
QString noUpdateText(int lastOutcome)
{
    switch (static_cast<MaintenanceTool::Outcome>(lastOutcome)) {
    case MaintenanceTool::Outcome::Finished:
        return QStringLiteral("Não há atualizações disponíveis.");
    case MaintenanceTool::Outcome::Missing:
        return QStringLiteral("Esta instalação não tem atualizador.");
    default:
        return QStringLiteral(
            "Não foi possível verificar se há atualizações. Tente novamente mais tarde.");
    }
}

} // namespace

Updater::Updater() : Updater(MaintenanceTool::create()) {}

Updater::Updater(MaintenanceTool *tool) : m_tool(tool) {}

// Defined here, where MaintenanceTool is a complete type, as unique_ptr needs to delete it.
Updater::~Updater() = default;

QStringList Updater::checkArguments() const
{
#if defined(SIGNER_OZM_BUILD)
    return {QStringLiteral("--checkupdates")};
#else
    return {QStringLiteral("ch")};
#endif
}

QStringList Updater::updateArguments(bool choose) const
{
    const QString folder = m_tool->installationFolder();
#if defined(SIGNER_OZM_BUILD)
    // The folder with the script: the signer home when the user agreed, else the environment
    // variable's value, or the installation folder when that variable is not set.
    const QString scripts =
        choose ? Utils::getSignerHome() : qEnvironmentVariable("VALMORINDE_DRIVER_HOME", folder);
    const QString script =
        choose ? QStringLiteral("/chooseUpdate.qs") : QStringLiteral("/silentUpdate.qs");
    return {QStringLiteral("--updater"), QStringLiteral("--script"), scripts + script};
#else
    Q_UNUSED(choose)
    return {QStringLiteral("--su"), QStringLiteral("--script"),
            QDir(folder).absoluteFilePath(QStringLiteral("silentUpdate.qs"))};
#endif
}

void Updater::updateOnStartUp()
{
    const QString option = Config::getConfigValue(Config::UPDATE_OPTION).toString();
    qDebug().noquote() << "Update Option: " + option;
    const Config::UpdateOption policy = Config::stringToEnum(option);
    // Leaves before the check, so a disabled policy does not block start-up on the tool.
    if (policy == Config::Disabled)
        return;
    QString text;
    if (!available(text))
        return;
    qDebug().noquote() << "Update Check: ";
    if (policy == Config::Confirmation)
        askToUpdate();
    else
        execUpdate(false);
}

// Exit code 0 with a package list gives true; blank output, a no-update text or exit code 1 gives
// false, as does a tool that did not finish.
bool Updater::available(QString &text)
{
    // The callback only logs each piece as it comes. A message can be split between two pieces, so
    // the verdict below is taken from the whole output.
    const MaintenanceTool::CheckResult result =
        m_tool->run(checkArguments(), m_checkTimeoutMs, [](const QByteArray &piece) {
            qDebug().noquote() << "Dados retornados" << QString::fromUtf8(piece);
            if (saysNoUpdate(piece))
                qDebug().noquote() << "Não tem updates";
            else
                qDebug().noquote() << "Tem updates" << QString::fromUtf8(piece);
        });
    // The substitute text is for the caller alone; the verdict reads result.output, where empty
    // still means no update.
    text = result.output.isEmpty() ? QStringLiteral("No updates available")
                                   : QString::fromUtf8(result.output);
    // Stored before the early return, so updateNow can tell a missing tool from a failed check.
    m_lastOutcome = static_cast<int>(result.outcome);
    if (result.outcome != MaintenanceTool::Outcome::Finished) {
        qWarning().noquote() << "Error checking for updates: " + outcomeText(result.outcome);
        return false;
    }
    qDebug().noquote() << "process exited with code " + QString::number(result.exitCode);
    // Only a clean exit whose answer holds no "no update" text counts.
    const bool update =
        result.exitCode == 0 && !result.output.trimmed().isEmpty() && !saysNoUpdate(result.output);
    qDebug().noquote() << "Existem atualizações: " + QString(update ? "true" : "false");
    return update;
}

bool Updater::execUpdate(bool choose)
{
    const QStringList arguments = updateArguments(choose);
    qDebug().noquote() << "Update args:" << arguments.join(QLatin1Char(' '));
    const bool started = m_tool->startDetached(arguments);
    if (!started)
        qWarning().noquote() << "Error starting the update";
#if defined(SIGNER_OZM_BUILD)
    return started;
#else
    return true;
#endif
}

// The leading 1 in the slot text is the prefix Qt's SLOT() macro adds, and the rest must match the
// signature of updateDialogReturn, or the dialog's answer has no slot to reach.
void Updater::askToUpdate()
{
#if defined(SIGNER_OZM_BUILD)
    UtilsFactory::getUtils()->showWarningDialog(kQuestion, false, QStringLiteral("Confirmação"),
                                                this, "1updateDialogReturn()");
#else
    UtilsFactory::getUtils()->showWarningDialog(kQuestion, false, QStringLiteral("Confirmação"),
                                                this, "1updateDialogReturn()", nullptr, true,
                                                QStringLiteral("Ok"), QStringLiteral("Cancelar"));
#endif
}

void Updater::updateNow()
{
    QString text;
    if (available(text)) {
        qDebug().noquote() << "Update Check: ";
        askToUpdate();
        return;
    }
    UtilsFactory::getUtils()->showWarningDialog(noUpdateText(m_lastOutcome), false,
                                                QStringLiteral("Atualização"));
}

void Updater::updateDialogReturn()
{
    execUpdate(true);
}

// Checks once more: an update still on offer means the last one did not take effect, and the
// program is not restarted.
void Updater::verifyUpdateSuccess()
{
    qDebug().noquote() << "Update success";
    QString text;
    if (available(text)) {
        qDebug().noquote() << "Update failed";
        return;
    }
    qDebug().noquote() << "Update success, restarting.";
    restartAfterUpdate();
}

void Updater::restartAfterUpdate()
{
    qDebug().noquote() << "Restarting after update";
    // Started detached and with no arguments, so the new process outlives this one and gets
    // neither -show nor a link.
    QProcess::startDetached(QCoreApplication::applicationFilePath(), {});
    QCoreApplication::quit();
}

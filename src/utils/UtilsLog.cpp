/*
 * Writes Qt messages to one log file per day in the signer home and removes files older than a
 * month. logOutput first asks whether the debug setting drops the message, then builds the line
 * and hands it to appendLine, which writes under a mutex. logDir is set during static
 * initialization, while createLogDir has to run before the first line can reach a file.
 */
#include "dialogs/Utils.h"

#include "base/Clock.h"
#include "platform/SignerHome.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QMutex>
#include <QMutexLocker>

#include <atomic>

#include <cstdio>
#include <cstdlib>

namespace {

const QFileDevice::Permissions kOwnerOnlyDir =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
const QFileDevice::Permissions kOwnerOnlyFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// The permissions apply only to a folder made here; an existing one keeps its own. mkdir makes one
// level, so the parent has to exist.
void makePrivateDir(const QString &path)
{
    if (!QDir(path).exists())
        QDir().mkdir(path, kOwnerOnlyDir);
}

bool isScreenFile(const QString &name)
{
    return name.startsWith(QLatin1String("qrc:/")) || name.startsWith(QLatin1String("file:"))
           || name.endsWith(QLatin1String(".qml")) || name.endsWith(QLatin1String(".js"));
}

} // namespace

bool Utils::fromScreens(const QMessageLogContext &context, const QString &message)
{
    // The context may carry no category, and a null pointer can't be compared as text.
    const QLatin1String category(context.category ? context.category : "");
    if (category == QLatin1String("qml") || category == QLatin1String("js")
        || category.startsWith(QLatin1String("qt.qml")))
        return true;
    if (context.file && isScreenFile(QString::fromUtf8(context.file)))
        return true;
    // The engine refusing what a screen's script asked for names no file.
    if (message.startsWith(QLatin1String("XMLHttpRequest:")))
        return true;
    const QString firstWord = message.section(QLatin1Char(':'), 0, 1);
    return isScreenFile(firstWord) && message.contains(QLatin1String(".qml"));
}

namespace {

// Atomic because messages can be logged from different threads. While it is null, nothing is
// dropped.
std::atomic<Utils::DebugLoggingOff> debugLoggingOff{nullptr};

bool droppedByDebugSetting(QtMsgType type, const QMessageLogContext &context,
                           const QString &message)
{
#if defined(SIGNER_OZM_BUILD)
    Q_UNUSED(type)
    Q_UNUSED(context)
    Q_UNUSED(message)
    return false;
#else
    // Info, critical and fatal messages are kept whatever the setting says.
    if (type != QtDebugMsg && type != QtWarningMsg)
        return false;
    // A fault of the screens is always worth a line.
    if (type == QtWarningMsg && Utils::fromScreens(context, message))
        return false;
    // Loaded once, so the pointer tested is also the one called. With a debug build of Qt the
    // setting is not asked.
    const Utils::DebugLoggingOff check = debugLoggingOff.load();
    return check && !QLibraryInfo::isDebugBuild() && check();
#endif
}

QString levelText(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return QStringLiteral("Debug: ");
    case QtWarningMsg:
        return QStringLiteral("Warning: ");
    case QtCriticalMsg:
        return QStringLiteral("Critical: ");
    case QtFatalMsg:
        return QStringLiteral("Fatal: ");
    case QtInfoMsg:
        break;
    }
    return QStringLiteral("Info: ");
}

// Worked out again for each line, so a program running past midnight moves to the next day's file.
QString logFilePath()
{
    return Utils::logDir + QStringLiteral("/logFile.")
           + Clock::currentDate().toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".log");
}

QMutex &logMutex()
{
    static QMutex mutex;
    return mutex;
}

// Appends one line; when the file cannot be opened (a read-only signer home)
// the line goes to the standard error instead.
void appendLine(const QString &line)
{
    QMutexLocker locker(&logMutex());
    QFile file(logFilePath());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text, kOwnerOnlyFile)) {
        // Goes straight to stderr: a Qt message from here could come back into the handler and
        // wait for the mutex this thread already holds.
        std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
        return;
    }
    file.write(line.toUtf8());
    file.write("\n");
    file.flush();
    file.close();
}

} // namespace

// In builds where getSignerHome makes the folder, this happens before main. kOwnerOnlyDir stands
// higher in the file, so it is ready by then.
QString Utils::logDir = Utils::getSignerHome() + QStringLiteral("/logs");

QString Utils::getSignerHome()
{
    const QString home = SignerHome::path();
#if !defined(SIGNER_OZM_BUILD)
    makePrivateDir(home);
#endif
    return home;
}

QString Utils::getSignerHomeMacOS()
{
    return QDir::homePath();
}

void Utils::createLogDir()
{
    if (QDir(logDir).exists())
        return;
    // The parent comes first, since makePrivateDir can't create two levels at once.
    makePrivateDir(QFileInfo(logDir).absolutePath());
    makePrivateDir(logDir);
}

void Utils::removeOldLog()
{
    removeOldLog(Clock::currentDateTime());
}

void Utils::removeOldLog(const QDateTime &now)
{
    // Zero-padded dates sort as text in time order, so names can be compared directly. On
    // 2024-03-31 the limit is 2024-02-29: the file of the 28th goes, that of the 29th stays.
    const QString limit = QStringLiteral("logFile.")
                          + now.addMonths(-1).toString(QStringLiteral("yyyy-MM-dd"))
                          + QStringLiteral(".log");
    QDir dir(logDir);
    dir.setFilter(QDir::Files | QDir::CaseSensitive);
    dir.setNameFilters({QStringLiteral("*.log")});
    for (const QString &name : dir.entryList()) {
        if (name < limit)
            dir.remove(name);
    }
}

void Utils::setDebugLoggingOff(DebugLoggingOff check)
{
    debugLoggingOff.store(check);
}

void Utils::logOutput(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (droppedByDebugSetting(type, context, message))
        return;
    const QString line = QLatin1Char('[')
                         + Clock::currentDateTime().toString(QStringLiteral("yyyy.MM.dd hh:mm:ss"))
                         + QStringLiteral("] ") + levelText(type) + message;
    // Written before the abort below, so the fatal message itself still reaches the log.
    appendLine(line);
    if (type == QtFatalMsg)
        std::abort();
}

#pragma once

#include "Wait.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStringList>
#include <QTest>

// What the tests that drive a real program binary on the X desktop of the
// x11 rig share: the program's process, its screen probe, real mouse and
// keyboard input through xdotool, closing windows through the window
// manager, screenshots, and the screen problems its log recorded.
namespace DesktopRig {

// Runs a desktop tool to its end; false (with the reason logged) when it fails.
inline bool run(const QString &program, const QStringList &arguments, QByteArray *output = nullptr)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(15000) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0) {
        qWarning().noquote() << program << "failed:" << process.readAllStandardError().trimmed();
        return false;
    }
    if (output)
        *output = process.readAllStandardOutput();
    return true;
}

inline QString artefactDir()
{
    const QString dir = QStringLiteral(SIGNER_ARTEFACT_DIR);
    QDir().mkpath(dir);
    return dir;
}

// Screenshots of an earlier run go, so that what is there is this run's.
inline void clearArtefacts()
{
    QDir dir(artefactDir());
    for (const QString &name :
         dir.entryList({QStringLiteral("*.png"), QStringLiteral("*.txt")}, QDir::Files))
        dir.remove(name);
}

// The whole X screen, as a person sees it: windows, dialogs and the tray.
inline bool screenshot(const QString &name)
{
    return run(QStringLiteral("import"),
               {QStringLiteral("-window"), QStringLiteral("root"),
                artefactDir() + QLatin1Char('/') + name + QStringLiteral(".png")});
}

// Clicks of one button at a point; several come delayMs apart, by default as
// quickly as a person's double-click.
inline bool click(int x, int y, int button = 1, int count = 1, int delayMs = 80)
{
    return run(QStringLiteral("xdotool"),
               {QStringLiteral("mousemove"), QString::number(x), QString::number(y),
                QStringLiteral("click"), QStringLiteral("--repeat"), QString::number(count),
                QStringLiteral("--delay"), QString::number(delayMs), QString::number(button)});
}

// Types into the window that has the keyboard focus.
inline bool type(const QString &text)
{
    return run(QStringLiteral("xdotool"),
               {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("5"), text});
}

inline bool key(const QString &keys)
{
    return run(QStringLiteral("xdotool"), {QStringLiteral("key"), keys});
}

// Asks the window manager to close the window, as its close button does.
inline bool closeWindow(const QString &id)
{
    return run(QStringLiteral("wmctrl"), {QStringLiteral("-i"), QStringLiteral("-c"),
                                          QStringLiteral("0x%1").arg(id.toULongLong(), 0, 16)});
}

// A connection to the program's screen probe (see ScreenProbe).
class Probe
{
public:
    bool connectTo(const QString &path)
    {
        m_socket.connectToServer(path);
        return m_socket.waitForConnected(1000);
    }

    QJsonObject ask(const QJsonObject &request)
    {
        if (m_socket.state() != QLocalSocket::ConnectedState)
            return {};
        m_socket.write(QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n');
        while (!m_socket.canReadLine()) {
            if (!m_socket.waitForReadyRead(scaledWait(5000)))
                return {};
        }
        return QJsonDocument::fromJson(m_socket.readLine()).object();
    }

    QJsonArray windows() { return ask({{"op", "windows"}}).value("windows").toArray(); }
    QString page() { return ask({{"op", "windows"}}).value("page").toString(); }

    // The newest showing window of that name; empty when none shows.
    QJsonObject window(const QString &name)
    {
        QJsonObject found;
        for (const QJsonValue &entry : windows()) {
            const QJsonObject window = entry.toObject();
            if (window.value("name").toString() == name && window.value("visible").toBool())
                found = window;
        }
        return found;
    }
    bool showing(const QString &name) { return !window(name).isEmpty(); }

    QJsonObject item(const QString &window, const QStringList &path, const QStringList &props = {})
    {
        return ask({{"op", "item"},
                    {"window", window},
                    {"path", QJsonArray::fromStringList(path)},
                    {"props", QJsonArray::fromStringList(props)}});
    }

    QJsonValue property(const QString &window, const QStringList &path, const QString &name)
    {
        return item(window, path, {name}).value("props").toObject().value(name);
    }

    // Showing, and for a pop-up also done with its opening transition.
    bool itemShowing(const QString &window, const QStringList &path)
    {
        const QJsonObject found = item(window, path, {QStringLiteral("opened")});
        const QJsonValue opened = found.value("props").toObject().value("opened");
        return found.value("visible").toBool() && (opened.isNull() || opened.toBool());
    }

    // A real click (or count clicks in a row, delayMs apart) on a showing,
    // enabled item: in its middle unless told where, as fractions of its width
    // and height.
    bool click(const QString &window, const QStringList &path, double across = 0.5,
               double down = 0.5, int count = 1, int delayMs = 80)
    {
        // A window the program just showed takes clicks once the X server shows it.
        waitUntil([&] { return this->window(window).value("exposed").toBool(); }, 5000);
        const QJsonObject found = item(window, path);
        if (!found.value("visible").toBool() || !found.value("enabled").toBool()) {
            qWarning().noquote() << "not clickable:" << window << path.join(QLatin1Char('/'))
                                 << QJsonDocument(found).toJson(QJsonDocument::Compact);
            return false;
        }
        return DesktopRig::click(found.value("x").toInt() + int(found.value("w").toInt() * across),
                                 found.value("y").toInt() + int(found.value("h").toInt() * down), 1,
                                 count, delayMs);
    }

private:
    QLocalSocket m_socket;
};

// The program as a person starts it, on the rig's display, with its probe.
class Program
{
public:
    Program() { m_process.setProcessChannelMode(QProcess::MergedChannels); }
    ~Program()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    // Started, and its probe answering.
    bool start(const QString &binary, const QStringList &arguments)
    {
        return launch(binary, arguments) && connectProbe();
    }

    // Started with its window shown: true once the page is drawn (the program
    // logs "Window ready" then) and the probe answers. A loaded machine may
    // take long to get there; nothing is assumed of how long.
    bool startShown(const QString &binary, const QStringList &arguments)
    {
        const qsizetype readyBefore = logText().count(readyLine);
        if (!launch(binary, arguments))
            return false;
        if (!waitUntil([&] { return logText().count(readyLine) > readyBefore || !running(); },
                       readyWaitMs)
            || !running()) {
            qWarning().noquote() << "no page drawn:" << exitText() << "\n" << logText().right(2000);
            return false;
        }
        return connectProbe();
    }

    static inline const QString readyLine = QStringLiteral("Window ready");
    static constexpr int readyWaitMs = 60000;

    bool running() const { return m_process.state() == QProcess::Running; }
    Probe &probe() { return m_probe; }

    // True once the program ended by itself with exit code 0 (no crash).
    bool endedCleanly(int timeoutMs)
    {
        if (!waitUntil([this] { return !running(); }, timeoutMs))
            return false;
        return m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0;
    }
    QString exitText() const
    {
        return QStringLiteral("status %1, code %2")
            .arg(m_process.exitStatus())
            .arg(m_process.exitCode());
    }

    static QString logPath()
    {
        return QDir::homePath() + QStringLiteral("/.signer-ozm/logs/logFile.")
               + QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"))
               + QStringLiteral(".log");
    }

    // A copy of the program's log among the artefacts, for a person to read.
    static void keepLog()
    {
        const QString copy = artefactDir() + QStringLiteral("/program-log.txt");
        QFile::remove(copy);
        QFile::copy(logPath(), copy);
    }

    // Warnings, errors and fatal lines of the screens, from the log and the output.
    static QStringList screenProblems()
    {
        static const QRegularExpression level(QStringLiteral("\\] (Warning|Critical|Fatal): "));
        static const QRegularExpression screens(QStringLiteral("\\.qml\\b|qrc:/|^QML |\\bQQuick"));
        QStringList found;
        for (const QString &path :
             {logPath(), artefactDir() + QStringLiteral("/program-output.txt")}) {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
                continue;
            const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
            for (const QString &line : lines) {
                const bool logged = line.contains(level);
                if ((logged || !line.startsWith(QLatin1Char('['))) && line.contains(screens))
                    found << line;
            }
        }
        return found;
    }

private:
    bool launch(const QString &binary, const QStringList &arguments)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.remove(QStringLiteral("XDG_CURRENT_DESKTOP"));
        environment.insert(QStringLiteral("SIGNER_SCREEN_PROBE"), probePath());
        m_process.setProcessEnvironment(environment);
        m_process.setStandardOutputFile(artefactDir() + QStringLiteral("/program-output.txt"));
        m_process.start(binary, arguments);
        return m_process.waitForStarted(scaledWait(10000));
    }

    bool connectProbe()
    {
        return waitUntil([this] { return m_probe.connectTo(probePath()) || !running(); }, 20000)
               && running();
    }

    static QString logText()
    {
        QFile file(logPath());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    static QString probePath()
    {
        return qEnvironmentVariable("SIGNER_TEST_TMP", QDir::tempPath())
               + QStringLiteral("/screen-probe");
    }

    QProcess m_process;
    Probe m_probe;
};

} // namespace DesktopRig

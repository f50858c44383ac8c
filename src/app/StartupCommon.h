#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class QApplication;
class QObject;
class QQmlApplicationEngine;
class SignerHomeCheck;
class SingleInstance;
struct StartupArguments;

// The start-up steps both programs take; each program's main file calls them in
// its own order. GUI thread only.
namespace StartupCommon {

// The log folder and the log handler installed. With logReportPath the log
// folder's path is logged first. The signer home and the log folder are made
// private, and a home that cannot be written is logged.
void prepareLogging(bool logReportPath);
// Removes the logs too old to keep.
void pruneOldLogs();
// What prepareLogging found in the signer home; once the dialog layer is up,
// its warnUser tells the user when the home cannot be written.
const SignerHomeCheck &homeCheck();

// A later launch hands its command line to the running instance. Gives the exit
// status when this process must end now: 0 after a hand-over, non-zero when the
// hand-over failed or the instance could be neither primary nor secondary (both
// reported on the standard error and in the log); nothing for the primary.
std::optional<int> handOverToPrimary(SingleInstance &instance, const QStringList &arguments);

// Loads the main window; its first root object, or null (logged) when it failed.
QObject *loadMainWindow(QQmlApplicationEngine &engine, const QUrl &mainUrl);

// Ends the program with exitCode when the engine reports the main window
// could not be created.
void exitWhenMainWindowFails(QQmlApplicationEngine &engine, const QUrl &mainUrl, int exitCode);

// Qt's own texts (file dialogs, standard buttons) in Brazilian Portuguese
// whatever the system's language; false, logged, when Qt's translation is
// not installed. After the application object exists.
bool installQtTranslations();

void bringToFront(QObject *root);
// The tray's tooltip; an empty one leaves the tray's own.
void setTrayTooltip(QObject *root, const QString &tooltip);
// Every message from a later launch brings the window to the front.
void bringToFrontOnMessage(SingleInstance &instance, QObject *root);

// Runs the primary instance; an exception that escapes it is logged and ends
// the program with status 1.
int runGuarded(const std::function<int()> &run);

// The program as the one instance of programKey. A later launch hands its
// command line to the running instance and ends before anything else is set
// up (handOverToPrimary gives its status). The primary makes its application
// object with makeApplication (the web engine and the rest come after the
// check) and then run, guarded (runGuarded), with its arguments: run starts
// the program, listens for later launches once it can route their messages,
// and runs the event loop.
int runSingleInstance(int &argc, char **argv, const QString &programKey,
                      const std::function<std::unique_ptr<QApplication>()> &makeApplication,
                      const std::function<int(const StartupArguments &, SingleInstance &)> &run);

} // namespace StartupCommon

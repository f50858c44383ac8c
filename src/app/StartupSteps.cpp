/*
 * Start-up steps that keep no state of their own: logging, the hand-over by a secondary launch,
 * loading and raising the main window, and a guard that turns exceptions into status 1.
 * prepareLogging belongs before the steps that log, so that their lines reach Utils::logOutput.
 * The root object loadMainWindow returns is what the window steps take.
 */
#include "app/StartupSteps.h"

#include "platform/SingleInstance.h"
#include "utils/Utils.h"

#include <QCoreApplication>
#include <QQmlApplicationEngine>
#include <QWindow>

#include <exception>
#include <stdexcept>

namespace StartupSteps {

void prepareLogging(bool logReportPath)
{
    Utils::createLogDir();
    Utils::removeOldLog();
    if (logReportPath)
        qInfo().noquote() << "Report path: " + Utils::logDir;
    // Lines logged before this point, the report path among them, go to the earlier handler.
    qInstallMessageHandler(Utils::logOutput);
}

bool handOverToPrimary(SingleInstance& instance, const QStringList& arguments)
{
    if (!instance.isSecondary())
        return false;
    // The arguments are joined with single spaces: {"prog", "link"} goes out as "prog link".
    instance.sendMessage(arguments.join(QLatin1Char(' ')).toUtf8(), 1000);
    return true;
}

QObject* loadMainWindow(QQmlApplicationEngine& engine, const QUrl& mainUrl)
{
    engine.load(mainUrl);
    if (engine.rootObjects().isEmpty()) {
        qCritical() << "Main window could not be loaded";
        return nullptr;
    }
    return engine.rootObjects().constFirst();
}

void exitWhenMainWindowFails(QQmlApplicationEngine& engine, const QUrl& mainUrl, int exitCode)
{
    // Queued delivery leaves exit() to the running event loop; called before exec() it would have
    // no effect.
    QObject::connect(
        &engine, &QQmlApplicationEngine::objectCreated, QCoreApplication::instance(),
        [mainUrl, exitCode](QObject* object, const QUrl& url) {
            if (!object && url == mainUrl) {
                qCritical() << "Main window could not be created";
                QCoreApplication::exit(exitCode);
            }
        },
        Qt::QueuedConnection);
}

void bringToFront(QObject* root)
{
    if (auto* window = qobject_cast<QWindow*>(root)) {
        window->show();
        window->raise();
        window->requestActivate();
    }
}

void setTrayTooltip(QObject* root, const QString& tooltip)
{
    if (QObject* tray = root->findChild<QObject*>(QStringLiteral("SystemTrayIcon")))
        tray->setProperty("tooltip", tooltip);
}

void bringToFrontOnMessage(SingleInstance& instance, QObject* root)
{
    // root is also the context object, so its destruction ends the connection before the captured
    // pointer could dangle.
    QObject::connect(&instance, &SingleInstance::receivedMessage, root, [root](quint32, const QByteArray&) {
        qInfo() << "Forwarded launch received";
        qDebug() << "Received message, bringing window to foreground...";
        bringToFront(root);
    });
}

int runGuarded(const std::function<int()>& run)
{
    // The handlers go from the derived type to the catch-all; with std::exception first, the one
    // for runtime_error would never be reached.
    try {
        return run();
    } catch (const std::runtime_error& e) {
        qCritical() << "Runtime error:" << e.what();
    } catch (const std::exception& e) {
        qCritical() << "Error occurred:" << e.what();
    } catch (...) {
        qCritical() << "Unknown failure occurred. Possible memory corruption";
    }
    return 1;
}

} // namespace StartupSteps

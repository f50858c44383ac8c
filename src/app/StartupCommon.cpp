/*
 * Carries a launch from the single-instance claim to its exit status. runSingleInstance claims the
 * instance, then either lets handOverToPrimary pass the command line on, or builds the full
 * application and runs the program inside runGuarded. One process-wide SignerHomeCheck is shared:
 * prepareLogging fills it and homeCheck reads it, so prepareLogging has to run first. The window
 * helpers act on the engine's root object.
 */
#include "app/StartupCommon.h"

#include "StartupArguments.h"
#include "dialogs/Utils.h"
#include "platform/SingleInstance.h"
#include "utils/SignerHomeCheck.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLibraryInfo>
#include <QQmlApplicationEngine>
#include <QTranslator>
#include <QWindow>

#include <cstdio>
#include <exception>
#include <stdexcept>

namespace StartupCommon {

namespace {

SignerHomeCheck &signerHomeCheck()
{
    static SignerHomeCheck check;
    return check;
}

} // namespace

void prepareLogging(bool logReportPath)
{
    Utils::createLogDir();
    signerHomeCheck() = SignerHomeCheck::inspect(Utils::getSignerHome(), Utils::logDir);
    // Utils::logOutput is not installed yet, so this line goes to the handler already in place, by
    // default Qt's own.
    if (logReportPath)
        qInfo().noquote() << "Report path: " + Utils::logDir;
    qInstallMessageHandler(Utils::logOutput);
    signerHomeCheck().log();
}

void pruneOldLogs()
{
    Utils::removeOldLog();
}

const SignerHomeCheck &homeCheck()
{
    return signerHomeCheck();
}

namespace {

// Before the window exists the terminal and the log are the only ways to say it.
int reportStartFailure(const QString &message, int exitCode)
{
    qCritical().noquote() << message;
    std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
    return exitCode;
}

} // namespace

std::optional<int> handOverToPrimary(SingleInstance &instance, const QStringList &arguments)
{
    // Asked before isSecondary(): a failed instance that is not secondary would otherwise yield
    // nullopt and pass for the primary.
    if (instance.hasFailed())
        return reportStartFailure(QStringLiteral("Não foi possível iniciar: ") + instance.failure(),
                                  2);
    if (!instance.isSecondary())
        return std::nullopt;
    const QByteArray message = arguments.join(QLatin1Char(' ')).toUtf8();
    // The limit counts UTF-8 bytes, not characters: an "ã" takes two. The program's own name,
    // first in the list runSingleInstance passes, counts too.
    if (message.size() > SingleInstance::maximumMessageBytes)
        return reportStartFailure(
            QStringLiteral("Link recusado: %1 bytes, acima do limite de %2 bytes")
                .arg(message.size())
                .arg(SingleInstance::maximumMessageBytes),
            1);
    if (!instance.sendMessage(message, SingleInstance::handOverWaitMs))
        return reportStartFailure(
            QStringLiteral("O programa já está em execução mas não recebeu o link"), 1);
    return 0;
}

QObject *loadMainWindow(QQmlApplicationEngine &engine, const QUrl &mainUrl)
{
    engine.load(mainUrl);
    // load() returns nothing, so an empty root list is the sign of failure. The object returned
    // stays owned by the engine.
    if (engine.rootObjects().isEmpty()) {
        qCritical() << "Main window could not be loaded";
        return nullptr;
    }
    return engine.rootObjects().constFirst();
}

void exitWhenMainWindowFails(QQmlApplicationEngine &engine, const QUrl &mainUrl, int exitCode)
{
    // Queued because QCoreApplication::exit has no effect before the event loop runs. The URL and
    // the code are captured by value, as they are used after this function has returned.
    QObject::connect(
        &engine, &QQmlApplicationEngine::objectCreated, QCoreApplication::instance(),
        [mainUrl, exitCode](QObject *object, const QUrl &url) {
            if (!object && url == mainUrl) {
                qCritical() << "Main window could not be created";
                QCoreApplication::exit(exitCode);
            }
        },
        Qt::QueuedConnection);
}

bool installQtTranslations()
{
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    auto *translator = new QTranslator(QCoreApplication::instance());
    // The install is tried only after a successful load. installTranslator takes no ownership: on
    // success the application, as parent, frees the translator.
    if (!translator->load(QStringLiteral("qtbase_pt_BR"), folder)
        || !QCoreApplication::installTranslator(translator)) {
        qWarning().noquote() << "Qt's Portuguese texts not found in" << folder;
        delete translator;
        return false;
    }
    return true;
}

void bringToFront(QObject *root)
{
    // A null root, or one that is not a window, makes the cast null and nothing happens.
    if (auto *window = qobject_cast<QWindow *>(root)) {
        window->show();
        window->raise();
        window->requestActivate();
    }
}

void setTrayTooltip(QObject *root, const QString &tooltip)
{
    // Without a version to tell, the tray keeps its own tooltip, the product's name.
    if (tooltip.isEmpty())
        return;
    if (QObject *tray = root->findChild<QObject *>(QStringLiteral("SystemTrayIcon")))
        tray->setProperty("tooltip", tooltip);
}

void bringToFrontOnMessage(SingleInstance &instance, QObject *root)
{
    // With root as context the connection ends when root is destroyed, so the captured pointer is
    // not used afterwards.
    QObject::connect(&instance, &SingleInstance::receivedMessage, root,
                     [root](quint32, const QByteArray &) {
                         qInfo() << "Forwarded launch received";
                         qDebug() << "Received message, bringing window to foreground...";
                         bringToFront(root);
                     });
}

int runGuarded(const std::function<int()> &run)
{
    // runtime_error derives from std::exception, so its handler must stand first to be reached.
    // Unwinding has already destroyed run's local objects, the application included, when a
    // handler logs.
    try {
        return run();
    } catch (const std::runtime_error &e) {
        qCritical() << "Runtime error:" << e.what();
    } catch (const std::exception &e) {
        qCritical() << "Error occurred:" << e.what();
    } catch (...) {
        qCritical() << "Unknown failure occurred. Possible memory corruption";
    }
    return 1;
}

int runSingleInstance(int &argc, char **argv, const QString &programKey,
                      const std::function<std::unique_ptr<QApplication>()> &makeApplication,
                      const std::function<int(const StartupArguments &, SingleInstance &)> &run)
{
    const std::unique_ptr<SingleInstance> instance(
        SingleInstance::claim(programKey, Utils::getSignerHome()));
    if (instance->hasFailed() || instance->isSecondary()) {
        // The light application object is enough to hand the command line over.
        const QCoreApplication app(argc, argv);
        // The condition above rules out the primary's empty result, so 1 is only a fallback.
        return handOverToPrimary(*instance, QCoreApplication::arguments()).value_or(1);
    }
    return runGuarded([&] {
        // Made first: the translator takes the application as its parent and arguments() needs it.
        // It is destroyed before the instance, which lives in the outer scope.
        const std::unique_ptr<QApplication> app = makeApplication();
        installQtTranslations();
        return run(StartupArguments::parse(QCoreApplication::arguments()), *instance);
    });
}

} // namespace StartupCommon

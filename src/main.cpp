/*
 * Starts the desktop application in one of two variants selected by build macros. main sets up
 * logging and the QApplication, passes its command line to an instance already running if there is
 * one, and otherwise calls run. run opens the database, fills the models, loads the QML window,
 * connects the controllers and stays in the event loop until the application quits. Many of these
 * objects are locals of run that QML and singletons reach by pointer, so the order of declaration
 * decides how long they live, and the global hooks are cleared before run returns.
 */
#include "CertificadoModel.h"
#include "Config.h"
#include "HistoricoModel.h"
#include "SQLiteConnector.h"
#include "StartupArguments.h"
#include "Updater.h"
#include "crypto/OpenSslProviders.h"
#include "platform/SingleInstance.h"
#include "signer_build_settings.h"
#include "utils/Utils.h"
#include "utils/UtilsFactory.h"

#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QIcon>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickWindow>
#include <QTimer>

#if defined(SIGNER_EARLIER_BUILD)
#include "ImportFlowEarlier.h"
#include "SignatureControllerEarlier.h"
#endif
#if defined(SIGNER_VALMORINDE)
#include "ImportFlow.h"
#include "MessageReceiver.h"
#include "OtpPageGate.h"
#include "NotificationTimer.h"
#include "RetrySingleton.h"
#include "SignatureController.h"
#include "dao/SOCertificateDao.h"
#include "dao/SmartCardDiscovery.h"
#include "signer_flows/KeychainSigner.h"
#include "signer_flows/TokenManager.h"
#include "signer_flows/tokenizarBiometric.h"
#include "webclient/ConexaoModel.h"
#include "webclient/GatewayEnvironment.h"
#include "webclient/SlotCertificateToken.h"

#include <QtWebEngineQuick/qtwebenginequickglobal.h>
#endif

#include <exception>
#include <memory>
#include <stdexcept>

namespace {

#if defined(SIGNER_EARLIER_BUILD)
// The variants use different keys, so neither takes the other for its own running instance.
constexpr const char* kProgramKey = "signer-ozm";
#else
constexpr const char* kProgramKey = "Valmorinde";
#endif

void bringToFront(QObject* root)
{
    // The cast gives null for a root that is not a window, which is then left alone. The window is
    // shown first, since a hidden one cannot be raised or activated.
    if (auto* window = qobject_cast<QWindow*>(root)) {
        window->show();
        window->raise();
        window->requestActivate();
    }
}

void setTrayTooltip(QObject* root, const QString& tooltip)
{
    // The tray icon is searched for by object name among all descendants of the root; if the QML
    // has none, the tooltip is dropped silently.
    if (QObject* tray = root->findChild<QObject*>(QStringLiteral("SystemTrayIcon")))
        tray->setProperty("tooltip", tooltip);
}

#if defined(SIGNER_EARLIER_BUILD)
void loadFonts()
{
    qInfo() << "Loading text fonts";
    for (const char* font : {":/fonts/fontello.ttf", ":/fonts/fontello_storage.ttf",
                             ":/fonts/AmpleSoft/AmpleSoft.otf"}) {
        // A font absent from the resources is skipped, so a build that leaves one out still
        // starts.
        if (QFile::exists(QString::fromLatin1(font)))
            QFontDatabase::addApplicationFont(QString::fromLatin1(font));
    }
    qInfo() << "Text fonts loaded";
}
#endif

int run(QApplication& app, const StartupArguments& args, SingleInstance& instance)
{
    OpenSslProviders::load();
    SQLiteConnector database = SQLiteConnector::getInstance();
    // The result is used as the sign of a first run, not of success; a failure to open is read
    // from openErrorMessage once dialogs can be shown.
    const bool firstRun = database.open();
    Config* config = Config::getInstance();
#if defined(SIGNER_VALMORINDE)
    // The user's identity store; opened on first use.
    SOCertificateDao keychainStore;
    // The sources and the signer are given addresses of locals of run, which is why null is
    // installed again after the event loop ends.
    KeychainCertificateSource::install(&keychainStore);
    KeychainSigner::install(&keychainStore);
    SmartCardDiscovery smartCards;
    SmartCardCertificateSource::install(&smartCards);
    Config::gateFactory = [](QObject* parent) -> OtpPageGate* { return new tokenizarBiometric(parent); };
#endif

#if defined(SIGNER_EARLIER_BUILD)
    loadFonts();
#endif
    // The lists outlive the engine, whose QML still refers to them while it goes.
    CertificadoModel certificates;
#if defined(SIGNER_VALMORINDE)
    HistoricoModel history;
#endif
    CertificadoModel filteredCertificates;
    QQmlApplicationEngine engine;
    QQmlContext* context = engine.rootContext();
    context->setContextProperty(QStringLiteral("configModel"), config);
    const QUrl mainUrl(QStringLiteral("qrc:/qml/main.qml"));

#if defined(SIGNER_EARLIER_BUILD)
    qInfo() << "Loading main qml";
    // In this variant the window is loaded before the models enter the context, so the QML has to
    // cope with their names being undefined at first. The other variant fills and registers them
    // before loading.
    engine.load(mainUrl);
    qInfo() << "Starting models";
    // The engine is the parent and deletes this model, unlike the lists, which are locals.
    auto* history = new HistoricoModel(&engine);
    certificates.loadAll();
    filteredCertificates.loadAll();
    context->setContextProperty(QStringLiteral("historicoModel"), history);
    context->setContextProperty(QStringLiteral("certificadoFilteredModel"), &filteredCertificates);
    context->setContextProperty(QStringLiteral("certificadoModel"), &certificates);
    qInfo() << "Models loaded";
#else
    // The lists are filled and put into the context before the load, so the first bindings in the
    // QML already find them.
    certificates.loadAll();
    certificates.stopTimer();
    filteredCertificates.loadAll();
    filteredCertificates.stopTimer();
    context->setContextProperty(QStringLiteral("historicoModel"), &history);
    context->setContextProperty(QStringLiteral("certificadoFilteredModel"), &filteredCertificates);
    context->setContextProperty(QStringLiteral("certificadoModel"), &certificates);
    engine.load(mainUrl);
#endif
    // load returns no result, so an empty list of root objects is the sign of failure. The check
    // has to come before constFirst, which needs a list with at least one element.
    if (engine.rootObjects().isEmpty()) {
        qCritical() << "Main window could not be loaded";
        return 1;
    }
    QObject* root = engine.rootObjects().constFirst();
    // The factory gets the engine before the first call of getUtils, on which the dialogs and
    // controllers below rely.
    UtilsFactory::initializeUtils(&engine);
    Utils* utils = UtilsFactory::getUtils();
#if defined(SIGNER_VALMORINDE)
    setTrayTooltip(root, utils->getComponentsVersion());
    bringToFront(root);
#endif
    // The queued connection delivers the failure from inside app.exec, where
    // QCoreApplication::exit takes effect; called before the event loop runs, it would do nothing.
    QObject::connect(
        &engine, &QQmlApplicationEngine::objectCreated, &app,
        [mainUrl](QObject* object, const QUrl& url) {
            if (!object && url == mainUrl) {
                qCritical() << "Main window could not be created";
                QCoreApplication::exit(1);
            }
        },
        Qt::QueuedConnection);

#if defined(SIGNER_VALMORINDE)
    // Set before createSocket can run further down, so that a session asking its environment for a
    // certificate choice finds the factory in place.
    GatewayEnvironment::setChoiceFactory([](QObject* parent) { return new SlotCertificateToken(parent); });
    ConexaoModel conexaoModel(&engine);
    Config::conexaoModel = &conexaoModel;
    CertificadoModel importChoices;
    ImportFlow importFlow(&importChoices, &certificates);
    context->setContextProperty(QStringLiteral("utils"), utils);
    SignatureController signatureController(&filteredCertificates);
    // Connections made by text are matched at run time. If either signature changes, Qt only
    // prints a warning and the history no longer records signatures.
    QObject::connect(utils, SIGNAL(signatureToSaveNew(QString, QString)), &history,
                     SLOT(signatureSave(QString, QString)));
    context->setContextProperty(QStringLiteral("chooseCertToImportPopupModel"), &importChoices);
    context->setContextProperty(QStringLiteral("conexaoModel"), &conexaoModel);
    context->setContextProperty(QStringLiteral("signatureController"), &signatureController);
    context->setContextProperty(QStringLiteral("certificadoModel"), &certificates);
    context->setContextProperty(QStringLiteral("importFlow"), &importFlow);
    // The singleton outlives this controller, so the pointer is taken back after the event loop
    // ends.
    RetrySingleton::getInstance()->setController(&signatureController);
#else
    CertificadoModel importChoices;
    ImportFlow importFlow(&importChoices, &certificates);
    SignatureController signatureController(&filteredCertificates);
    QObject::connect(&signatureController, SIGNAL(signatureToSave(QString, QString)), history,
                     SLOT(signatureSave(QString, QString)));
    context->setContextProperty(QStringLiteral("chooseCertToImportPopupModel"), &importChoices);
    context->setContextProperty(QStringLiteral("signatureController"), &signatureController);
    context->setContextProperty(QStringLiteral("importFlow"), &importFlow);
#endif
    // The database was opened before there was a window, so its error waits until here, where a
    // dialog can be shown.
    if (!database.openErrorMessage().isEmpty())
        utils->showWarningDialog(database.openErrorMessage(), true, QStringLiteral("Valmorinde"));

    // The function is called by name on the root object, so renaming it in the QML means changing
    // this string too.
    if (firstRun)
        QMetaObject::invokeMethod(root, "firstExecutionPreparation");
#if defined(SIGNER_VALMORINDE)
    context->setContextProperty(QStringLiteral("tokenManager"), TokenManager::getInstance());
#endif

    // The window is the context object of this connection, so the lambda and its captured pointer
    // go with it. That matters because the instance belongs to main and outlives everything
    // created in run.
    QObject::connect(&instance, &SingleInstance::receivedMessage, root, [root](quint32, const QByteArray&) {
        qInfo() << "Forwarded launch received";
        qDebug() << "Received message, bringing window to foreground...";
        bringToFront(root);
    });

    if (!args.link.isEmpty()) {
#if defined(SIGNER_EARLIER_BUILD)
        // This variant follows a link only when the argument count is exactly 1; with more
        // arguments it is ignored.
        if (args.count == 1) {
            qInfo() << "Url selected. Signature flow starting..." << linkForLog(args.link);
            signatureController.urlSelected(args.link, false, QString());
        }
#else
        qInfo().noquote() << "Url selected. Signature flow starting... " + linkForLog(args.link);
#endif
    }
#if defined(SIGNER_VALMORINDE)
    // Declared after the connection model and the window it works with, so it is destroyed before
    // both of them.
    MessageReceiver messageReceiver(&conexaoModel, root);
    // The command-line link passes the same strict check as a forwarded one.
    if (!args.link.isEmpty()
        && messageReceiver.routeOf(args.link.toUtf8()) == MessageReceiver::Route::Gateway)
        conexaoModel.createSocket(args.link);
    // A second receiver for the same signal. Qt calls direct connections in the order they were
    // made, so the window comes to the front before the message is routed.
    QObject::connect(&instance, &SingleInstance::receivedMessage, &messageReceiver,
                     &MessageReceiver::receivedMessage);
#endif

#if defined(SIGNER_EARLIER_BUILD)
    qInfo() << "Checking certificates soon to expire...";
    utils->checkExpireSoon();
    // On a desktop, a launch with arguments leaves the visibility as it is; on other platforms, or
    // without arguments, the window is made visible.
    if (!Utils::runningOnDesktop() || args.count == 0)
        root->setProperty("visible", true);
    qInfo() << "Checking for updates...";
    Updater updater;
    updater.updateOnStartUp();
    context->setContextProperty(QStringLiteral("updater"), &updater);
#else
    if (!Utils::runningOnDesktop() || args.show)
        root->setProperty("visible", true);
    qInfo() << "Checking for updates...";
    Updater updater;
    updater.updateOnStartUp();
    context->setContextProperty(QStringLiteral("updater"), &updater);
    qInfo() << "Starting app...";
    NotificationTimer notifications;
    notifications.start();
    config->printAdvancedSettings();
#endif
    const int result = app.exec();
#if defined(SIGNER_VALMORINDE)
    // The locals of run are about to be destroyed, so the pointers to them are removed from
    // singletons and static members first. Otherwise code that runs during the teardown could
    // follow a pointer to an object already gone.
    RetrySingleton::getInstance()->setController(nullptr);
    Config::conexaoModel = nullptr;
    KeychainSigner::install(nullptr);
    KeychainCertificateSource::install(nullptr);
    SmartCardCertificateSource::install(nullptr);
#endif
    return result;
}

} // namespace

int main(int argc, char* argv[])
{
    // Registers the resources explicitly, which Qt requires when they are linked in from a static
    // library, and does so before any qrc path is used.
    Q_INIT_RESOURCE(resources);

#if defined(SIGNER_VALMORINDE)
    Utils::createLogDir();
    Utils::removeOldLog();
    qInfo().noquote() << "Report path: " + Utils::logDir;
#else
    Utils::createLogDir();
    Utils::removeOldLog();
#endif
    // From here on Qt's messages go to logOutput, so the log directory is created first. Messages
    // printed before this line go to Qt's default handler.
    qInstallMessageHandler(Utils::logOutput);

#if defined(SIGNER_VALMORINDE)
    // Context sharing is an application attribute that Qt reads while constructing the
    // QApplication, so setting it afterwards would be too late for the web engine.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QCoreApplication::setOrganizationName(QStringLiteral("Valmorinde"));
    QCoreApplication::setApplicationName(QStringLiteral("Valmorinde"));
    QCoreApplication::setOrganizationDomain(QStringLiteral(SIGNER_PRODUCT_DOMAIN));
#endif

#if defined(SIGNER_VALMORINDE)
    // Qt 6 needs the web engine set up before the application object exists.
    QtWebEngineQuick::initialize();
#endif
    QApplication app(argc, argv);
    const StartupArguments args = StartupArguments::parse(app.arguments());
#if defined(SIGNER_VALMORINDE)
    app.setWindowIcon(QIcon(QStringLiteral(":images/icon.png")));
    // Closing the last window leaves the process running, so the session and the tray icon stay
    // available until something quits the application explicitly.
    app.setQuitOnLastWindowClosed(false);
#endif

    // Held here and not in run, so it outlasts the receivers that run connects to it.
    std::unique_ptr<SingleInstance> instance(SingleInstance::create(QString::fromLatin1(kProgramKey)));
    // A later launch sends its whole command line, program name included, as one string joined
    // with spaces and exits with 0. The running instance gets it through receivedMessage.
    if (instance->isSecondary()) {
        instance->sendMessage(app.arguments().join(QLatin1Char(' ')).toUtf8(), 1000);
        return 0;
    }

    // The handlers go from specific to general: runtime_error derives from exception, so in the
    // opposite order the first message could not appear. All three end with exit code 1.
    try {
        return run(app, args, *instance);
    } catch (const std::runtime_error& e) {
        qCritical() << "Runtime error:" << e.what();
    } catch (const std::exception& e) {
        qCritical() << "Error occurred:" << e.what();
    } catch (...) {
        qCritical() << "Unknown failure occurred. Possible memory corruption";
    }
    return 1;
}

#include "Config.h"
#include "SQLiteConnector.h"
#include "StartupArguments.h"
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

#if defined(SIGNER_VALMORINDE)
#include <QtWebEngineQuick/qtwebenginequickglobal.h>
#endif

#include <exception>
#include <memory>
#include <stdexcept>

namespace {

#if defined(SIGNER_EARLIER_BUILD)
constexpr const char* kProgramKey = "signer-ozm";
#else
constexpr const char* kProgramKey = "Valmorinde";
#endif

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

#if defined(SIGNER_EARLIER_BUILD)
void loadFonts()
{
    qInfo() << "Loading text fonts";
    for (const char* font : {":/fonts/fontello.ttf", ":/fonts/fontello_storage.ttf",
                             ":/fonts/AmpleSoft/AmpleSoft.otf"}) {
        if (QFile::exists(QString::fromLatin1(font)))
            QFontDatabase::addApplicationFont(QString::fromLatin1(font));
    }
    qInfo() << "Text fonts loaded";
}
#endif

int run(QApplication& app, const StartupArguments& args, SingleInstance& instance)
{
    OpenSslProviders::load();
#if defined(SIGNER_VALMORINDE)
    QtWebEngineQuick::initialize();
#endif
    SQLiteConnector database = SQLiteConnector::getInstance();
    const bool firstRun = database.open();
    Config* config = Config::getInstance();

#if defined(SIGNER_EARLIER_BUILD)
    loadFonts();
#endif
    QQmlApplicationEngine engine;
    engine.rootContext()->setContextProperty(QStringLiteral("configModel"), config);

    const QUrl mainUrl(QStringLiteral("qrc:/qml/main.qml"));
#if defined(SIGNER_EARLIER_BUILD)
    qInfo() << "Loading main qml";
#endif
    engine.load(mainUrl);
    if (engine.rootObjects().isEmpty()) {
        qCritical() << "Main window could not be loaded";
        return 1;
    }
    QObject* root = engine.rootObjects().constFirst();
#if defined(SIGNER_VALMORINDE)
    UtilsFactory::initializeUtils(&engine);
    Utils* utils = UtilsFactory::getUtils();
    setTrayTooltip(root, utils->getComponentsVersion());
    bringToFront(root);
#else
    UtilsFactory::initializeUtils(&engine);
    Utils* utils = UtilsFactory::getUtils();
#endif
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
    engine.rootContext()->setContextProperty(QStringLiteral("utils"), utils);
#endif
    if (!database.openErrorMessage().isEmpty())
        utils->showWarningDialog(database.openErrorMessage(), true, QStringLiteral("Valmorinde"));

    if (firstRun)
        QMetaObject::invokeMethod(root, "firstExecutionPreparation");

    QObject::connect(&instance, &SingleInstance::receivedMessage, root, [root](quint32, const QByteArray&) {
        qInfo() << "Forwarded launch received";
        qDebug() << "Received message, bringing window to foreground...";
        bringToFront(root);
    });

    if (!args.link.isEmpty()) {
#if defined(SIGNER_EARLIER_BUILD)
        if (args.count == 1)
            qInfo() << "Url selected. Signature flow starting..." << linkForLog(args.link);
#else
        qInfo().noquote() << "Url selected. Signature flow starting... " + linkForLog(args.link);
#endif
    }

#if defined(SIGNER_EARLIER_BUILD)
    if (!Utils::runningOnDesktop() || args.count == 0)
        root->setProperty("visible", true);
#else
    if (!Utils::runningOnDesktop() || args.show)
        root->setProperty("visible", true);
    qInfo() << "Starting app...";
#endif
    return app.exec();
}

} // namespace

int main(int argc, char* argv[])
{
    Q_INIT_RESOURCE(resources);

#if defined(SIGNER_VALMORINDE)
    Utils::createLogDir();
    Utils::removeOldLog();
    qInfo().noquote() << "Report path: " + Utils::logDir;
#else
    Utils::createLogDir();
    Utils::removeOldLog();
#endif
    qInstallMessageHandler(Utils::logOutput);

#if defined(SIGNER_VALMORINDE)
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QCoreApplication::setOrganizationName(QStringLiteral("Valmorinde"));
    QCoreApplication::setApplicationName(QStringLiteral("Valmorinde"));
    QCoreApplication::setOrganizationDomain(QStringLiteral(SIGNER_PRODUCT_DOMAIN));
#endif

    QApplication app(argc, argv);
    const StartupArguments args = StartupArguments::parse(app.arguments());
#if defined(SIGNER_VALMORINDE)
    app.setWindowIcon(QIcon(QStringLiteral(":images/icon.png")));
    app.setQuitOnLastWindowClosed(false);
#endif

    std::unique_ptr<SingleInstance> instance(SingleInstance::create(QString::fromLatin1(kProgramKey)));
    if (instance->isSecondary()) {
        instance->sendMessage(app.arguments().join(QLatin1Char(' ')).toUtf8(), 1000);
        return 0;
    }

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

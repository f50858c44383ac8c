#include "app/ValmorindeProgram.h"

#include "CertificadoModel.h"
#include "Config.h"
#include "HistoricoModel.h"
#include "ImportFlow.h"
#include "SQLiteConnector.h"
#include "StartupArguments.h"
#include "Updater.h"
#include "app/HeldUntilReady.h"
#include "app/StartupCommon.h"
#include "app/WindowFonts.h"
#include "crypto/OpenSslProviders.h"
#include "dao/valmorinde/KeychainSigner.h"
#include "dao/valmorinde/SOCertificateDao.h"
#include "dao/valmorinde/SmartCardDiscovery.h"
#include "dialogs/Utils.h"
#include "dialogs/UtilsFactory.h"
#include "gateway/ConexaoModel.h"
#include "gateway/GatewayEnvironment.h"
#include "gateway/SlotCertificateToken.h"
#include "platform/SingleInstance.h"
#include "signer_flows/OtpPageGate.h"
#include "signer_flows/TokenManager.h"
#include "signer_flows/valmorinde/tokenizarBiometric.h"
#include "utils/SignerHomeCheck.h"
#include "valmorinde/MessageReceiver.h"
#include "valmorinde/NotificationTimer.h"
#include "valmorinde/SignatureController.h"
#include "webclient/valmorinde/RetrySingleton.h"

#include <QGuiApplication>
#include <QIcon>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickWindow>
#include <QTimer>

#include <memory>

// The program's objects, created in start() and finish(), freed in reverse.
class ValmorindeProgram::Objects
{
public:
    Objects(const StartupArguments &args, SingleInstance &instance,
            std::unique_ptr<QQmlApplicationEngine> engine, QObject *root,
            const SignerHomeCheck &homeCheck)
        : m_args(args),
          m_instance(instance),
          m_homeCheck(homeCheck),
          m_engine(std::move(engine)),
          m_root(root)
    {
    }
    ~Objects() { clearSingletonPointers(); }

    void start()
    {
        openDatabaseAndSettings();
        createModels();
        setListProperties();
        UtilsFactory::initializeUtils(m_engine.get());
        m_utils = UtilsFactory::getUtils();
        createControllers();
        buildPage();
    }

    // The certificate lists, which the first page does not show, the other
    // screens' fonts and the rest of the window come once that page is drawn
    // (bench/first_frame offscreen, paired, 4 x 16 starts: 2.16 with the lists
    // and fonts before the page, 1.97 after).
    void finish()
    {
        QGuiApplication::setWindowIcon(QIcon(QStringLiteral(":images/icon.png")));
        fillCertificateLists();
        buildRestOfWindow();
        reportStorageErrors();
        prepareFirstRun();
        routeLinks();
        // Later launches are heard only now that their messages have somewhere to go.
        m_instance.listen();
        startNotifications();
        startServices();
        routeStartLink();
    }

private:
    void openDatabaseAndSettings()
    {
        m_firstRun = m_database.open();
        if (!Config::instanceIfCreated())
            Config::keychainWaitsForWindow = true;
        m_config = Config::getInstance();
        Config::gateFactory = [](QObject *parent) -> OtpPageGate * {
            return new tokenizarBiometric(parent);
        };
    }

    // The lists, empty until fillCertificateLists reads the certificates.
    void createModels()
    {
        m_certificates = std::make_unique<CertificadoModel>();
        m_history = std::make_unique<HistoricoModel>();
        m_filteredCertificates = std::make_unique<CertificadoModel>();
    }

    // After the first page: OpenSSL's providers, the user's identity store
    // and the smart cards. Both lists are then filled once, from one reading
    // of the certificates (one smart-card scan) once the keychain is listed
    // off the window's thread; their refresh timers stay stopped until a page
    // asks. The links wait for them.
    void fillCertificateLists()
    {
        OpenSslProviders::load();
        m_keychainStore = std::make_unique<SOCertificateDao>();
        KeychainCertificateSource::install(m_keychainStore.get());
        KeychainSigner::install(m_keychainStore.get());
        m_smartCards = std::make_unique<SmartCardDiscovery>();
        SmartCardCertificateSource::install(m_smartCards.get());
        CertificadoModel *certificates = m_certificates.get();
        CertificadoModel *filtered = m_filteredCertificates.get();
        CertificadoModel::loadAllOnce({certificates, filtered}, [this, certificates, filtered] {
            certificates->stopTimer();
            filtered->stopTimer();
            m_links.ready();
        });
    }

    void setListProperties()
    {
        QQmlContext *context = m_engine->rootContext();
        context->setContextProperty(QStringLiteral("configModel"), m_config);
        context->setContextProperty(QStringLiteral("historicoModel"), m_history.get());
        context->setContextProperty(QStringLiteral("certificadoFilteredModel"),
                                    m_filteredCertificates.get());
        context->setContextProperty(QStringLiteral("certificadoModel"), m_certificates.get());
    }

    void createControllers()
    {
        GatewayEnvironment::setChoiceFactory(
            [](QObject *parent) { return new SlotCertificateToken(parent); });
        m_conexaoModel = std::make_unique<ConexaoModel>(m_engine.get());
        Config::conexaoModel = m_conexaoModel.get();
        m_importChoices = std::make_unique<CertificadoModel>();
        m_importFlow = std::make_unique<ImportFlow>(m_importChoices.get(), m_certificates.get());
        QQmlContext *context = m_engine->rootContext();
        context->setContextProperty(QStringLiteral("utils"), m_utils);
        m_signatureController = std::make_unique<SignatureController>(m_filteredCertificates.get());
        QObject::connect(m_utils, SIGNAL(signatureToSaveNew(QString, QString)), m_history.get(),
                         SLOT(signatureSave(QString, QString)));
        context->setContextProperty(QStringLiteral("chooseCertToImportPopupModel"),
                                    m_importChoices.get());
        context->setContextProperty(QStringLiteral("conexaoModel"), m_conexaoModel.get());
        context->setContextProperty(QStringLiteral("signatureController"),
                                    m_signatureController.get());
        context->setContextProperty(QStringLiteral("importFlow"), m_importFlow.get());
        RetrySingleton::getInstance()->setController(m_signatureController.get());
    }

    void reportStorageErrors()
    {
        m_homeCheck.warnAboutStorage(m_utils, m_database.openErrorMessage());
    }

    void prepareFirstRun()
    {
        if (m_firstRun)
            QMetaObject::invokeMethod(m_root, "firstExecutionPreparation");
        m_engine->rootContext()->setContextProperty(QStringLiteral("tokenManager"),
                                                    TokenManager::getInstance());
    }

    // The window comes to the front before a forwarded message is routed.
    // The keys and providers are ready before any link is; a message that
    // comes before the lists are filled is routed, in its turn, once they are.
    void routeLinks()
    {
        StartupCommon::bringToFrontOnMessage(m_instance, m_root);
        m_messageReceiver = std::make_unique<MessageReceiver>(m_conexaoModel.get(), m_root);
        MessageReceiver *receiver = m_messageReceiver.get();
        QObject::connect(&m_instance, &SingleInstance::receivedMessage, receiver,
                         [this, receiver](quint32 instanceId, const QByteArray &message) {
                             m_links.run([receiver, instanceId, message] {
                                 receiver->receivedMessage(instanceId, message);
                             });
                         });
    }

    // The link the program was started with takes the road of a forwarded
    // one, with the same strict check, once the program is up: the event
    // loop runs, the window is whole, the proxy has its password and the
    // lists are filled.
    void routeStartLink()
    {
        if (m_args.link.isEmpty())
            return;
        MessageReceiver *receiver = m_messageReceiver.get();
        const QByteArray link = m_args.link.toUtf8();
        const QString logged = linkForLog(m_args.link);
        m_config->whenProxyReady(receiver, [this, receiver, link, logged] {
            QMetaObject::invokeMethod(
                receiver,
                [this, receiver, link, logged] {
                    m_links.run([receiver, link, logged] {
                        qInfo().noquote() << "Url selected. Signature flow starting... " + logged;
                        receiver->routeLink(link);
                    });
                },
                Qt::QueuedConnection);
        });
    }

    void startNotifications()
    {
        qInfo() << "Starting app...";
        m_notifications = std::make_unique<NotificationTimer>();
    }

    // main.qml loads the page stack with its first page, the status bar and
    // the web view's host.
    void buildPage() { m_root->setProperty(kFirstFrameDrawn, true); }

    // Then the other screens' fonts, the dialogs, the file dialog and the tray,
    // which gets its tooltip.
    void buildRestOfWindow()
    {
        WindowFonts::ensureScreenFontsLoaded();
        m_root->setProperty(kPageDrawn, true);
        StartupCommon::setTrayTooltip(m_root, m_utils->getComponentsVersion());
    }

    void startServices()
    {
        m_config->startKeychainWork();
        qInfo() << "Checking for updates...";
        m_updater = std::make_unique<Updater>();
        m_updater->updateOnStartUp();
        m_engine->rootContext()->setContextProperty(QStringLiteral("updater"), m_updater.get());
        // The first fetch goes through the proxy with its password.
        NotificationTimer *notifications = m_notifications.get();
        m_config->whenProxyReady(notifications, [notifications] { notifications->start(); });
        m_config->printAdvancedSettings();
        // Nothing before the first frame needed them gone.
        StartupCommon::pruneOldLogs();
    }

    void clearSingletonPointers()
    {
        RetrySingleton::getInstance()->setController(nullptr);
        Config::conexaoModel = nullptr;
        KeychainSigner::install(nullptr);
        KeychainCertificateSource::install(nullptr);
        SmartCardCertificateSource::install(nullptr);
    }

    const StartupArguments m_args; // a copy: callers may pass a temporary
    SingleInstance &m_instance;
    const SignerHomeCheck &m_homeCheck;
    SQLiteConnector m_database = SQLiteConnector::getInstance();
    bool m_firstRun = false;
    Config *m_config = nullptr;
    std::unique_ptr<SOCertificateDao> m_keychainStore;
    std::unique_ptr<SmartCardDiscovery> m_smartCards;
    // The lists outlive the engine, whose QML still refers to them while it goes.
    std::unique_ptr<CertificadoModel> m_certificates;
    std::unique_ptr<HistoricoModel> m_history;
    std::unique_ptr<CertificadoModel> m_filteredCertificates;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    QObject *m_root = nullptr;
    Utils *m_utils = nullptr;
    std::unique_ptr<ConexaoModel> m_conexaoModel;
    std::unique_ptr<CertificadoModel> m_importChoices;
    std::unique_ptr<ImportFlow> m_importFlow;
    std::unique_ptr<SignatureController> m_signatureController;
    std::unique_ptr<MessageReceiver> m_messageReceiver;
    std::unique_ptr<Updater> m_updater;
    std::unique_ptr<NotificationTimer> m_notifications;
    // The links, held until the lists are filled.
    HeldUntilReady m_links;
    static constexpr const char *kFirstFrameDrawn = "firstFrameDrawn";
    static constexpr const char *kPageDrawn = "pageDrawn";
};

ValmorindeProgram::ValmorindeProgram(const StartupArguments &args, SingleInstance &instance,
                                     std::unique_ptr<QQmlApplicationEngine> engine, QObject *root,
                                     const SignerHomeCheck &homeCheck)
    : m_objects(std::make_unique<Objects>(args, instance, std::move(engine), root, homeCheck))
{
}

ValmorindeProgram::~ValmorindeProgram() = default;

void ValmorindeProgram::start()
{
    m_objects->start();
}

void ValmorindeProgram::finish()
{
    m_objects->finish();
}

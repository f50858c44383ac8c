#include "app/ProgramStartup.h"

#include "CertificadoModel.h"
#include "Config.h"
#include "HistoricoModel.h"
#include "SQLiteConnector.h"
#include "StartupArguments.h"
#include "Updater.h"
#include "app/StartupCommon.h"
#include "crypto/OpenSslProviders.h"
#include "dialogs/Utils.h"
#include "dialogs/UtilsFactory.h"
#include "platform/SingleInstance.h"
#include "signer_flows/TokenManager.h"
#include "signer_ozm/ImportFlowSignerOzm.h"
#include "signer_ozm/MessageReceiver.h"
#include "signer_ozm/SignatureController.h"
#include "utils/SignerHomeCheck.h"

#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QQmlApplicationEngine>
#include <QQmlContext>

#include <memory>

namespace {

// The primary instance: builds every long-lived object in start-up order and
// frees them in reverse (members are declared in creation order). This build
// loads its main window before it fills the models.
class SignerOzmStartup : public ProgramStartup::Steps
{
public:
    SignerOzmStartup(const StartupArguments &args, SingleInstance &instance)
        : m_args(args), m_instance(instance)
    {
    }

    bool start() override
    {
        keepRunningWhileWindowsClose();
        openDatabaseAndSettings();
        loadFonts();
        if (!loadMainWindow())
            return false;
        createModels();
        createControllers();
        reportStorageErrors();
        prepareFirstRun();
        routeLinks();
        m_instance.listen();
        checkExpiringCertificates();
        showWindowWhenAsked();
        startUpdater();
        return true;
    }

    QObject *root() const override { return m_root; }
    QQmlApplicationEngine *engine() const override { return m_engine.get(); }

private:
    // Pop-ups come and go while the main window may be hidden; only closing
    // the main window ends the program (its main.qml quits then).
    void keepRunningWhileWindowsClose() { QGuiApplication::setQuitOnLastWindowClosed(false); }

    void openDatabaseAndSettings()
    {
        OpenSslProviders::load();
        m_firstRun = m_database.open();
        m_config = Config::getInstance();
    }

    void loadFonts()
    {
        qInfo() << "Loading text fonts";
        for (const char *font : {":/fonts/fontello.ttf", ":/fonts/fontello_storage.ttf",
                                 ":/fonts/AmpleSoft/AmpleSoft.otf"}) {
            if (QFile::exists(QString::fromLatin1(font)))
                QFontDatabase::addApplicationFont(QString::fromLatin1(font));
        }
        qInfo() << "Text fonts loaded";
    }

    bool loadMainWindow()
    {
        m_certificates = std::make_unique<CertificadoModel>();
        m_filteredCertificates = std::make_unique<CertificadoModel>();
        m_engine = std::make_unique<QQmlApplicationEngine>();
        m_engine->rootContext()->setContextProperty(QStringLiteral("configModel"), m_config);
        qInfo() << "Loading main qml";
        m_root = StartupCommon::loadMainWindow(*m_engine, m_mainUrl);
        return m_root != nullptr;
    }

    // The history belongs to the engine in this build.
    void createModels()
    {
        qInfo() << "Starting models";
        auto *history = new HistoricoModel(m_engine.get());
        m_history = history;
        // One reading of the certificates (the table alone in this build) fills both lists.
        CertificadoModel::loadAllOnce({m_certificates.get(), m_filteredCertificates.get()}, [] {});
        QQmlContext *context = m_engine->rootContext();
        context->setContextProperty(QStringLiteral("historicoModel"), history);
        context->setContextProperty(QStringLiteral("certificadoFilteredModel"),
                                    m_filteredCertificates.get());
        context->setContextProperty(QStringLiteral("certificadoModel"), m_certificates.get());
        qInfo() << "Models loaded";
    }

    void createControllers()
    {
        UtilsFactory::initializeUtils(m_engine.get());
        m_utils = UtilsFactory::getUtils();
        StartupCommon::exitWhenMainWindowFails(*m_engine, m_mainUrl, -1);
        m_importChoices = std::make_unique<CertificadoModel>();
        m_importFlow = std::make_unique<ImportFlow>(m_importChoices.get(), m_certificates.get());
        m_signatureController = std::make_unique<SignatureController>(m_filteredCertificates.get());
        QObject::connect(m_signatureController.get(), SIGNAL(signatureToSave(QString, QString)),
                         m_history, SLOT(signatureSave(QString, QString)));
        QQmlContext *context = m_engine->rootContext();
        context->setContextProperty(QStringLiteral("chooseCertToImportPopupModel"),
                                    m_importChoices.get());
        context->setContextProperty(QStringLiteral("signatureController"),
                                    m_signatureController.get());
        context->setContextProperty(QStringLiteral("importFlow"), m_importFlow.get());
        context->setContextProperty(QStringLiteral("tokenManager"), TokenManager::getInstance());
    }

    void reportStorageErrors()
    {
        StartupCommon::homeCheck().warnAboutStorage(m_utils, m_database.openErrorMessage());
    }

    void prepareFirstRun()
    {
        if (m_firstRun)
            QMetaObject::invokeMethod(m_root, "firstExecutionPreparation");
    }

    // Only a single argument counts as a link in this build; a later launch's
    // link reaches the router after the window came to the front.
    void routeLinks()
    {
        StartupCommon::bringToFrontOnMessage(m_instance, m_root);
        if (!m_args.link.isEmpty() && m_args.count == 1) {
            qInfo() << "Url selected. Signature flow starting..." << linkForLog(m_args.link);
            m_signatureController->urlSelected(m_args.link, false, QString());
        }
        m_router = new MessageReceiver(m_signatureController.get(), m_root);
        QObject::connect(&m_instance, &SingleInstance::receivedMessage, m_router,
                         &MessageReceiver::receivedMessage);
    }

    void checkExpiringCertificates()
    {
        qInfo() << "Checking certificates soon to expire...";
        m_utils->checkExpireSoon();
    }

    // Shown when started without arguments; a link alone starts hidden.
    void showWindowWhenAsked()
    {
        if (!Utils::runningOnDesktop() || m_args.count == 0)
            m_root->setProperty("visible", true);
    }

    void startUpdater()
    {
        qInfo() << "Checking for updates...";
        m_updater = std::make_unique<Updater>();
        m_updater->updateOnStartUp();
        m_engine->rootContext()->setContextProperty(QStringLiteral("updater"), m_updater.get());
    }

    const StartupArguments m_args; // a copy: callers may pass a temporary
    SingleInstance &m_instance;
    SQLiteConnector m_database = SQLiteConnector::getInstance();
    bool m_firstRun = false;
    Config *m_config = nullptr;
    // The lists outlive the engine, whose QML still refers to them while it goes.
    std::unique_ptr<CertificadoModel> m_certificates;
    std::unique_ptr<CertificadoModel> m_filteredCertificates;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    const QUrl m_mainUrl{QStringLiteral("qrc:/qml/main.qml")};
    QObject *m_root = nullptr;
    HistoricoModel *m_history = nullptr; // owned by the engine
    Utils *m_utils = nullptr;
    std::unique_ptr<CertificadoModel> m_importChoices;
    std::unique_ptr<ImportFlow> m_importFlow;
    std::unique_ptr<SignatureController> m_signatureController;
    MessageReceiver *m_router = nullptr; // owned by the main window
    std::unique_ptr<Updater> m_updater;
};

} // namespace

ProgramStartup::ProgramStartup(const StartupArguments &args, SingleInstance &instance)
    : m_steps(std::make_unique<SignerOzmStartup>(args, instance))
{
}

/*
 * Builds the program's main window in a test, with its models, services and dialog layer around
 * it, and takes it all down again. The constructor installs the certificate sources, fills the
 * models and loads the QML; finishStart then adds the remaining context objects, either at once or
 * when the test calls it. Tests reach the screens through objectName lookups in the window. Logged
 * problems gather in static state, as does the previous message handler, so two rigs must not be
 * alive together.
 */
#pragma once

#include "CertificadoModel.h"
#include "Config.h"
#include "FreshDatabase.h"
#include "HistoricoModel.h"
#include "ImportFlow.h"
#include "SignatureController.h"
#include "Updater.h"
#include "app/WindowFonts.h"
#include "crypto/OpenSslProviders.h"
#include "dao/KeychainCertificateSource.h"
#include "dao/KeychainSigner.h"
#include "dao/SOCertificateDao.h"
#include "dao/SmartCardCertificateSource.h"
#include "dao/SmartCardDiscovery.h"
#include "dialogs/Utils.h"
#include "dialogs/UtilsFactory.h"
#include "gateway/ConexaoModel.h"
#include "signer_flows/TokenManager.h"
#include "signer_flows/tokenizarBiometric.h"

#include <QGuiApplication>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickWindow>
#include <QStringList>

#include <memory>

// The current program's main window with the program's own context objects,
// made as start-up makes them, over a fresh database and the real desktop
// dialog layer. Every warning or error the screens log while the rig lives
// is kept: a screen road that logs one has failed.
class ProgramRig
{
public:
    // When the program's context objects reach the window: before it loads,
    // or, as start-up gives them, only once its first frame is drawn (the test
    // then calls finishStart).
    enum class Start { ContextFirst, WindowFirst };

    explicit ProgramRig(Start start = Start::ContextFirst)
    {
        // The list outlives a rig, so it is emptied before the new handler starts adding to it;
        // leftovers of an earlier rig would otherwise count against this one.
        s_problems.clear();
        s_previous = qInstallMessageHandler(record);
        OpenSslProviders::load();
        // The database and settings as start-up leaves them; the real dialogs.
        UtilsFactory::setUtilsForTesting(nullptr);
        // The rig owns these objects and installs plain pointers to them, which is why the
        // destructor installs nullptr again before they are deleted.
        m_keychainStore = std::make_unique<SOCertificateDao>();
        KeychainCertificateSource::install(m_keychainStore.get());
        KeychainSigner::install(m_keychainStore.get());
        m_smartCards = std::make_unique<SmartCardDiscovery>();
        SmartCardCertificateSource::install(m_smartCards.get());
        Config::gateFactory = [](QObject *parent) -> OtpPageGate * {
            return new tokenizarBiometric(parent);
        };
        m_certificates = std::make_unique<CertificadoModel>();
        m_filtered = std::make_unique<CertificadoModel>();
        m_history = std::make_unique<HistoricoModel>();
        m_certificates->loadAll();
        m_certificates->stopTimer();
        m_filtered->loadAll();
        m_filtered->stopTimer();
        m_engine = std::make_unique<QQmlApplicationEngine>();
        // QML evaluates its bindings while loading, so in this mode the list models must be set
        // before load. With WindowFirst the screens have to cope without them until finishStart.
        if (start == Start::ContextFirst)
            setListContext();
        WindowFonts::ensureLoaded();
        m_engine->load(QUrl(QStringLiteral("qrc:/qml/main.qml")));
        // When the QML fails to load there is no window and finishStart is skipped. window() and
        // child() then return nullptr, as do importFlow() and conexaoModel(), so a test should
        // check the window first.
        if (m_engine->rootObjects().isEmpty())
            return;
        m_window = qobject_cast<QQuickWindow *>(m_engine->rootObjects().constFirst());
        if (start == Start::ContextFirst)
            finishStart();
    }

    // The rest of the context objects, then the rest of the window, as
    // start-up does once the first frame is drawn.
    void finishStart()
    {
        // Does nothing if the constructor has already set the lists; after WindowFirst this is
        // where they arrive.
        setListContext();
        // The dialog layer is bound to the engine before getUtils() below hands it to the screens.
        UtilsFactory::initializeUtils(m_engine.get());
        m_conexaoModel = std::make_unique<ConexaoModel>(m_engine.get());
        Config::conexaoModel = m_conexaoModel.get();
        m_importChoices = std::make_unique<CertificadoModel>();
        m_importFlow = std::make_unique<ImportFlow>(m_importChoices.get(), m_certificates.get());
        m_signatureController = std::make_unique<SignatureController>(m_filtered.get());
        m_updater = std::make_unique<Updater>();
        QQmlContext *context = m_engine->rootContext();
        context->setContextProperty(QStringLiteral("utils"), UtilsFactory::getUtils());
        context->setContextProperty(QStringLiteral("chooseCertToImportPopupModel"),
                                    m_importChoices.get());
        context->setContextProperty(QStringLiteral("conexaoModel"), m_conexaoModel.get());
        context->setContextProperty(QStringLiteral("signatureController"),
                                    m_signatureController.get());
        context->setContextProperty(QStringLiteral("importFlow"), m_importFlow.get());
        context->setContextProperty(QStringLiteral("tokenManager"), TokenManager::getInstance());
        context->setContextProperty(QStringLiteral("updater"), m_updater.get());
        // These flags are set by hand instead of waiting for a drawn frame, and they come last so
        // that whatever reacts to them finds the context objects in place.
        if (m_window) {
            m_window->setProperty("firstFrameDrawn", true);
            m_window->setProperty("pageDrawn", true);
        }
    }

    // The order matters: the windows close first, then the engine goes while the models its
    // screens refer to still exist, and then the shared pointers are cleared. The message handler
    // is put back last, so warnings logged during these steps are still recorded.
    ~ProgramRig()
    {
        if (m_window)
            m_window->hide();
        closePopups();
        m_engine.reset();
        UtilsFactory::initializeUtils(nullptr);
        Config::conexaoModel = nullptr;
        KeychainSigner::install(nullptr);
        KeychainCertificateSource::install(nullptr);
        SmartCardCertificateSource::install(nullptr);
        qInstallMessageHandler(s_previous);
    }

    ProgramRig(const ProgramRig &) = delete;
    ProgramRig &operator=(const ProgramRig &) = delete;

    QQuickWindow *window() const { return m_window; }
    QQmlApplicationEngine *engine() const { return m_engine.get(); }
    FreshDatabase &database() { return m_database; }
    CertificadoModel *certificates() const { return m_certificates.get(); }
    HistoricoModel *history() const { return m_history.get(); }
    ImportFlow *importFlow() const { return m_importFlow.get(); }
    ConexaoModel *conexaoModel() const { return m_conexaoModel.get(); }

    QObject *stack() const { return child("StackView"); }

    // Gives the objectName of the page on top of the stack, or an empty string when there is no
    // window, stack or page.
    QString currentPage() const
    {
        QObject *stackView = stack();
        QObject *page = stackView ? stackView->property("currentItem").value<QObject *>() : nullptr;
        return page ? page->objectName() : QString();
    }

    QObject *currentItem() const
    {
        QObject *stackView = stack();
        return stackView ? stackView->property("currentItem").value<QObject *>() : nullptr;
    }

    // Searches the window's whole object tree by objectName, not just its direct children.
    QObject *child(const char *name) const
    {
        return m_window ? m_window->findChild<QObject *>(QString::fromLatin1(name)) : nullptr;
    }

    // Warnings and errors logged since the rig started (or the last clear).
    static QStringList problems() { return s_problems; }
    static void clearProblems() { s_problems.clear(); }

    // Every window other than the main one is closed and released.
    static void closePopups()
    {
        const QWindowList windows = QGuiApplication::topLevelWindows();
        for (QWindow *window : windows) {
            if (window->objectName() != QLatin1String("MainWindow"))
                window->close();
        }
        // An object released with deleteLater normally waits for the event loop. Sending those
        // events here deletes it now, so no pop-up lingers into the next step.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

private:
    void setListContext()
    {
        // Both the constructor and finishStart come through here; the flag makes the second call
        // harmless.
        if (m_listsSet)
            return;
        m_listsSet = true;
        QQmlContext *context = m_engine->rootContext();
        context->setContextProperty(QStringLiteral("configModel"), m_database.config());
        context->setContextProperty(QStringLiteral("historicoModel"), m_history.get());
        context->setContextProperty(QStringLiteral("certificadoFilteredModel"), m_filtered.get());
        context->setContextProperty(QStringLiteral("certificadoModel"), m_certificates.get());
    }

    // Qt takes a plain function as message handler, so this is static and keeps its results in
    // static members. Messages of all types are passed on to the previous handler, so recording
    // hides nothing from the test's output.
    static void record(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        if ((type == QtWarningMsg || type == QtCriticalMsg || type == QtFatalMsg)
            && Utils::fromScreens(context, message))
            s_problems << message;
        if (s_previous)
            s_previous(type, context, message);
    }

    static inline QStringList s_problems;
    static inline QtMessageHandler s_previous = nullptr;

    // Members are destroyed in reverse order, so the database, declared first, outlasts the
    // models. For the same reason the import flow and signature controller go before the models
    // they were given.
    FreshDatabase m_database;
    bool m_listsSet = false;
    std::unique_ptr<SOCertificateDao> m_keychainStore;
    std::unique_ptr<SmartCardDiscovery> m_smartCards;
    std::unique_ptr<CertificadoModel> m_certificates;
    std::unique_ptr<CertificadoModel> m_filtered;
    std::unique_ptr<HistoricoModel> m_history;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    // The engine owns the window. QPointer turns null when the window is deleted, so no stale
    // pointer remains.
    QPointer<QQuickWindow> m_window;
    std::unique_ptr<ConexaoModel> m_conexaoModel;
    std::unique_ptr<CertificadoModel> m_importChoices;
    std::unique_ptr<ImportFlow> m_importFlow;
    std::unique_ptr<SignatureController> m_signatureController;
    std::unique_ptr<Updater> m_updater;
};

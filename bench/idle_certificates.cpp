// The window left alone on the certificates page, where the list reloads
// every 3 seconds, with a reader holding a token and a filled keychain: the
// process's CPU time over the wall time, against the same window left alone
// on the default page. The real main.qml runs with the real list models,
// sources and log file; the two pages take turns in slices, so load from other
// processes hits both alike. Any QML warning fails the run.
// ratio = CPU share of one core on the certificates page (at most 0.50 % wanted).
//
// Usage: idle_certificates [seconds per page, default 60] [keychain identities, default 200]
// scripts/bench.sh runs it at 10, 200 and 2000 identities.
// Runs itself under the pcsc rig like list_refresh.
#include "BareRig.h"
#include "BenchSupport.h"

#include "CertificadoModel.h"
#include "Config.h"
#include "HistoricoModel.h"
#include "Wait.h"
#include "dialogs/Utils.h"

#include <QApplication>
#include <QEventLoop>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickWindow>
#include <QTest>
#include <QTimer>

#include <ctime>

namespace {

const char kName[] = "idle_certificates";
constexpr int kSlices = 4;
QStringList g_qmlProblems;

// Warnings fail the run; every line then goes to the program's own log file.
void recordQmlProblems(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtWarningMsg || type == QtCriticalMsg || type == QtFatalMsg)
        g_qmlProblems << message;
    Utils::logOutput(type, context, message);
}

qint64 processCpuNs()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// Runs the event loop alone for that long (QTest::qWait would wake it every few ms).
void idle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// CPU nanoseconds the process spends while the event loop idles that long.
qint64 idleCpu(int ms)
{
    const qint64 before = processCpuNs();
    idle(ms);
    return processCpuNs() - before;
}

// The window as start-up builds it for these pages.
class Window
{
public:
    bool load(Config *config)
    {
        m_certificates.loadAll();
        m_certificates.stopTimer();
        QQmlContext *context = m_engine.rootContext();
        context->setContextProperty(QStringLiteral("configModel"), config);
        context->setContextProperty(QStringLiteral("historicoModel"), &m_history);
        context->setContextProperty(QStringLiteral("certificadoFilteredModel"), &m_filtered);
        context->setContextProperty(QStringLiteral("certificadoModel"), &m_certificates);
        m_engine.load(QUrl(QStringLiteral("qrc:/qml/main.qml")));
        m_window = m_engine.rootObjects().isEmpty()
                       ? nullptr
                       : qobject_cast<QQuickWindow *>(m_engine.rootObjects().constFirst());
        if (!m_window)
            return false;
        m_window->show();
        return QTest::qWaitForWindowExposed(m_window, scaledWait(5000));
    }

    void open(const char *menuEntry)
    {
        QMetaObject::invokeMethod(m_window->findChild<QObject *>(QLatin1String(menuEntry)),
                                  "activate");
        idle(1000); // the page settles before it is measured
    }

    int rows() const { return m_certificates.getLength(); }
    bool refreshing() const { return m_certificates.refreshTimerActive(); }

private:
    CertificadoModel m_certificates;
    CertificadoModel m_filtered;
    HistoricoModel m_history;
    QQmlApplicationEngine m_engine;
    QQuickWindow *m_window = nullptr;
};

} // namespace

int main(int argc, char **argv)
{
    Bench::RigMain<QApplication> start(argc, argv, kName, 60, kSlices);
    if (!start.started())
        return start.exitCode();
    Bench::BareRig &rig = start.rig();
    const int seconds = start.count();
    const int identities = start.identities();
    Utils::createLogDir();
    qInstallMessageHandler(recordQmlProblems);

    qint64 pageNs = 0;
    qint64 defaultNs = 0;
    int rows = 0;
    bool refreshed = true;
    {
        Window window;
        if (!window.load(rig.database().config()))
            return Bench::failed(kName, QStringLiteral("main.qml did not load"));
        const int sliceMs = seconds * 1000 / kSlices;
        for (int slice = 0; slice < kSlices; ++slice) {
            window.open("menuHistorico");
            defaultNs += idleCpu(sliceMs);
            window.open("menuCertificados");
            refreshed &= window.refreshing();
            pageNs += idleCpu(sliceMs);
        }
        rows = window.rows();
    }
    if (!g_qmlProblems.isEmpty())
        return Bench::failed(kName, QStringLiteral("QML warning: ") + g_qmlProblems.first());
    if (!refreshed || rows != identities + 1)
        return Bench::failed(
            kName, QStringLiteral("the page listed %1 rows or did not refresh").arg(rows));
    const double wallNs = double(seconds) * 1e9;
    const double pageShare = 100.0 * double(pageNs) / wallNs;
    const double defaultShare = 100.0 * double(defaultNs) / wallNs;
    return Bench::verdict(
        kName,
        QStringLiteral("certificates page with %1 rows %2 % of a core over %3 s")
            .arg(rows)
            .arg(pageShare, 0, 'f', 3)
            .arg(seconds),
        QStringLiteral("default page %1 % of a core").arg(defaultShare, 0, 'f', 3), pageShare, 0.5,
        false, " % of a core");
}

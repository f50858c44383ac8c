#include "Config.h"
#include "StartedProgram.h"
#include "Wait.h"

#include <QApplication>
#include <QDir>
#include <QQuickItem>
#include <QSignalSpy>
#include <QtTest>

// The current program's window as its start-up shows it: its first frame
// drawn with no context object at all, then, built on that frame, the context
// objects and the rest of the window. Screenshots go to the build's artefacts.
class TestFirstFrame : public QObject
{
    Q_OBJECT

private:
    QString m_folder;

    void save(QQuickWindow *window, const QString &name)
    {
        const QImage image = window->grabWindow();
        QVERIFY(!image.isNull());
        QVERIFY(image.save(m_folder + QLatin1Char('/') + name + QStringLiteral(".png")));
    }

    // Objects of the controls module: the first frame has none of them.
    static QStringList controlsIn(QObject *root)
    {
        QStringList found;
        const QList<QObject *> objects = root->findChildren<QObject *>();
        for (QObject *object : objects) {
            if (object->inherits("QQuickControl") || object->inherits("QQuickPopup"))
                found << QString::fromLatin1(object->metaObject()->className());
        }
        return found;
    }

    static bool visible(const StartedProgram &program, const char *name)
    {
        QObject *object = program.child(name);
        return object && object->property("visible").toBool();
    }

    static QStringList problems() { return StartedProgram::problems(); }

private slots:
    void initTestCase()
    {
        m_folder = QStringLiteral(SIGNER_ARTEFACT_DIR);
        QVERIFY(QDir().mkpath(m_folder));
    }

    void firstFrameThenTheRest_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("docked");
        QTest::addColumn<QString>("otpEnable");
        QTest::newRow("wide") << 776 << true << QStringLiteral("true");
        QTest::newRow("narrow") << 400 << false << QStringLiteral("false");
    }

    void firstFrameThenTheRest()
    {
        QFETCH(int, width);
        QFETCH(bool, docked);
        QFETCH(QString, otpEnable);
        StartedProgram program(StartedProgram::Dialogs::Real, StartedProgram::Start::Later);
        // The setting the finished menu follows, stored before the start.
        program.database().startConfig()->setOtpEnable(otpEnable);
        QVERIFY(program.start());
        QQuickWindow *window = program.window();
        // The first frame as drawn, looked at before start-up builds the rest
        // on it (start-up hears of the frame later, through the event loop).
        const char *later[] = {
            "StackView",      "statusBar",     "webViewWindow",  "SystemTrayIcon",
            "GeneralWarning", "LoadingDialog", "AskforPassword", "chooseCertTypeConnection"};
        struct
        {
            bool drawn = false;
            bool built = false;
            QStringList controls;
            QString title;
            int selected = -1;
            bool tokenEntry = false;
            QStringList present;
        } first;
        QObject::connect(
            window, &QQuickWindow::frameSwapped, window,
            [&] {
                if (first.drawn)
                    return;
                first.drawn = true;
                first.built = program.built();
                first.controls = controlsIn(window);
                first.title = program.child("headerTitle")->property("text").toString();
                first.selected = program.child("sideMenu")->property("selectedItem").toInt();
                first.tokenEntry = visible(program, "menuTokenizar");
                for (const char *name : later) {
                    if (program.child(name))
                        first.present << QString::fromLatin1(name);
                }
            },
            Qt::DirectConnection);
        window->setWidth(width);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window, scaledWait(5000)));
        TRY_VERIFY(first.drawn);

        // The frame and the header as the finished window has them (the side
        // menu and its button may still be on their way to where the width
        // puts them).
        QVERIFY(!first.built);
        QCOMPARE(first.controls, QStringList());
        QCOMPARE(first.title, QStringLiteral("Assinaturas"));
        QCOMPARE(first.selected, 1);
        QVERIFY(!first.tokenEntry);
        QCOMPARE(first.present, QStringList());
        QVERIFY2(problems().isEmpty(), qPrintable(problems().join(QLatin1Char('\n'))));

        // The rest comes with the context objects; the menu follows the settings.
        QVERIFY(program.waitUntilBuilt());
        for (const char *name : later)
            QVERIFY2(program.child(name), name);
        QCOMPARE(program.currentPage(), QStringLiteral("HistoricoPage"));
        QCOMPARE(visible(program, "menuTokenizar"), otpEnable == QLatin1String("true"));
        QVERIFY(waitForStillFrames(window));
        QCOMPARE(visible(program, "sideMenu"), docked);
        QCOMPARE(visible(program, "menuHistorico"), docked);
        QCOMPARE(visible(program, "menuButton"), !docked);
        QCOMPARE(program.child("sideMenu")->property("selectedItem").toInt(), 1);
        save(window, QStringLiteral("finished_") + QString::fromLatin1(QTest::currentDataTag()));
        if (!docked) {
            QMetaObject::invokeMethod(program.child("menuButton"), "clicked");
            TRY_COMPARE(program.child("sideMenu")->property("position").toReal(), 1.0);
            save(window,
                 QStringLiteral("menu_open_") + QString::fromLatin1(QTest::currentDataTag()));
        }
        QVERIFY2(problems().isEmpty(), qPrintable(problems().join(QLatin1Char('\n'))));
    }

    // What a person or start-up may do before the rest of the window exists
    // does nothing wrong, and the window then opens on its first page.
    void windowUsedBeforeTheRest()
    {
        StartedProgram program;
        QQuickWindow *window = program.window();
        QVERIFY(window);
        window->setWidth(400);
        window->show();
        // Before the first frame is drawn, so before start-up builds the rest.
        QVERIFY(QMetaObject::invokeMethod(program.child("menuButton"), "clicked"));
        QVERIFY(visible(program, "sideMenu"));
        QVERIFY(QMetaObject::invokeMethod(program.child("menuCertificados"), "activate"));
        for (const char *function :
             {"refreshConnected", "removeConnection", "firstExecutionPreparation"})
            QVERIFY2(QMetaObject::invokeMethod(window, function), function);
        QVERIFY(QMetaObject::invokeMethod(window, "certificateTimer", Q_ARG(QVariant, true)));
        QVERIFY(!program.built());
        TRY_VERIFY(!visible(program, "sideMenu"));
        window->close();
        TRY_VERIFY(window->windowStates() & Qt::WindowMinimized);
        QVERIFY2(problems().isEmpty(), qPrintable(problems().join(QLatin1Char('\n'))));
        QVERIFY(program.waitUntilBuilt());
        QCOMPARE(program.currentPage(), QStringLiteral("HistoricoPage"));
        QVERIFY2(problems().isEmpty(), qPrintable(problems().join(QLatin1Char('\n'))));
    }
};

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    TestFirstFrame test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_first_frame.moc"

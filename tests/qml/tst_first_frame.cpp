#include "ProgramRig.h"
#include "Wait.h"

#include <QApplication>
#include <QDir>
#include <QQuickItem>
#include <QSignalSpy>
#include <QtTest>

// The current program's window as start-up shows it: its first frame drawn
// with no context object at all, then the context objects and the rest of the
// window. Screenshots of both go to the build's artefacts.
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

    static bool visible(const ProgramRig &rig, const char *name)
    {
        QObject *object = rig.child(name);
        return object && object->property("visible").toBool();
    }

    static QStringList problems() { return ProgramRig::problems(); }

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
        ProgramRig rig(ProgramRig::Start::WindowFirst);
        QQuickWindow *window = rig.window();
        QVERIFY(window);
        rig.database().config()->setOtpEnable(otpEnable);
        QSignalSpy drawn(window, &QQuickWindow::frameSwapped);
        window->setWidth(width);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QTRY_VERIFY(drawn.count() > 0);

        // The frame, the header and the side menu, as the finished window has them.
        QCOMPARE(controlsIn(window), QStringList());
        QCOMPARE(visible(rig, "sideMenu"), docked);
        QCOMPARE(visible(rig, "menuButton"), !docked);
        QCOMPARE(rig.child("headerTitle")->property("text").toString(),
                 QStringLiteral("Assinaturas"));
        QCOMPARE(visible(rig, "menuHistorico"), docked);
        QCOMPARE(rig.child("sideMenu")->property("selectedItem").toInt(), 1);
        QVERIFY(!visible(rig, "menuTokenizar"));
        const char *later[] = {
            "StackView",      "statusBar",     "webViewWindow",  "SystemTrayIcon",
            "GeneralWarning", "LoadingDialog", "AskforPassword", "chooseCertTypeConnection"};
        for (const char *name : later)
            QVERIFY2(!rig.child(name), name);
        QVERIFY(waitForStillFrames(window)); // a closing menu ends its slide
        save(window, QStringLiteral("first_frame_") + QString::fromLatin1(QTest::currentDataTag()));
        QVERIFY2(problems().isEmpty(), qPrintable(problems().join(QLatin1Char('\n'))));

        // The rest comes with the context objects; the menu follows the settings.
        rig.finishStart();
        for (const char *name : later)
            QVERIFY2(rig.child(name), name);
        QCOMPARE(rig.currentPage(), QStringLiteral("HistoricoPage"));
        QCOMPARE(visible(rig, "menuTokenizar"), otpEnable == QLatin1String("true"));
        QCOMPARE(visible(rig, "sideMenu"), docked);
        QCOMPARE(rig.child("sideMenu")->property("selectedItem").toInt(), 1);
        QVERIFY(waitForStillFrames(window));
        save(window, QStringLiteral("finished_") + QString::fromLatin1(QTest::currentDataTag()));
        if (!docked) {
            QMetaObject::invokeMethod(rig.child("menuButton"), "clicked");
            QTRY_COMPARE(rig.child("sideMenu")->property("position").toReal(), 1.0);
            save(window,
                 QStringLiteral("menu_open_") + QString::fromLatin1(QTest::currentDataTag()));
        }
        QVERIFY2(problems().isEmpty(), qPrintable(problems().join(QLatin1Char('\n'))));
    }

    // What a person or start-up may do before the rest of the window exists
    // does nothing wrong, and the window then opens on its first page.
    void windowUsedBeforeTheRest()
    {
        ProgramRig rig(ProgramRig::Start::WindowFirst);
        QQuickWindow *window = rig.window();
        QVERIFY(window);
        window->setWidth(400);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QVERIFY(QMetaObject::invokeMethod(rig.child("menuButton"), "clicked"));
        QTRY_VERIFY(visible(rig, "sideMenu"));
        QVERIFY(QMetaObject::invokeMethod(rig.child("menuCertificados"), "activate"));
        QTRY_VERIFY(!visible(rig, "sideMenu"));
        for (const char *function :
             {"refreshConnected", "removeConnection", "firstExecutionPreparation"})
            QVERIFY2(QMetaObject::invokeMethod(window, function), function);
        QVERIFY(QMetaObject::invokeMethod(window, "certificateTimer", Q_ARG(QVariant, true)));
        window->close();
        QTRY_VERIFY(window->windowStates() & Qt::WindowMinimized);
        QVERIFY2(problems().isEmpty(), qPrintable(problems().join(QLatin1Char('\n'))));
        rig.finishStart();
        QCOMPARE(rig.currentPage(), QStringLiteral("HistoricoPage"));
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

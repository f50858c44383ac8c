#pragma once

#include "CertFactory.h"
#include "DesktopRig.h"

#include <QFile>
#include <QJsonArray>
#include <QTest>

// The steps a person takes in Valmorinde's windows, shared by the tests that
// drive the real binary: each step clicks or types for real and waits on
// what the screen probe reports, never on a fixed delay. Each returns false
// (with the reason in the test output) when the screen does not follow.
class DesktopRoad
{
public:
    static inline const QString mainWindow = QStringLiteral("MainWindow");
    static inline const QString warning = QStringLiteral("Warning.qml");
    static inline const QString password = QStringLiteral("AskPassword.qml");
    static inline const QString fileDialog = QStringLiteral("QFileDialog");
    static constexpr int wait = 15000;

    DesktopRig::Program &program() { return m_program; }
    DesktopRig::Probe &probe() { return m_program.probe(); }

    // Starts the binary with its window shown, as a person does, once the
    // artefacts of an earlier run are gone; true once its page is drawn.
    bool startShown()
    {
        DesktopRig::clearArtefacts();
        return m_program.startShown(QStringLiteral(VALMORINDE_BINARY), {QStringLiteral("-show")});
    }

    bool goTo(const QString &entry, const QString &page)
    {
        return probe().click(mainWindow, {entry})
               && waitUntil([&] { return probe().page() == page; }, wait);
    }

    // A screenshot once every showing window is on the screen.
    bool shot(const QString &name)
    {
        waitUntil(
            [this] {
                const QJsonArray windows = probe().windows();
                for (const QJsonValue &window : windows) {
                    if (window["visible"].toBool() && !window["exposed"].toBool())
                        return false;
                }
                return true;
            },
            wait);
        return DesktopRig::screenshot(name);
    }

    bool waitFor(const QString &window)
    {
        return waitUntil([&] { return probe().showing(window); }, wait);
    }

    bool waitGone(const QString &window)
    {
        return waitUntil([&] { return !probe().showing(window); }, wait);
    }

    bool waitForItem(const QString &window, const QStringList &path, bool showing = true)
    {
        return waitUntil([&] { return probe().itemShowing(window, path) == showing; }, wait);
    }

    // Turns the mouse wheel over the window until the item's middle is inside
    // it, as a person scrolls a long page to a row.
    bool scrollTo(const QString &window, const QStringList &path)
    {
        for (int turn = 0; turn < 30; ++turn) {
            const QJsonObject frame = probe().window(window);
            const QJsonObject item = probe().item(window, path);
            if (frame.isEmpty() || !item.value("found").toBool())
                return false;
            const int middle = item["y"].toInt() + item["h"].toInt() / 2;
            const int top = frame["y"].toInt();
            const int bottom = top + frame["h"].toInt();
            if (middle > top + 8 && middle < bottom - 8)
                return true;
            if (!DesktopRig::click(item["x"].toInt() + item["w"].toInt() / 2, (top + bottom) / 2,
                                   middle >= bottom - 8 ? 5 : 4))
                return false;
        }
        return false;
    }

    // A click on an item of a long page, scrolled into view first.
    bool clickInView(const QString &window, const QStringList &path, double across = 0.5)
    {
        return scrollTo(window, path) && probe().click(window, path, across);
    }

    // Types a path into the open file dialog, which has the focus, and accepts it.
    // Nothing of the dialog stays behind: a completion list left on screen
    // would take the next click.
    bool chooseFile(const QString &path)
    {
        if (!waitFor(fileDialog))
            return false;
        if (!waitUntil([this] { return probe().window(fileDialog).value("focused").toBool(); },
                       wait)) {
            qWarning().noquote() << "the file dialog never had the keyboard:"
                                 << QJsonDocument(probe().windows()).toJson(QJsonDocument::Compact);
            return false;
        }
        if (!DesktopRig::type(path) || !DesktopRig::key(QStringLiteral("Return"))
            || !waitGone(fileDialog))
            return false;
        if (waitUntil([this] { return probe().showing(QStringLiteral("QListView")); }, 500)) {
            qWarning() << "the file dialog's completion list stays on screen";
            return false;
        }
        return true;
    }

    // Types a password into the program's password window and sends it. The
    // probe must not tell what the field holds.
    bool answerPassword(const QString &text)
    {
        const QStringList field{QStringLiteral("dialog"), QStringLiteral("passwordField")};
        if (!waitFor(password) || !probe().click(password, field) || !DesktopRig::type(text))
            return false;
        const QJsonValue shown = probe().property(password, field, QStringLiteral("text"));
        if (shown.toString() != QLatin1String("(hidden)")) {
            qWarning() << "the probe told a password field's text";
            return false;
        }
        m_typedSecrets << text;
        return DesktopRig::key(QStringLiteral("Return")) && waitGone(password);
    }

    // Types a new password and its confirmation into the program's password
    // window and sends it.
    bool choosePassword(const QString &text)
    {
        const QStringList field{QStringLiteral("dialog"), QStringLiteral("passwordField")};
        if (!waitFor(password) || !probe().click(password, field) || !DesktopRig::type(text)
            || !DesktopRig::key(QStringLiteral("Return")) || !DesktopRig::type(text))
            return false;
        m_typedSecrets << text;
        return DesktopRig::key(QStringLiteral("Return")) && waitGone(password);
    }

    // The passwords typed so far that the program's log or output holds.
    QStringList secretsInTheLog() const
    {
        QStringList found;
        for (const QString &path :
             {DesktopRig::Program::logPath(),
              DesktopRig::artefactDir() + QStringLiteral("/program-output.txt")}) {
            QFile file(path);
            const QByteArray text = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
            for (const QString &secret : m_typedSecrets) {
                if (text.contains(secret.toUtf8()))
                    found << secret;
            }
        }
        return found;
    }

    // The message of the warning window that shows, once it does.
    QString warningMessage()
    {
        if (!waitFor(warning))
            return QStringLiteral("(no warning window)");
        return probe().property(warning, {}, QStringLiteral("message")).toString();
    }

    // "Ok"; a click the new window let pass is given again, as a person would.
    bool acceptWarning()
    {
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (!probe().click(warning, {QStringLiteral("dialog"), QStringLiteral("acceptButton")}))
                return false;
            if (waitUntil([&] { return !probe().showing(warning); }, 3000))
                return true;
        }
        qWarning() << "the warning window stays after \"Ok\"";
        return false;
    }

    int certificateCount()
    {
        return probe()
            .property(mainWindow, {QStringLiteral("@page"), QStringLiteral("certificateList")},
                      QStringLiteral("count"))
            .toInt();
    }

    // Certificates, "Importar", "Arquivo", the file typed into the file
    // dialog and its password into the password window; true once the
    // program says it imported it and lists one certificate more. With a
    // shot prefix, each window on the way is photographed.
    bool importFile(const QString &path, const QString &filePassword,
                    const QString &shotPrefix = {})
    {
        const auto photo = [&](const QString &name) {
            return shotPrefix.isEmpty() || shot(shotPrefix + name);
        };
        if (!goTo(QStringLiteral("menuCertificados"), QStringLiteral("CertificadosPage")))
            return false;
        const int before = certificateCount();
        const QStringList choice{QStringLiteral("@page"), QStringLiteral("chooseCertTypeImport")};
        const auto step = [](bool done, const char *what) {
            if (!done)
                qWarning() << "import stopped at:" << what;
            return done;
        };
        if (!step(probe().click(mainWindow,
                                {QStringLiteral("@page"), QStringLiteral("importButton")}),
                  "Importar")
            || !step(waitForItem(mainWindow, choice), "the kind question")
            || !step(probe().click(mainWindow, choice + QStringList{QStringLiteral("fileOption")}),
                     "Arquivo")
            || !photo(QStringLiteral("-tipo"))
            || !step(
                probe().click(mainWindow, choice + QStringList{QStringLiteral("acceptButton")}),
                "Avançar")
            || !step(waitFor(fileDialog), "the file dialog") || !photo(QStringLiteral("-arquivo"))
            || !step(chooseFile(path), "the file typed")
            || !step(waitFor(password), "the password window") || !photo(QStringLiteral("-senha"))
            || !step(answerPassword(filePassword), "the password typed"))
            return false;
        const QString message = warningMessage();
        if (message != QLatin1String("Certificado importado com sucesso")) {
            qWarning().noquote() << "import said:" << message;
            return false;
        }
        return acceptWarning() && waitUntil([&] { return certificateCount() == before + 1; }, wait)
               && photo(QStringLiteral("-lista"));
    }

    // A right click on the icon the tray host shows opens the tray menu. Right
    // after the menu was last used the icon may let a click pass, as it does
    // for a person, who clicks again.
    bool openTrayMenu()
    {
        const QJsonObject tray =
            probe().item(mainWindow, {QStringLiteral("SystemTrayIcon")},
                         {QStringLiteral("geometry"), QStringLiteral("available")});
        const QJsonObject props = tray.value("props").toObject();
        const QJsonObject where = props.value("geometry").toObject();
        if (!props.value("available").toBool() || where.value("w").toInt() <= 0) {
            qWarning() << "no tray icon on screen";
            return false;
        }
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (!DesktopRig::click(where.value("x").toInt() + where.value("w").toInt() / 2,
                                   where.value("y").toInt() + where.value("h").toInt() / 2, 3))
                return false;
            if (waitUntil([&] { return probe().showing(QStringLiteral("QMenu")); }, 3000))
                return true;
        }
        return false;
    }

    // Tray menu, "Sair": true once the program ended by itself without a crash.
    bool quitFromTheTray(const QString &shotName = {})
    {
        if (!openTrayMenu() || (!shotName.isEmpty() && !shot(shotName)))
            return false;
        // The menu opens with no entry chosen: up wraps to the last one, "Sair".
        return DesktopRig::key(QStringLiteral("Up")) && DesktopRig::key(QStringLiteral("Return"))
               && m_program.endedCleanly(wait);
    }

    // The screen problems logged since the last call, one a line.
    QString newProblems()
    {
        const QStringList problems = DesktopRig::Program::screenProblems();
        const QStringList fresh = problems.mid(m_problemsSeen);
        m_problemsSeen = int(problems.size());
        return fresh.join(QLatin1Char('\n'));
    }

    // Fails the running test on a screen problem logged since the last check.
    void checkNoNewProblems()
    {
        const QString problems = newProblems();
        QVERIFY2(problems.isEmpty(), qPrintable(problems));
    }

    // At the end of a road: keeps the program's log and fails the running
    // test when a typed password reached it.
    void checkLogKeptAndClean() const
    {
        DesktopRig::Program::keepLog();
        const QStringList leaked = secretsInTheLog();
        QVERIFY2(leaked.isEmpty(), "a typed password reached the program's log");
    }

private:
    DesktopRig::Program m_program;
    int m_problemsSeen = 0;
    QStringList m_typedSecrets;
};

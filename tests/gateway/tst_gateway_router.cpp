/*
 * Checks how words received from a later launch are sorted into routes and what each route then
 * does. routes() asks routeOf() for the decision alone, messages() sends whole messages through
 * the receiver and counts the sessions and dialogs that result, and the remaining tests follow a
 * log request from the question put to the user to the upload on a fake server. An upload needs a
 * well-formed request, then consent, then the merging of the log files that fall within the days
 * asked for. Tests that expect an upload point the shared Config at their own server first. Those
 * that expect none also watch the server for a short while.
 */
#include "FakeSignatureServer.h"
#include "GatewayRig.h"
#include "LogCapture.h"
#include "Wait.h"
#include "dialogs/Utils.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QTest>

// The links a later launch hands over, and the log upload a log request starts.
class TestGatewayRouter : public QObject
{
    Q_OBJECT

private:
    using Route = MessageReceiver::Route;

    // Follows the file naming that the upload relies on, since the date is read from the name:
    // logName(0) is today's file and logName(10) the one from ten days ago.
    static QString logName(int daysAgo)
    {
        return "logFile." + QDate::currentDate().addDays(-daysAgo).toString("yyyy-MM-dd") + ".log";
    }

    static void writeLog(const QString &name, const QByteArray &content)
    {
        const QString folder = Utils::getSignerHome() + "/logs";
        // Creates missing parent folders as well and succeeds if the folder is already there, so
        // several files can be written in a row.
        QDir().mkpath(folder);
        QFile file(folder + "/" + name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    // The router and the fake server that receives log uploads.
    struct UploadRig
    {
        GatewayRig rig;
        FakeSignatureServer server;
        bool listening = false;

        UploadRig()
        {
            // The result is kept for the test to verify. A QVERIFY in here would by default just
            // leave the constructor and let the test run on.
            listening = server.listen();
            // Config is a shared instance, so the host set here replaces the one used before. It
            // must be set before any log request, or the upload would go elsewhere.
            Config::getInstance()->setHost(server.baseUrl());
        }
    };

    // Lists merged files left directly in the signer's home folder. An empty list after an upload
    // means that the temporary file was removed.
    static QStringList mergedLeftovers()
    {
        return QDir(Utils::getSignerHome()).entryList({"merged_logs*"}, QDir::Files);
    }

private slots:
    // Each row pairs one word with the route it must get. Anything not matched exactly in scheme,
    // host and path falls to None, and so does a link with a control character in a name or value.
    void routes_data()
    {
        QTest::addColumn<QByteArray>("word");
        QTest::addColumn<Route>("route");
        const QByteArray host = "ozm://signer.valmorinde.com.br";
        // On the bare host it is the token item that makes a log request; the same host without
        // one has no route.
        QTest::newRow("log request") << host + "?token=abc&lastDays=3" << Route::LogRequest;
        QTest::newRow("log request, slash") << host + "/?token=abc" << Route::LogRequest;
        QTest::newRow("host without token") << host << Route::None;
        QTest::newRow("import") << host + "/import?type=A1" << Route::Import;
        QTest::newRow("cloud import redirect")
            << host + "/psc_cloud_import?code=1" << Route::CloudImportRedirect;
        QTest::newRow("cloud signer redirect")
            << host + "/psc_cloud_signer?code=1" << Route::CloudSignerRedirect;
        QTest::newRow("gateway") << host + "/oauth/authorize?state=1" << Route::Gateway;
        QTest::newRow("unknown path") << host + "/other?state=1" << Route::None;
        // The path must match as a whole, so a known path with more behind it is refused.
        QTest::newRow("path prefix") << host + "/oauth/authorize/more" << Route::None;
        QTest::newRow("other host")
            << QByteArray("ozm://evil.example.com/oauth/authorize") << Route::None;
        // The host is compared whole, not by how it begins. A port or a user name in front of it
        // also refuses the link.
        QTest::newRow("host suffix")
            << QByteArray("ozm://signer.valmorinde.com.br.evil.com/oauth/authorize") << Route::None;
        QTest::newRow("port") << QByteArray("ozm://signer.valmorinde.com.br:99/oauth/authorize")
                              << Route::None;
        QTest::newRow("user info")
            << QByteArray("ozm://x@signer.valmorinde.com.br/oauth/authorize") << Route::None;
        QTest::newRow("other scheme")
            << QByteArray("https://signer.valmorinde.com.br/oauth/authorize") << Route::None;
        QTest::newRow("embedded scheme")
            << QByteArray("xozm://signer.valmorinde.com.br/oauth/authorize") << Route::None;
        // The scheme is accepted in lower case only, although URL schemes in general ignore case.
        QTest::newRow("upper case scheme")
            << QByteArray("OZM://signer.valmorinde.com.br/oauth/authorize") << Route::None;
        // %zz is not a valid percent escape, so the link is refused instead of being read with the
        // text left as it is.
        QTest::newRow("bad escape") << host + "/oauth/authorize?state=%zz" << Route::None;
        QTest::newRow("program path") << QByteArray("/usr/bin/Valmorinde") << Route::None;
        QTest::newRow("empty word") << QByteArray() << Route::None;
        // Control characters in any value, once percent-decoded, refuse the link.
        QTest::newRow("token with CR LF")
            << host + "?token=T%0D%0AX-Evil:%201&lastDays=3" << Route::None;
        QTest::newRow("days with LF") << host + "?token=T&lastDays=3%0A" << Route::None;
        QTest::newRow("token with NUL") << host + "?token=T%00&lastDays=3" << Route::None;
        QTest::newRow("token with DEL") << host + "?token=T%7F&lastDays=3" << Route::None;
        // %C2%85 is the UTF-8 form of U+0085, a control character above the ASCII range. The two
        // rows with %E2%80 go further, to U+2028 and U+2029, which are separators and not control
        // characters but break lines too.
        QTest::newRow("token with C1 control") << host + "?token=T%C2%85&lastDays=3" << Route::None;
        QTest::newRow("token with line separator")
            << host + "?token=T%E2%80%A8&lastDays=3" << Route::None;
        QTest::newRow("gateway state with paragraph separator")
            << host + "/oauth/authorize?state=1%E2%80%A9" << Route::None;
        QTest::newRow("import type with tab") << host + "/import?type=A1%09" << Route::None;
        QTest::newRow("redirect code with LF")
            << host + "/psc_cloud_import?code=1%0A2" << Route::None;
        QTest::newRow("gateway state with CR")
            << host + "/oauth/authorize?state=1%0D" << Route::None;
        // Item names are checked like values: here the line feed sits inside the name itself.
        QTest::newRow("gateway item name with LF")
            << host + "/oauth/authorize?st%0Aate=1" << Route::None;
        // Values are decoded once. %250A becomes the three characters %0A, which contain no line
        // feed, so the link is still accepted.
        QTest::newRow("encoded in a nested value")
            << host + "/oauth/authorize?redirect_uri=https%3A%2F%2Fr%2F%3Fa%3D%250A"
            << Route::Gateway;
        // A decoded space is not a control character, so company names with spaces pass.
        QTest::newRow("gateway with space")
            << host + "/oauth/authorize?company=ACME%20Ltda" << Route::Gateway;
    }
    void routes()
    {
        QFETCH(QByteArray, word);
        QFETCH(Route, route);
        // Built with nullptr, which shows that the route depends on the word alone and needs no
        // model behind it.
        MessageReceiver receiver(nullptr);
        QCOMPARE(receiver.routeOf(word), route);
    }

    // LINK stands for a gateway link that exists once the row's rig has been built, so messages()
    // fills it in. Words are separated by spaces and handled in order.
    void messages_data()
    {
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<int>("sessions");
        QTest::addColumn<QString>("warningTitle");
        const QByteArray host = "ozm://signer.valmorinde.com.br";
        QTest::newRow("program path and link")
            << QByteArray("/usr/bin/Valmorinde LINK") << 1 << QString();
        // One message opens at most one session; the second link is dropped.
        QTest::newRow("two links open one") << QByteArray("LINK LINK") << 1 << QString();
        // An import does not end the message, so the link after it is still opened.
        QTest::newRow("A3 import then link")
            << host + "/import?type=A3 LINK" << 1 << "Importação Token ou SmartCard";
        QTest::newRow("A1 import")
            << host + "/import?type=A1" << 0 << "Importação Certificado em Arquivo";
        // The type is compared with case: a1 is not A1, so no dialog appears.
        QTest::newRow("a1 lower case") << host + "/import?type=a1" << 0 << QString();
        QTest::newRow("import without type") << host + "/import" << 0 << QString();
        // The redirect is refused without a dialog, and the link behind it still opens its
        // session.
        QTest::newRow("cloud import refused")
            << host + "/psc_cloud_import?code=SECRET1 LINK" << 1 << QString();
        // Unlike an import, a log request ends the handling of the message, so the link behind it
        // opens nothing.
        QTest::newRow("log request ends the message")
            << host + "?token=SECRET1&lastDays=2 LINK" << 0 << "Envio de log";
        // Two leading spaces give empty words, which must be passed over without stopping the
        // search for a link.
        QTest::newRow("empty words") << QByteArray("  LINK") << 1 << QString();
    }
    void messages()
    {
        QFETCH(QByteArray, message);
        QFETCH(int, sessions);
        QFETCH(QString, warningTitle);
        LogCapture logs;
        GatewayRig rig;
        rig.receiver.receivedMessage(3, message.replace("LINK", rig.link()));
        TRY_COMPARE(rig.gateway.connectionCount(), sessions);
        TRY_COMPARE(rig.model.rowCount(), sessions);
        // For rows that expect no session the two waits above pass immediately, so this quiet
        // period is what would catch a session opened late.
        QVERIFY(nothingHappensWithin(150, [&] {
            return rig.gateway.connectionCount() > sessions || rig.model.rowCount() > sessions;
        }));
        QCOMPARE(rig.gateway.connectionCount(), sessions);
        QCOMPARE(rig.model.rowCount(), sessions);
        // Rows with an empty title expect no warning; value(2) then finds no argument and gives an
        // empty string, which matches.
        const FakeUtils::Call warning = rig.database.utils().last("showWarningDialog");
        QCOMPARE(warning.arguments.value(2).toString(), warningTitle);
        if (sessions) {
            QVariantList firstLoading;
            for (const FakeUtils::Call &call : rig.database.utils().calls()) {
                // Keeps the arguments of the first loading dialog and passes over later ones,
                // whose texts may differ.
                if (call.operation == "showLoadingDialog" && firstLoading.isEmpty())
                    firstLoading = call.arguments;
            }
            QCOMPARE(firstLoading, (QVariantList{"Criando Conexão", "Conectando..."}));
        }
        for (const QString &line : logs.messages()) {
            QVERIFY2(!line.contains("SECRET1") && !line.contains(rig.pkce.challenge)
                         && !line.contains("state-42"),
                     qPrintable(line));
        }
    }

    // The full upload: question, consent, merging, sending, closing message and removal of the
    // merged file.
    void logUpload()
    {
        LogCapture logs;
        UploadRig fixture;
        QVERIFY(fixture.listening);
        GatewayRig &rig = fixture.rig;
        FakeSignatureServer &server = fixture.server;
        // With lastDays=3 the files of today and two days ago belong in the upload and the one
        // from ten days ago does not. The last file has month 13, so no date can be read from its
        // name and it must be left out.
        writeLog(logName(0), "today's lines");
        writeLog(logName(2), "older lines");
        writeLog(logName(10), "too old");
        writeLog("logFile.2026-13-45.log", "bad date");
        rig.database.utils().addWarningAnswer(FakeUtils::Answer::Accept);
        rig.receiver.receivedMessage(
            1, "ozm://signer.valmorinde.com.br?token=SUPPORT-TOKEN&lastDays=3");

        // The question must be the very first dialog call, so nothing is shown as in progress
        // before the user has agreed.
        const FakeUtils::Call question = rig.database.utils().calls().first();
        QCOMPARE(question.operation, QStringLiteral("showWarningDialog"));
        QCOMPARE(question.arguments.value(0).toString(),
                 QStringLiteral("Enviar os logs dos últimos 3 dias para o suporte?"));
        TRY_COMPARE(server.http().requestsTo("/ozm/maintenance/upload_log").size(), 1);
        const HttpFakeRequest upload =
            server.http().requestsTo("/ozm/maintenance/upload_log").first();
        QCOMPARE(upload.method, QByteArray("POST"));
        QCOMPARE(upload.header("token"), QByteArray("SUPPORT-TOKEN"));
        QCOMPARE(upload.parts.size(), 1);
        const HttpFakePart part = upload.parts.first();
        QCOMPARE(part.name, QStringLiteral("file"));
        // The upload is named after the machine and today's date, not after the log files it was
        // merged from.
        QCOMPARE(part.fileName, Config::getInstance()->machineId() + "-"
                                    + QDate::currentDate().toString("yyyy-MM-dd") + ".txt");
        // Fixes the layout of the merged file: a header line with the file name, the content, then
        // an empty line before the next file.
        QVERIFY(part.body.contains("=== LOG FILE: " + logName(0).toLatin1()
                                   + " ===\ntoday's lines\n\n"));
        QVERIFY(part.body.contains("older lines"));
        QVERIFY(!part.body.contains("too old"));
        QVERIFY(!part.body.contains("bad date"));

        TRY_COMPARE(rig.database.utils().last("showWarningDialog").arguments.value(0).toString(),
                    QStringLiteral("Arquivos de logs enviados com sucesso"));
        // Waited for, because the removal may come after the closing message has been shown.
        TRY_VERIFY(mergedLeftovers().isEmpty());
        QVERIFY(rig.database.utils().count("showLoadingDialog") == 1);
        QVERIFY(!rig.database.utils().loadingVisible());
        for (const QString &line : logs.messages())
            QVERIFY2(!line.contains("SUPPORT-TOKEN"), qPrintable(line));
    }

    void logUploadFailureIsReported()
    {
        GatewayRig rig;
        FakeSignatureServer server;
        QVERIFY(server.listen());
        // Scripted before the request arrives: the server drops the connection without replying,
        // so the failure is one of the network and not an error status.
        server.http().script("POST", "/ozm/maintenance/upload_log", HttpFakeReply::drop());
        Config::getInstance()->setHost(server.baseUrl());
        writeLog(logName(1), "lines");
        rig.database.utils().addWarningAnswer(FakeUtils::Answer::Accept);
        rig.receiver.receivedMessage(1, "ozm://signer.valmorinde.com.br?token=T&lastDays=1");
        TRY_COMPARE(rig.database.utils().last("showWarningDialog").arguments.value(0).toString(),
                    QStringLiteral("Erro ao enviar arquivos de logs"));
        QCOMPARE(rig.database.utils().last("showWarningDialog").arguments.value(1).toBool(), true);
        // The merged file must be removed after a failed upload as well, or the user's logs would
        // pile up in the home folder.
        TRY_VERIFY(mergedLeftovers().isEmpty());
    }

    // A header-injecting token never reaches the upload, whatever the route.
    void logUploadTokenIsCheckedBeforeUse()
    {
        UploadRig fixture;
        QVERIFY(fixture.listening);
        GatewayRig &rig = fixture.rig;
        FakeSignatureServer &server = fixture.server;
        writeLog(logName(0), "lines");
        // Every question would be accepted, so if nothing is sent it is the token check that
        // stopped it and not a missing answer.
        rig.database.utils().setDefaultWarningAnswer(FakeUtils::Answer::Accept);
        rig.receiver.receivedMessage(
            1, "ozm://signer.valmorinde.com.br?token=T%0D%0AX-Injected:%20yes&lastDays=3");
        // The link above is stopped by its route. This call goes past the receiver, so sendLogs()
        // has to refuse the line break by itself.
        Config::getInstance()->sendLogs(Utils::getSignerHome() + "/logs", 3,
                                        "T\r\nX-Injected: yes");
        QVERIFY(nothingHappensWithin(200, [&] {
            return rig.database.utils().count("showWarningDialog") > 0
                   || server.http().requestCount() > 0;
        }));
        QCOMPARE(rig.database.utils().count("showWarningDialog"), 0);
        QCOMPARE(server.http().requestCount(), 0);
    }

    // A second log request while the first question is open is refused: the
    // first one's token and days are the ones sent.
    void secondLogRequestWaitsForTheFirst()
    {
        LogCapture logs;
        UploadRig fixture;
        QVERIFY(fixture.listening);
        GatewayRig &rig = fixture.rig;
        FakeSignatureServer &server = fixture.server;
        writeLog(logName(0), "today's lines");
        writeLog(logName(5), "five days ago");
        // No answer is queued, so the first question stays open while the second request arrives.
        rig.receiver.receivedMessage(1, "ozm://signer.valmorinde.com.br?token=FIRST&lastDays=1");
        rig.receiver.receivedMessage(2, "ozm://signer.valmorinde.com.br?token=SECOND&lastDays=30");
        QCOMPARE(rig.database.utils().count("showWarningDialog"), 1);
        QVERIFY(logs.contains("Pedido de logs recusado: outro pedido aguarda resposta"));

        // Answers the open question as the dialog would. The upload must carry FIRST, and with one
        // day in place of the 30 of the second request the file from five days ago must be absent.
        rig.receiver.confirmLogUpload();
        TRY_COMPARE(server.http().requestsTo("/ozm/maintenance/upload_log").size(), 1);
        const HttpFakeRequest upload =
            server.http().requestsTo("/ozm/maintenance/upload_log").first();
        QCOMPARE(upload.header("token"), QByteArray("FIRST"));
        QVERIFY(!upload.parts.value(0).body.contains("five days ago"));

        // Once answered, a new request is asked again.
        rig.receiver.receivedMessage(3, "ozm://signer.valmorinde.com.br?token=THIRD&lastDays=2");
        QCOMPARE(rig.database.utils().last("showWarningDialog").arguments.value(0).toString(),
                 QStringLiteral("Enviar os logs dos últimos 2 dias para o suporte?"));
        // Rejecting must discard the third request, so the number of uploads stays at the one
        // already made.
        rig.receiver.rejectLogUpload();
        QVERIFY(nothingHappensWithin(100, [&server] {
            return server.http().requestsTo("/ozm/maintenance/upload_log").size() > 1;
        }));
        QCOMPARE(server.http().requestsTo("/ozm/maintenance/upload_log").size(), 1);
    }

    // asked tells whether the request gets as far as the question. Apart from the first row, an
    // acceptance is queued although the request is malformed, so that a missing upload can be put
    // down to the check of the query.
    void logUploadRefusals_data()
    {
        QTest::addColumn<QByteArray>("query");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("asked");
        QTest::newRow("user says no")
            << QByteArray("token=T&lastDays=3") << int(FakeUtils::Answer::Reject) << true;
        // Zero and 32 days lie on either side of the accepted range; neither is adjusted to a
        // nearby value, and the user is not asked.
        QTest::newRow("zero days")
            << QByteArray("token=T&lastDays=0") << int(FakeUtils::Answer::Accept) << false;
        QTest::newRow("32 days") << QByteArray("token=T&lastDays=32")
                                 << int(FakeUtils::Answer::Accept) << false;
        QTest::newRow("not a number")
            << QByteArray("token=T&lastDays=x") << int(FakeUtils::Answer::Accept) << false;
        QTest::newRow("empty token")
            << QByteArray("token=&lastDays=3") << int(FakeUtils::Answer::Accept) << false;
    }
    void logUploadRefusals()
    {
        QFETCH(QByteArray, query);
        QFETCH(int, answer);
        QFETCH(bool, asked);
        UploadRig fixture;
        QVERIFY(fixture.listening);
        GatewayRig &rig = fixture.rig;
        FakeSignatureServer &server = fixture.server;
        writeLog(logName(0), "lines");
        rig.database.utils().addWarningAnswer(FakeUtils::Answer(answer));
        rig.receiver.receivedMessage(1, "ozm://signer.valmorinde.com.br?" + query);
        // The limit is one question for the row that asks and none for the others, so a repeated
        // question ends the wait early and fails. The server must see no request in any row.
        QVERIFY(nothingHappensWithin(150, [&] {
            return rig.database.utils().count("showWarningDialog") > (asked ? 1 : 0)
                   || server.http().requestCount() > 0;
        }));
        QCOMPARE(rig.database.utils().count("showWarningDialog"), asked ? 1 : 0);
        QCOMPARE(server.http().requestCount(), 0);
    }
};

// QTEST_MAIN defines main(), so this test is a program of its own and cannot be linked together
// with another file that uses the macro.
QTEST_MAIN(TestGatewayRouter)
#include "tst_gateway_router.moc"

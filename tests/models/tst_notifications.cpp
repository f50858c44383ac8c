/*
 * Tests the client that fetches notifications and asks for signature credits, talking to a fake
 * server inside the test. The fake utilities record each dialog, and a test answers it either by
 * queuing an answer beforehand or by calling the slot the dialog was given. Replies arrive through
 * the event loop, so tests wait for a signal or a dialog count before they compare. The server and
 * the utilities are shared by all tests, and init() clears their records because many checks count
 * exact numbers of dialogs or requests.
 */
#include "FakeSignatureServer.h"
#include "FreshDatabase.h"
#include "LogCapture.h"
#include "Wait.h"

#include "CertificadoModel.h"
#include "Config.h"
#include "dialogs/Utils.h"
#include "valmorinde/NotificationTimer.h"
#include "valmorinde/SignatureController.h"
#include "webclient/OzmClient.h"
#include "webclient/valmorinde/RetrySingleton.h"

#include <QJsonArray>
#include <QPointer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

namespace {

// Numbers entries from 1, so prefix "A" and count 3 give "A mensagem 1" to "A mensagem 3". The
// prefix tells apart lists fetched at different times.
QJsonArray notificationList(const QString &prefix, int count)
{
    QJsonArray list;
    for (int i = 1; i <= count; ++i)
        list.append(QJsonObject{{"title", prefix + " título " + QString::number(i)},
                                {"message", prefix + " mensagem " + QString::number(i)}});
    return list;
}

} // namespace

class NotificationsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void machineIdIsMadeOnceAndKept();
    void fetchSendsMachineVersionAndPlatform();
    void notificationsAreShownOneAfterAnother();
    void failedOrEmptyFetchShowsNothing_data();
    void failedOrEmptyFetchShowsNothing();
    void hourlyFetchShowsTheNewListFromItsStart();
    void fetchDuringAnOpenDialogWaitsForItsAnswer();
    void oneShotClientLivesUntilLastAnswer();
    void declinedCreditSendsNothing();
    void grantedCreditLeadsToTheRetry();
    void grantedDriverCreditOnlySignals();
    void refusedCreditClosesLoadingAndShowsFailure();
    void creditAmount_data();
    void creditAmount();

private:
    FakeUtils::Call lastWarning() const;

    FreshDatabase m_db;
    // Refers to the object owned by m_db, which therefore has to be declared above it.
    FakeUtils &m_utils = m_db.utils();
    FakeSignatureServer m_server;
};

void NotificationsTest::initTestCase()
{
    QVERIFY(m_db.connector().isOpen());
    QVERIFY(m_server.listen());
    // With direct answers, a queued answer takes effect before the asking call returns, so tests
    // can check its outcome on the next line.
    m_utils.setDirectAnswers(true);
}

void NotificationsTest::init()
{
    m_utils.clear();
    m_server.http().clearRequests();
    // Scripted replies would otherwise carry over from a test that set them and answer the
    // requests of the next one.
    m_server.http().clearScripts();
    m_server.setNotifications({});
    m_server.setCreditRefused(false);
}

FakeUtils::Call NotificationsTest::lastWarning() const
{
    return m_utils.last(QStringLiteral("showWarningDialog"));
}

void NotificationsTest::machineIdIsMadeOnceAndKept()
{
    const QString id = Config::getInstance()->getMachineId();
    QVERIFY(id.startsWith(Utils::machineID() + QLatin1Char(':')));
    // The part after the colon has 36 characters, hexadecimal digits and dashes, which is the
    // length of a UUID written without braces.
    QVERIFY(QRegularExpression(QStringLiteral(":[0-9a-f-]{36}$")).match(id).hasMatch());
    QCOMPARE(Config::getInstance()->getMachineId(), id);
    QCOMPARE(Config::getConfigValue(Config::MACHINE_ID).toString(), id);
    // Starts the configuration again: the id must be the one stored before, not a newly made one.
    m_db.startConfig();
    QCOMPARE(Config::getInstance()->getMachineId(), id);
}

void NotificationsTest::fetchSendsMachineVersionAndPlatform()
{
    OzmClient client(m_server.baseUrl());
    QSignalSpy done(&client, &OzmClient::notificationsDone);
    client.getNotification();
    TRY_VERIFY(!done.isEmpty());
    const HttpFakeRequest request = m_server.http().lastRequest();
    QCOMPARE(request.method, QByteArray("GET"));
    QCOMPARE(request.path, QStringLiteral("/ozm/signer/notification"));
    // The items are compared by position, so their order in the query is part of what is tested.
    QCOMPARE(request.queryItems.size(), 3);
    QCOMPARE(request.queryItems.at(0).first, QStringLiteral("machineId"));
    QCOMPARE(request.queryItems.at(0).second, Config::getInstance()->getMachineId());
    QCOMPARE(request.queryItems.at(1), (QPair<QString, QString>("version", "1.9.16")));
    QCOMPARE(request.queryItems.at(2), (QPair<QString, QString>("platform", "MAC")));
    QCOMPARE(request.header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
}

void NotificationsTest::notificationsAreShownOneAfterAnother()
{
    m_server.setNotifications(notificationList("A", 3));
    OzmClient client(m_server.baseUrl());
    QSignalSpy done(&client, &OzmClient::notificationsDone);
    client.getNotification();
    TRY_COMPARE(m_utils.count(QStringLiteral("showWarningDialog")), 1);

    const FakeUtils::Call first = lastWarning();
    QCOMPARE(first.arguments.at(0).toString(), QStringLiteral("A mensagem 1"));
    QCOMPARE(first.arguments.at(1).toBool(), false);
    QCOMPARE(first.arguments.at(2).toString(), QStringLiteral("A título 1"));
    // The leading 1 is what Qt's SLOT() macro puts before a slot's signature. Both arguments name
    // the same slot, so either answer leads on to the next notification.
    QCOMPARE(first.arguments.at(4).toString(), QStringLiteral("1nextNotification()"));
    QCOMPARE(first.arguments.at(5).toString(), QStringLiteral("1nextNotification()"));
    QCOMPARE(first.arguments.at(6).toBool(), false);

    // Gives a wrongly early second dialog time to appear; the next one may come only after an
    // answer.
    QVERIFY(nothingHappensWithin(
        20, [this] { return m_utils.count(QStringLiteral("showWarningDialog")) > 1; }));
    QCOMPARE(m_utils.count(QStringLiteral("showWarningDialog")), 1);
    // Each call stands for one closed dialog. The first brings up message 2, the second message 3.
    client.nextNotification();
    client.nextNotification();
    QCOMPARE(m_utils.warningMessages(),
             (QStringList{"A mensagem 1", "A mensagem 2", "A mensagem 3"}));
    // The third dialog is still open, so the client is not done yet. Only the answer to it, below,
    // sends the signal.
    QCOMPARE(done.count(), 0);
    client.nextNotification();
    QCOMPARE(m_utils.count(QStringLiteral("showWarningDialog")), 3);
    QCOMPARE(done.count(), 1);
}

void NotificationsTest::failedOrEmptyFetchShowsNothing_data()
{
    QTest::addColumn<HttpFakeReply>("reply");
    QTest::newRow("empty body") << HttpFakeReply::raw(200, QByteArray());
    // The body holds a valid list, so this row fails if the client reads the body without looking
    // at the status.
    QTest::newRow("status 500") << HttpFakeReply::json(
        500, QJsonObject{{"notifications", notificationList("X", 1)}});
    QTest::newRow("empty list") << HttpFakeReply::json(
        200, QJsonObject{{"notifications", QJsonArray()}});
    QTest::newRow("no list") << HttpFakeReply::json(200, QJsonObject{});
    QTest::newRow("dropped connection") << HttpFakeReply::drop();
}

void NotificationsTest::failedOrEmptyFetchShowsNothing()
{
    QFETCH(HttpFakeReply, reply);
    m_server.http().script("GET", QStringLiteral("/ozm/signer/notification"), reply);
    OzmClient client(m_server.baseUrl());
    QSignalSpy done(&client, &OzmClient::notificationsDone);
    QSignalSpy failed(&client, &OzmClient::error);
    client.getNotification();
    // The done signal comes after a failure as well, so whoever waits for the client is released.
    TRY_VERIFY(!done.isEmpty());
    QCOMPARE(m_utils.count(QStringLiteral("showWarningDialog")), 0);
    // A failed fetch stays silent: no dialog and no error signal, in contrast to a refused credit.
    QCOMPARE(failed.count(), 0);
}

void NotificationsTest::hourlyFetchShowsTheNewListFromItsStart()
{
    m_server.setNotifications(notificationList("H", 2));
    // An interval of 60 ms takes the place of the hour, so the test sees a repeated fetch without
    // a long wait. The real value, 60 * 60 * 1000 ms, is checked separately.
    NotificationTimer timer(m_server.baseUrl(), 60);
    QCOMPARE(NotificationTimer::HOURLY_MS, 3600000);
    timer.start();
    TRY_COMPARE(m_utils.count(QStringLiteral("showWarningDialog")), 1);
    timer.client()->nextNotification();
    // Answers the last of the two, which ends the list. No event loop runs between these calls and
    // the check, so a new fetch cannot slip in.
    timer.client()->nextNotification();
    QCOMPARE(m_utils.warningMessages(), (QStringList{"H mensagem 1", "H mensagem 2"}));

    // The third dialog can only come from a later fetch, and it must start at message 1 again.
    TRY_COMPARE(m_utils.count(QStringLiteral("showWarningDialog")), 3);
    QCOMPARE(m_utils.warningMessages().at(2), QStringLiteral("H mensagem 1"));
    timer.stop();
    // A lower bound, because the timer may have fired more often while the test was waiting.
    QVERIFY(m_server.http().requestsTo(QStringLiteral("/ozm/signer/notification")).size() >= 2);
}

void NotificationsTest::fetchDuringAnOpenDialogWaitsForItsAnswer()
{
    m_server.setNotifications(notificationList("V", 2));
    OzmClient client(m_server.baseUrl());
    client.getNotification();
    TRY_COMPARE(m_utils.count(QStringLiteral("showWarningDialog")), 1);

    m_server.setNotifications(notificationList("N", 2));
    client.getNotification();
    // Waits until the second request has reached the server. The 50 ms that follow leave time for
    // its reply to be handled while the first dialog is still open.
    TRY_COMPARE(m_server.http().requestCount(), 2);
    QVERIFY(nothingHappensWithin(
        50, [this] { return m_utils.count(QStringLiteral("showWarningDialog")) > 1; }));
    QCOMPARE(m_utils.count(QStringLiteral("showWarningDialog")), 1);

    // The first answer moves straight to the new list: "V mensagem 2" is dropped and "N mensagem
    // 1" appears. The second answer shows "N mensagem 2".
    client.nextNotification();
    client.nextNotification();
    QCOMPARE(m_utils.warningMessages(),
             (QStringList{"V mensagem 1", "N mensagem 1", "N mensagem 2"}));
}

void NotificationsTest::oneShotClientLivesUntilLastAnswer()
{
    m_server.setNotifications(notificationList("U", 2));
    m_utils.setDefaultWarningAnswer(FakeUtils::Answer::Accept);
    m_utils.setDirectAnswers(false);
    // The client deletes itself after the last answer, so the test must not delete it. QPointer
    // turns null at that moment, which makes the deletion visible.
    QPointer<OzmClient> client = OzmClient::showNotificationsOnce(m_server.baseUrl());
    TRY_COMPARE(m_utils.count(QStringLiteral("showWarningDialog")), 2);
    TRY_VERIFY(client.isNull());
    // init() does not reset these two settings. Left as they are, they would make the dialogs of
    // later tests answer themselves.
    m_utils.setDefaultWarningAnswer(FakeUtils::Answer::None);
    m_utils.setDirectAnswers(true);
}

void NotificationsTest::declinedCreditSendsNothing()
{
    OzmClient client(m_server.baseUrl());
    QSignalSpy finished(&client, &OzmClient::creditFinished);
    // Queued before the question, since the answer is taken while askReleaseCredit() is still
    // running.
    m_utils.addWarningAnswer(FakeUtils::Answer::Reject);
    LogCapture log;
    client.askReleaseCredit(QStringLiteral("52998224725"));

    const FakeUtils::Call asked = lastWarning();
    QCOMPARE(
        asked.arguments.at(0).toString(),
        QStringLiteral("O usuário 52998224725 não possui créditos para realizar a assinatura."));
    QCOMPARE(asked.arguments.at(1).toBool(), true);
    QCOMPARE(asked.arguments.at(2).toString(), QStringLiteral("Créditos insuficientes"));
    QCOMPARE(asked.arguments.at(4).toString(), QStringLiteral("1releaseCredit()"));
    QCOMPARE(asked.arguments.at(6).toBool(), true);
    QCOMPARE(asked.arguments.at(7).toString(), QStringLiteral("Solicitar Créditos"));
    QCOMPARE(asked.arguments.at(8).toString(), QStringLiteral("Ok"));
    QVERIFY(
        log.contains(QStringLiteral("Entering em askReleaseCredit for identifier :52998224725")));
    // Declining also ends the exchange, so the finished signal comes although nothing was sent.
    QCOMPARE(finished.count(), 1);
    QVERIFY(nothingHappensWithin(20, [this] { return m_server.http().requestCount() > 0; }));
    QCOMPARE(m_server.http().requestCount(), 0);
}

void NotificationsTest::grantedCreditLeadsToTheRetry()
{
    CertificadoModel choice;
    SignatureController controller(&choice);
    // The singleton keeps a plain pointer to this local controller, so the pointer is set back to
    // null at the end of the test.
    RetrySingleton::getInstance()->setController(&controller);
    RetrySingleton::getInstance()->setUrl(QUrl::fromLocalFile(QStringLiteral("/tmp/contrato.txt")));
    OzmClient client(m_server.baseUrl());
    QSignalSpy finished(&client, &OzmClient::creditFinished);
    QSignalSpy driver(&client, &OzmClient::driverReleaseCredit);
    // One answer for two dialogs: it accepts the question, while the success message stays open
    // until the test calls its slot.
    m_utils.addWarningAnswer(FakeUtils::Answer::Accept);
    LogCapture log;
    client.askReleaseCredit(QStringLiteral("52998224725"), false);

    QCOMPARE(m_utils.last(QStringLiteral("showLoadingDialog")).arguments,
             (QVariantList{"Aguarde", "Liberando créditos"}));
    TRY_COMPARE(m_utils.count(QStringLiteral("showWarningDialog")), 2);
    QCOMPARE(m_server.creditIdentifiers(), QStringList{"52998224725"});
    const HttpFakeRequest request = m_server.http().lastRequest();
    QCOMPARE(request.header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
    // The loading dialog has to be gone by the time the success message is shown.
    QVERIFY(!m_utils.loadingVisible());

    const FakeUtils::Call granted = lastWarning();
    QCOMPARE(granted.arguments.at(0).toString(),
             QStringLiteral("Créditos foram adicionados com sucesso para o usuário 52998224725. "
                            "Tente assinar novamente."));
    QCOMPARE(granted.arguments.at(1).toBool(), false);
    QCOMPARE(granted.arguments.at(2).toString(), QStringLiteral("Créditos adicionados"));
    QCOMPARE(granted.arguments.at(4).toString(), QStringLiteral("1doRetrySignature()"));
    QCOMPARE(granted.arguments.at(6).toBool(), false);

    // Granting the credit does not finish the exchange; the signal waits for the retry that the
    // success message leads to.
    QCOMPARE(finished.count(), 0);
    client.doRetrySignature();
    QVERIFY(log.contains(QStringLiteral("Should handle as driverSign: false")));
    QVERIFY(log.contains(
        QStringLiteral("Do retry of signature with fileURL: file:///tmp/contrato.txt")));
    QVERIFY(log.contains(QStringLiteral("Iniciando assinatura de documento local")));
    // For a local document the client retries the signature itself and does not hand it over
    // through the driver signal.
    QCOMPARE(driver.count(), 0);
    QCOMPARE(finished.count(), 1);
    RetrySingleton::getInstance()->setController(nullptr);
}

void NotificationsTest::grantedDriverCreditOnlySignals()
{
    OzmClient client(m_server.baseUrl());
    QSignalSpy driver(&client, &OzmClient::driverReleaseCredit);
    m_utils.addWarningAnswer(FakeUtils::Answer::Accept);
    // The first answer accepts the question, this one the success message, so the slot behind it
    // runs without a call from the test.
    m_utils.addWarningAnswer(FakeUtils::Answer::Accept);
    LogCapture log;
    client.askReleaseCredit(QStringLiteral("11222333000181"), true);
    TRY_COMPARE(driver.count(), 1);
    QCOMPARE(driver.first().at(0).toBool(), true);
    QVERIFY(log.contains(QStringLiteral("emit driverReleaseCredit")));
    // For a driver signature the client leaves the retry to whoever receives the signal.
    QVERIFY(!log.contains(QStringLiteral("Do retry of signature")));
}

void NotificationsTest::refusedCreditClosesLoadingAndShowsFailure()
{
    m_server.setCreditRefused(true);
    OzmClient client(m_server.baseUrl());
    QSignalSpy failed(&client, &OzmClient::error);
    QSignalSpy finished(&client, &OzmClient::creditFinished);
    m_utils.addWarningAnswer(FakeUtils::Answer::Accept);
    client.askReleaseCredit(QStringLiteral("52998224725"));
    // The reply can only arrive once the event loop runs, so the loading dialog must still be open
    // here.
    QVERIFY(m_utils.loadingVisible());
    TRY_VERIFY(!failed.isEmpty());

    QVERIFY(!m_utils.loadingVisible());
    const FakeUtils::Call shown = lastWarning();
    // The message joins a fixed opening with the reason for the refusal, so both parts are looked
    // for separately.
    QVERIFY(shown.arguments.at(0).toString().startsWith(
        QStringLiteral("Não foi possível liberar créditos para o usuário 52998224725.")));
    QVERIFY(shown.arguments.at(0).toString().contains(QStringLiteral("Créditos não liberados")));
    QCOMPARE(shown.arguments.at(1).toBool(), true);
    QCOMPARE(failed.first().at(0).toInt(), 403);
    QCOMPARE(failed.first().at(1).value<Status>().code, 403);
    // The finished signal does not wait for an answer to the failure message: the one queued
    // answer went to the question.
    QCOMPARE(finished.count(), 1);
}

void NotificationsTest::creditAmount_data()
{
    QTest::addColumn<QJsonObject>("body");
    QTest::addColumn<bool>("hasCredit");
    const auto credits = [](int usage, int limit) {
        return QJsonObject{
            {"credits", QJsonArray{QJsonObject{{"usage", usage}, {"limit", limit}}}}};
    };
    // Credit is left only while usage is below the limit: 5 of 5 gives false, 4 of 5 gives true. A
    // reply without the list counts as no credit.
    QTest::newRow("used up") << credits(5, 5) << false;
    QTest::newRow("one left") << credits(4, 5) << true;
    QTest::newRow("no credits key") << QJsonObject{} << false;
}

void NotificationsTest::creditAmount()
{
    QFETCH(QJsonObject, body);
    QFETCH(bool, hasCredit);
    m_server.http().script("POST", QStringLiteral("/ozm/signer/amount_credit"),
                           HttpFakeReply::json(200, body));
    OzmClient client(m_server.baseUrl());
    // The signal has several overloads, so qOverload picks the one that carries a bool.
    QSignalSpy amount(&client, qOverload<bool>(&OzmClient::getAmountCreditsFinished));
    client.getAmountCredits(QStringLiteral("52998224725"));
    TRY_VERIFY(!amount.isEmpty());
    QCOMPARE(amount.first().at(0).toBool(), hasCredit);
    const QJsonObject sent = m_server.http().lastRequest().json();
    // Even a single identifier is sent as an array.
    QCOMPARE(sent.value("identifiers").toArray(), QJsonArray{"52998224725"});
}

// Runs the tests with a QCoreApplication, so no display is needed. The include below is required
// because a class with Q_OBJECT is defined in a source file.
QTEST_GUILESS_MAIN(NotificationsTest)
#include "tst_notifications.moc"

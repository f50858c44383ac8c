/*
 * Exercises FakeUtils, which takes the place of the dialogs in other tests. A test queues answers,
 * calls a dialog method with a receiver and a slot string, and compares the calls the receiver has
 * recorded. An answer normally arrives after the call has returned; setDirectAnswers(true) makes
 * it arrive during the call, so tests that compare at once switch it on first. SIGNER_OZM_BUILD
 * selects between one warning test and a larger group that also covers wrong passwords,
 * certificate choice and the web view.
 */
#include "AnswerReceiver.h"
#include "FakeUtils.h"
#include "LogCapture.h"
#include "Wait.h"
#include "dialogs/UtilsFactory.h"

#include <QtTest>

class TestDialogsFake : public QObject
{
    Q_OBJECT

private slots:
    void installReplacesFactoryUtils()
    {
        // Kept from before the fake exists, so the last comparison can tell that the very same
        // object came back.
        Utils *desktop = UtilsFactory::getUtils();
        {
            // The inner scope ends the fake's life while the factory is still in use. If the
            // destructor did not undo install(), the factory would go on handing out a dangling
            // pointer.
            FakeUtils fake;
            fake.install();
            QCOMPARE(UtilsFactory::getUtils(), &fake);
        }
        QCOMPARE(UtilsFactory::getUtils(), desktop);
    }

    void passwordAnsweredThroughNamedSlotLater()
    {
        FakeUtils fake;
        AnswerReceiver receiver;
        fake.addPassword(QStringLiteral("s3cret"), true);
        Utils *utils = &fake;
        utils->askPasswordDialog(&receiver, "1password(QString,bool)", QStringLiteral("Senha"),
                                 QStringLiteral("Título"));
        // Nothing may have arrived yet: callers have to cope with an answer that comes after the
        // call returns. TRY_COMPARE then waits for it, and the queued pair "s3cret", true turns up
        // as "password:s3cret:true".
        QVERIFY(receiver.calls.isEmpty());
        TRY_COMPARE(receiver.calls, QStringList{QStringLiteral("password:s3cret:true")});
        const FakeUtils::Call call = fake.last(QStringLiteral("askPasswordDialog"));
        // Arguments are recorded in call order starting at 0, so the slot string is at 1 and the
        // prompt at 2.
        QCOMPARE(call.arguments.at(1).toString(), QStringLiteral("1password(QString,bool)"));
        QCOMPARE(call.arguments.at(2).toString(), QStringLiteral("Senha"));
        QCOMPARE(fake.count(QStringLiteral("askPasswordDialog")), 1);
    }

    void slotMayTakeFewerArguments()
    {
        FakeUtils fake;
        fake.setDirectAnswers(true);
        AnswerReceiver receiver;
        fake.addPassword(QStringLiteral("pw"));
        // The slot takes just the QString although a password answer also carries a bool. Qt
        // allows a slot to drop trailing arguments, and the fake has to allow it too.
        fake.createPasswordDialog(&receiver, "1passwordOnly(QString)", QString(), false, QString());
        QCOMPARE(receiver.calls, QStringList{QStringLiteral("passwordOnly:pw")});
    }

    void unscriptedRequestStaysOpen()
    {
        FakeUtils fake;
        fake.setDirectAnswers(true);
        AnswerReceiver receiver;
        fake.askPasswordDialog(&receiver, "1password(QString,bool)", QString(), QString());
        // With no answer queued the request is recorded but the slot is not called, even with
        // direct answers on. A test that forgets to script an answer therefore sees an open
        // request, not an invented reply.
        QVERIFY(receiver.calls.isEmpty());
        QCOMPARE(fake.operations(), QStringList{QStringLiteral("askPasswordDialog")});
    }

    void unknownSlotIsReported()
    {
        LogCapture log(false);
        AnswerReceiver receiver;
        // Slot strings are resolved at run time, so a wrong name compiles. The false result and
        // the logged signature are what reveal it.
        QVERIFY(!FakeUtils::invokeSlot(&receiver, "1nothing(int)", {1}, Qt::DirectConnection));
        QVERIFY(log.contains(QStringLiteral("nothing(int)")));
    }

    void loadingState()
    {
        FakeUtils fake;
        Utils *utils = &fake;
        utils->showLoadingDialog(QStringLiteral("T"), QStringLiteral("Aguarde"));
        QVERIFY(fake.loadingVisible());
        utils->loadingDialogUpdateText(QStringLiteral("Assinando"));
        QCOMPARE(fake.loadingText(), QStringLiteral("Assinando"));
        utils->closeLoadingDialog();
        QVERIFY(!fake.loadingVisible());
    }

    void certificateListAnswersSerial()
    {
        FakeUtils fake;
        fake.setDirectAnswers(true);
        AnswerReceiver receiver;
        fake.addCertificateSerial(QStringLiteral("0A1B"));
        // Through a Utils reference, name lookup and default arguments come from the base class,
        // as they do for callers that hold a Utils pointer.
        static_cast<Utils &>(fake).showCertificadosDialog(&receiver, "1chosen(QString)",
                                                          QStringLiteral("T"), nullptr);
        QCOMPARE(receiver.calls, QStringList{QStringLiteral("chosen:0A1B")});
    }

    void expiringAnswerClosesTheWarning()
    {
        FakeUtils fake;
        fake.setDirectAnswers(true);
        fake.addExpiringAnswer(true);
        LogCapture log;
        // This dialog takes no receiver, so the log line with the serial is the only trace of the
        // answer that the test can check.
        fake.showExpiringWarningDialog(QStringLiteral("m"), QStringLiteral("0A1B"));
        QVERIFY(log.contains(QStringLiteral("Expiring warning closed for certificate 0A1B")));
    }

#if defined(SIGNER_OZM_BUILD)
    void warningAcceptOnly()
    {
        FakeUtils fake;
        fake.setDirectAnswers(true);
        AnswerReceiver receiver;
        // Answers are used in the order they were queued. The first call meets Reject, for which
        // this build's call passes no slot, and records nothing; the second meets Accept. Two
        // dialogs thus give one recorded call.
        fake.addWarningAnswer(FakeUtils::Answer::Reject);
        fake.addWarningAnswer(FakeUtils::Answer::Accept);
        Utils *utils = &fake;
        utils->showWarningDialog(QStringLiteral("m"), false, QStringLiteral("t"), &receiver,
                                 "1accept()");
        utils->showWarningDialog(QStringLiteral("m"), false, QStringLiteral("t"), &receiver,
                                 "1accept()");
        QCOMPARE(receiver.calls, QStringList{QStringLiteral("accept")});
    }
#else
    void warningAnswers_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<QStringList>("calls");
        // The answer travels as an int because QFETCH needs a type the meta-type system knows, and
        // int needs no registration. The "none" row expects an empty list: the dialog was shown
        // but nobody answered.
        QTest::newRow("accept") << int(FakeUtils::Answer::Accept) << QStringList{"accept"};
        QTest::newRow("reject") << int(FakeUtils::Answer::Reject) << QStringList{"reject"};
        QTest::newRow("none") << int(FakeUtils::Answer::None) << QStringList{};
    }

    void warningAnswers()
    {
        QFETCH(int, answer);
        QFETCH(QStringList, calls);
        FakeUtils fake;
        fake.setDirectAnswers(true);
        fake.addWarningAnswer(FakeUtils::Answer(answer));
        AnswerReceiver receiver;
        Utils *utils = &fake;
        utils->showWarningDialog(QStringLiteral("m"), true, QStringLiteral("t"), &receiver,
                                 "1accept()", "1reject()");
        QCOMPARE(receiver.calls, calls);
        // The call passes six arguments, at 0 to 5. Index 7 is the accept button text, so this
        // checks that defaults are recorded as well.
        QCOMPARE(fake.last(QStringLiteral("showWarningDialog")).arguments.at(7).toString(),
                 QStringLiteral("Ok"));
    }

    void defaultWarningAnswerAndNullReceiver()
    {
        FakeUtils fake;
        fake.setDirectAnswers(true);
        fake.setDefaultWarningAnswer(FakeUtils::Answer::Accept);
        AnswerReceiver receiver;
        Utils *utils = &fake;
        // Nothing is queued, so both calls use the default answer. This one has no receiver and
        // its Accept goes nowhere, which is why two dialogs are counted but one accept is
        // recorded.
        utils->showWarningDialog(QStringLiteral("m"), false, QStringLiteral("t"));
        utils->showWarningDialog(QStringLiteral("m"), false, QStringLiteral("t"), &receiver,
                                 "1accept()");
        QCOMPARE(receiver.calls, QStringList{QStringLiteral("accept")});
        QCOMPARE(fake.count(QStringLiteral("showWarningDialog")), 2);
    }

    void wrongPasswordAnswers()
    {
        FakeUtils fake;
        fake.setDirectAnswers(true);
        fake.addWarningAnswer(FakeUtils::Answer::TryAgain);
        fake.addWarningAnswer(FakeUtils::Answer::Reject);
        AnswerReceiver receiver;
        // The first pass uses up TryAgain and the second Reject, so the recorded order must match
        // the queue.
        for (int i = 0; i < 2; ++i)
            fake.showWrongPasswordDialog(QStringLiteral("m"), true, QStringLiteral("t"), &receiver,
                                         "1accept()", "1reject()", "1tryAgain()");
        QCOMPARE(receiver.calls,
                 (QStringList{QStringLiteral("tryAgain"), QStringLiteral("reject")}));
    }

    void certificateChoice()
    {
        FakeUtils fake;
        fake.setDirectAnswers(true);
        // An index of 0 or more is reported through selectCert, and -1 stands for cancelling. The
        // caller passes no slot strings here, so the receiver must have slots with exactly these
        // names.
        fake.addCertificateChoice(1);
        fake.addCertificateChoice(-1);
        AnswerReceiver receiver;
        fake.showChooseCertAuth({QStringLiteral("a"), QStringLiteral("b")}, &receiver);
        fake.showChooseCertAuth({QStringLiteral("a")}, &receiver);
        QCOMPARE(receiver.calls,
                 (QStringList{QStringLiteral("selectCert:1"), QStringLiteral("cancelSelection")}));
    }

    void webView()
    {
        FakeUtils fake;
        fake.setDirectAnswers(true);
        // Both kinds of web view outcome share one order: the first call gets the address, the
        // second the forced close.
        fake.addWebViewDone(QStringLiteral("ozm://host/cb?code=1"));
        fake.addWebViewClosed();
        AnswerReceiver receiver;
        for (int i = 0; i < 2; ++i)
            fake.webViewAuthorize(QStringLiteral("https://p"), &receiver, "1done(QString)",
                                  "1forcedClose()", false);
        QCOMPARE(receiver.calls, (QStringList{QStringLiteral("done:ozm://host/cb?code=1"),
                                              QStringLiteral("forcedClose")}));
    }
#endif
};

QTEST_MAIN(TestDialogsFake)
#include "tst_dialogs_fake.moc"

/*
 * Takes a handed-over link from the certificate choice to the signed reply, against a fake gateway
 * and with dialogs answered by a queue. A slot prepares one certificate source (stored A1,
 * SoftHSM2 token or NSS store), queues the answers and, in three of the five slots, calls serve(),
 * which checks the common path up to the removal of the connection row. The batch slot drives the
 * rig itself to count token calls, and the refusal slot stops before /authorize. Answers have to
 * be queued before the link is handed over, because the choice is asked while the session is being
 * authorized.
 */
#include "../dao/KeychainStoreTestSupport.h"
#include "ChoiceRig.h"
#include "LogCapture.h"
#include "Pkcs11Spy.h"
#include "Wait.h"
#include "dao/valmorinde/ConnectionTransaction.h"
#include "dao/valmorinde/SOCertificateDao.h"
#include "gateway/GatewayCrypto.h"
#include "gateway/GatewaySessionRow.h"
#include "platform/NssIdentityStore.h"

#include <QTest>

// A link handed over by a second launch, served through the real certificate
// choice: an A1 certificate with the master password, an A3 token with its PIN.
class TestGatewayChoiceRoad : public QObject
{
    Q_OBJECT

private:
    // A SoftHSM2 token holding one certificate and its key, as a listed card.
    struct TokenCard
    {
        // Shared by the token's creation, the queued dialog answer and the search of the log, so
        // the three cannot drift apart.
        static inline const QString pin = QStringLiteral("735194");
        TestIdentity identity;
        SoftHsmToken token{QStringLiteral(SIGNER_SOFTHSM2_MODULE)};
        // Empty when the module file does not exist, since canonicalFilePath() resolves only
        // existing files.
        QString module = QFileInfo(QStringLiteral(SIGNER_SOFTHSM2_MODULE)).canonicalFilePath();
        // Empty when the card is ready, otherwise the reason it is not. A constructor cannot stop
        // the test, so a slot checks this right after building the card.
        QString made;
        CertificateDAO record;

        // The token has to be created before its serial is looked up through the module. The
        // record is then filled in as a listed A3 card that points to that token and driver.
        TokenCard(const QString &commonName, const QByteArray &serialHex)
            : identity(specOf(commonName, serialHex))
        {
            made = token.create(identity, label, pin);
            record = CertificateDAO(identity.cert());
            record.type = QStringLiteral("A3");
            record.token_serial = tokenSerialOf(module);
            record.token_driver = module;
            // A creation error is kept as it is; the missing serial is reported only when creation
            // itself succeeded.
            if (made.isEmpty() && record.token_serial.isEmpty())
                made = QStringLiteral("token serial not found");
        }
        // Static, because it runs in the initializer list before the card exists. The serial is
        // given in hex: "3A3A3A01" becomes the four bytes 3A 3A 3A 01.
        static CertSpec specOf(const QString &commonName, const QByteArray &serialHex)
        {
            CertSpec spec;
            spec.commonName = commonName;
            spec.serial = QByteArray::fromHex(serialHex);
            return spec;
        }
        // The PIN prompt shows this label, and a3WithPin() compares the whole prompt literally, so
        // both change together.
        static inline const QString label = QStringLiteral("A3GATEWAY");
    };

    // Reads the table again on each call, so serve() can ask before and after the session ends.
    static bool hasConnectionRow(const QString &code)
    {
        for (const ConnectionDAO &row : ConnectionTransaction::getAllConnections()) {
            if (row.code == code)
                return true;
        }
        return false;
    }

    // Identification, confirmation, /authorize, /token, discovery and signing.
    static void serve(ChoiceRoad &road, const QByteArray &expectedPem, const QString &expectedName)
    {
        GatewayRig &rig = road.rig;
        // The scope has to allow several hashes, because two documents go in one request below.
        const QByteArray link = rig.link("multi_signature", 600);
        SlotSocket *session = rig.authorize(link);
        QVERIFY(session);

        // Argument 0 holds the names offered and argument 2 the question. Comparing the whole list
        // also fails if a certificate from another source is offered.
        const FakeUtils::Call choice = rig.database.utils().last("showChooseCertAuth");
        QCOMPARE(choice.arguments.value(0).toStringList(), QStringList{expectedName});
        const QString question = choice.arguments.value(2).toString();
        QVERIFY2(question.contains("ACME Ltda"), qPrintable(question));
        QVERIFY2(question.contains("assinador.valmorinde.com.br"), qPrintable(question));

        // Kept in a local because the row is looked up by this code again once the session is
        // gone.
        const QString code = rig.gateway.sessionCode();
        QVERIFY(hasConnectionRow(code));
        QCOMPARE(GatewaySessionRow::link(code), QString::fromLatin1(link));

        const QString token = rig.token();
        QCOMPARE(token.size(), 43);
        const QJsonObject discovery = rig.discover(token);
        QCOMPARE(GatewayRig::statusOf(discovery), 910);
        // The alias found here is what the signing request names, so discovery and signing must
        // agree on it.
        const QJsonArray certificates =
            discovery.value("payload").toObject().value("certificates").toArray();
        QCOMPARE(certificates.size(), 1);
        const QString pem = certificates.first().toObject().value("certificate").toString();
        // Trimmed on both sides, so that a final line break of the PEM text does not count as a
        // difference.
        QCOMPARE(pem.toLatin1().trimmed(), expectedPem.trimmed());
        const QString alias = certificates.first().toObject().value("alias").toString();

        const QHash<QString, QString> hashes{{"doc-1", GatewayRig::hashOf("first document")},
                                             {"doc-2", GatewayRig::hashOf("second document")}};
        const QJsonObject signatures = rig.sign(token, hashes, alias);
        QCOMPARE(GatewayRig::statusOf(signatures), 910);
        // Verified with the certificate the gateway received, as a real requester would do, not
        // with the local identity.
        QVERIFY(rig.gateway.verifySignatures(signatures, hashes, pem.toLatin1()));
        QVERIFY2(rig.gateway.problems().isEmpty(), qPrintable(rig.gateway.problems().join("; ")));

        // After the signatures, a ping is followed by the end of the session. The model is waited
        // for but the database is not, so the connection row must be gone by the time the model is
        // empty.
        QMetaObject::invokeMethod(session, "ping");
        TRY_COMPARE(rig.model.rowCount(), 0);
        QVERIFY(!hasConnectionRow(code));
    }

private slots:
    void a1WithMasterPassword()
    {
        // Created before the rig, so that lines logged during setup are searched for the password
        // too.
        LogCapture logs;
        ChoiceRoad road;
        QVERIFY(road.rig.listening);
        StoredCertificates::registerMasterPassword();
        const CertificateDAO stored = road.stored.storeA1();
        QVERIFY(!stored.serial.isEmpty());
        FakeUtils &utils = road.rig.database.utils();
        // Index 0 takes the single certificate offered; the password then answers the prompt.
        utils.addCertificateChoice(0);
        utils.addPassword(StoredCertificates::master);

        serve(road, road.stored.identities.front()->certPem(), stored.common_name + " - A1");
        // A failed check inside serve() returns from serve() alone, so the slot has to stop itself
        // here.
        if (QTest::currentTestFailed())
            return;
        // One prompt has to cover both the discovery and the signing.
        QCOMPARE(utils.count("askPasswordDialog"), 1);
        QCOMPARE(utils.last("askPasswordDialog").arguments.value(2).toString(),
                 QStringLiteral("Digite a senha mestra."));
        for (const QString &line : logs.messages())
            QVERIFY2(!line.contains(StoredCertificates::master), qPrintable(line));
    }

    void a3WithPin()
    {
        LogCapture logs;
        ChoiceRoad road;
        QVERIFY(road.rig.listening);
        TokenCard card(QStringLiteral("CICLANO DO TOKEN:52998224725"), "3A3A3A01");
        QVERIFY2(card.made.isEmpty(), qPrintable(card.made));
        const QString pin = TokenCard::pin;
        ListedCards cards;
        cards.cards = {card.record};

        FakeUtils &utils = road.rig.database.utils();
        utils.addCertificateChoice(0);
        utils.addPassword(pin);
        serve(road, card.identity.certPem(), card.record.common_name + " - A3");
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(utils.count("askPasswordDialog"), 1);
        // The prompt names the token, which shows that the PIN was asked for and not the master
        // password.
        QCOMPARE(utils.last("askPasswordDialog").arguments.value(2).toString(),
                 QStringLiteral("Digite a senha do token : A3GATEWAY"));
        for (const QString &line : logs.messages())
            QVERIFY2(!line.contains(pin), qPrintable(line));
    }

    // A batch on a token: one driver load and one login for the whole request,
    // counted by opensc's pkcs11-spy between libp11 and SoftHSM2.
    void a3BatchLogsInOncePerRequest()
    {
        const QString spyModule = QFileInfo(QStringLiteral(SIGNER_PKCS11_SPY)).canonicalFilePath();
        QVERIFY2(!spyModule.isEmpty(), "pkcs11-spy.so not found: install opensc");
        ChoiceRoad road;
        QVERIFY(road.rig.listening);
        TokenCard card(QStringLiteral("CICLANO DO LOTE:52998224725"), "3A3A3A02");
        QVERIFY2(card.made.isEmpty(), qPrintable(card.made));
        const Pkcs11Spy spy(spyModule, card.module);
        // Switched after the card has read its serial through the real module; from here on the
        // session's calls pass through the spy.
        card.record.token_driver = spyModule;
        ListedCards cards;
        cards.cards = {card.record};
        GatewayRig &rig = road.rig;
        rig.database.utils().addCertificateChoice(0);
        rig.database.utils().addPassword(TokenCard::pin);
        // A session grant, because the same access token serves two requests below.
        QVERIFY(rig.authorize(rig.link("signature_session", 600)));
        const QString accessToken = rig.token();
        QVERIFY(!accessToken.isEmpty());

        // Enough hashes to be signed over several turns of the event loop.
        QHash<QString, QString> hashes;
        // More than two full turns of work, so the login has to last from one turn to the next.
        for (int i = 0; i < 2 * SlotSocket::hashesPerTurn + 8; ++i)
            hashes.insert(QStringLiteral("doc-%1").arg(i),
                          GatewayRig::hashOf(QByteArray::number(i)));
        for (int request = 1; request <= 2; ++request) {
            // The spy's counts keep growing, so each request is measured as a difference, which
            // leaves out the calls made while authorizing.
            const int logins = spy.calls(QStringLiteral("C_Login"));
            const int loads = spy.calls(QStringLiteral("C_Initialize"));
            const QJsonObject signatures = rig.sign(accessToken, hashes);
            QCOMPARE(GatewayRig::statusOf(signatures), 910);
            QVERIFY(rig.gateway.verifySignatures(signatures, hashes, card.identity.certPem()));
            QCOMPARE(spy.calls(QStringLiteral("C_Login")) - logins, 1);
            // Zero is accepted as well, for a request that finds the module already initialised.
            QVERIFY(spy.calls(QStringLiteral("C_Initialize")) - loads <= 1);
        }
        // The token is logged into once per request, yet the PIN is typed once for both.
        QCOMPARE(rig.database.utils().count("askPasswordDialog"), 1);
    }

    void keychainA1SignsThroughTheStore()
    {
        ChoiceRoad road;
        // The database has to exist before the store is opened on it.
        QVERIFY(KeychainStoreTestSupport::createDatabase());
        CertSpec spec;
        spec.commonName = QStringLiteral("BELTRANO DO CHAVEIRO:52998224725");
        spec.serial = QByteArray::fromHex("0B0B0B");
        TestIdentity identity(spec);
        const QString path =
            identity.writeP12(road.rig.database.homePath(), QStringLiteral("chaveiro.p12"),
                              QStringLiteral("senha-p12"));
        NssIdentityStore store;
        QVERIFY(store.isOpen());
        SOCertificateDao keychain(&store);
        QVERIFY(keychain.saveCertificateInKeyStore(QUrl::fromLocalFile(path).toString(),
                                                   QStringLiteral("senha-p12")));
        const QList<CertificateDAO> listed = keychain.findSOCertificates();
        QCOMPARE(listed.size(), 1);
        // Records listed from the store have no subject, and the choice has to work with them as
        // they are.
        QVERIFY(listed.first().subject.isEmpty());
        // Declared last of the three: locals are destroyed in reverse order, so it goes before the
        // keychain it points to, and the keychain before its store.
        InstalledKeychain installed(&keychain);
        road.rig.database.utils().addCertificateChoice(0);
        serve(road, identity.certPem(), listed.first().common_name + " - A1");
        QCOMPARE(road.rig.database.utils().count("askPasswordDialog"), 0);
    }

    // A choice of -1 refuses. The session must end without sending /authorize and without asking
    // for the password, although a usable A1 is stored. handOver() is used because no
    // authorization will follow.
    void userRefusesTheRequester()
    {
        ChoiceRoad road;
        StoredCertificates::registerMasterPassword();
        QVERIFY(!road.stored.storeA1().serial.isEmpty());
        road.rig.database.utils().addCertificateChoice(-1);
        QVERIFY(road.rig.handOver(road.rig.link()));
        TRY_COMPARE(road.rig.model.rowCount(), 0);
        QVERIFY(road.rig.gateway.requestsNamed("/authorize").isEmpty());
        QCOMPARE(road.rig.database.utils().count("askPasswordDialog"), 0);
    }
};

// The moc output is included below because the Q_OBJECT class is defined in this source file and
// not in a header.
QTEST_MAIN(TestGatewayChoiceRoad)
#include "tst_gateway_choice_road.moc"

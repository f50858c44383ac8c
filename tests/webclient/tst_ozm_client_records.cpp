/*
 * Checks the functions the signing client uses around its server calls: parsing reply records,
 * turning enums into names, making the upload file name, keeping one pending file name and
 * redacting text for the log. Several checks come in pairs, where a _data method fills a table and
 * the method of the same name runs once per row and fetches the columns by name. Provider and
 * scope expectations depend on SIGNER_OZM_BUILD, because the two builds number and name these
 * values differently. No server is started, but the pending file name is shared by the whole
 * process and has to be empty when its check begins.
 */
#include "gateway/GatewayStatus.h"
#include "webclient/LogRedaction.h"
#include "webclient/OzmClient.h"
#include "webclient/PendingFileName.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

class TestOzmClientRecords : public QObject
{
    Q_OBJECT

private slots:
    void defaultsAreUnparsed();
    void parseStatus_data();
    void parseStatus();
    void parseSignatureResponse();
    void parseSignatureResponseWithoutSignatures();
    void pscEnum_data();
    void pscEnum();
    void pscName_data();
    void pscName();
    void scopeAndStandardNames();
    void gatewayStatusNames();
    void pendingFileNameIsOneSlot();
    void uploadFileName_data();
    void uploadFileName();
    void redactionHidesCredentials();
    void everyCredentialFieldIsMasked_data();
    void everyCredentialFieldIsMasked();
    void codeDigestIsShortAndStable();
    void remoteTextIsOneSafeLine_data();
    void remoteTextIsOneSafeLine();
    void longBodyIsCut();
    void bodyIsOneSafeLine_data();
    void bodyIsOneSafeLine();
};

// A fresh record holds code -1, whereas parseStatus gives 0 when the code is missing, so a record
// nobody filled in can be told from one read out of a reply.
void TestOzmClientRecords::defaultsAreUnparsed()
{
    const status record;
    QCOMPARE(record.code, -1);
    QVERIFY(record.name.isEmpty() && record.detail.isEmpty());
    const signatureResponse response;
    QCOMPARE(response.status.code, -1);
    QCOMPARE(response.transaction, 0);
    QVERIFY(response.raw_signature.isEmpty());
}

void TestOzmClientRecords::parseStatus_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("detail");
    QTest::newRow("full") << QByteArray(R"({"code":5,"name":"N","detail":"D"})") << 5 << "N"
                          << "D";
    QTest::newRow("only name") << QByteArray(R"({"name":"N"})") << 0 << "N"
                               << "";
    QTest::newRow("empty") << QByteArray("{}") << 0 << ""
                           << "";
    // The code has to be a JSON number: the text "7" is not converted but reads as 0, just as a
    // missing member does.
    QTest::newRow("code as text") << QByteArray(R"({"code":"7"})") << 0 << ""
                                  << "";
}

// Broken JSON in a row would give a null document and an empty object, so a slip in the table
// shows up as code 0 and empty texts, not as a parse error.
void TestOzmClientRecords::parseStatus()
{
    QFETCH(QByteArray, json);
    const status record = OzmClient::parseStatus(QJsonDocument::fromJson(json).object());
    QTEST(record.code, "code");
    QTEST(record.name, "name");
    QTEST(record.detail, "detail");
}

// The list holds two signatures, and the flat record takes both of its signature fields from the
// first: QUJD and 77, not other and 1.
void TestOzmClientRecords::parseSignatureResponse()
{
    const QJsonObject object = QJsonDocument::fromJson(R"({
        "status": {"code": 0, "name": "SUCCESS", "detail": "ok"},
        "signatures": [{"raw_signature": "QUJD", "transaction": 77}, {"raw_signature": "other", "transaction": 1}]
    })")
                                   .object();
    const signatureResponse response = OzmClient::parseSignatureResponse(object);
    QCOMPARE(response.status.code, 0);
    QCOMPARE(response.status.name, QString("SUCCESS"));
    QCOMPARE(response.status.detail, QString("ok"));
    QCOMPARE(response.raw_signature, QString("QUJD"));
    QCOMPARE(response.transaction, 77);
}

// Without a signatures array the status is still read, here code 3, while the signature fields
// keep their defaults. Parsing reports no error of its own, so a caller has to look at
// raw_signature.
void TestOzmClientRecords::parseSignatureResponseWithoutSignatures()
{
    const signatureResponse response = OzmClient::parseSignatureResponse(
        QJsonDocument::fromJson(R"({"status": {"code": 3}})").object());
    QCOMPARE(response.status.code, 3);
    QVERIFY(response.raw_signature.isEmpty());
    QCOMPARE(response.transaction, 0);
}

void TestOzmClientRecords::pscEnum_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("expected");
#if defined(SIGNER_OZM_BUILD)
    QTest::newRow("quartox") << "quartox" << int(QUARTOX);
    QTest::newRow("birdid") << "BirdId" << int(BIRDID);
    // This build answers an unknown name with a real provider, so VIDAAS, which the other build
    // knows, becomes QUARTOX here instead of NOT_SUPPORTED.
    QTest::newRow("other") << "VIDAAS" << int(QUARTOX);
#else
    // Two names lead to one value, so a name need not survive the round trip: SerProId becomes
    // NEOID, and pscName then gives NEOID.
    QTest::newRow("serproid mixed case") << "SerProId" << int(NEOID);
    QTest::newRow("neoid lower") << "neoid" << int(NEOID);
    QTest::newRow("birdid") << "BIRDID" << int(BIRDID);
    QTest::newRow("vidaas") << "vidaas" << int(VIDAAS);
    QTest::newRow("syn") << "Syn" << int(SYN);
    QTest::newRow("empty") << "" << int(NOT_SUPPORTED);
    QTest::newRow("other") << "VALMORINDE_SIGNER" << int(NOT_SUPPORTED);
#endif
}

void TestOzmClientRecords::pscEnum()
{
    QFETCH(QString, name);
    QTEST(int(OzmClient::pscEnum(name)), "expected");
}

void TestOzmClientRecords::pscName_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("expected");
#if defined(SIGNER_OZM_BUILD)
    QTest::newRow("0") << 0 << "QUARTOX";
    QTest::newRow("1") << 1 << "BIRDID";
#else
    // The position in this list is the number expected of the enum, so index 3 must be VIDAAS. An
    // enum value that is added or moved has to be added or moved here at the same place.
    const QStringList names{"BIRDID",   "NEOID",   "SAFEID", "VIDAAS",
                            "REMOTEID", "DSCLOUD", "SYN",    "NOT_SUPPORTED"};
    for (int i = 0; i < names.size(); ++i)
        QTest::newRow(qPrintable(names[i])) << i << names[i];
    QTest::newRow("above 7") << 12 << "NOT_SUPPORTED";
#endif
}

void TestOzmClientRecords::pscName()
{
    QFETCH(int, value);
    QTEST(OzmClient::pscName(PscEnum(value)), "expected");
}

void TestOzmClientRecords::scopeAndStandardNames()
{
#if defined(SIGNER_OZM_BUILD)
    QCOMPARE(OzmClient::scopeName(SINGLE_SIGNATURE), QString("signature_session"));
    QCOMPARE(OzmClient::scopeName(MULTI_SIGNATURE), QString("signature_session"));
#else
    QCOMPARE(OzmClient::scopeName(SINGLE_SIGNATURE), QString("single_signature"));
    QCOMPARE(OzmClient::scopeName(MULTI_SIGNATURE), QString("multi_signature"));
    QCOMPARE(OzmClient::scopeName(SIGNATURE_SESSION), QString("signature_session"));
    // A number outside the enum falls back to multi_signature, while an unknown signature standard
    // further down gives the text Unknown.
    QCOMPARE(OzmClient::scopeName(ScopeEnum(3)), QString("multi_signature"));
#endif
    QCOMPARE(OzmClient::signatureStandardName(RAW), QString("RAW"));
    QCOMPARE(OzmClient::signatureStandardName(CADES), QString("CADES"));
    QCOMPARE(OzmClient::signatureStandardName(PADES), QString("PADES"));
    QCOMPARE(OzmClient::signatureStandardName(SignatureStandard(3)), QString("Unknown"));
}

void TestOzmClientRecords::gatewayStatusNames()
{
    QCOMPARE(GatewayStatus::statusName(GatewayStatus::GATEWAY_MESSAGE_ACCEPTED),
             QString("GATEWAY_MESSAGE_ACCEPTED"));
    QCOMPARE(GatewayStatus::statusName(GatewayStatus::UPGRADE_REQUIRED),
             QString("UPGRADE_REQUIRED"));
    QCOMPARE(GatewayStatus::statusName(GatewayStatus::SIGNER_NO_CERTIFICATE_A1_A3),
             QString("SIGNER_NO_CERTIFICATE_A1_A3"));
    QCOMPARE(int(GatewayStatus::SIGNER_MESSAGE_EXPIRED), 925);
    const QMetaEnum meta = QMetaEnum::fromType<StatusEnum>();
    // Order is checked along with the values. After 910 and 426 at positions 0 and 1, position i
    // holds 909 + i: position 2 is 911, position 16 is 925 and the last, 18, is 927. Adding a
    // status therefore fails here until the count is raised, even if it continues the run.
    QCOMPARE(meta.keyCount(), 19);
    QCOMPARE(meta.value(0), 910);
    QCOMPARE(meta.value(1), 426);
    for (int i = 2; i < meta.keyCount(); ++i)
        QCOMPARE(meta.value(i), 909 + i);
    QVERIFY(GatewayStatus::statusName(StatusEnum(1)).isEmpty());
}

// A second set replaces the first name, setting an empty name leaves the stored one alone, and pop
// hands the name out and empties the slot. So "first" is lost, the empty text is ignored, "second"
// comes back once and the next pop finds nothing.
void TestOzmClientRecords::pendingFileNameIsOneSlot()
{
    QVERIFY(PendingFileName::pop().isEmpty());
    PendingFileName::set("first");
    PendingFileName::set("second");
    PendingFileName::set("");
    QCOMPARE(PendingFileName::pop(), QString("second"));
    QVERIFY(PendingFileName::pop().isEmpty());
}

// Only the last part of the path is kept, as UTF-8 bytes. Quotes and backslashes gain a backslash
// and line breaks are dropped, so that the name can stand in a quoted header value without ending
// the value or the line early.
void TestOzmClientRecords::uploadFileName_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("plain") << "/home/ana/Documentos/contrato.pdf" << QByteArray("contrato.pdf");
    QTest::newRow("quote") << "/tmp/a \"b\".pdf" << QByteArray(R"(a \"b\".pdf)");
    QTest::newRow("line breaks") << "/tmp/a\r\nb\n.pdf" << QByteArray("ab.pdf");
    QTest::newRow("backslash") << "/tmp/a\\b.pdf" << QByteArray(R"(a\\b.pdf)");
    QTest::newRow("accents") << QString::fromUtf8("/tmp/ação.pdf")
                             << QString::fromUtf8("ação.pdf").toUtf8();
}

void TestOzmClientRecords::uploadFileName()
{
    QFETCH(QString, path);
    QTEST(OzmClient::uploadFileName(path), "expected");
}

void TestOzmClientRecords::redactionHidesCredentials()
{
    const QByteArray body =
        R"({"access_token":"tok-123","registered_link":"ozm://h/sign?code=c-456&x=1",
                                 "nested":{"code":"c-789","list":["https://h/p?token=t-1"]},"document_hash":"abc"})";
    const QString logged = LogRedaction::body(body);
    for (const char *secret : {"tok-123", "c-456", "c-789", "t-1"})
        QVERIFY2(!logged.contains(QLatin1String(secret)), qPrintable(logged));
    QVERIFY(logged.contains("ozm://h/sign?<...>"));
    QVERIFY(logged.contains("abc"));
    // Text that is not JSON has no keys to mask by, so only its size is logged: token=abc is 9
    // bytes.
    QCOMPARE(LogRedaction::body("token=abc"), QString("<9 bytes, não JSON>"));
    QCOMPARE(LogRedaction::url(QUrl("https://u:p@h/x?code=1#f")), QString("https://h/x"));
}

void TestOzmClientRecords::everyCredentialFieldIsMasked_data()
{
    QTest::addColumn<QString>("key");
    for (const char *key :
         {"access_token", "refresh_token", "id_token", "token", "code", "password", "code_verifier",
          "client_secret", "authorization", "Authorization", "otp_seed", "seed"})
        QTest::newRow(key) << QString::fromLatin1(key);
}

// Each field that carries a credential is masked wherever it stands, at the top
// or nested, while its neighbours stay readable.
void TestOzmClientRecords::everyCredentialFieldIsMasked()
{
    QFETCH(QString, key);
    // The prefix keeps the search from matching the key itself, which may stay in the logged text.
    const QString secret = QStringLiteral("s3cr3t-") + key;
    const QJsonObject top{{key, secret}, {"document_hash", "abc"}};
    const QJsonObject nested{{"reply", QJsonObject{{key, secret}}}, {"document_hash", "abc"}};
    for (const QJsonObject &object : {top, nested}) {
        const QString logged = LogRedaction::body(QJsonDocument(object).toJson());
        QVERIFY2(!logged.contains(secret), qPrintable(logged));
        QVERIFY2(logged.contains("<oculto>"), qPrintable(logged));
        QVERIFY(logged.contains("abc"));
    }
}

void TestOzmClientRecords::remoteTextIsOneSafeLine_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("limit");
    QTest::addColumn<QString>("expected");
    QTest::newRow("plain") << "RequestId-42 ok" << 200 << "RequestId-42 ok";
    QTest::newRow("new line forges nothing")
        << "a\n[2026.01.01 00:00:00] Info: x" << 200 << "a\\n[2026.01.01 00:00:00] Info: x";
    QTest::newRow("CR and tab") << "a\r\tb" << 200 << "a\\r\\tb";
    // The input is a backslash followed by the letter n. Doubling the backslash keeps it distinct
    // from a real line break, which is logged as a single backslash and n.
    QTest::newRow("backslash") << "a\\nb" << 200 << "a\\\\nb";
    // The length of 8 is passed because the text contains a NUL, where a plain C string would end:
    // a, NUL, b, ESC and the four characters after it.
    QTest::newRow("NUL and escape")
        << QString::fromUtf8("a\0b\x1b[31m", 8) << 200 << "a\\u0000b\\u001b[31m";
    QTest::newRow("DEL and C1") << QString::fromUtf8("a\x7f\xc2\x85") << 200 << "a\\u007f\\u0085";
    QTest::newRow("line separator") << QString::fromUtf8("a\xe2\x80\xa8z") << 200 << "a\\u2028z";
    QTest::newRow("right-to-left override")
        << QString::fromUtf8("a\xe2\x80\xaez") << 200 << "a\\u202ez";
    QTest::newRow("accents and emoji kept") << QString::fromUtf8("ação \xf0\x9f\x98\x80") << 200
                                            << QString::fromUtf8("ação \xf0\x9f\x98\x80");
    QTest::newRow("lone surrogate") << QString(QChar(0xd800)) + "x" << 200 << "\\ud800x";
    QTest::newRow("cut with count")
        << QString(250, 'y') << 200 << QString(200, 'y') + QString::fromUtf8("…(+50)");
    // The emoji takes two UTF-16 units, so the text has 4 and a limit of 3 falls inside the pair.
    // The cut moves back to 2 units and the count covers both halves: 4 - 2 = 2.
    QTest::newRow("cut keeps pairs whole")
        << "ab" + QString::fromUtf8("\xf0\x9f\x98\x80") << 3 << QString::fromUtf8("ab…(+2)");
    QTest::newRow("empty") << QString() << 200 << QString();
}

void TestOzmClientRecords::remoteTextIsOneSafeLine()
{
    QFETCH(QString, text);
    QFETCH(int, limit);
    QFETCH(QString, expected);
    QCOMPARE(LogRedaction::remote(text, limit), expected);
}

void TestOzmClientRecords::longBodyIsCut()
{
    // The body is valid JSON, so it is not reduced to a mere size as other text is. It holds an
    // escaped line break at its far end, well past the cut.
    const QByteArray body = "{\"detail\":\"" + QByteArray(1024 * 1024, 'z') + "\\nforged\"}";
    const QString logged = LogRedaction::body(body);
    QVERIFY(logged.size() < LogRedaction::bodyLimit + 32);
    QVERIFY(logged.endsWith(")"));
    QVERIFY(!logged.contains('\n'));
}

// Characters compact JSON leaves as they are must not reach the log raw; the
// escapes keep the logged body JSON.
void TestOzmClientRecords::bodyIsOneSafeLine_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("expected");
    QTest::newRow("DEL in a key") << QByteArray("{\"n\x7f\":1}") << R"({"n\u007f":1})";
    QTest::newRow("C1 next line in a value")
        << QByteArray("{\"d\":\"a\xc2\x85[x] Info\"}") << R"({"d":"a\u0085[x] Info"})";
    QTest::newRow("line separator") << QByteArray("[\"a\xe2\x80\xa8z\"]") << R"(["a\u2028z"])";
    QTest::newRow("right-to-left override")
        << QByteArray("[\"a\xe2\x80\xaez\"]") << R"(["a\u202ez"])";
    // Unlike remote, body leaves these backslashes single: the text is already escaped as JSON,
    // and a second round would change what it says.
    QTest::newRow("JSON escapes stay single")
        << QByteArray(R"({"d":"a\nb\\c\"d"})") << R"({"d":"a\nb\\c\"d"})";
    QTest::newRow("emoji kept") << QByteArray("[\"\xf0\x9f\x98\x80\"]")
                                << QString::fromUtf8("[\"\xf0\x9f\x98\x80\"]");
    // Whatever its type, the value under a secret key is replaced as a whole, so the text under
    // the harmless key y disappears with it.
    QTest::newRow("array under a secret key")
        << QByteArray(R"({"password":["x",{"y":"z"}]})") << R"({"password":"<oculto>"})";
    QTest::newRow("object under a secret key")
        << QByteArray(R"({"seed":{"a":"b"}})") << R"({"seed":"<oculto>"})";
    QTest::newRow("empty array under a secret key")
        << QByteArray(R"([{"Token":[]}])") << R"([{"Token":"<oculto>"}])";
}

void TestOzmClientRecords::bodyIsOneSafeLine()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, expected);
    const QString logged = LogRedaction::body(body);
    QCOMPARE(logged, expected);
    QVERIFY(!QJsonDocument::fromJson(logged.toUtf8()).isNull());
}

// Log lines about one code can be matched without showing it: equal input gives equal digests, and
// changing just the last letter gives a different one.
void TestOzmClientRecords::codeDigestIsShortAndStable()
{
    const QString digest = LogRedaction::codeDigest("secret-code");
    QCOMPARE(digest, LogRedaction::codeDigest("secret-code"));
    QVERIFY(digest != LogRedaction::codeDigest("secret-codf"));
    QVERIFY(!digest.contains("secret"));
    QCOMPARE(digest.size(), 19);
}

// Runs the slots under a QCoreApplication, so no display is needed. The moc output is included
// below because the Q_OBJECT class is declared in a source file, not in a header.
QTEST_GUILESS_MAIN(TestOzmClientRecords)
#include "tst_ozm_client_records.moc"

#include <QTemporaryDir>
#include <QtTest>

#include <openssl/asn1.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>

#include "CertFactory.h"
#include "FakeUtils.h"
#include "LogCapture.h"
#include "crypto/OpenSslProviders.h"
#include "crypto/X509Manager.h"

namespace {

const QString kPassword = QStringLiteral("s3nha-do-p12");

// The clock text at an instant as the local zone of this run shows it.
QString expectedLocal(const QDateTime &utc, const QString &inUtc, const QString &inSaoPaulo)
{
    const int offset = utc.toLocalTime().offsetFromUtc();
    if (offset == 0)
        return inUtc;
    if (offset == -3 * 3600)
        return inSaoPaulo;
    return utc.toLocalTime().toString(QStringLiteral("dd/MM/yyyy hh:mm:ss"));
}

// Where a crafted PKCS#12 file asks for more work than a real one.
enum class Costly { Mac, CertificatePart, KeyBag, KeyInsideEncryptedPart };

// Sets the iteration count of a password-based encryption, PBES2 or older.
void setIterations(X509_ALGOR *algorithm, long count)
{
    if (OBJ_obj2nid(algorithm->algorithm) != NID_pbes2) {
        auto *pbe = static_cast<PBEPARAM *>(
            ASN1_TYPE_unpack_sequence(ASN1_ITEM_rptr(PBEPARAM), algorithm->parameter));
        ASN1_INTEGER_set(pbe->iter, count);
        ASN1_TYPE_pack_sequence(ASN1_ITEM_rptr(PBEPARAM), pbe, &algorithm->parameter);
        PBEPARAM_free(pbe);
        return;
    }
    auto *pbe2 = static_cast<PBE2PARAM *>(
        ASN1_TYPE_unpack_sequence(ASN1_ITEM_rptr(PBE2PARAM), algorithm->parameter));
    auto *kdf = static_cast<PBKDF2PARAM *>(
        ASN1_TYPE_unpack_sequence(ASN1_ITEM_rptr(PBKDF2PARAM), pbe2->keyfunc->parameter));
    ASN1_INTEGER_set(kdf->iter, count);
    ASN1_TYPE_pack_sequence(ASN1_ITEM_rptr(PBKDF2PARAM), kdf, &pbe2->keyfunc->parameter);
    ASN1_TYPE_pack_sequence(ASN1_ITEM_rptr(PBE2PARAM), pbe2, &algorithm->parameter);
    PBKDF2PARAM_free(kdf);
    PBE2PARAM_free(pbe2);
}

// A real file with the iteration count of one place raised; the certificate
// part repeated copies times. Its MAC is made again, so only the counts differ
// from what a real exporter writes.
QByteArray costlyP12(const QByteArray &real, Costly where, long count, int copies = 1)
{
    const QByteArray pass = kPassword.toUtf8();
    const auto *in = reinterpret_cast<const unsigned char *>(real.constData());
    PKCS12 *p12 = d2i_PKCS12(nullptr, &in, long(real.size()));
    if (!p12)
        return {};
    if (where == Costly::Mac) {
        const ASN1_INTEGER *iterations = nullptr;
        PKCS12_get0_mac(nullptr, nullptr, nullptr, &iterations, p12);
        ASN1_INTEGER_set(const_cast<ASN1_INTEGER *>(iterations), count);
    } else {
        STACK_OF(PKCS7) *parts = PKCS12_unpack_authsafes(p12);
        STACK_OF(PKCS7) *made = sk_PKCS7_new_null();
        for (int i = 0; i < sk_PKCS7_num(parts); ++i) {
            PKCS7 *part = sk_PKCS7_value(parts, i);
            if (OBJ_obj2nid(part->type) == NID_pkcs7_encrypted) {
                const bool raised = where == Costly::CertificatePart;
                for (int copy = 0; copy < (raised ? copies : 1); ++copy) {
                    PKCS7 *again = PKCS7_dup(part);
                    if (raised)
                        setIterations(again->d.encrypted->enc_data->algorithm, count);
                    sk_PKCS7_push(made, again);
                }
                continue;
            }
            STACK_OF(PKCS12_SAFEBAG) *bags = PKCS12_unpack_p7data(part);
            if (where != Costly::CertificatePart) {
                for (int b = 0; b < sk_PKCS12_SAFEBAG_num(bags); ++b) {
                    PKCS12_SAFEBAG *bag = sk_PKCS12_SAFEBAG_value(bags, b);
                    if (PKCS12_SAFEBAG_get_nid(bag) != NID_pkcs8ShroudedKeyBag)
                        continue;
                    X509_ALGOR *algorithm = nullptr;
                    X509_SIG_getm(const_cast<X509_SIG *>(PKCS12_SAFEBAG_get0_pkcs8(bag)),
                                  &algorithm, nullptr);
                    setIterations(algorithm, count);
                }
            }
            sk_PKCS7_push(made, where == Costly::KeyInsideEncryptedPart ? PKCS12_pack_p7encdata(
                                    NID_aes_256_cbc, pass.constData(), -1, nullptr, 0, 2048, bags)
                                                                        : PKCS12_pack_p7data(bags));
            sk_PKCS12_SAFEBAG_pop_free(bags, PKCS12_SAFEBAG_free);
        }
        PKCS12_pack_authsafes(p12, made);
        PKCS12_set_mac(p12, pass.constData(), -1, nullptr, 0, 2048, EVP_sha256());
        sk_PKCS7_pop_free(made, PKCS7_free);
        sk_PKCS7_pop_free(parts, PKCS7_free);
    }
    unsigned char *der = nullptr;
    const int length = i2d_PKCS12(p12, &der);
    QByteArray bytes(reinterpret_cast<const char *>(der), qMax(length, 0));
    OPENSSL_free(der);
    PKCS12_free(p12);
    return bytes;
}

} // namespace

class TestX509Manager : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void openP12_data();
    void openP12();
    void openP12WrongPassword_data();
    void openP12WrongPassword();
    void openP12Refusals_data();
    void openP12Refusals();

    void readX509RoundTrip();
    void readX509BadKey_data();
    void readX509BadKey();
    void readX509BadCertificate();

    void serial_data();
    void serial();
    void validity_data();
    void validity();
    void validityShownInLocalTime();
    void names();
    void legalIdentifier_data();
    void legalIdentifier();
    void uriEntry();

    void secretsStayOutOfTheLog();

private:
    QTemporaryDir m_dir;
};

void TestX509Manager::initTestCase()
{
    QVERIFY(OpenSslProviders::load());
    QVERIFY(OpenSslProviders::load());
    QVERIFY(m_dir.isValid());
}

void TestX509Manager::openP12_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("password");
    QTest::newRow("modern") << int(TestIdentity::P12Kind::Modern) << kPassword;
    QTest::newRow("legacy") << int(TestIdentity::P12Kind::Legacy) << kPassword;
    QTest::newRow("modern, accented password")
        << int(TestIdentity::P12Kind::Modern) << QStringLiteral("ação");
    QTest::newRow("legacy, empty password") << int(TestIdentity::P12Kind::Legacy) << QString();
}

void TestX509Manager::openP12()
{
    QFETCH(int, kind);
    QFETCH(QString, password);
    TestIdentity identity;
    const QString path =
        identity.writeP12(m_dir.path(), QStringLiteral("a1-%1.p12").arg(QTest::currentDataTag()),
                          password, TestIdentity::P12Kind(kind));
    QVERIFY(!path.isEmpty());
    FakeUtils recorder;
    recorder.install();
    std::unique_ptr<certificate> record(X509Manager::getInstace()->openP12(path, password));
    QVERIFY(record);
    QVERIFY(record->pkey);
    QVERIFY(record->cert);
    QCOMPARE(X509_cmp(record->cert.get(), identity.cert()), 0);
    QCOMPARE(EVP_PKEY_eq(record->pkey.get(), identity.key()), 1);
    QVERIFY(recorder.warningMessages().isEmpty());
}

void TestX509Manager::openP12WrongPassword_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("modern") << int(TestIdentity::P12Kind::Modern);
    QTest::newRow("legacy") << int(TestIdentity::P12Kind::Legacy);
}

void TestX509Manager::openP12WrongPassword()
{
    QFETCH(int, kind);
    TestIdentity identity;
    const QString path = identity.writeP12(m_dir.path(), QStringLiteral("wrong-%1.p12").arg(kind),
                                           kPassword, TestIdentity::P12Kind(kind));
    FakeUtils recorder;
    recorder.install();
    try {
        delete X509Manager::getInstace()->openP12(path, QStringLiteral("outra"));
        QFAIL("no PasswordError");
    } catch (const PasswordError &error) {
        QCOMPARE(error.getErrorCode(), 1ul);
        QCOMPARE(error.getErrorMessage(), QStringLiteral("Senha do certificado inválida"));
    }
    QVERIFY(recorder.warningMessages().isEmpty());
}

void TestX509Manager::openP12Refusals_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("warning");

    TestIdentity identity;
    QTest::newRow("missing file") << m_dir.filePath(QStringLiteral(
        "absent.p12")) << QStringLiteral("Não foi possível abrir o arquivo do certificado");
    QTest::newRow("pem, not pkcs12")
        << CertFactory::writeFile(m_dir.path(), QStringLiteral("cert.p12"), identity.certPem())
        << QStringLiteral("O arquivo não é o pkcs12");
    QTest::newRow("empty file") << CertFactory::writeFile(m_dir.path(), QStringLiteral("empty.p12"),
                                                          {})
                                << QStringLiteral("O arquivo não é o pkcs12");
    QTest::newRow("no key") << identity.writeP12(m_dir.path(), QStringLiteral("nokey.p12"),
                                                 kPassword, TestIdentity::P12Kind::NoKey)
                            << QStringLiteral("O arquivo não contém a chave privada");
    QTest::newRow("no certificate")
        << identity.writeP12(m_dir.path(), QStringLiteral("nocert.p12"), kPassword,
                             TestIdentity::P12Kind::NoCertificate)
        << QStringLiteral("O arquivo não contém o certificado de usuário");

    // Iteration counts far above a real exporter's are refused before any
    // of that work is done.
    const QByteArray real = identity.p12(kPassword);
    const QString costly = X509Manager::costlyPkcs12Text();
    const long above = long(X509Manager::maximumPkcs12Iterations) + 1;
    const long largest = 2147483647;
    const auto write = [this](const char *name, const QByteArray &bytes) {
        return bytes.isEmpty() ? QString() : CertFactory::writeFile(m_dir.path(), name, bytes);
    };
    QTest::newRow("MAC just above the bound")
        << write("mac-above.p12", costlyP12(real, Costly::Mac, above)) << costly;
    QTest::newRow("MAC at the largest count")
        << write("mac-largest.p12", costlyP12(real, Costly::Mac, largest)) << costly;
    QTest::newRow("certificate part")
        << write("certs.p12", costlyP12(real, Costly::CertificatePart, largest)) << costly;
    QTest::newRow("key bag") << write("key.p12", costlyP12(real, Costly::KeyBag, largest))
                             << costly;
    QTest::newRow("key bag inside an encrypted part")
        << write("nested.p12", costlyP12(real, Costly::KeyInsideEncryptedPart, largest)) << costly;
    QTest::newRow("parts each plausible, together above the bound")
        << write("many.p12", costlyP12(real, Costly::CertificatePart,
                                       X509Manager::maximumPkcs12Iterations / 3, 4))
        << costly;
}

void TestX509Manager::openP12Refusals()
{
    QFETCH(QString, path);
    QFETCH(QString, warning);
    QVERIFY(!path.isEmpty());
    FakeUtils recorder;
    recorder.install();
    QCOMPARE(X509Manager::getInstace()->openP12(path, kPassword), nullptr);
    QCOMPARE(recorder.warningMessages().size(), 1);
    QCOMPARE(recorder.warningMessages().first(), warning);
    QCOMPARE(recorder.argument("showWarningDialog", 2), QStringLiteral("Importação"));
    QVERIFY(recorder.last("showWarningDialog").arguments.value(1).toBool());
}

void TestX509Manager::readX509RoundTrip()
{
    TestIdentity identity;
    X509Manager *manager = X509Manager::getInstace();
    const QString keyPem = manager->pkey(identity.key(), kPassword);
    QVERIFY(keyPem.startsWith(QStringLiteral("-----BEGIN ENCRYPTED PRIVATE KEY-----")));
    const QString certPem = manager->pem(identity.cert());
    QCOMPARE(certPem.toLatin1(), identity.certPem());

    std::unique_ptr<certificate> record(manager->readX509(certPem, keyPem, kPassword));
    QVERIFY(record);
    QCOMPARE(EVP_PKEY_eq(record->pkey.get(), identity.key()), 1);
    QCOMPARE(X509_cmp(record->cert.get(), identity.cert()), 0);

    EVP_PKEY *key = manager->read_pkey(keyPem, kPassword);
    QVERIFY(key);
    EVP_PKEY_free(key);
    QCOMPARE(manager->read_pkey(keyPem, QString()), nullptr);
}

void TestX509Manager::readX509BadKey_data()
{
    QTest::addColumn<QString>("keyPem");
    QTest::addColumn<QString>("password");
    TestIdentity identity;
    const QString good = X509Manager::getInstace()->pkey(identity.key(), kPassword);
    const QString damaged = good.left(good.size() / 2);
    QTest::newRow("wrong password") << good << QStringLiteral("errada");
    QTest::newRow("damaged text") << damaged << kPassword;
    QTest::newRow("empty text") << QString() << kPassword;
}

void TestX509Manager::readX509BadKey()
{
    QFETCH(QString, keyPem);
    QFETCH(QString, password);
    TestIdentity identity;
    try {
        delete X509Manager::getInstace()->readX509(identity.certPem(), keyPem, password);
        QFAIL("no PasswordError");
    } catch (const PasswordError &error) {
        QCOMPARE(error.getErrorCode(), 1ul);
        QCOMPARE(error.getErrorMessage(), QStringLiteral("Senha inválida"));
    }
}

void TestX509Manager::readX509BadCertificate()
{
    TestIdentity identity;
    const QString keyPem = X509Manager::getInstace()->pkey(identity.key(), kPassword);
    FakeUtils recorder;
    recorder.install();
    QCOMPARE(X509Manager::getInstace()->readX509(QStringLiteral("not a pem"), keyPem, kPassword),
             nullptr);
    QCOMPARE(recorder.warningMessages().size(), 1);
    QCOMPARE(recorder.warningMessages().first(),
             QStringLiteral("Error ao ler o certificado de usuário, tente importa-lo novamente."));
    QCOMPARE(recorder.argument("showWarningDialog", 2), QStringLiteral("Aviso"));
}

void TestX509Manager::serial_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("leading 0A") << QByteArray::fromHex("0A1B2C") << QStringLiteral("0A1B2C");
    QTest::newRow("one byte") << QByteArray::fromHex("05") << QStringLiteral("05");
    QTest::newRow("high bit") << QByteArray::fromHex("FF00ab") << QStringLiteral("FF00AB");
    QTest::newRow("twenty bytes") << QByteArray::fromHex("7fa1b2c3d4e5f60718293a4b5c6d7e8f90a1b2c3")
                                  << QStringLiteral("7FA1B2C3D4E5F60718293A4B5C6D7E8F90A1B2C3");
}

void TestX509Manager::serial()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    CertSpec spec;
    spec.serial = bytes;
    TestIdentity identity(spec);
    QCOMPARE(X509Manager::getInstace()->serial(identity.cert()), text);
}

void TestX509Manager::validity_data()
{
    QTest::addColumn<QByteArray>("asn1");
    QTest::addColumn<QDateTime>("instant");
    QTest::newRow("UTCTime 49") << QByteArray("491231235959Z")
                                << QDateTime(QDate(2049, 12, 31), QTime(23, 59, 59), Qt::UTC);
    QTest::newRow("UTCTime 70") << QByteArray("700101000000Z")
                                << QDateTime(QDate(1970, 1, 1), QTime(0, 0, 0), Qt::UTC);
    QTest::newRow("UTCTime 69") << QByteArray("690630120000Z")
                                << QDateTime(QDate(2069, 6, 30), QTime(12, 0, 0), Qt::UTC);
    QTest::newRow("GeneralizedTime") << QByteArray("20491231235959Z")
                                     << QDateTime(QDate(2049, 12, 31), QTime(23, 59, 59), Qt::UTC);
    QTest::newRow("DST gap of Sao Paulo 2018")
        << QByteArray("181104003000Z") << QDateTime(QDate(2018, 11, 4), QTime(0, 30), Qt::UTC);
}

void TestX509Manager::validity()
{
    QFETCH(QByteArray, asn1);
    QFETCH(QDateTime, instant);
    CertSpec spec;
    spec.notAfterAsn1 = asn1;
    spec.notBeforeAsn1 = asn1;
    TestIdentity identity(spec);
    const QDateTime after = X509Manager::getInstace()->notAfter(identity.cert());
    QCOMPARE(after, instant);
    QCOMPARE(after.timeSpec(), Qt::UTC);
    QCOMPARE(X509Manager::getInstace()->notBefore(identity.cert()), instant);
}

void TestX509Manager::validityShownInLocalTime()
{
    CertSpec spec;
    spec.notAfterAsn1 = "20491231235959Z";
    TestIdentity identity(spec);
    const QDateTime after = X509Manager::getInstace()->notAfter(identity.cert());
    QCOMPARE(after.toLocalTime().toString(QStringLiteral("dd/MM/yyyy hh:mm:ss")),
             expectedLocal(after, QStringLiteral("31/12/2049 23:59:59"),
                           QStringLiteral("31/12/2049 20:59:59")));
}

void TestX509Manager::names()
{
    CertSpec spec;
    spec.commonName = QStringLiteral("EMPRESA EXEMPLO LTDA:11222333000181");
    spec.extraSubject = {QStringLiteral("OU=Primeira"), QStringLiteral("OU=Segunda"),
                         QStringLiteral("L=São Paulo")};
    spec.issuerCommonName = QStringLiteral("AC Teste: Nível 2");
    TestIdentity identity(spec);
    X509Manager *manager = X509Manager::getInstace();

    const QMap<QString, QString> subject = manager->subject(identity.cert());
    QCOMPARE(subject.value(QStringLiteral("CN")), spec.commonName);
    QCOMPARE(subject.value(QStringLiteral("OU")), QStringLiteral("Segunda"));
    QCOMPARE(subject.value(QStringLiteral("L")), QStringLiteral("São Paulo"));
    QCOMPARE(subject.value(QStringLiteral("C")), QStringLiteral("BR"));
    QCOMPARE(manager->issuer(identity.cert()).value(QStringLiteral("CN")), spec.issuerCommonName);

    const QString line = manager->subject_one_line(identity.cert());
    QVERIFY2(line.startsWith(QStringLiteral("C=BR, O=ICP-Brasil, OU=Primeira, OU=Segunda")),
             qPrintable(line));
    QVERIFY(line.endsWith(QStringLiteral("CN=EMPRESA EXEMPLO LTDA:11222333000181")));
    QVERIFY(
        manager->issuer_one_line(identity.cert()).startsWith(QStringLiteral("C=BR, CN=AC Teste")));
}

void TestX509Manager::legalIdentifier_data()
{
    QTest::addColumn<QByteArray>("cpfField");
    QTest::addColumn<QByteArray>("cnpjField");
    QTest::addColumn<bool>("utf8");
    QTest::addColumn<bool>("noSan");
    QTest::addColumn<QString>("identifier");

    const QByteArray cpf = "01011990"
                           "52998224725"
                           "0000000000000000000000";
    QTest::newRow("cpf octets") << cpf << QByteArray() << false << false
                                << QStringLiteral("52998224725");
    QTest::newRow("cpf utf8") << cpf << QByteArray() << true << false
                              << QStringLiteral("52998224725");
    QTest::newRow("cnpj") << QByteArray() << QByteArray("11222333000181") << false << false
                          << QStringLiteral("11222333000181");
    QTest::newRow("both: cpf wins")
        << cpf << QByteArray("11222333000181") << false << false << QStringLiteral("52998224725");
    QTest::newRow("short cpf, no fallback")
        << QByteArray("01011990") << QByteArray("11222333000181") << false << false
        << QStringLiteral("");
    QTest::newRow("cpf cut at 19")
        << QByteArray("0101199052998") << QByteArray() << false << false << QStringLiteral("52998");
    QTest::newRow("no san") << QByteArray() << QByteArray() << false << true << QString();
}

void TestX509Manager::legalIdentifier()
{
    QFETCH(QByteArray, cpfField);
    QFETCH(QByteArray, cnpjField);
    QFETCH(bool, utf8);
    QFETCH(bool, noSan);
    QFETCH(QString, identifier);
    CertSpec spec;
    spec.cpfField = cpfField;
    spec.cnpjField = cnpjField;
    spec.otherNamesAsUtf8 = utf8;
    spec.noSubjectAltName = noSan;
    TestIdentity identity(spec);
    X509Manager *manager = X509Manager::getInstace();
    const QString found = manager->legalIdentifier(identity.cert());
    QCOMPARE(found, identifier);
    QCOMPARE(found.isNull(), identifier.isNull());
    if (noSan)
        QVERIFY(manager->subject_alt_names(identity.cert()).isEmpty());
}

void TestX509Manager::uriEntry()
{
    CertSpec spec;
    spec.email = QStringLiteral("fulano@example.com");
    TestIdentity identity(spec);
    const QMap<QString, QString> names =
        X509Manager::getInstace()->subject_alt_names(identity.cert());
    QCOMPARE(names.value(QStringLiteral("URI")), spec.email);
    QCOMPARE(names.value(QStringLiteral("CPF")), QStringLiteral("52998224725"));
    QCOMPARE(names.size(), 2);
}

void TestX509Manager::secretsStayOutOfTheLog()
{
    const QString secret = QStringLiteral("Segredo-Unico-7391");
    TestIdentity identity;
    const QString path = identity.writeP12(m_dir.path(), QStringLiteral("log.p12"), secret);
    LogCapture capture;
    {
        FakeUtils recorder;
        recorder.install();
        X509Manager *manager = X509Manager::getInstace();
        delete manager->openP12(path, secret);
        try {
            delete manager->openP12(path, secret + QStringLiteral("x"));
        } catch (const PasswordError &) {
        }
        const QString keyPem = manager->pkey(identity.key(), secret);
        try {
            delete manager->readX509(identity.certPem(), keyPem, secret + QStringLiteral("x"));
        } catch (const PasswordError &) {
        }
        delete manager->readX509(QStringLiteral("bad"), keyPem, secret);
        for (const QString &message : recorder.warningMessages())
            QVERIFY(!message.contains(secret));
    }
    QVERIFY(!capture.contains(secret));
    QVERIFY(!capture.contains(QStringLiteral("PRIVATE KEY")));
}

QTEST_GUILESS_MAIN(TestX509Manager)
#include "tst_x509_manager.moc"

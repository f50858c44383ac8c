#include "CmsFactory.h"

#include "crypto/SignedContent.h"

#include <QTest>

#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/err.h>

namespace {

QByteArray cmsData(const QByteArray &content)
{
    BIO *in = BIO_new_mem_buf(content.constData(), int(content.size()));
    CMS_ContentInfo *cms = CMS_data_create(in, CMS_BINARY);
    unsigned char *der = nullptr;
    const int length = cms ? i2d_CMS_ContentInfo(cms, &der) : 0;
    const QByteArray bytes =
        length > 0 ? QByteArray(reinterpret_cast<const char *>(der), length) : QByteArray();
    OPENSSL_free(der);
    CMS_ContentInfo_free(cms);
    BIO_free(in);
    return bytes;
}

} // namespace

// What a signature reply must be before it is saved.
class SignedContentTest : public QObject
{
    Q_OBJECT

private slots:
    void signatures_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("accepted");

        const QByteArray detached = CmsFactory::signedData("documento", "politica", true);
        const QByteArray enveloping = CmsFactory::signedData("documento", QByteArray(), false);
        QVERIFY(!detached.isEmpty() && !enveloping.isEmpty());
        QTest::newRow("detached signed-data") << detached << true;
        QTest::newRow("enveloping signed-data") << enveloping << true;
        QTest::newRow("empty") << QByteArray() << false;
        QTest::newRow("three bytes") << QByteArray("raw") << false;
        QTest::newRow("base64 of a signature") << detached.toBase64() << false;
        QTest::newRow("PEM") << "-----BEGIN CMS-----\n" + detached.toBase64()
                                    + "\n-----END CMS-----\n"
                             << false;
        QTest::newRow("trailing junk") << detached + "lixo" << false;
        QTest::newRow("cut short") << detached.left(detached.size() - 1) << false;
        QTest::newRow("CMS data, not signed-data") << cmsData("documento") << false;
        const QByteArray bundle = CmsFactory::withoutSigner();
        QVERIFY(!bundle.isEmpty());
        QTest::newRow("signed-data without a signer") << bundle << false;
        QTest::newRow("a PDF") << QByteArray("%PDF-1.4\n%%EOF\n") << false;
    }

    void signatures()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, accepted);
        ERR_clear_error();
        QCOMPARE(SignedContent::isCmsSignedData(bytes), accepted);
        // A refused reply leaves no library error behind for later callers.
        QCOMPARE(ERR_peek_error(), 0UL);
    }

    void pdfs_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("PDF") << QByteArray("%PDF-1.7\n...") << true;
        QTest::newRow("empty") << QByteArray() << false;
        QTest::newRow("HTML page") << QByteArray("<html><body>Erro</body></html>") << false;
        QTest::newRow("JSON error") << QByteArray("{\"status\":{\"code\":500}}") << false;
        QTest::newRow("marker later in the body") << QByteArray("\n%PDF-1.4") << false;
        QTest::newRow("marker without version dash") << QByteArray("%PDF") << false;
    }

    void pdfs()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, accepted);
        QCOMPARE(SignedContent::isPdf(bytes), accepted);
    }
};

QTEST_GUILESS_MAIN(SignedContentTest)
#include "tst_signed_content.moc"

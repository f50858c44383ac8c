#include "crypto/SecretWipe.h"

#include <QRandomGenerator>
#include <QTest>

// Wiping one holder of a secret never takes it from another holder.
class SecretWipeTest : public QObject
{
    Q_OBJECT

private:
    static QString typedAtRunTime()
    {
        QString text = QStringLiteral("senha-");
        text += QString::number(QRandomGenerator::global()->bounded(100000, 1000000));
        return text;
    }

private slots:
    void wipingACopyLeavesTheOriginal()
    {
        const QString original = typedAtRunTime();
        const QString expected(original.constData(), original.size());
        QString copy = original;
        SecretWipe::wipe(copy);
        QVERIFY(copy.isEmpty());
        QCOMPARE(original, expected);

        const QByteArray bytes = original.toUtf8();
        const QByteArray expectedBytes(bytes.constData(), bytes.size());
        QByteArray byteCopy = bytes;
        SecretWipe::wipe(byteCopy);
        QVERIFY(byteCopy.isEmpty());
        QCOMPARE(bytes, expectedBytes);
    }

    void wipingTheOriginalLeavesACopy()
    {
        QString original = typedAtRunTime();
        const QString expected(original.constData(), original.size());
        const QString copy = original;
        SecretWipe::wipe(original);
        QVERIFY(original.isEmpty());
        QCOMPARE(copy, expected);
    }

    void ownedCopyHasItsOwnMemory()
    {
        const QString original = typedAtRunTime();
        const QString owned = SecretWipe::ownedCopy(original);
        QCOMPARE(owned, original);
        QVERIFY(owned.constData() != original.constData());
        QVERIFY(SecretWipe::ownedCopy(QString()).isNull());
    }

    void literalsAreLeftAlone()
    {
        QString literal = QStringLiteral("literal");
        SecretWipe::wipe(literal);
        QVERIFY(literal.isEmpty());
        QCOMPARE(QStringLiteral("literal"), QString::fromLatin1("literal"));
    }
};

QTEST_GUILESS_MAIN(SecretWipeTest)
#include "tst_secret_wipe.moc"

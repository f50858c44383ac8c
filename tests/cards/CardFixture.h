#pragma once

#include "crypto/P11Core.h"
#include "crypto/SCBinder.h"
#include "crypto/SmartCard.h"
#include "crypto/SmartCardReader.h"
#include "crypto/X509Manager.h"
#include "platform/LinuxModuleLocator.h"

#include "CertFactory.h"
#include "SoftHsmToken.h"
#include "VirtualCard.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <memory>

// The cards of the scan tests: a SoftHSM2 token behind one ATR, holding a CPF
// certificate with its key, a CNPJ certificate and one without CPF or CNPJ; a
// card whose drivers load no token (the stub module); a card the ATR table
// does not list. The table ships in a test installation folder.
class CardFixture
{
public:
    static inline const QByteArray tokenAtr =
        QByteArray::fromHex("3B8F8001804F0CA000000306030001000000006A");
    static inline const QByteArray driverlessAtr =
        QByteArray::fromHex("3BFF1300008131FE4543433162");
    static inline const QByteArray unlistedAtr =
        QByteArray::fromHex("3B9F958131FE9F006646530400003A");
    static inline const QByteArray otherUnlistedAtr = QByteArray::fromHex("3B021450");
    static inline const QString pin = QStringLiteral("582046");

    static QString text(const QByteArray &atr)
    {
        return QString::fromLatin1(atr.toHex(' ').toUpper());
    }

    // Empty on success, else what failed.
    QString create(void (*shape)(TestIdentity &) = nullptr)
    {
        if (VirtualCard::rigPort() == 0)
            return QStringLiteral("SIGNER_VPCD_PORT is not set: run under the pcsc rig");
        cpf = std::make_unique<TestIdentity>();
        CertSpec company;
        company.commonName = QStringLiteral("EMPRESA EXEMPLO LTDA:11222333000181");
        company.cpfField.clear();
        company.cnpjField = "11222333000181";
        company.serial = QByteArray::fromHex("0B0B0B0B02");
        cnpj = std::make_unique<TestIdentity>(company);
        CertSpec plain;
        plain.commonName = QStringLiteral("SEM IDENTIFICADOR");
        plain.cpfField.clear();
        plain.serial = QByteArray::fromHex("0C0C0C0C03");
        unidentified = std::make_unique<TestIdentity>(plain);
        if (shape)
            shape(*cpf);
        token = std::make_unique<SoftHsmToken>(QStringLiteral(SIGNER_SOFTHSM2_MODULE));
        QString error = token->create(*cpf, QStringLiteral("A3TEST"), pin);
        if (error.isEmpty())
            error = writeCertificate(*cnpj, "02");
        if (error.isEmpty())
            error = writeCertificate(*unidentified, "03");
        if (error.isEmpty())
            error = installTable();
        if (error.isEmpty())
            error = readTokenSerial();
        return error;
    }

    QString serialOf(const TestIdentity &identity) const
    {
        return X509Manager::getInstace()->serial(identity.cert());
    }
    static QString softHsmPath()
    {
        return QFileInfo(QStringLiteral(SIGNER_SOFTHSM2_MODULE)).canonicalFilePath();
    }

    std::unique_ptr<TestIdentity> cpf;
    std::unique_ptr<TestIdentity> cnpj;
    std::unique_ptr<TestIdentity> unidentified;
    // Writes the identity's certificate into the token under that id.
    QString writeCertificate(const TestIdentity &identity, const char *id)
    {
        const QString path = CertFactory::writeFile(
            token->folder(), QStringLiteral("cert%1.der").arg(id), identity.certDer());
        return pkcs11Tool({"--write-object", path, "--type", "cert", "--id", id});
    }

    // Deletes the token's certificate object with that id.
    QString deleteCertificate(const char *id)
    {
        return pkcs11Tool({"--delete-object", "--type", "cert", "--id", id});
    }

    std::unique_ptr<SoftHsmToken> token;
    QString tokenSerial;
    int certificatesOnToken = 0;

private:
    // Runs pkcs11-tool logged in to the token; empty on success.
    QString pkcs11Tool(const QStringList &action)
    {
        QProcess process;
        process.start(QStringLiteral("pkcs11-tool"),
                      QStringList{"--module", token->modulePath(), "--token-label", token->label(),
                                  "--login", "--pin", pin}
                          + action);
        if (!process.waitForFinished(30000) || process.exitCode() != 0)
            return QStringLiteral("pkcs11-tool failed: ") + process.readAllStandardError();
        return {};
    }

    // The stub module's folder joins the module folders; the drivers of the
    // driverless card name a missing file and the stub, which shows no token.
    QString installTable()
    {
        const QFileInfo stub(QStringLiteral(SIGNER_P11_STUB_MODULE));
        LinuxModuleLocator::instance().addTestFolder(stub.absolutePath());
        SCBinder::setInstallationFolderForTests(m_installation.path());
        const QByteArray table = text(tokenAtr).toLatin1() + ":softhsm2:LINUX_OS\n"
                                 + text(driverlessAtr).toLatin1() + ":no-such-driver:LINUX_OS\n"
                                 + text(driverlessAtr).toLatin1() + ":p11_stub_module:LINUX_OS\n";
        if (CertFactory::writeFile(m_installation.path(), QStringLiteral("knowns_atr"), table)
                .isEmpty())
            return QStringLiteral("cannot write the ATR table");
        return {};
    }

    QString readTokenSerial()
    {
        P11Core core;
        if (core.init(QStringList{QStringLiteral("softhsm2")}).isEmpty())
            return QStringLiteral("SoftHSM2 shows no token");
        for (SmartCardReader *reader : core.getSmartCardReaders()) {
            SmartCard *card = reader->getSmartCard();
            if (card && card->isInitialized()) {
                tokenSerial = card->getSerial();
                const QList<p11certificate *> certs = card->getCertificates();
                certificatesOnToken = int(certs.size());
                qDeleteAll(certs);
            }
        }
        return tokenSerial.isEmpty() ? QStringLiteral("the token has no serial") : QString();
    }

    QTemporaryDir m_installation;
};

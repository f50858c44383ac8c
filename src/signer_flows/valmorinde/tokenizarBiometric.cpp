/*
 * Decides whether the one-time-password page may open. authenticate() sends a first-time user to
 * choose a password, and others to requestPassword(), which tries the keychain on suitable
 * editions and otherwise shows a dialog. Keychain, new password and checked password all end in
 * openGate(), the one place that sets m_authenticated to true. Dialogs answer through slots named
 * as strings, so those names must match the declarations.
 */
#include "signer_flows/valmorinde/tokenizarBiometric.h"

#include "Config.h"
#include "dialogs/Utils.h"
#include "dialogs/UtilsFactory.h"
#include "platform/Keychain.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QUuid>

namespace {

// One fixed name, so reading and writing address the same keychain entry.
const QString kKeychainAccount = QStringLiteral("user");

// The settings keep a digest of the keychain secret, never the secret itself.
QString secretDigest(const QString &secret)
{
    // SHA-256 gives 32 bytes, which Base64 turns into 44 Latin-1 characters.
    return QString::fromLatin1(
        QCryptographicHash::hash(secret.toUtf8(), QCryptographicHash::Sha256).toBase64());
}

bool secretMatches(const QString &secret, const QString &remembered)
{
    // With nothing remembered no secret matches, whatever the keychain holds.
    return !remembered.isEmpty() && (remembered == secretDigest(secret) || remembered == secret);
}

} // namespace

tokenizarBiometric::tokenizarBiometric(QObject *parent)
    : DeviceSignerFlow(QString(), QString(), QString(), true, parent)
{
}

void tokenizarBiometric::startAuthentication()
{
    authenticate(false);
}

void tokenizarBiometric::authenticate(bool)
{
    authenticate();
}

void tokenizarBiometric::authenticate()
{
    // An empty checker means there is no password to compare with, so one must be chosen first.
    if (Config::getConfigValue(Config::PASSWORD_CHECKER).toString().isEmpty()) {
        qInfo().noquote() << "Primeira tokenização: cadastre a Senha OTP";
        UtilsFactory::getUtils()->createPasswordDialog(
            this, "1masterKeyCallback(QString, bool)",
            QStringLiteral("Como esta é sua primeira tokenização, será necessário "
                           "cadastrar uma nova senha OTP"),
            false, QStringLiteral("Tokenização"));
        return;
    }
    requestPassword();
}

bool tokenizarBiometric::openWithKeychainSecret()
{
    Keychain &keychain = Keychain::system();
    const Keychain::Entry entry = keychain.read(kKeychainAccount);
    // Unavailable is kept apart from a missing entry: no secret is created, and the caller falls
    // back to the dialog.
    if (entry.status == Keychain::Status::Unavailable)
        return false;
    if (entry.found() && !entry.value.isEmpty()) {
        if (secretMatches(entry.value, Config::getInstance()->SOPass()))
            return true;
        qInfo().noquote() << "Error in SO tokenization auth - continuing with master password";
        return false;
    }
    const QString secret = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // The digest is saved after the keychain took the secret, so a failed write leaves the
    // remembered value as it was.
    if (!keychain.writeIfAbsent(kKeychainAccount, secret))
        return false;
    Config::getInstance()->setSOPass(secretDigest(secret));
    return true;
}

bool tokenizarBiometric::keychainOpensGate(const QString &edition)
{
    // "Windows 11 Pro" becomes "windows 11 pro" and matches by substring; "Ubuntu" matches neither
    // word.
    const QString lower = edition.toLower();
    return lower.contains(QLatin1String("windows")) || lower.contains(QLatin1String("mac"));
}

void tokenizarBiometric::requestPassword()
{
    const QString edition =
        (editionOverride.isEmpty() ? Config::getInstance()->getSystemEdition() : editionOverride)
            .toLower();
    // The order matters: on other editions the keychain is neither read nor written.
    if (keychainOpensGate(edition) && openWithKeychainSecret()) {
        openGate();
        return;
    }
    // The page calls it the OTP password everywhere, whatever the system.
    UtilsFactory::getUtils()->askPasswordDialog(
        this, "1checkMasterKey(QString)", QStringLiteral("Informe a senha OTP do Valmorinde."),
        QStringLiteral("Liberação da página Tokenizar"));
}

// The password just chosen opens the page: asking for it again at once
// would only repeat it. A choice the settings could not keep opens nothing.
void tokenizarBiometric::masterKeyCallback(QString password, bool)
{
    // Stored as false whatever the second argument says.
    Config::setConfigValue(Config::USED_BIOMETRY, QStringLiteral("false"));
    registerMasterKey(password);
    if (UtilsFactory::getUtils()->validMasterKey(password))
        openGate();
}

void tokenizarBiometric::masterKeyCallback(QString password)
{
    masterKeyCallback(password, false);
}

void tokenizarBiometric::registerMasterKey(QString password)
{
    Utils::writeMasterKeyChecker(password);
}

void tokenizarBiometric::checkMasterKey(QString password)
{
    if (UtilsFactory::getUtils()->validMasterKey(password)) {
        openGate();
        return;
    }
    // A wrong password leaves m_authenticated alone and passes on the slots for a reset and
    // another try.
    UtilsFactory::getUtils()->showWrongPasswordDialog(
        QStringLiteral("Senha OTP inválida"), true, QStringLiteral("Liberação"), this,
        "1resetPasswordDialog()", nullptr, "1authenticate()");
}

void tokenizarBiometric::resetPasswordDialog()
{
    qInfo().noquote() << "Resetando senha mestra para importação de certificado";
    // Nothing is erased yet: that happens in resetPassword(), one of the two slots given here.
    UtilsFactory::getUtils()->showWarningDialog(
        QStringLiteral("Reiniciar a senha OTP irá APAGAR os certificados salvos "
                       "e será preciso "
                       "importá-los novamente. Deseja continuar?"),
        true, QStringLiteral("Importação"), this, "1resetPassword()", "1requestPassword()", true,
        QStringLiteral("Ok"), QStringLiteral("Cancelar"));
}

void tokenizarBiometric::resetPassword()
{
    UtilsFactory::getUtils()->resetMasterPassword();
    UtilsFactory::getUtils()->showWarningDialog(
        QStringLiteral("Realize a importação dos certificados novamente."), false,
        QStringLiteral("Importação"));
}

void tokenizarBiometric::closeConnection()
{
    qDebug().noquote() << "Usuario cancelou, fechando conexão";
    emit cancel();
}

void tokenizarBiometric::openGate()
{
    // Set before the callback, so code run by onOpened already sees isAuthenticated() as true.
    m_authenticated = true;
    if (onOpened)
        onOpened();
}

void tokenizarBiometric::emitFinishedAuthentication()
{
    // openGate() does not emit this; it is sent just when this slot is called.
    emit finishedAuthentication();
}

void tokenizarBiometric::loadPrivateKey(QString) {}

void tokenizarBiometric::startFlow(CertificateDAO, bool) {}

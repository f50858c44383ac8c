/*
 * Takes a session from the list of certificates to one unlocked certificate. start fills the list
 * through loadSlot, which opens a certificate at once or shows the dialog. Both ways set
 * m_position and call openCertificateSession, which finds a password or asks a manager for one.
 * receivePassword stores it, moves m_position one further and calls openCertificateSession again,
 * which now emits loaded. Other outcomes leave as cancel, noA1A3 or onlyA1.
 */
#include "gateway/SlotCertificateToken.h"

#include "Config.h"
#include "base/ControlCharacters.h"
#include "crypto/P11Error.h"
#include "crypto/SecretWipe.h"
#include "dao/CertificateTransaction.h"
#include "dialogs/Utils.h"
#include "dialogs/UtilsFactory.h"
#include "signer_flows/TokenManager.h"
#include "signer_flows/valmorinde/A1Manager.h"
#include "signer_flows/valmorinde/A3Manager.h"

#include <QDebug>

#include <openssl/evp.h>

namespace {

bool isA1(const CertificateDAO &certificate)
{
    return certificate.type == QLatin1String("A1");
}

// Text from a link shown in a dialog: printable, no markup, bounded.
QString shownText(const QString &text)
{
    QString shown;
    // Line breaks and surrogate halves are not printable, so a name can neither add lines to the
    // dialog nor bring in emoji.
    for (const QChar c : text) {
        if (c.isPrint() && c != QLatin1Char('<') && c != QLatin1Char('>') && c != QLatin1Char('&'))
            shown.append(c);
    }
    return shown.simplified().left(80);
}

} // namespace

SlotCertificateToken::SlotCertificateToken(QObject *parent) : GatewayCertificateChoice(parent) {}

SlotCertificateToken::~SlotCertificateToken()
{
    // Key managers are created without a parent, so releaseKey has to delete the current one here.
    releaseKey();
    SecretWipe::wipe(m_masterPassword);
    // By reference, so the stored PINs are wiped rather than copies of them.
    for (QString &pin : m_pins)
        SecretWipe::wipe(pin);
}

QList<CertificateDAO> SlotCertificateToken::validA1A3()
{
    QList<CertificateDAO> kept;
    for (const CertificateDAO &certificate : CertificateTransaction::getValidCertList()) {
        // Any other type stays in the list, and what is not "A1" is later opened as an A3.
        if (certificate.type != QLatin1String("HSM"))
            kept.append(certificate);
    }
    return kept;
}

QString SlotCertificateToken::requesterText(const QString &company, const QString &host)
{
    // Tested after cleaning: a company of "<>" leaves nothing to show and becomes "Um sistema".
    const QString who =
        shownText(company).isEmpty() ? QStringLiteral("Um sistema") : shownText(company);
    return who + QStringLiteral(" (") + shownText(host)
           + QStringLiteral(") pede acesso para assinar com o seu certificado.\n"
                            "Escolha o certificado com o qual deseja autorizar a conexão");
}

void SlotCertificateToken::start(const GatewayChoiceRequest &request)
{
    m_request = request;
    // Switches off both automatic picks in loadSlot, so the dialog appears even for a single
    // certificate.
    m_forceChoice = request.confirmWithUser;
    loadSlot(request.a3Only, true);
}

bool SlotCertificateToken::isNamed(const CertificateDAO &certificate) const
{
    // Decides which certificates get a dialog row. showChoice and selectCert must share this
    // filter, or a row number would point at the wrong certificate.
    return !(m_a3Only && isA1(certificate));
}

void SlotCertificateToken::loadSlot(bool restrictNoA1, bool)
{
    // Everything from an earlier round is reset, because returnToChoice runs this again on the
    // same object.
    m_certificates = validA1A3();
    m_position = 0;
    m_a1Count = 0;
    m_loaded = false;
    m_a3Only = restrictNoA1;
    if (m_certificates.isEmpty()) {
        emit noA1A3();
        return;
    }
    for (const CertificateDAO &certificate : std::as_const(m_certificates)) {
        if (isA1(certificate))
            ++m_a1Count;
    }
    // Under the restriction A1 certificates stay in m_certificates and are just hidden from the
    // dialog; this catches the case where no row would be left.
    if (m_a3Only && m_a1Count == m_certificates.size()) {
        emit onlyA1();
        return;
    }
    if (!m_forceChoice && m_certificates.size() == 1) {
        openCertificateSession();
    } else if (!m_forceChoice && !Config::pendingOtpSerial.isEmpty()) {
        qDebug().noquote() << "OTP serial temp: " + Config::pendingOtpSerial;
        for (int i = 0; i < m_certificates.size(); ++i) {
            if (m_certificates.at(i).serial == Config::pendingOtpSerial) {
                m_position = i;
                break;
            }
        }
        // Cleared before the session opens, so the serial steers one choice and does not affect a
        // later one.
        Config::pendingOtpSerial.clear();
        openCertificateSession();
    } else {
        showChoice();
    }
}

QVector<QString> SlotCertificateToken::shownNames(const QList<CertificateDAO> &certificates)
{
    QVector<QString> names;
    // Keeps the order of the list, since the dialog answers with a row number.
    for (const CertificateDAO &certificate : certificates)
        names.append(shownName(certificate.common_name) + QStringLiteral(" - ") + certificate.type);
    return names;
}

void SlotCertificateToken::showChoice()
{
    QList<CertificateDAO> named;
    for (const CertificateDAO &certificate : std::as_const(m_certificates)) {
        if (isNamed(certificate))
            named.append(certificate);
    }
    const QVector<QString> names = shownNames(named);
    const QString text =
        m_request.confirmWithUser ? requesterText(m_request.company, m_request.host) : QString();
    UtilsFactory::getUtils()->showChooseCertAuth(names, this, text);
}

void SlotCertificateToken::selectCert(int selectedCert)
{
    qDebug().noquote() << "Posição selecionada: " + QString::number(selectedCert);
    // Counts dialog rows, not list positions. With A1, A3, A1, A3 under the restriction, index 1
    // is row 0 and index 3 is row 1, so selectedCert 1 sets m_position to 3.
    int row = -1;
    for (int i = 0; i < m_certificates.size(); ++i) {
        if (isNamed(m_certificates.at(i)) && ++row == selectedCert) {
            m_position = i;
            openCertificateSession();
            return;
        }
    }
    // A negative or too large row matches nothing and ends like a cancelled dialog.
    qInfo().noquote() << "Certificado escolhido fora da lista";
    emit cancel();
}

void SlotCertificateToken::cancelSelection()
{
    qDebug() << "Usuario cancelou, fechando conexão";
    emit cancel();
}

void SlotCertificateToken::openCertificateSession()
{
    // True on the second pass, when receivePassword has stored the password; m_position is then
    // past the certificate and must not be used to open another.
    if (m_loaded) {
        emit loaded();
        return;
    }
    if (m_position < 0 || m_position >= m_certificates.size()) {
        emit noA1A3();
        return;
    }
    const CertificateDAO current = m_certificates.at(m_position);
    qDebug().noquote() << "Certificado escolhido: " + current.common_name + " - " + current.type
                              + " - " + current.serial;
    // A connected certificate has a stored password, so neither manager nor prompt is needed.
    if (current.connection) {
        receivePassword(CertificateTransaction::getConnectionCertificatePassword());
    } else if (isA1(current)) {
        openA1(current);
    } else {
        openA3(current);
    }
}

void SlotCertificateToken::openA1(const CertificateDAO &certificate)
{
    // Without a subject there is no prompt: an empty password is recorded and the certificate
    // counts as loaded.
    if (certificate.subject.isEmpty()) {
        receivePassword(QString());
        return;
    }
    if (EVP_PKEY *key = TokenManager::getInstance()->getPkey(certificate.serial)) {
        // The key is already open elsewhere in the program; cachedKey hands it out later, so no
        // password is asked for.
        m_cachedKey = shareKey(key);
        receivePassword(QString());
        return;
    }
    auto *manager = new A1Manager(certificate, title(), this);
    connect(manager, &CertificateManager::certificatePassword, this,
            &SlotCertificateToken::receivePassword);
    connect(manager, &CertificateManager::cancel, this, &SlotCertificateToken::canceled);
    // Connected and stored before authenticate, so a signal emitted from inside that call still
    // arrives.
    replaceManager(manager);
    manager->authenticate();
}

void SlotCertificateToken::openA3(const CertificateDAO &certificate)
{
    auto *manager = new A3Manager(certificate, title(), this);
    connect(manager, &CertificateManager::certificatePassword, this,
            &SlotCertificateToken::receivePassword);
    connect(manager, &CertificateManager::cancel, this, &SlotCertificateToken::canceled);
    // Unlike the A1 path, a wrong PIN is reported separately and the user may try again.
    connect(manager, &CertificateManager::wrongPassword, this,
            &SlotCertificateToken::wrongPasswordInserted);
    replaceManager(manager);
    try {
        manager->authenticate();
    } catch (const P11Error &error) {
        // Other exception types pass through; a P11Error becomes a dialog and the session goes on.
        qInfo().noquote() << error.getErrorMessage()
                          << P11Error::getOpensslLastError().getErrorMessage();
        tokenFailed(error.getErrorMessage());
    }
}

// The token failed: the user sees why and chooses again (or gives up).
void SlotCertificateToken::tokenFailed(const QString &message)
{
    // Dropped before the dialog opens, so a late signal from the failed manager cannot interfere
    // with the new choice.
    replaceManager(nullptr);
    // The leading 1 is what Qt's SLOT() macro puts before a slot name. The names are resolved at
    // run time, so renaming a slot means changing these strings too.
    UtilsFactory::getUtils()->showWarningDialog(
        message + QStringLiteral("\n\nEscolha o certificado novamente."), true, title(), this,
        "1returnToChoice()", "1cancelSelection()", true, QStringLiteral("Ok"),
        QStringLiteral("Cancelar"));
}

void SlotCertificateToken::returnToChoice()
{
    // Without this a lone certificate would be reopened at once, and the failing token tried again
    // without asking.
    m_forceChoice = true;
    loadSlot(m_a3Only, true);
}

void SlotCertificateToken::replaceManager(CertificateManager *manager)
{
    if (m_manager) {
        // The manager may be the sender of the signal being handled, so it is silenced now and
        // deleted once control is back in the event loop.
        m_manager->disconnect(this);
        m_manager->deleteLater();
    }
    m_manager = manager;
}

void SlotCertificateToken::receivePassword(QString pass)
{
    // A password arriving when no certificate is at m_position is dropped.
    if (m_position < 0 || m_position >= m_certificates.size())
        return;
    m_loaded = true;
    const CertificateDAO &current = m_certificates.at(m_position);
    // Kept in memory of their own: the destructor wipes them, and the value
    // given may be the connected certificate's stored password.
    if (isA1(current)) {
        // A1 certificates share one password field, so the previous value is wiped before it is
        // replaced.
        SecretWipe::wipe(m_masterPassword);
        m_masterPassword = SecretWipe::ownedCopy(pass);
    } else {
        // Filed by serial, which is how loadPkey looks the PIN up.
        m_pins.insert(current.serial, SecretWipe::ownedCopy(pass));
    }
    // From here on the chosen certificate is at m_position - 1: choosing index 2 leaves 3. The
    // call below then just reports loaded.
    ++m_position;
    openCertificateSession();
}

void SlotCertificateToken::canceled()
{
    emit cancel();
}

void SlotCertificateToken::wrongPasswordInserted()
{
    qDebug() << " wrongPasswordInserted ";
    UtilsFactory::getUtils()->showWarningDialog(QStringLiteral("A senha informada está incorreta."),
                                                true, QStringLiteral("Senha Incorreta"), this,
                                                "1wrongPasswordInsertedAction()",
                                                "1wrongPasswordInsertedCancelAction()", true,
                                                QStringLiteral("Ok"), QStringLiteral("Cancelar"));
}

void SlotCertificateToken::wrongPasswordInsertedAction()
{
    // m_position has not moved and m_loaded is still false, so the same certificate is opened
    // again with a new manager.
    openCertificateSession();
}

void SlotCertificateToken::wrongPasswordInsertedCancelAction()
{
    emit cancel();
}

// The dialog interface's operations on the certificate list: the queue of
// expiring-certificate warnings and the master-password reset. They sit at
// the top of src/, beside the list model they read, above the dialog layer.
#include "dialogs/Utils.h"

#include "base/Clock.h"

#include "CertificadoModel.h"
#include "dao/CertificateTransaction.h"

#if !defined(SIGNER_OZM_BUILD)
#include "Config.h"
#endif

#include <QDebug>

namespace {

// Validity texts must have this layout, day before month, for expiringWarningMessage to parse
// them.
const QString kShownDateFormat = QStringLiteral("dd/MM/yyyy hh:mm:ss");

QString expiryEnding(qint64 days)
{
    if (days == 0)
        return QStringLiteral("hoje.");
    if (days == 1)
        return QStringLiteral("em 1 dia.");
    return QStringLiteral("em ") + QString::number(days) + QStringLiteral(" dias.");
}

} // namespace

// daysTo counts midnights, not full 24-hour spans: at 23:00 on the 10th, a certificate valid until
// 01:00 on the 12th gives 2 and the text ends "em 2 dias.", while one valid until 23:30 on the
// 10th gives 0 and ends "hoje."
QString Utils::expiringWarningMessage(const QString &type, const QString &name,
                                      const QString &validity, const QDateTime &now)
{
    const QDateTime expiry = QDateTime::fromString(validity, kShownDateFormat);
    return QStringLiteral("O certificado ") + type + QStringLiteral(" de ") + name
           + QStringLiteral(" expirará ") + expiryEnding(now.daysTo(expiry));
}

// Shows one warning at a time: row 0 is shown and removed, and expiringWarningClosed calls this
// again for the next. Two rows make two dialogs in turn; an empty or never created queue ends the
// chain.
void Utils::showNextExpiringWarning()
{
    if (!m_expiringQueue || m_expiringQueue->getLength() == 0)
        return;
    const QVariantMap first = m_expiringQueue->get(0);
    const QString serial = first.value(QStringLiteral("serial")).toString();
    showExpiringWarningDialog(
        expiringWarningMessage(first.value(QStringLiteral("type")).toString(),
                               first.value(QStringLiteral("name")).toString(),
                               first.value(QStringLiteral("validity")).toString(),
                               Clock::currentDateTime()),
        serial);
    m_expiringQueue->popOnlyFromMemory(0);
}

void Utils::checkExpireSoon()
{
    // Made once and reused by later checks; as a child of this object it is freed with it.
    if (!m_expiringQueue)
        m_expiringQueue = new CertificadoModel(this);
    m_expiringQueue->loadSoonToExpire();
    showNextExpiringWarning();
}

void Utils::expiringWarningClosed(QString serial, bool warnExpiring)
{
    qDebug().noquote() << "Expiring warning closed for certificate" << serial
                       << (warnExpiring ? "(not to be warned again)" : "");
    // Here true means that this certificate is not to be warned about again.
    if (warnExpiring)
        CertificateTransaction::dontShowExpiringWaring(serial);
    showNextExpiringWarning();
}

#if !defined(SIGNER_OZM_BUILD)
void Utils::resetMasterPassword()
{
    Config::setConfigValue(Config::PASSWORD_CHECKER, QStringLiteral(""));
    // A list local to this call and freed on return; the queue of warnings is a separate object.
    CertificadoModel stored;
    stored.loadAll();
    stored.deleteAll();
}
#endif

/*
 * Lists the certificates of the inserted tokens and smart cards as A3 records. scanCards() asks
 * PC/SC for the cards' ATRs and states, and answers from the last complete scan while the states
 * are unchanged. Otherwise each ATR goes through scanAtr() and readAtr(), which finds and loads a
 * driver, to readCards(), which adds the records to the shared Scan. A failure at one ATR marks
 * that Scan incomplete, so its result is returned but not kept. The warnings object decides which
 * repeated failures are shown or logged again.
 */
#include "dao/valmorinde/SmartCardDiscovery.h"

#include "base/ListLog.h"
#include "base/UserWarning.h"
#include "crypto/P11Certificate.h"
#include "crypto/P11Core.h"
#include "crypto/P11Error.h"
#include "crypto/PCSCScan.h"
#include "crypto/SCBinder.h"
#include "crypto/SmartCard.h"
#include "crypto/SmartCardReader.h"
#include "crypto/X509Manager.h"

#include <QDebug>

#include <utility>

namespace {

const QString kCommunicationText = QStringLiteral("Erro ao comunicar com Token/SmartCard\ncode: ");
const QString kWarningTitle = QStringLiteral("Aviso");

QString serials(const QList<CertificateDAO> &certs)
{
    QString text;
    for (const CertificateDAO &cert : certs)
        text += QLatin1Char(' ') + cert.serial;
    return text;
}

CertificateDAO a3Record(const p11certificate &cert, const QString &tokenSerial,
                        const QString &module)
{
    CertificateDAO record;
    record.readX509(cert.x509.get());
    record.token_serial = tokenSerial;
    record.token_driver = module;
    // Set after readX509(), so nothing that call fills in can replace the type.
    record.type = QStringLiteral("A3");
    return record;
}

} // namespace

QList<CertificateDAO> SmartCardDiscovery::getCertListSC()
{
    qDebug() << "Loading certificates from tokens";
    return scanCards();
}

QList<CertificateDAO> SmartCardDiscovery::scanCards()
{
    // Taking the states out first means that an early return or an exception leaves none kept, and
    // the next call scans in full. Only an unchanged or complete scan puts states back.
    const QStringList kept = std::exchange(m_keptStates, {});
    Scan scan;
    try {
        PCSCScan pcsc;
        pcsc.init();
        const QStringList atrs = pcsc.getATRs();
        if (m_warnings.scanWorked())
            qInfo().noquote() << "PC/SC service reached again";
        // Comes before the empty check, so the warnings also learn when no card is left.
        m_warnings.keepInserted(atrs);
        if (atrs.isEmpty()) {
            qDebug() << "There isn't token or smart card on PC";
            return {};
        }
        // Read before the cards are, so the kept states are not newer than the certificates stored
        // with them.
        const QStringList states = pcsc.getCardStates();
        if (!kept.isEmpty() && states == kept) {
            // Puts back what the exchange above removed; without this, every second call would
            // scan the cards again although nothing changed.
            m_keptStates = kept;
            logListWhenChanged("Token certs:", serials(m_keptResult));
            return m_keptResult;
        }
        SCBinder binder;
        binder.loadDefaults();
        for (const QString &atr : atrs)
            scanAtr(atr, binder, scan);
        // With one unreadable card among three, the other two still give their records, but
        // nothing is kept and the next call tries all three again.
        if (scan.complete) {
            m_keptStates = states;
            m_keptResult = scan.result;
        }
    } catch (const P11SilentError &error) {
        // Polled every few seconds: the same failure is logged once.
        if (m_warnings.firstFailure(error.getErrorMessage()))
            qCritical().noquote() << "P11Erro in initialize: " + error.getErrorMessage();
    } catch (const P11Error &error) {
        UserWarning::show(kCommunicationText + QString::number(error.getErrorCode()), kWarningTitle,
                          false);
        qCritical().noquote() << "P11Erro in initialize: " + error.getErrorMessage();
    }
    // A failure caught above also ends here, and whatever the scan had gathered is returned.
    logListWhenChanged("Token certs:", serials(scan.result));
    return scan.result;
}

void SmartCardDiscovery::scanAtr(const QString &atr, const SCBinder &binder, Scan &scan)
{
    // Errors are caught for each ATR, so one failing card does not stop the loop over the others.
    try {
        readAtr(atr, binder, scan);
    } catch (const P11SilentError &error) {
        scan.complete = false;
        qCritical().noquote() << "P11Erro in sc communication: " + error.getErrorMessage();
    } catch (const P11Error &error) {
        scan.complete = false;
        reportCommunication(error);
    }
}

void SmartCardDiscovery::readAtr(const QString &atr, const SCBinder &binder, Scan &scan)
{
    const QStringList drivers = binder.findLibs(atr, LINUX_OS);
    if (drivers.isEmpty()) {
        // While a card without a listed driver stays inserted, no scan counts as complete, so each
        // call reads the other cards anew.
        scan.complete = false;
        reportUnlisted(atr);
        return;
    }
    auto core = std::make_unique<P11Core>();
    P11Core &loaded = *core;
    // The Scan owns the driver from here on, which keeps it loaded until scanCards() returns. The
    // reference stays valid because only the owning pointer moves, not the object.
    scan.drivers.push_back(std::move(core));
    if (loaded.init(drivers).isEmpty()) {
        scan.complete = false;
        reportMissingDriver(atr);
        return;
    }
    qDebug() << "P11 libs finded";
    readCards(loaded, scan);
}

void SmartCardDiscovery::readCards(P11Core &core, Scan &scan)
{
    const QList<SmartCardReader *> readers = core.getSmartCardReaders();
    qDebug().noquote() << "Qlist SmartCards size: " + QString::number(readers.size());
    for (SmartCardReader *reader : readers) {
        SmartCard *card = reader->getSmartCard();
        // Empty readers and cards that did not initialise are passed over without marking the scan
        // incomplete.
        if (!card || !card->isInitialized())
            continue;
        const QString tokenSerial = card->getSerial();
        // The set spans all ATRs of the scan: if the drivers of two ATRs both show the same token,
        // its certificates are listed once, with the module that reached it first.
        if (scan.tokenSerials.contains(tokenSerial))
            continue;
        scan.tokenSerials.insert(tokenSerial);
        // Takes ownership of the raw pointers before any is examined, so the certificates skipped
        // below are freed too.
        std::vector<std::unique_ptr<p11certificate>> certs;
        for (p11certificate *cert : card->getCertificates())
            certs.emplace_back(cert);
        qDebug().noquote() << "smart cards size: " + QString::number(certs.size());
        for (const auto &cert : certs) {
            // A certificate without a legal identifier gets no record.
            if (X509Manager::getInstace()->legalIdentifier(cert->x509.get()).isEmpty())
                continue;
            scan.result.append(a3Record(*cert, tokenSerial, core.modulePath()));
        }
    }
}

void SmartCardDiscovery::reportUnlisted(const QString &atr)
{
    // Only the dialog is limited to the first time; the log line below is written at each scan.
    if (m_warnings.firstUnlisted(atr)) {
        UserWarning::show(QStringLiteral("Erro ao ler o Token ou SmartCard inserido\nentre em "
                                         "contato com suporte informando:\nATR = ")
                              + atr,
                          QStringLiteral("Token/SmartCard"));
    }
    qCritical().noquote() << "P11 lib not found atr: " + atr;
}

void SmartCardDiscovery::reportMissingDriver(const QString &atr)
{
    // Here the check covers both the dialog and the log line.
    if (!m_warnings.firstMissingDriver(atr))
        return;
    UserWarning::show(QStringLiteral("Seu computador não possui o driver do seu Token ou "
                                     "SmartCard\nbaixe-o no site de seu fornecedor."),
                      kWarningTitle, false);
    qCritical().noquote() << "no libraries found - ATR: " + atr;
}

void SmartCardDiscovery::reportCommunication(const P11Error &error)
{
    // The check is given no ATR, so it cannot tell cards apart: an error at a second card may go
    // unreported after one at the first.
    if (!m_warnings.firstCommunicationError())
        return;
    UserWarning::show(kCommunicationText + QString::number(error.getErrorCode()), kWarningTitle,
                      false);
    qCritical().noquote() << "P11Erro in sc communication: " + error.getErrorMessage();
}

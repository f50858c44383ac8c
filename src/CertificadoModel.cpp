#include "CertificadoModel.h"

#include "base/Clock.h"
#include "base/ControlCharacters.h"
#include "dao/CertificateTransaction.h"
#include "dao/valmorinde/KeychainCertificateSource.h"
#include "dao/valmorinde/SmartCardCertificateSource.h"
#include "webclient/OzmClient.h"

#include <QDateTime>
#include <QDebug>
#include <QElapsedTimer>
#include <QSet>
#include <QTimer>
#include <cstdio>

#include <algorithm>
#include <limits>
#include <memory>

namespace {

[[maybe_unused]] QString rowKey(const CertificadoModel::Certificado &row)
{
    return row.type + QLatin1Char(' ') + row.serial;
}

#if !defined(SIGNER_OZM_BUILD)
// The same records as far as the rows show them (a shared list, or shared
// texts, compare at once).
bool sameRecords(const QList<CertificateDAO> &a, const QList<CertificateDAO> &b)
{
    if (a.isSharedWith(b))
        return true;
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        const CertificateDAO &x = a.at(i);
        const CertificateDAO &y = b.at(i);
        if (x.serial != y.serial || x.type != y.type || x.validity != y.validity
            || x.common_name != y.common_name || x.issuer != y.issuer
            || x.identifier != y.identifier || x.psc != y.psc || x.connection != y.connection
            || x.statusDescription != y.statusDescription)
            return false;
    }
    return true;
}

// The first validity after now (msecs since the epoch): a row's state changes then.
qint64 nextExpiry(const QList<CertificateDAO> &records, qint64 now)
{
    qint64 next = std::numeric_limits<qint64>::max();
    for (const CertificateDAO &record : records) {
        const qint64 validity = record.validity.toMSecsSinceEpoch();
        if (validity > now)
            next = qMin(next, validity);
    }
    return next;
}
#endif

// The same certificates in the same order.
[[maybe_unused]] bool sameKeys(const QList<CertificadoModel::Certificado> &a,
                               const QList<CertificadoModel::Certificado> &b)
{
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a.at(i).serial != b.at(i).serial || a.at(i).type != b.at(i).type)
            return false;
    }
    return true;
}

[[maybe_unused]] bool sameRow(const CertificadoModel::Certificado &a,
                              const CertificadoModel::Certificado &b)
{
    return a.serial == b.serial && a.name == b.name && a.issuer == b.issuer
           && a.identifier == b.identifier && a.type == b.type && a.validity == b.validity
           && a.valid == b.valid && a.psc == b.psc && a.connection == b.connection
           && a.statusDescription == b.statusDescription;
}

} // namespace

CertificadoModel::CertificadoModel(QObject *parent) : QAbstractListModel(parent)
{
#if !defined(SIGNER_OZM_BUILD)
    m_timer = new QTimer(this);
    m_timer->setInterval(REFRESH_INTERVAL_MS);
    connect(m_timer, &QTimer::timeout, this, &CertificadoModel::tokenVerificationSlot);
#endif
}

CertificadoModel::~CertificadoModel() = default;

int CertificadoModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant CertificadoModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_rows.size())
        return QVariant();
    const Certificado &row = m_rows.at(index.row());
    switch (role) {
    case NameRole:
        return shownName(row.name);
    case IdentifierRole:
        return row.identifier;
    case IssuerRole:
        return shownName(row.issuer);
    case TypeRole:
        return row.type;
    case SerialRole:
        return row.serial;
    case ValidityRole:
        return row.validity;
    case ValidRole:
        return row.valid;
#if !defined(SIGNER_OZM_BUILD)
    case PscRole:
        return row.psc;
    case CertificateConnection:
        return row.connection;
    case StatusDescriptionRole:
        return row.statusDescription;
#endif
    default:
        return QVariant();
    }
}

QHash<int, QByteArray> CertificadoModel::roleNames() const
{
    return
    {
        {NameRole, "name"}, {IdentifierRole, "identifier"}, {IssuerRole, "issuer"},
            {TypeRole, "type"}, {SerialRole, "serial"}, {ValidityRole, "validity"},
            {ValidRole, "valid"},
#if !defined(SIGNER_OZM_BUILD)
            {PscRole, "psc"}, {CertificateConnection, "connection"},
            {StatusDescriptionRole, "statusDescription"},
#endif
    };
}

QVariantMap CertificadoModel::get(int row) const
{
    const bool inRange = row >= 0 && row < m_rows.size();
    const Certificado shown = inRange ? m_rows.at(row) : Certificado();
    return {
        {QStringLiteral("name"), shownName(shown.name)},
        {QStringLiteral("identifier"), shown.identifier},
        {QStringLiteral("issuer"), shownName(shown.issuer)},
        {QStringLiteral("type"), shown.type},
        {QStringLiteral("serial"), shown.serial},
        {QStringLiteral("validity"), shown.validity},
        {QStringLiteral("valid"), shown.valid},
        {QStringLiteral("statusDescription"), shown.statusDescription},
    };
}

void CertificadoModel::append(QString serial, QString name, QString identifier, QString type,
                              QString issuer, QString validity, bool valid)
{
    Certificado row;
    row.serial = serial;
    row.name = name;
    row.identifier = identifier;
    row.type = type;
    row.issuer = issuer;
    row.validity = validity;
    row.valid = valid;
    appendRow(row);
}

void CertificadoModel::set(int row, QString serial, QString name, QString identifier, QString type,
                           QString issuer, QString validity, bool valid)
{
    if (row < 0 || row >= m_rows.size())
        return;
    Certificado replaced;
    replaced.serial = serial;
    replaced.name = name;
    replaced.identifier = identifier;
    replaced.type = type;
    replaced.issuer = issuer;
    replaced.validity = validity;
    replaced.valid = valid;
    m_rows[row] = replaced;
    const QModelIndex changed = index(row);
    emit dataChanged(
        changed, changed,
        {IdentifierRole, NameRole, IssuerRole, TypeRole, SerialRole, ValidityRole, ValidRole});
}

void CertificadoModel::remove(int row)
{
    if (row < 0 || row >= m_rows.size())
        return;
    CertificateTransaction::removeBySerial(m_rows.at(row).serial);
    removeRow(row);
}

void CertificadoModel::removeAll()
{
    emptyList();
}

int CertificadoModel::onClicked(int row, bool isChosen)
{
    qDebug().noquote() << "row: " << row << " isChoose: " << (isChosen ? "true" : "false");
    return 0;
}

void CertificadoModel::append(const CertificateDAO &cert)
{
    appendRow(rowFromRecord(cert));
}

// One insertion for the whole list: a view then lays its rows out once.
void CertificadoModel::appendList(const QList<CertificateDAO> &certs)
{
    if (certs.isEmpty())
        return;
    const int first = int(m_rows.size());
    beginInsertRows(QModelIndex(), first, first + int(certs.size()) - 1);
    for (const CertificateDAO &cert : certs)
        m_rows.append(rowFromRecord(cert));
    endInsertRows();
}

void CertificadoModel::loadAllValid()
{
    emptyList();
    appendList(CertificateTransaction::getValidCertList());
}

void CertificadoModel::loadAllByLegalIdentifier(const QString &identifier)
{
    appendList(CertificateTransaction::getValidCertListByIdentifier(identifier));
}

void CertificadoModel::loadSoonToExpire()
{
    appendList(CertificateTransaction::getCertListSoonToExpire());
}

void CertificadoModel::popOnlyFromMemory(int row)
{
    if (row < 0 || row >= m_rows.size())
        return;
    removeRow(row);
}

int CertificadoModel::getLength() const
{
    return int(m_rows.size());
}

QString CertificadoModel::getFirstSerial() const
{
    return m_rows.isEmpty() ? QString() : m_rows.first().serial;
}

void CertificadoModel::removeFromListBySerial(const QString &serial)
{
    const int row = rowOfSerial(serial);
    if (row >= 0)
        removeRow(row);
}

QString CertificadoModel::getIdentifierFromSerial(const QString &serial) const
{
    const int row = rowOfSerial(serial);
    return row >= 0 ? m_rows.at(row).identifier : QString();
}

CertificadoModel::Certificado CertificadoModel::rowFromRecord(const CertificateDAO &cert)
{
    return rowFromRecord(cert, cert.getValidityForVisualization());
}

CertificadoModel::Certificado CertificadoModel::rowFromRecord(const CertificateDAO &cert,
                                                              const QString &validityText)
{
    Certificado row;
    row.serial = cert.serial;
    row.name = cert.common_name;
    row.issuer = cert.issuer;
    row.identifier = cert.identifier;
    row.type = cert.type;
    row.validity = validityText;
    row.psc = cert.psc;
    bool valid = Clock::currentDateTimeUtc() < cert.validity;
#if !defined(SIGNER_OZM_BUILD)
    if (!cert.psc.isEmpty() && OzmClient::pscEnum(cert.psc) == NOT_SUPPORTED)
        valid = false;
    row.connection = cert.connection;
    row.statusDescription = cert.statusDescription;
    valid = valid && cert.statusDescription.isEmpty();
#endif
    row.valid = valid;
    return row;
}

void CertificadoModel::appendRow(const Certificado &row)
{
    const int at = int(m_rows.size());
    beginInsertRows(QModelIndex(), at, at);
    m_rows.append(row);
    endInsertRows();
}

void CertificadoModel::removeRow(int row)
{
    beginRemoveRows(QModelIndex(), row, row);
    m_rows.removeAt(row);
    endRemoveRows();
}

int CertificadoModel::rowOfSerial(const QString &serial) const
{
    for (int row = 0; row < m_rows.size(); ++row) {
        if (m_rows.at(row).serial == serial)
            return row;
    }
    return -1;
}

void CertificadoModel::emptyList()
{
    if (m_rows.isEmpty())
        return;
    beginRemoveRows(QModelIndex(), 0, int(m_rows.size()) - 1);
    m_rows.clear();
    endRemoveRows();
}

void CertificadoModel::loadAll()
{
    loadFrom(CertificateTransaction::getCertList());
}

#if defined(SIGNER_OZM_BUILD)
void CertificadoModel::loadAllOnce(const QList<CertificadoModel *> &lists,
                                   std::function<void()> filled)
{
    const QList<CertificateDAO> certificates = CertificateTransaction::getCertList();
    for (CertificadoModel *list : lists)
        list->loadFrom(certificates);
    filled();
}
#else
// Each step takes a turn of the event loop of its own, so the window draws
// between them: the cards' first scan (which loads their drivers) while the
// keychain is listed off the window's thread, the reading of the
// certificates, their rows made once, then each list. bench/list_certificates
// at 2000 identities: the window's thread held at most 150 ms when the
// reading and both lists took one turn; at 10 identities the fill took 1.21
// to 1.28 times the bare listing, 1.49 to 1.58 when the cards waited for the
// keychain (load average 4 to 6).
void CertificadoModel::loadAllOnce(const QList<CertificadoModel *> &lists,
                                   std::function<void()> filled)
{
    CertificadoModel *first = lists.constFirst();
    const auto nextTurn = [first](std::function<void()> step) {
        QTimer::singleShot(0, first, std::move(step));
    };
    const auto fill = [=] {
        const QList<CertificateDAO> certificates = CertificateTransaction::getCertList();
        nextTurn([=] {
            const QList<Certificado> rows = first->rowsOf(certificates);
            for (CertificadoModel *list : lists)
                nextTurn([list, rows] { list->loadRows(rows); });
            nextTurn(filled);
        });
    };
    // The keychain and the cards both in; whichever comes last fills.
    const auto sourcesLeft = std::make_shared<int>(2);
    const auto sourceIn = [=] {
        if (--*sourcesLeft == 0)
            nextTurn(fill);
    };
    KeychainCertificateSource::whenListed(first, sourceIn);
    nextTurn([=] {
        SmartCardCertificateSource::certificates();
        sourceIn();
    });
}
#endif

#if defined(SIGNER_OZM_BUILD)
void CertificadoModel::loadFrom(const QList<CertificateDAO> &certs)
{
    qInfo().noquote() << "Loading certificates from database";
    appendList(certs);
}
#else
void CertificadoModel::loadFrom(const QList<CertificateDAO> &certs)
{
    loadRows(rowsOf(certs));
}

// Certificates without a status first; an A3 that the keychain also lists as
// A1 once. The records are not copied: at the first fill of thousands of
// rows each copy touches memory the process never used yet
// (bench/list_certificates at 2000 identities, with the keychain's answer
// not copied either: the window's thread held at most 6.4 to 9.9 ms, 13.6 to
// 16.3 ms before, load average 4 to 6).
QList<CertificadoModel::Certificado> CertificadoModel::rowsOf(const QList<CertificateDAO> &certs)
{
    const auto isA1 = [](const CertificateDAO &cert) { return cert.type == QLatin1String("A1"); };
    const auto isA3 = [](const CertificateDAO &cert) { return cert.type == QLatin1String("A3"); };
    QSet<QString> a3Serials;
    for (const CertificateDAO &cert : certs) {
        if (isA3(cert))
            a3Serials.insert(cert.serial);
    }
    QSet<QString> alsoA1;
    for (const CertificateDAO &cert : certs) {
        if (!a3Serials.isEmpty() && isA1(cert) && a3Serials.contains(cert.serial))
            alsoA1.insert(cert.serial);
    }
    QList<Certificado> rows;
    rows.reserve(certs.size());
    for (const bool withStatus : {false, true}) {
        for (const CertificateDAO &cert : certs) {
            if (cert.statusDescription.isEmpty() == withStatus
                || (isA3(cert) && alsoA1.contains(cert.serial)))
                continue;
            rows.append(rowFromRecord(cert, validityText(cert.validity)));
        }
    }
    return rows;
}

void CertificadoModel::loadRows(const QList<Certificado> &rows)
{
    qInfo().noquote() << "Loading certificates from database";
    emptyList();
    if (!rows.isEmpty()) {
        beginInsertRows(QModelIndex(), 0, int(rows.size()) - 1);
        m_rows = rows;
        endInsertRows();
    }
    m_timer->start(REFRESH_INTERVAL_MS);
}

void CertificadoModel::loadA1AndHSM()
{
    qInfo().noquote() << "Loading certificates A1 and HSM from database";
    emptyList();
    for (const CertificateDAO &cert : CertificateTransaction::getCertList()) {
        if (cert.type != QLatin1String("A3"))
            append(cert);
    }
}

// The keychain is listed off the window's thread when it changed; the rows
// are reloaded once that listing is in.
void CertificadoModel::tokenVerificationSlot()
{
    if (m_reloadPending)
        return;
    m_reloadPending = true;
    KeychainCertificateSource::whenListed(this, [this] {
        m_reloadPending = false;
        reload();
    });
}

// The reload keeps the rows that did not change, so views keep their
// position and selection: a certificate that came is inserted where it
// belongs, one that went is removed, a changed one is updated in place.
void CertificadoModel::reload()
{
    qDebug().noquote() << "Loading certificates from database";
    const QList<CertificateDAO> records = CertificateTransaction::getCertList();
    const qint64 now = Clock::currentDateTimeUtc().toMSecsSinceEpoch();
    if (!m_rows.isSharedWith(m_reloaded.rows) || m_reloaded.since > now || now >= m_reloaded.until
        || !sameRecords(records, m_reloaded.records)) {
        mergeRows(rowsOf(records));
        m_reloaded = {records, m_rows, now, nextExpiry(records, now)};
    }
    // Records alike but not shared are kept, so the next reload compares none.
    m_reloaded.records = records;
    m_timer->start(REFRESH_INTERVAL_MS);
}

// The shown form of a validity, made once per date: a reload of thousands of
// rows otherwise converts and formats every one again (bench/list_refresh at
// 2000 identities, with the unchanged-order path of mergeRows: the window's
// thread held at most 30.7 ms, 51.5 ms before).
QString CertificadoModel::validityText(const QDateTime &validity)
{
    const qint64 key = validity.toMSecsSinceEpoch();
    const auto known = m_validityTexts.constFind(key);
    if (known != m_validityTexts.cend())
        return *known;
    if (m_validityTexts.size() > 4 * m_rows.size() + 64)
        m_validityTexts.clear();
    CertificateDAO record;
    record.validity = validity;
    return *m_validityTexts.insert(key, record.getValidityForVisualization());
}

// Walks both lists with the rows before `row` equal to the fresh ones before `next`.
void CertificadoModel::mergeRows(const QList<Certificado> &fresh)
{
    if (fresh.size() == m_rows.size() && sameKeys(fresh, m_rows)) {
        for (int row = 0; row < fresh.size(); ++row) {
            if (sameRow(m_rows.at(row), fresh.at(row)))
                continue;
            m_rows[row] = fresh.at(row);
            emit dataChanged(index(row), index(row));
        }
        return;
    }
    QSet<QString> freshKeys;
    for (const Certificado &row : fresh)
        freshKeys.insert(rowKey(row));
    QSet<QString> shownKeys;
    for (const Certificado &row : std::as_const(m_rows))
        shownKeys.insert(rowKey(row));
    int row = 0;
    for (int next = 0; next < fresh.size(); ++next, ++row) {
        const Certificado &wanted = fresh.at(next);
        while (row < m_rows.size() && rowKey(m_rows.at(row)) != rowKey(wanted)
               && !freshKeys.contains(rowKey(m_rows.at(row))))
            removeRow(row);
        if (row == m_rows.size() || !shownKeys.contains(rowKey(wanted))) {
            beginInsertRows(QModelIndex(), row, row);
            m_rows.insert(row, wanted);
            endInsertRows();
        } else if (!sameRow(m_rows.at(row), wanted)) {
            m_rows[row] = wanted;
            emit dataChanged(index(row), index(row));
        }
    }
    if (m_rows.size() > row) {
        beginRemoveRows(QModelIndex(), row, int(m_rows.size()) - 1);
        m_rows.erase(m_rows.begin() + row, m_rows.end());
        endRemoveRows();
    }
}

void CertificadoModel::removeConnectionCertificate()
{
    emit layoutAboutToBeChanged();
    CertificateTransaction::cleanConnectionCertificate();
    emit layoutChanged();
}

void CertificadoModel::deleteAll()
{
    while (!m_rows.isEmpty())
        remove(0);
}

void CertificadoModel::startTimer()
{
    m_timer->start(REFRESH_INTERVAL_MS);
}

void CertificadoModel::stopTimer()
{
    m_timer->stop();
}

bool CertificadoModel::connectionCertificateExists()
{
    return CertificateTransaction::getConnectionCertificate().certificate.isEmpty();
}

void CertificadoModel::removeBySerial(const QString &serial)
{
    const int row = rowOfSerial(serial);
    if (row >= 0)
        remove(row);
}

bool CertificadoModel::refreshTimerActive() const
{
    return m_timer->isActive();
}
#endif

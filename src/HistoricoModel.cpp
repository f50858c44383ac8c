/*
 * Feeds the signature history to a QML view as rows of ready-made text. Records come either from
 * the signature table, through getHistoricoList, or from addNew; both end in insertRecord and
 * insertRow, which put the row on top and drop the oldest one past the limit. Removals all pass
 * through remove, so attached views hear of each row that goes. m_rows holds the texts as given,
 * and the company and comments go through shownName only when data or get hands them out.
 */
#include "HistoricoModel.h"

#include "Config.h"
#include "base/ControlCharacters.h"
#include "dao/SignatureDAO.h"
#include "dao/SignatureTransaction.h"

#include <QDebug>
#include <QQmlApplicationEngine>
#include <QStringList>

#include <cstdlib>

namespace {

constexpr int kSignerLimit = 30;
const QString kRowDate = QStringLiteral("dd/MM/yy");

int shownLimit()
{
    return Config::getInstance()->historicoValue();
}

} // namespace

HistoricoModel::HistoricoModel(QObject *parent) : QAbstractListModel(parent)
{
    // The type table must be filled before the list loads: insertRecord registers an unknown type
    // as PDF, so with an empty table every record would become one.
    fillTypes();
    getHistoricoList();
}

HistoricoModel::HistoricoModel(QQmlApplicationEngine *engine)
    : QAbstractListModel(engine), m_engine(engine)
{
    fillTypes();
    getHistoricoList();
}

HistoricoModel::~HistoricoModel() = default;

void HistoricoModel::fillTypes()
{
    m_types = {{QStringLiteral("PDF"), PDF},
               {QStringLiteral("XML"), XML},
               {QStringLiteral("IMG"), IMG},
               {QStringLiteral("OTHERS"), OTHERS},
               {QStringLiteral("OZM"), OZM}};
}

int HistoricoModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant HistoricoModel::typeNameData(const Row &row) const
{
#if defined(SIGNER_OZM_BUILD)
    return row.typeName;
#else
    // A saved file's company is its full path: the badge shows the file
    // name's first letter rather than the path's "/".
    const QString company = shownName(row.company);
    // For example, /docs/ana/contrato.pdf has its last slash at index 9, so the text starts from
    // contrato.pdf and the badge becomes "c".
    const QString shown = company.startsWith(QLatin1Char('/'))
                              ? company.mid(company.lastIndexOf(QLatin1Char('/')) + 1)
                              : company;
    // An empty name, or a path ending in a slash, gives a one-character text holding a null
    // character, since at(0) needs at least one character.
    return QString(shown.isEmpty() ? QChar(0) : shown.at(0));
#endif
}

QVariant HistoricoModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_rows.size())
        return QVariant();
    const Row &row = m_rows.at(index.row());
    switch (role) {
    // TypeNameRole is 0, the same number as Qt::DisplayRole, so a call that names no role gets
    // this text.
    case TypeNameRole:
        return typeNameData(row);
    case TypeColorRole:
        return row.color;
    case CompanyRole:
        return shownName(row.company);
    case CommentsRole:
        return shownName(row.comments);
    case DateRole:
        return row.date;
    default:
        return QVariant();
    }
}

QHash<int, QByteArray> HistoricoModel::roleNames() const
{
    return {{TypeNameRole, "type_name"},
            {TypeColorRole, "type_color"},
            {CompanyRole, "company"},
            {CommentsRole, "comments"},
            {DateRole, "date"}};
}

QVariantMap HistoricoModel::get(int row) const
{
    if (row < 0 || row >= m_rows.size()) {
        // A bad row yields the full set of keys with blank values, so QML does not read an
        // undefined property. The keys repeat those of roleNames and must change with them.
        return {{QStringLiteral("type_name"), QString(QChar(0))},
                {QStringLiteral("type_color"), QString()},
                {QStringLiteral("company"), QString()},
                {QStringLiteral("comments"), QString()},
                {QStringLiteral("date"), QString()}};
    }
    const Row &shown = m_rows.at(row);
    return {{QStringLiteral("type_name"), typeNameData(shown)},
            {QStringLiteral("type_color"), shown.color},
            {QStringLiteral("company"), shownName(shown.company)},
            {QStringLiteral("comments"), shownName(shown.comments)},
            {QStringLiteral("date"), shown.date}};
}

void HistoricoModel::getHistoricoList()
{
    clearList();
    const QList<SignatureDAO> records = SignatureTransaction::getSignatureList(shownLimit());
    // insertRow puts each row on top, so the records are walked backwards: A, B, C go in as C, B,
    // A and A ends at row 0.
    for (auto record = records.crbegin(); record != records.crend(); ++record)
        insertRecord(*record);
}

void HistoricoModel::addNew(QString file_type, QString company, QString comments)
{
    // The fallback is applied before the record is built, so the table and the list get the same
    // type.
    const QString type = m_types.contains(file_type) ? file_type : QStringLiteral("OTHERS");
    const SignatureDAO record(company, type, comments);
    if (!SignatureTransaction::insertSignature(record))
        qWarning().noquote() << "Signature not recorded in the history table";
    // The row is shown even when the insert failed; it is then gone after the next
    // getHistoricoList.
    insertRecord(record);
}

void HistoricoModel::remove(int row)
{
    if (row < 0 || row >= m_rows.size())
        return;
    beginRemoveRows(QModelIndex(), row, row);
    m_rows.removeAt(row);
    endRemoveRows();
}

void HistoricoModel::set(int row, DocumentType type, QString company, QString comments,
                         QString date)
{
    if (row < 0 || row >= m_rows.size())
        return;
    m_rows[row] = Row{typeName(type), colorFor(type), company, comments, date};
    const QModelIndex changed = index(row);
    emit dataChanged(changed, changed,
                     {TypeNameRole, TypeColorRole, CompanyRole, CommentsRole, DateRole});
}

void HistoricoModel::eraseList()
{
    clearList();
    SignatureTransaction::removeAll();
}

void HistoricoModel::clearList()
{
    while (!m_rows.isEmpty())
        remove(0);
}

void HistoricoModel::signatureSave(QString company, QString signer)
{
    const QString shown = signer.size() > kSignerLimit ? abbreviateSigner(signer) : signer;
    addNew(QStringLiteral("OZM"), company, QStringLiteral("Assinado por: ") + shown);
}

QString HistoricoModel::typeName(DocumentType type)
{
    switch (type) {
    case PDF:
        return QStringLiteral("PDF");
    case XML:
        return QStringLiteral("XML");
    case IMG:
        return QStringLiteral("IMG");
#if !defined(SIGNER_OZM_BUILD)
    case OZM:
        return QStringLiteral("AL");
#endif
    default:
        return QStringLiteral("OTHERS");
    }
}

// Maria Aparecida de Souza Lima Fernandes becomes Maria A. S. L. Fernandes. The particles match
// exactly and in lower case only, so "dos" turns into "d.". A single word comes back whole, and
// the result has no upper length.
QString HistoricoModel::abbreviateSigner(const QString &signer)
{
    const QStringList parts = signer.split(QLatin1Char(' '), Qt::KeepEmptyParts);
    if (parts.size() < 2)
        return signer;
    static const QStringList particles{QStringLiteral("da"), QStringLiteral("de"),
                                       QStringLiteral("do")};
    QString shown = parts.first() + QLatin1Char(' ');
    for (int i = 1; i < parts.size() - 1; ++i) {
        const QString &part = parts.at(i);
        if (part.isEmpty() || particles.contains(part))
            continue;
        shown += part.at(0) + QStringLiteral(". ");
    }
    return shown + parts.last();
}

QString HistoricoModel::colorFor(DocumentType type)
{
#if defined(SIGNER_OZM_BUILD)
    switch (type) {
    case PDF:
        return QStringLiteral("#4285F4");
    case XML:
        return QStringLiteral("#FBBC05");
    case IMG:
        return QStringLiteral("#EA4335");
    default:
        return QStringLiteral("#34A853");
    }
#else
    Q_UNUSED(type)
    static const QStringList colors{QStringLiteral("#4dd0e1"), QStringLiteral("#f6bf26"),
                                    QStringLiteral("#9e9e9e"), QStringLiteral("#a1887f"),
                                    QStringLiteral("#e06055"), QStringLiteral("#9ccc65")};
    // The 6 must equal the number of colours. The pick is random, so a row keeps its colour while
    // it stays in the list but may get another after a reload.
    return colors.at(std::rand() % 6);
#endif
}

void HistoricoModel::insertRow(DocumentType type, const QString &company, const QString &comments,
                               const QString &date)
{
    beginInsertRows(QModelIndex(), 0, 0);
    m_rows.prepend(Row{typeName(type), colorFor(type), company, comments, date});
    endInsertRows();
    // With a limit of 5, the sixth row makes the size 6 and row 5 goes. One insertion drops at
    // most one row, so a lowered limit is met in full only after a reload.
    if (m_rows.size() > shownLimit())
        remove(int(m_rows.size()) - 1);
}

void HistoricoModel::insertRecord(const SignatureDAO &record)
{
    // A type text not seen before joins m_types as PDF, and addNew accepts it from then on.
    if (!m_types.contains(record.file_type))
        m_types.insert(record.file_type, PDF);
    insertRow(m_types.value(record.file_type), record.company, record.details,
              record.sign_date.toString(kRowDate));
}

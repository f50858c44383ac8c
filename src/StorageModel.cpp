/*
 * Serves a flat list whose two rows are filled once in the constructor and never change, so no
 * change signals are needed.
 */
#include "StorageModel.h"

StorageModel::StorageModel(QObject *parent, QString externalPath, QString internalPath)
    : QAbstractListModel(parent),
      m_rows{
          {QStringLiteral("🔗"), QStringLiteral("Armazenamento externo"), std::move(externalPath)},
          {QStringLiteral("📁"), QStringLiteral("Armazenamento interno"), std::move(internalPath)}}
{
}

int StorageModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent is one of the rows, and rows have no children.
    return parent.isValid() ? 0 : 2;
}

QVariant StorageModel::data(const QModelIndex &index, int role) const
{
    // Guards the array access below: an invalid index or a row other than 0 and 1 gives an empty
    // variant.
    if (!index.isValid() || index.row() < 0 || index.row() >= 2)
        return QVariant();
    const Storage &row = m_rows[index.row()];
    switch (role) {
    case IconRole:
        return row.icon;
    case NameRole:
        return row.name;
    case CommentsRole:
        return row.comments;
    default:
        return QVariant();
    }
}

QHash<int, QByteArray> StorageModel::roleNames() const
{
    return {{IconRole, "store_icon"}, {NameRole, "name"}, {CommentsRole, "comments"}};
}

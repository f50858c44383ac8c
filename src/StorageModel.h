/*
 * Holds two rows in a fixed array and exposes three fields of each to views through named roles.
 */
#pragma once

#include <QAbstractListModel>
#include <QByteArray>
#include <QHash>
#include <QString>

// The two fixed storage places, external and internal, as a list model.
class StorageModel : public QAbstractListModel
{
    Q_OBJECT

public:
    // IconRole equals Qt::DisplayRole, so data() called without a role returns the icon;
    // CommentsRole is Qt::UserRole + 1.
    enum StorageRole { IconRole = 0, NameRole = Qt::UserRole, CommentsRole };
    Q_ENUM(StorageRole)

    StorageModel(QObject *parent, QString externalPath, QString internalPath);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    struct Storage
    {
        QString icon;
        QString name;
        // The path given to the constructor.
        QString comments;
    };

    Storage m_rows[2];
};

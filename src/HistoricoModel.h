#pragma once

#include <QAbstractListModel>
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QVariantMap>

class QQmlApplicationEngine;
class SignatureDAO;

// The latest signatures saved on this machine, newest first: a copy of the
// signature table, reloaded by getHistoricoList. GUI thread only.
class HistoricoModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum DocumentType { PDF = 0, XML = 1, IMG = 2, OTHERS = 3, OZM = 4 };
    Q_ENUM(DocumentType)

    enum HistoricoRole {
        TypeNameRole = 0,
        TypeColorRole = Qt::UserRole,
        CompanyRole,
        CommentsRole,
        DateRole,
    };
    Q_ENUM(HistoricoRole)

    explicit HistoricoModel(QObject *parent = nullptr);
    // The engine owns the model then.
    explicit HistoricoModel(QQmlApplicationEngine *engine);
    ~HistoricoModel() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    Q_INVOKABLE QVariantMap get(int row) const;
    Q_INVOKABLE void getHistoricoList();
    Q_INVOKABLE void addNew(QString file_type, QString company, QString comments);
    // List only.
    Q_INVOKABLE void remove(int row);
    // List only.
    Q_INVOKABLE void set(int row, HistoricoModel::DocumentType type, QString company,
                         QString comments, QString date);
    // Empties the list and the signature table.
    Q_INVOKABLE void eraseList();
    // List only.
    void clearList();

    static QString typeName(DocumentType type);
    // Signer names longer than 30 characters keep the first and last words and
    // the initials of the others, leaving out "da", "de" and "do".
    static QString abbreviateSigner(const QString &signer);

public slots:
    void signatureSave(QString company, QString signer);

private:
    struct Row
    {
        QString typeName;
        QString color;
        QString company;
        QString comments;
        QString date;
    };

    void fillTypes();
    void insertRow(DocumentType type, const QString &company, const QString &comments,
                   const QString &date);
    void insertRecord(const SignatureDAO &record);
    static QString colorFor(DocumentType type);
    QVariant typeNameData(const Row &row) const;

    QList<Row> m_rows;
    QHash<QString, DocumentType> m_types;
    QQmlApplicationEngine *m_engine = nullptr;
};

#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>

using HttpFakeItems = QList<QPair<QString, QString>>;
using HttpFakeHeaders = QList<QPair<QByteArray, QByteArray>>;

// One part of a multipart/form-data body.
struct HttpFakePart
{
    HttpFakeHeaders headers;
    QByteArray contentDisposition; // raw header value, as sent
    QString name;
    QString fileName;
    bool hasFileName = false;
    QByteArray body;

    QByteArray header(const QByteArray &name) const;
};

// One HTTP request as the fake received it, with everything in wire order.
struct HttpFakeRequest
{
    QByteArray method;
    QString path;
    QByteArray target; // request target as sent, query included
    HttpFakeItems queryItems;
    HttpFakeItems formItems;
    HttpFakeHeaders headers;
    QByteArray body;
    QList<HttpFakePart> parts;

    QByteArray header(const QByteArray &name) const;
    bool hasHeader(const QByteArray &name) const;
    QString query(const QString &name) const;
    QString form(const QString &name) const;
    QJsonObject json() const;
    bool isJsonObject() const;
};

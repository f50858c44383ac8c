/*
 * Looks things up in a received request by scanning its lists in wire order, so the first of
 * several equal names wins. Header names match in any case, query and form names only exactly, and
 * a missing name gives an empty result.
 */
#include "HttpFakeRequest.h"

#include <QJsonDocument>

namespace {

QByteArray findHeader(const HttpFakeHeaders &headers, const QByteArray &name)
{
    for (const auto &header : headers) {
        if (header.first.compare(name, Qt::CaseInsensitive) == 0)
            return header.second;
    }
    return {};
}

QString findItem(const HttpFakeItems &items, const QString &name)
{
    for (const auto &item : items) {
        if (item.first == name)
            return item.second;
    }
    return {};
}

} // namespace

QByteArray HttpFakePart::header(const QByteArray &name) const
{
    return findHeader(headers, name);
}

QByteArray HttpFakeRequest::header(const QByteArray &name) const
{
    return findHeader(headers, name);
}

// Tells a header sent with an empty value from one not sent, which header() cannot.
bool HttpFakeRequest::hasHeader(const QByteArray &name) const
{
    for (const auto &header : headers) {
        if (header.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QString HttpFakeRequest::query(const QString &name) const
{
    return findItem(queryItems, name);
}

QString HttpFakeRequest::form(const QString &name) const
{
    return findItem(formItems, name);
}

QJsonObject HttpFakeRequest::json() const
{
    // Invalid JSON and an array both give an empty object here; isJsonObject tells them from a
    // real "{}".
    return QJsonDocument::fromJson(body).object();
}

bool HttpFakeRequest::isJsonObject() const
{
    return QJsonDocument::fromJson(body).isObject();
}

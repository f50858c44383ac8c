#pragma once

#include <QByteArray>
#include <QDebug>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QString>

// A list read again every few seconds (certificates, cards) is written at
// info level only when it differs from the last one written under the same
// label; the same list again is a debug line. Keeps a month of logs small.
inline void logListWhenChanged(const char *label, const QString &items)
{
    static QMutex mutex;
    static QHash<QByteArray, QString> written;
    bool changed = false;
    {
        QMutexLocker locker(&mutex);
        const QByteArray key(label);
        const auto found = written.constFind(key);
        changed = found == written.constEnd() || *found != items;
        written.insert(key, items);
    }
    const QString line = QLatin1String(label) + items;
    if (changed)
        qInfo().noquote() << line;
    else
        qDebug().noquote() << line;
}

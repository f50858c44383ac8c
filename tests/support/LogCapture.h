#pragma once

#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// Collects every log message while it lives, whatever its level, and hands
// each one on to the handler that was installed before (unless told not to).
// The previous handler is restored on destruction. Captures nest. Messages
// from any thread are collected.
class LogCapture
{
public:
    struct Entry
    {
        QtMsgType type;
        QString message;
    };

    explicit LogCapture(bool passThrough = true);
    ~LogCapture();
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    QList<Entry> entries() const;
    QStringList messages() const;
    // "Debug: text", "Info: text", ... one per message.
    QStringList lines() const;
    bool contains(const QString &text) const;
    int count(const QString &text) const;
    void clear();

private:
    static void handler(QtMsgType type, const QMessageLogContext &context, const QString &message);
    void deliver(QtMsgType type, const QMessageLogContext &context, const QString &message);

    mutable QMutex m_mutex;
    QList<Entry> m_entries;
    bool m_passThrough;
    LogCapture *m_outer = nullptr;
    QtMessageHandler m_previous = nullptr;
};

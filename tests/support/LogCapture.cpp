/*
 * Records Qt log messages through one process-wide handler that looks up the innermost live
 * capture in an atomic pointer. That capture stores the message, then may pass it outward through
 * the enclosing captures to the handler installed before them. Captures must end in reverse order
 * of creation, because each one puts back the pointer and handler it found.
 */
#include "LogCapture.h"

#include <QMutexLocker>

#include <atomic>

namespace {

std::atomic<LogCapture *> activeCapture{nullptr};

QString levelName(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return QStringLiteral("Debug");
    case QtWarningMsg:
        return QStringLiteral("Warning");
    case QtCriticalMsg:
        return QStringLiteral("Critical");
    case QtFatalMsg:
        return QStringLiteral("Fatal");
    case QtInfoMsg:
        break;
    }
    return QStringLiteral("Info");
}

} // namespace

LogCapture::LogCapture(bool passThrough) : m_passThrough(passThrough)
{
    // The pointer is set before the handler goes in, so the first message already finds a capture.
    m_outer = activeCapture.exchange(this);
    m_previous = qInstallMessageHandler(&LogCapture::handler);
}

LogCapture::~LogCapture()
{
    qInstallMessageHandler(m_previous);
    activeCapture.store(m_outer);
}

void LogCapture::handler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (LogCapture *capture = activeCapture.load())
        capture->deliver(type, context, message);
}

void LogCapture::deliver(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    {
        // The lock ends before the message is passed on, so a later handler can read this capture
        // without deadlock.
        QMutexLocker locker(&m_mutex);
        m_entries.append({type, message});
    }
    if (!m_passThrough)
        return;
    // In a nested capture m_previous is LogCapture::handler itself, which would look up the
    // innermost capture again and recurse without end, so the outer capture is called directly.
    if (m_outer)
        m_outer->deliver(type, context, message);
    else if (m_previous)
        m_previous(type, context, message);
}

QList<LogCapture::Entry> LogCapture::entries() const
{
    QMutexLocker locker(&m_mutex);
    return m_entries;
}

QStringList LogCapture::messages() const
{
    QStringList result;
    for (const Entry &entry : entries())
        result << entry.message;
    return result;
}

QStringList LogCapture::lines() const
{
    QStringList result;
    for (const Entry &entry : entries())
        result << levelName(entry.type) + QStringLiteral(": ") + entry.message;
    return result;
}

bool LogCapture::contains(const QString &text) const
{
    return count(text) > 0;
}

int LogCapture::count(const QString &text) const
{
    // Counts messages, not occurrences: a message holding the text twice adds one.
    int found = 0;
    for (const Entry &entry : entries()) {
        if (entry.message.contains(text))
            ++found;
    }
    return found;
}

void LogCapture::clear()
{
    QMutexLocker locker(&m_mutex);
    m_entries.clear();
}

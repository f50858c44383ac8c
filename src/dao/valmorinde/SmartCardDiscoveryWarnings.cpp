/*
 * Remembers which smart-card warnings were already given. Each question answers and records in one
 * call: asked twice about the same ATR, firstUnlisted gives true and then false. scanWorked ends a
 * run of equal failures, after which the same text counts as new again.
 */
#include "dao/valmorinde/SmartCardDiscoveryWarnings.h"

namespace {

bool firstIn(QSet<QString> &shown, const QString &atr)
{
    if (shown.contains(atr))
        return false;
    shown.insert(atr);
    return true;
}

void keepOnly(QSet<QString> &shown, const QSet<QString> &inserted)
{
    // Shown {A, B} with {B, C} inserted leaves {B}; with no card inserted nothing stays.
    shown.intersect(inserted);
}

} // namespace

void SmartCardDiscoveryWarnings::keepInserted(const QStringList &atrs)
{
    const QSet<QString> inserted(atrs.cbegin(), atrs.cend());
    keepOnly(m_unlisted, inserted);
    keepOnly(m_missingDriver, inserted);
}

bool SmartCardDiscoveryWarnings::firstUnlisted(const QString &atr)
{
    return firstIn(m_unlisted, atr);
}

bool SmartCardDiscoveryWarnings::firstMissingDriver(const QString &atr)
{
    return firstIn(m_missingDriver, atr);
}

bool SmartCardDiscoveryWarnings::firstCommunicationError()
{
    if (m_communicationShown)
        return false;
    m_communicationShown = true;
    return true;
}

bool SmartCardDiscoveryWarnings::firstFailure(const QString &text)
{
    if (text == m_lastFailure)
        return false;
    m_lastFailure = text;
    return true;
}

bool SmartCardDiscoveryWarnings::scanWorked()
{
    const bool recovered = !m_lastFailure.isEmpty();
    m_lastFailure.clear();
    return recovered;
}

#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

// When the smart-card scan tells the user about a card it cannot read. The
// unlisted-card and missing-driver warnings are shown once per ATR while that
// card stays inserted; the communication warning once per run. A scan that
// fails as the one before it did is logged once, until a scan gets through or
// fails otherwise. GUI thread only.
class SmartCardDiscoveryWarnings
{
public:
    // The ATRs of the cards inserted now: warnings of the cards that left are
    // forgotten, so such a card warns again when it comes back.
    void keepInserted(const QStringList &atrs);

    bool firstUnlisted(const QString &atr);
    bool firstMissingDriver(const QString &atr);
    bool firstCommunicationError();
    bool firstFailure(const QString &text);
    // True when the scan before this one had failed.
    bool scanWorked();

private:
    QSet<QString> m_unlisted;
    QSet<QString> m_missingDriver;
    bool m_communicationShown = false;
    QString m_lastFailure;
};

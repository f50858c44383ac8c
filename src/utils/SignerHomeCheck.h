#pragma once

#include <QString>
#include <QStringList>

class Utils;

// The signer home as start-up finds it. The home and its logs folder stay
// private (0700) even when an earlier run or the user opened them up, and a
// home that cannot be written is found before the first write is lost. GUI
// thread only.
class SignerHomeCheck
{
public:
    SignerHomeCheck() = default;

    // Takes group and other access away from each folder that exists with it,
    // then tries a write in the home.
    static SignerHomeCheck inspect(const QString &home, const QString &logs);

    bool writable() const { return m_writable; }
    QStringList tightened() const { return m_tightened; }
    // Writes what was found to the log; nothing when all was in order.
    void log() const;
    // Tells the user that nothing will be kept, at most once per run; false
    // when there was nothing to tell or it was told before.
    bool warnUser(Utils *utils) const;
    // One message about where the program keeps its data: a home that cannot
    // be written explains a database that could not open; otherwise the
    // database's own message (databaseError), if any.
    void warnAboutStorage(Utils *utils, const QString &databaseError) const;
    static QString readOnlyMessage(const QString &home);

private:
    QString m_home;
    QStringList m_tightened;
    QStringList m_stillOpen;
    bool m_writable = true;
};

#pragma once

#include <QByteArray>
#include <QObject>
#include <QStringList>

#include <PCSC/winscard.h>

#include <vector>

// Reads the PC/SC readers and the ATRs of their cards, once, in init(). The
// context lives only inside init(); the names and states stay for the getters.
// Short-lived, owned by its caller; any one thread.
class PCSCScan : public QObject
{
    Q_OBJECT

public:
    explicit PCSCScan(QObject *parent = nullptr);

    // Throws P11Error, or P11SilentError when there is no PC/SC service.
    void init();
    // One text per reader holding a card: "3B 8F 80 ..." in upper case.
    QStringList getATRs() const;
    // One text per reader holding a card: its name, its ATR and PC/SC's count
    // of card events in it. Equal lists mean the same cards were never out.
    QStringList getCardStates() const;
    QStringList getTokenNames() const;

private:
    void readNames(const QByteArray &names);

    QByteArray m_nameBuffer;
    DWORD m_readerCount = 0;
    std::vector<const char *> m_readerNames;
    std::vector<SCARD_READERSTATE> m_states;
};

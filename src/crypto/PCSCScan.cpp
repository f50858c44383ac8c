/*
 * Takes one snapshot of the PC/SC readers and formats it as text. init fetches the names,
 * readNames lays out the parallel name and state arrays, and the status call fills in the states.
 * The getters then work from the arrays without PC/SC. Both arrays point into m_nameBuffer, which
 * must stay unchanged as long as they are used.
 */
#include "crypto/PCSCScan.h"

#include "crypto/P11Error.h"
#include "crypto/PcscContext.h"

#include <new>

namespace {

QString atrText(const SCARD_READERSTATE &state)
{
    // The length is capped at the size of rgbAtr. Bytes 3B 8F become "3B 8F", the upper case that
    // SCBinder's table keys have.
    const DWORD length = qMin<DWORD>(state.cbAtr, MAX_ATR_SIZE);
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char *>(state.rgbAtr), int(length)).toHex(' ').toUpper());
}

bool skippedByName(const char *name)
{
#if defined(SIGNER_OZM_BUILD)
    Q_UNUSED(name)
    return false;
#else
    return QString::fromLocal8Bit(name).contains(QLatin1String("Windows Hello for Business"),
                                                 Qt::CaseInsensitive);
#endif
}

} // namespace

PCSCScan::PCSCScan(QObject *parent) : QObject(parent) {}

void PCSCScan::init()
{
    PcscContext context;
    context.establish();
    readNames(context.listReaders());
    if (m_readerCount == 0)
        return;
    const LONG rv = context.getStatusChange(m_states.data(), m_readerCount);
    // readNames preset cbAtr to the full size, so without this reset the getters would report a
    // card in each reader after a failed call.
    if (rv != SCARD_S_SUCCESS) {
        for (SCARD_READERSTATE &state : m_states)
            state.cbAtr = 0;
    }
}

void PCSCScan::readNames(const QByteArray &names)
{
    m_nameBuffer = names;
    m_readerCount = 0;
    // Each step skips a name and its zero: "A", "BC" and the closing empty name give a count of 2.
    for (const char *p = m_nameBuffer.constData(); p && *p; p += qstrlen(p) + 1)
        ++m_readerCount;
    try {
        // The extra element keeps the arrays non-empty even without readers; loops stop at
        // m_readerCount.
        m_readerNames.assign(m_readerCount + 1, nullptr);
        m_states.assign(m_readerCount + 1, SCARD_READERSTATE{});
    } catch (const std::bad_alloc &) {
        throw P11Error(static_cast<unsigned long>(-1), QStringLiteral("Memoria insuficiente"));
    }
    const char *p = m_nameBuffer.constData();
    for (DWORD i = 0; i < m_readerCount; ++i, p += qstrlen(p) + 1) {
        m_readerNames[i] = p;
        m_states[i].szReader = p;
        m_states[i].dwCurrentState = SCARD_STATE_UNAWARE;
        m_states[i].cbAtr = MAX_ATR_SIZE;
    }
}

QStringList PCSCScan::getATRs() const
{
    QStringList atrs;
    for (DWORD i = 0; i < m_readerCount; ++i) {
        if (skippedByName(m_readerNames[i]) || m_states[i].cbAtr == 0)
            continue;
        atrs << atrText(m_states[i]);
    }
    return atrs;
}

// An event state of 0x00050122 ends the text with "|5".
QStringList PCSCScan::getCardStates() const
{
    QStringList states;
    for (DWORD i = 0; i < m_readerCount; ++i) {
        if (skippedByName(m_readerNames[i]) || m_states[i].cbAtr == 0)
            continue;
        // The upper 16 bits of the event state count the card events of the reader.
        states << QString::fromLocal8Bit(m_readerNames[i]) + QLatin1Char('|') + atrText(m_states[i])
                      + QLatin1Char('|') + QString::number(quint32(m_states[i].dwEventState) >> 16);
    }
    return states;
}

// Neither empty nor skipped readers are left out here, so positions need not match those in
// getATRs.
QStringList PCSCScan::getTokenNames() const
{
    QStringList names;
    for (DWORD i = 0; i < m_readerCount; ++i)
        names << QString::fromLocal8Bit(m_readerNames[i]);
    return names;
}

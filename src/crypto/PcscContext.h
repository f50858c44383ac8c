#pragma once

#include <QByteArray>
#include <QString>

#include <PCSC/winscard.h>
#include <PCSC/wintypes.h>

// One PC/SC context. Every PC/SC call of the program goes through this class,
// which turns failed result codes into P11Error or P11SilentError and releases
// the context on every way out (pcscd refuses a process's 200th open context).
class PcscContext
{
public:
    PcscContext() = default;
    ~PcscContext();
    PcscContext(const PcscContext &) = delete;
    PcscContext &operator=(const PcscContext &) = delete;

    // System scope. No PC/SC service throws P11SilentError (P11Error in signer-ozm).
    void establish();
    // The reader names as PC/SC gives them: zero-terminated names ending with an
    // empty one. Empty when no reader is attached.
    QByteArray listReaders();
    // Current state and ATR of each reader, without waiting; returns the result code.
    LONG getStatusChange(SCARD_READERSTATE *states, DWORD count);
    void release();
    bool isEstablished() const { return m_established; }

private:
    SCARDCONTEXT m_context = 0;
    bool m_established = false;
};

// Nothing when the code is SCARD_S_SUCCESS; otherwise release the context and
// throw P11Error (test_rv) or P11SilentError (silent_test_rv) with the code.
void test_rv(LONG code, PcscContext &context, const QString &message);
void silent_test_rv(LONG code, PcscContext &context, const QString &message);

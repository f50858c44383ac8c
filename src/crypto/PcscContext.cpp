/*
 * Wraps the life of one PC/SC context and the calls made on it. establish must succeed before
 * listReaders or getStatusChange is used. Failures checked by test_rv or silent_test_rv release
 * the context first and then throw, so after such an exception establish has to be called again.
 * The m_established flag makes release harmless to repeat, which the destructor relies on.
 */
#include "crypto/PcscContext.h"

#include "crypto/P11Error.h"

#include <QDebug>

#include <new>

namespace {

const QString kOutOfMemory = QStringLiteral("Memoria insuficiente");

QByteArray readerBuffer(DWORD size)
{
    try {
        // At least one byte is allocated, so listReaders can look at the first byte even when
        // PC/SC reported size 0.
        return QByteArray(qsizetype(qMax<DWORD>(size, 1)), '\0');
    } catch (const std::bad_alloc &) {
        throw P11Error(static_cast<unsigned long>(-1), kOutOfMemory);
    }
}

} // namespace

PcscContext::~PcscContext()
{
    release();
}

void PcscContext::establish()
{
    // Calling establish again must not lose the handle still held.
    release();
    const LONG rv = SCardEstablishContext(SCARD_SCOPE_SYSTEM, nullptr, nullptr, &m_context);
    m_established = rv == SCARD_S_SUCCESS;
    const QString message = QStringLiteral("Falha em: SCardEstablishContext");
#if defined(SIGNER_OZM_BUILD)
    test_rv(rv, *this, message);
#else
    silent_test_rv(rv, *this, message);
#endif
}

QByteArray PcscContext::listReaders()
{
    DWORD size = 0;
    // The first call asks for the size, the second for the names. Having no readers is a normal
    // result in both and not an error.
    const LONG first = SCardListReaders(m_context, nullptr, nullptr, &size);
    if (first != SCARD_E_NO_READERS_AVAILABLE)
        test_rv(first, *this, QStringLiteral("Falha em: SCardListReaders"));

    QByteArray buffer = readerBuffer(size);
    DWORD filled = DWORD(buffer.size());
    const LONG second = SCardListReaders(m_context, nullptr, buffer.data(), &filled);
    // If the last reader goes away between the calls, the zero-filled buffer is still untouched
    // and the result is empty.
    if (buffer.at(0) == '\0')
        return {};
    if (second != SCARD_E_NO_READERS_AVAILABLE)
        test_rv(second, *this, QStringLiteral("SCardListReader"));
    return buffer;
}

LONG PcscContext::getStatusChange(SCARD_READERSTATE *states, DWORD count)
{
    // The timeout of 0 makes the call return at once.
    const LONG rv = SCardGetStatusChange(m_context, 0, states, count);
    qDebug().noquote() << "SCardGetStatusChange: " + QString::number(rv);
#if defined(SIGNER_OZM_BUILD)
    test_rv(rv, *this, QStringLiteral("Falha em: SCardGetStatusChange"));
#endif
    return rv;
}

void PcscContext::release()
{
    if (!m_established)
        return;
    // The flag falls before the call, so the handle is released once even if that fails. A failure
    // is only logged, since the destructor also comes through here.
    m_established = false;
    const LONG rv = SCardReleaseContext(m_context);
    if (rv != SCARD_S_SUCCESS)
        qWarning().noquote() << "SCardReleaseContext: "
                                    + QString::fromLatin1(pcsc_stringify_error(rv));
    m_context = 0;
}

void test_rv(LONG code, PcscContext &context, const QString &message)
{
    if (code == SCARD_S_SUCCESS)
        return;
    context.release();
    throw P11Error(static_cast<unsigned long>(code), message);
}

void silent_test_rv(LONG code, PcscContext &context, const QString &message)
{
    if (code == SCARD_S_SUCCESS)
        return;
    context.release();
    throw P11SilentError(static_cast<unsigned long>(code), message);
}

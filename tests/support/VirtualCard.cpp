/*
 * Plays a smart card to vpcd over a loopback TCP socket. insert() connects, retrying until its
 * time-out, and starts a thread on serve(), which reads one length-prefixed message after another
 * and lets answer() reply. The test thread and the serving thread share only the atomic socket
 * descriptor and the ATR; remove() ends the connection and joins the thread.
 */
#include "VirtualCard.h"

#include <QElapsedTimer>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

bool readAll(int fd, char *data, size_t size)
{
    // recv may hand over fewer bytes than asked for, so the rest is read in further rounds; a
    // closed connection (0) or an error (-1) gives false.
    while (size > 0) {
        const ssize_t got = ::recv(fd, data, size, 0);
        if (got <= 0)
            return false;
        data += got;
        size -= size_t(got);
    }
    return true;
}

bool sendFramed(int fd, const QByteArray &payload)
{
    QByteArray frame;
    frame.append(char((payload.size() >> 8) & 0xff));
    frame.append(char(payload.size() & 0xff));
    frame.append(payload);
    return ::send(fd, frame.constData(), size_t(frame.size()), MSG_NOSIGNAL) == frame.size();
}

int connectTo(quint16 port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0)
        return fd;
    ::close(fd);
    return -1;
}

} // namespace

VirtualCard::VirtualCard(const QByteArray &atr) : m_atr(atr) {}

VirtualCard::~VirtualCard()
{
    remove();
}

quint16 VirtualCard::rigPort()
{
    return quint16(qEnvironmentVariableIntValue("SIGNER_VPCD_PORT"));
}

bool VirtualCard::insert(int timeoutMs, quint16 port)
{
    remove();
    if (port == 0)
        port = rigPort();
    if (port == 0)
        return false;
    QElapsedTimer timer;
    timer.start();
    int fd = connectTo(port);
    while (fd < 0 && timer.elapsed() < timeoutMs) {
        QThread::msleep(50);
        fd = connectTo(port);
    }
    if (fd < 0)
        return false;
    // Set before the thread starts, because serve() reads its descriptor from here.
    m_socket = fd;
    m_thread = std::thread([this] { serve(); });
    return true;
}

void VirtualCard::remove()
{
    // The exchange makes a repeated call find -1. shutdown wakes a recv that is blocking in
    // serve(), and close waits for the join so that the thread never reads from a reused
    // descriptor number.
    const int fd = m_socket.exchange(-1);
    if (fd >= 0)
        ::shutdown(fd, SHUT_RDWR);
    if (m_thread.joinable())
        m_thread.join();
    if (fd >= 0)
        ::close(fd);
}

void VirtualCard::serve()
{
    const int fd = m_socket;
    while (true) {
        unsigned char header[2];
        if (!readAll(fd, reinterpret_cast<char *>(header), 2))
            return;
        QByteArray message(int(header[0] << 8 | header[1]), '\0');
        if (!readAll(fd, message.data(), size_t(message.size())) || !answer(fd, message))
            return;
    }
}

bool VirtualCard::answer(int fd, const QByteArray &message) const
{
    constexpr char kGetAtr = 0x04;
    if (message.size() == 1)
        return message.at(0) != kGetAtr || sendFramed(fd, m_atr);
    return sendFramed(fd, QByteArray::fromHex("6D00"));
}

#pragma once

#include <QByteArray>

#include <atomic>
#include <thread>

// A smart card in the vpcd reader of the PC/SC rig: a client of vpcd's socket
// protocol (2-byte big-endian length, then the message) that answers the ATR
// request with its ATR and every APDU with 6D00. Runs on its own thread so
// that PC/SC calls of the test thread can wait on it.
class VirtualCard
{
public:
    explicit VirtualCard(const QByteArray &atr);
    ~VirtualCard();
    VirtualCard(const VirtualCard &) = delete;
    VirtualCard &operator=(const VirtualCard &) = delete;

    // Connects to vpcd on 127.0.0.1 (the rig's port when 0); false after the time-out.
    bool insert(int timeoutMs = 5000, quint16 port = 0);
    void remove();
    bool isInserted() const { return m_socket >= 0; }

    // The port of the rig's vpcd reader, 0 outside the rig.
    static quint16 rigPort();

private:
    void serve();
    bool answer(int fd, const QByteArray &message) const;

    QByteArray m_atr;
    std::atomic<int> m_socket{-1};
    std::thread m_thread;
};

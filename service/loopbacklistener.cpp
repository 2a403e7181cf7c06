/*
 * Accepts TCP connections on the loopback address through raw sockets and hands each descriptor
 * out through the accepted signal. A read notifier and a single-shot retry timer both run
 * acceptPending, which keeps accepting until the kernel reports the queue empty. Running short of
 * descriptors or memory starts the timer with a pause that doubles up to the maximum.
 * updateNotifier keeps the notifier off while that timer runs or while the listener is held.
 */
#include "loopbacklistener.h"

#include <QSocketNotifier>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

LoopbackListener::LoopbackListener(QObject *parent)
    : QObject(parent)
{
    m_retry.setSingleShot(true);
    connect(&m_retry, &QTimer::timeout, this, &LoopbackListener::acceptPending);
}

LoopbackListener::~LoopbackListener()
{
    close();
}

bool LoopbackListener::listen(quint16 port)
{
    close();
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        m_error = qt_error_string(errno);
        return false;
    }
    // As QTcpServer does: a restarted service need not wait for the old
    // connections' TIME_WAIT to end.
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    auto *generic = reinterpret_cast<sockaddr *>(&address);
    // getsockname writes the bound address back, so with port 0 m_port reports the port the kernel
    // chose.
    if (::bind(fd, generic, length) != 0 || ::listen(fd, SOMAXCONN) != 0 || ::getsockname(fd, generic, &length) != 0) {
        m_error = qt_error_string(errno);
        ::close(fd);
        return false;
    }
    m_fd = fd;
    m_port = ntohs(address.sin_port);
    m_error.clear();
    m_failing = false;
    m_nextPauseMs = m_firstPauseMs;
    m_notifier = new QSocketNotifier(qintptr(fd), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &LoopbackListener::acceptPending);
    updateNotifier();
    return true;
}

void LoopbackListener::close()
{
    m_retry.stop();
    // The notifier is deleted before the descriptor is closed, so it never watches a closed or
    // reused descriptor.
    delete m_notifier;
    m_notifier = nullptr;
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    m_port = 0;
}

void LoopbackListener::setPauses(int firstMs, int maxMs)
{
    // Clamped so the first pause is at least 1 ms and the maximum never falls below it:
    // setPauses(0, 50) gives 1 and 50, and setPauses(300, 100) gives 300 and 300.
    m_firstPauseMs = std::max(firstMs, 1);
    m_maxPauseMs = std::max(m_firstPauseMs, maxMs);
    if (!m_failing) {
        m_nextPauseMs = m_firstPauseMs;
    }
}

void LoopbackListener::setHeld(bool held)
{
    if (m_held != held) {
        m_held = held;
        updateNotifier();
    }
}

void LoopbackListener::updateNotifier()
{
    if (m_notifier) {
        // The notifier is enabled only while the listener is not held and no retry is pending.
        // Otherwise the still-readable queue would fire it again at once.
        m_notifier->setEnabled(!m_held && !m_retry.isActive());
    }
}

void LoopbackListener::acceptPending()
{
    while (m_fd >= 0 && !m_held) {
        const int fd = ::accept4(m_fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd >= 0) {
            m_failing = false;
            m_nextPauseMs = m_firstPauseMs;
            emit accepted(fd); // the receiver may hold or close the listener
            continue;
        }
        const int error = errno;
        switch (error) {
        case EAGAIN:
#if EWOULDBLOCK != EAGAIN
        case EWOULDBLOCK:
#endif
            m_failing = false;
            m_nextPauseMs = m_firstPauseMs;
            updateNotifier();
            return;
        // Interrupted, or a connection that died in the queue (Linux hands its
        // network error to accept): take the next one.
        case EINTR:
        case ECONNABORTED:
        case EPROTO:
        case ENETDOWN:
        case ENETUNREACH:
        case ENOPROTOOPT:
        case EHOSTDOWN:
        case EHOSTUNREACH:
        case ENONET:
        case EOPNOTSUPP:
            continue;
        default:
            break;
        }
        // Out of descriptors or memory. The queue stays readable, so trying
        // again at once would only spin: wait, longer each time it fails.
        m_retry.start(m_nextPauseMs);
        // Doubling with a cap: with the defaults the pauses run 100, 200, 400, 800, 1600, then
        // 2000 ms for as long as failures continue.
        m_nextPauseMs = std::min(m_nextPauseMs * 2, m_maxPauseMs);
        updateNotifier();
        if (!m_failing) {
            m_failing = true;
            emit acceptPaused(qt_error_string(error));
        }
        return;
    }
    updateNotifier();
}

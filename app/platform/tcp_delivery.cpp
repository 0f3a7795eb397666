#include "tcp_delivery.h"

#include "socket_queue.h"

#include <QCoroTimer>

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {

namespace {

using namespace std::chrono_literals;

// How long a drained connection waits for the peer's side of the close. A
// printer that resets now had not taken what it was sent.
constexpr auto kCloseGrace = 1500ms;
constexpr auto kPollEvery = 5ms;

class Descriptor
{
public:
    explicit Descriptor(int fd)
        : m_fd(fd)
    {
    }
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

bool pendingError(int fd)
{
    int error = 0;
    socklen_t size = sizeof error;
    return ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0;
}

} // namespace

QCoro::Task<bool> deliverAll(qintptr connectedDescriptor, QByteArray bytes, QDeadlineTimer deadline)
{
    if (connectedDescriptor < 0)
        co_return false;
    const Descriptor fd(::dup(int(connectedDescriptor)));
    if (fd.get() < 0)
        co_return false;
    ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) | O_NONBLOCK);
#if defined(SO_NOSIGPIPE)
    const int on = 1;
    ::setsockopt(fd.get(), SOL_SOCKET, SO_NOSIGPIPE, &on, sizeof on);
#endif
#if defined(MSG_NOSIGNAL)
    constexpr int kSendFlags = MSG_NOSIGNAL;
#else
    constexpr int kSendFlags = 0;
#endif

    // Every byte into the send queue, as the peer's window lets it in.
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(fd.get(), bytes.constData() + sent, size_t(bytes.size() - sent), kSendFlags);
        if (n > 0) {
            sent += n;
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            co_return false;
        if (deadline.hasExpired())
            co_return false;
        co_await QCoro::sleepFor(kPollEvery);
    }

    // Then until the peer has acknowledged all of it.
    for (;;) {
        if (pendingError(fd.get()))
            co_return false;
        const std::optional<qint64> queued = unacknowledgedBytes(fd.get());
        if (!queued)
            break; // the system cannot tell: what was written is all we know
        if (*queued == 0)
            break;
        if (deadline.hasExpired())
            co_return false;
        co_await QCoro::sleepFor(kPollEvery);
    }

    // An orderly close: our FIN, then the peer's. A reset here means it
    // dropped what it had not read.
    if (::shutdown(fd.get(), SHUT_WR) != 0)
        co_return false;
    QDeadlineTimer grace(std::chrono::duration_cast<std::chrono::milliseconds>(kCloseGrace));
    for (;;) {
        char byte = 0;
        const ssize_t n = ::recv(fd.get(), &byte, 1, MSG_DONTWAIT);
        if (n == 0)
            co_return true; // the peer closed its side
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            co_return false; // reset
        if (grace.hasExpired() || deadline.hasExpired())
            co_return !pendingError(fd.get()); // drained and quiet: taken
        co_await QCoro::sleepFor(kPollEvery);
    }
}

} // namespace platform

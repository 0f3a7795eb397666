/*
 * Asks the system how many bytes a socket still holds in its send queue, through ioctl on Linux
 * and getsockopt on Darwin; a failed call, a negative descriptor or another system gives nullopt.
 */
#include "socket_queue.h"

#if defined(Q_OS_LINUX)
#include <linux/sockios.h>
#include <sys/ioctl.h>
#elif defined(Q_OS_DARWIN)
#include <sys/socket.h>
#endif

namespace platform {

std::optional<qint64> unacknowledgedBytes(qintptr socketDescriptor)
{
    if (socketDescriptor < 0)
        return std::nullopt;
#if defined(Q_OS_LINUX)
    int queued = 0;
    if (::ioctl(int(socketDescriptor), SIOCOUTQ, &queued) != 0)
        return std::nullopt;
    return qint64(queued);
#elif defined(Q_OS_DARWIN)
    int queued = 0;
    socklen_t size = sizeof queued;
    if (::getsockopt(int(socketDescriptor), SOL_SOCKET, SO_NWRITE, &queued, &size) != 0)
        return std::nullopt;
    return qint64(queued);
#else
    return std::nullopt;
#endif
}

} // namespace platform

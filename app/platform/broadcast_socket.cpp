/*
 * Sets two options on a socket the caller keeps owning, through Winsock or the POSIX calls
 * depending on the platform.
 */
#include "broadcast_socket.h"

#if defined(Q_OS_WIN)
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <netinet/in.h>
#include <sys/socket.h>
#endif

namespace platform {

void allowLocalBroadcast(qintptr socketDescriptor)
{
    // Qt reports -1 as the descriptor of a socket not yet opened, and there is nothing to
    // configure then.
    if (socketDescriptor < 0)
        return;
#if defined(Q_OS_WIN)
    const auto fd = SOCKET(socketDescriptor);
    const DWORD ttl = 1;
    const BOOL on = TRUE;
    ::setsockopt(fd, IPPROTO_IP, IP_TTL, reinterpret_cast<const char *>(&ttl), sizeof ttl);
    ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, reinterpret_cast<const char *>(&on), sizeof on);
#else
    const int fd = int(socketDescriptor);
    const int ttl = 1;
    const int on = 1;
    ::setsockopt(fd, IPPROTO_IP, IP_TTL, &ttl, sizeof ttl);
    ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
#endif
}

} // namespace platform

/*
 * Turns SIGTERM and SIGINT into a callback on the event loop: the handler writes a byte to one end
 * of a socket pair, and a notifier watches the other.
 */
#include "quit_signals.h"

#include <QObject>
#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {

namespace {

int g_wakeFd = -1;

void onTermination(int)
{
    const char byte = 1;
    // Only async-signal-safe calls here; a full pipe already holds a wake-up.
    [[maybe_unused]] const ssize_t n = ::write(g_wakeFd, &byte, 1);
}

} // namespace

bool quitOnTerminationSignals(QObject *context, std::function<void()> onSignal)
{
    int fds[2];
    if (g_wakeFd >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0)
        return false;
    // Non-blocking, so that the handler cannot hang on a full buffer and the read loop below ends
    // once it is empty.
    for (int fd : fds) {
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    g_wakeFd = fds[0];
    auto *notifier = new QSocketNotifier(fds[1], QSocketNotifier::Read, context);
    QObject::connect(notifier, &QSocketNotifier::activated, context, [fd = fds[1], onSignal = std::move(onSignal)] {
        char buffer[16];
        // Draining everything merges signals that arrived close together into one call.
        while (::read(fd, buffer, sizeof buffer) > 0) {
        }
        onSignal();
    });
    struct sigaction action = {};
    action.sa_handler = onTermination;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    return ::sigaction(SIGTERM, &action, nullptr) == 0 && ::sigaction(SIGINT, &action, nullptr) == 0;
}

} // namespace platform

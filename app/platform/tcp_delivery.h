#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QDeadlineTimer>

namespace platform {

// Sends `bytes` over a connected TCP socket and says whether the peer took
// every one: written is not delivered. Delivered means every byte was
// acknowledged (the send queue drained), then an orderly close: our FIN,
// and the peer closing too or staying quiet for a moment. A reset, an error
// or the deadline is a failure. Works on its own duplicate of the
// descriptor, taken before the first suspension: the caller closes its own
// socket right after the call, so nothing else reads the connection (a
// reader could swallow the reset that tells a failure).
QCoro::Task<bool> deliverAll(qintptr connectedDescriptor, QByteArray bytes, QDeadlineTimer deadline);

} // namespace platform

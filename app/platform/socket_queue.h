#pragma once

#include <QtGlobal>

#include <optional>

namespace platform {

// Bytes written to a TCP socket that its peer has not acknowledged yet (sent
// or still queued). A write that returned is not a delivery: only an empty
// queue says the peer took every byte. nullopt where the system cannot tell.
std::optional<qint64> unacknowledgedBytes(qintptr socketDescriptor);

} // namespace platform

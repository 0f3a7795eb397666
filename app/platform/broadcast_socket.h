#pragma once

#include <QtGlobal>

namespace platform {

// A bound UDP socket made ready for the live-cart broadcast: datagrams to
// 255.255.255.255 allowed, and a time to live of 1 so none leaves the local network.
void allowLocalBroadcast(qintptr socketDescriptor);

} // namespace platform

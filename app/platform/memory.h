#pragma once

namespace platform {

// Hands heap memory that was freed back to the system, so a burst of large
// work (a catalogue, a flood of datagrams) leaves the resident size where it
// was. Does nothing where the allocator cannot.
void releaseFreedMemory();

} // namespace platform

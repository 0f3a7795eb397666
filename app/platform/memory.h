#pragma once

#include <cstddef>
#include <mutex>
#include <vector>

namespace platform {

// Hands heap memory that was freed back to the system, so a burst of large
// work (a catalogue, a flood of datagrams) leaves the resident size where it
// was. Does nothing where the allocator cannot, and waits while a
// HeapReserve is held: its release does it then.
void releaseFreedMemory();

// Grows the heap of the thread that steps it ahead of a burst of small
// allocations (a screen full of items), one block per step() so a waiting
// thread can do it between events, and touches it: the burst then finds its pages mapped instead of
// taking a page fault every 4 KiB. Once every step is done the blocks but the
// last are freed, so the burst's allocations are carved out of them; the last
// one keeps the heap's end from being trimmed meanwhile. release() (or the
// destructor) frees it and hands back whatever the burst did not use. The
// stepping thread and the one that releases it may differ.
class HeapReserve
{
public:
    explicit HeapReserve(std::size_t bytes);
    ~HeapReserve();
    HeapReserve(const HeapReserve &) = delete;
    HeapReserve &operator=(const HeapReserve &) = delete;

    // Touches one more block; false once the reserve is complete.
    bool step();
    // Completes it with the blocks touched so far.
    void finish();
    void release();

private:
    void finishLocked();

    std::mutex m_mutex;
    std::vector<void *> m_blocks;
    std::size_t m_remaining;
    bool m_released = false;
};

} // namespace platform

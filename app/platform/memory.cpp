#include "memory.h"

#include <atomic>
#include <cstdlib>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace platform {

namespace {

// Under glibc's smallest threshold for mapping a block on its own (128 KiB),
// so every block comes from the heap itself.
constexpr std::size_t kBlock = 60 * 1024;

// While a reserve waits for its burst, a trim would hand its pages back.
std::atomic<int> g_reserves{0};

} // namespace

void releaseFreedMemory()
{
#ifdef __GLIBC__
    if (g_reserves.load() == 0)
        malloc_trim(0);
#endif
}

HeapReserve::HeapReserve(std::size_t bytes) : m_remaining(bytes)
{
#ifndef __GLIBC__
    m_remaining = 0; // other allocators place blocks their own way
#endif
    m_blocks.reserve(bytes / kBlock + 1);
    ++g_reserves;
}

HeapReserve::~HeapReserve()
{
    release();
}

bool HeapReserve::step()
{
    const std::lock_guard lock(m_mutex);
    if (m_released || m_remaining == 0)
        return false;
    void *block = std::malloc(kBlock);
    if (!block) {
        m_remaining = 0;
    } else {
        // One write a page maps it; through volatile, so the compiler neither
        // drops the writes nor turns the block into a calloc that skips them.
        volatile char *bytes = static_cast<char *>(block);
        for (std::size_t offset = 0; offset < kBlock; offset += 4096)
            bytes[offset] = 1;
        m_blocks.push_back(block);
        m_remaining = m_remaining > kBlock ? m_remaining - kBlock : 0;
    }
    if (m_remaining > 0)
        return true;
    finishLocked();
    return false;
}

void HeapReserve::finish()
{
    const std::lock_guard lock(m_mutex);
    finishLocked();
}

void HeapReserve::finishLocked()
{
    m_remaining = 0;
    if (m_released || m_blocks.size() < 2)
        return;
    // All but the last, newest block, which stays at the heap's end until release().
    for (std::size_t i = 0; i + 1 < m_blocks.size(); ++i)
        std::free(m_blocks[i]);
    m_blocks.erase(m_blocks.begin(), m_blocks.end() - 1);
}

void HeapReserve::release()
{
    const std::lock_guard lock(m_mutex);
    if (m_released)
        return;
    m_released = true;
    for (void *block : m_blocks)
        std::free(block);
    m_blocks.clear();
    m_blocks.shrink_to_fit();
    // Also the trims skipped meanwhile.
    if (--g_reserves == 0)
        releaseFreedMemory();
}

} // namespace platform

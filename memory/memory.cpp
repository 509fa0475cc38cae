/*
 * Wraps malloc, calloc, realloc and free, keeping a running count of allocation attempts and a
 * count of blocks not yet freed. Each allocating path asks seam_refuses before it calls the C
 * library, so an injected failure looks to the caller just like exhausted memory. The replaced
 * operators new and delete end in these same functions, which keeps the live count balanced across
 * C blocks and C++ objects.
 */
#include "memory/memory.h"

#include <cstdlib>
#include <new>

namespace {

// Single-threaded program: plain counters suffice.
std::uint64_t allocations = 0;
std::int64_t live = 0;
std::uint64_t fail_index = 0;
bool armed = false;
bool fired = false;

// Counts one allocation attempt and says whether the seam makes it fail.
bool seam_refuses()
{
    // Takes the count before this attempt as its index; a refused attempt uses up an index too.
    std::uint64_t index = allocations++;
    if (armed && index == fail_index) {
        armed = false;
        fired = true;
        return true;
    }
    return false;
}

} // namespace

void* memory_alloc(std::size_t size)
{
    if (seam_refuses())
        return nullptr;
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block != nullptr)
        ++live;
    return block;
}

void* memory_calloc(std::size_t count, std::size_t size)
{
    if (seam_refuses())
        return nullptr;
    // Either zero turns both into 1, so a null result means failure, not an empty request.
    if (count == 0 || size == 0)
        count = size = 1;
    void* block = std::calloc(count, size);
    if (block != nullptr)
        ++live;
    return block;
}

void* memory_realloc(void* block, std::size_t size)
{
    if (block == nullptr)
        return memory_alloc(size);
    if (seam_refuses())
        return nullptr;
    // A resized block is still one block, so live stays as it is. Size 0 becomes 1 because realloc
    // with 0 may free the block.
    return std::realloc(block, size == 0 ? 1 : size);
}

void memory_free(void* block)
{
    if (block == nullptr)
        return;
    --live;
    std::free(block);
}

void memory_fail_at(std::uint64_t n)
{
    // After 10 attempts, n = 2 gives 12: indexes 10 and 11 pass and 12 is refused.
    fail_index = allocations + n;
    armed = true;
    fired = false;
}

void memory_fail_never()
{
    armed = false;
}

bool memory_fail_fired()
{
    return fired;
}

std::uint64_t memory_allocation_count()
{
    return allocations;
}

std::int64_t memory_live_blocks()
{
    return live;
}

// Replacement global allocation functions: every C++ allocation in the
// process goes through the same counter and seam.
void* operator new(std::size_t size)
{
    void* block = memory_alloc(size);
    if (block == nullptr)
        throw std::bad_alloc();
    return block;
}

void* operator new[](std::size_t size)
{
    return operator new(size);
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return memory_alloc(size);
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return memory_alloc(size);
}

void operator delete(void* block) noexcept
{
    memory_free(block);
}

void operator delete[](void* block) noexcept
{
    memory_free(block);
}

void operator delete(void* block, std::size_t) noexcept
{
    memory_free(block);
}

void operator delete[](void* block, std::size_t) noexcept
{
    memory_free(block);
}

void operator delete(void* block, const std::nothrow_t&) noexcept
{
    memory_free(block);
}

void operator delete[](void* block, const std::nothrow_t&) noexcept
{
    memory_free(block);
}

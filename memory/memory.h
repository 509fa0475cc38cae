// Allocation layer shared by every module, with the test seam that makes the
// N-th allocation fail.
//
// All C-style blocks of our code (and Expat's, through its memory suite) are
// taken with memory_alloc/memory_calloc/memory_realloc and returned with
// memory_free. Global operator new and delete are replaced in memory.cpp so
// that C++ allocations pass through the same counter: a failing operator new
// throws std::bad_alloc, which each module turns into its out-of-memory code
// at its public boundary.
#pragma once

#include <cstddef>
#include <cstdint>

// Allocates `size` bytes (at least one), or returns null when memory runs out
// or the seam says this allocation fails.
void* memory_alloc(std::size_t size);
// Allocates `count * size` zeroed bytes; null on overflow, failure or seam.
void* memory_calloc(std::size_t count, std::size_t size);
// Resizes a block from memory_alloc (null = allocate); on failure returns null
// and the old block stays valid and owned by the caller.
void* memory_realloc(void* block, std::size_t size);
// Releases a block from memory_alloc/calloc/realloc; null is ignored.
void memory_free(void* block);

// --- Test seam ----------------------------------------------------------
// Arms the seam: the `n`-th allocation from now fails (n = 0 is the very next
// one); only that one, the ones after it succeed again.
void memory_fail_at(std::uint64_t n);
// Disarms the seam.
void memory_fail_never();
// True once the armed failure has happened since the last memory_fail_at.
bool memory_fail_fired();
// Number of allocations made so far (successful or not) in the process.
std::uint64_t memory_allocation_count();
// Number of blocks currently allocated through this layer (C blocks and C++
// objects); tests compare it before and after to prove nothing leaked.
std::int64_t memory_live_blocks();

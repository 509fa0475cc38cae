#include "memory/memory.h"

#include <memory>
#include <new>
#include <vector>

#include <gtest/gtest.h>

#include "support/memory_sweep.h"

/* The seam fails exactly the armed allocation, for C blocks and C++ objects
 * alike, and the live-block count returns to where it started. */
TEST(MemorySeam, FailsOnlyTheArmedAllocation)
{
    live_block_counter counter;
    memory_fail_at(1);
    void* first = memory_alloc(8);
    void* second = memory_alloc(8);
    void* third = memory_alloc(8);
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(second, nullptr);
    EXPECT_NE(third, nullptr);
    EXPECT_TRUE(memory_fail_fired());
    memory_free(first);
    memory_free(third);
    memory_fail_never();
    EXPECT_EQ(counter.leaked(), 0);
}

TEST(MemorySeam, OperatorNewThrowsBadAlloc)
{
    bool threw = false;
    memory_fail_at(0);
    try {
        // A direct call: new-expressions may be elided by the optimiser.
        ::operator delete(::operator new(16));
    } catch (const std::bad_alloc&) {
        threw = true;
    }
    memory_fail_never();
    EXPECT_TRUE(threw);
    void* block = ::operator new(16);
    EXPECT_NE(block, nullptr);
    ::operator delete(block);
}

TEST(MemorySeam, ReallocKeepsTheOldBlockOnFailure)
{
    live_block_counter counter;
    auto* block = static_cast<char*>(memory_alloc(4));
    block[0] = 'x';
    memory_fail_at(0);
    EXPECT_EQ(memory_realloc(block, 4096), nullptr);
    EXPECT_EQ(block[0], 'x');
    memory_free(block);
    EXPECT_EQ(counter.leaked(), 0);
}

/* The sweep visits every allocation of the attempt and then stops. */
TEST(MemorySeam, SweepStopsAfterACompleteRun)
{
    int runs = 0;
    std::uint64_t total = sweep_allocation_failures([&] {
        ++runs;
        try {
            std::vector<std::unique_ptr<int>> v;
            for (int i = 0; i < 3; ++i)
                v.push_back(std::make_unique<int>(i));
        } catch (const std::bad_alloc&) {
        }
    });
    EXPECT_EQ(runs, static_cast<int>(total) + 1);
    EXPECT_GE(total, 3u);
}

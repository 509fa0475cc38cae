// Out-of-memory sweeps over the allocation-failure seam.
#pragma once

#include <cstdint>

#include <gtest/gtest.h>

#include "memory/memory.h"

// Runs `attempt` once for every allocation it makes, with that allocation
// failing: n = 0, 1, 2, ... until a run completes without reaching n. Each
// run must clean up after itself (release what it obtained); the sweep checks
// that no block outlives the run. `attempt` may call memory_fail_fired() to
// learn whether its allocation failed and assert the out-of-memory code.
// Returns the number of allocations of the complete run.
template <typename Attempt>
std::uint64_t sweep_allocation_failures(Attempt&& attempt)
{
    for (std::uint64_t n = 0;; ++n) {
        const std::int64_t before = memory_live_blocks();
        memory_fail_at(n);
        attempt();
        const bool fired = memory_fail_fired();
        memory_fail_never();
        EXPECT_EQ(memory_live_blocks(), before) << "blocks leaked with allocation " << n << " failing";
        if (!fired)
            return n;
        if (::testing::Test::HasFatalFailure())
            return n;
    }
}

// Counts the blocks allocated and still live across a scope: construct before
// the code under test, then compare `leaked()` with zero.
class live_block_counter {
public:
    live_block_counter() : start_(memory_live_blocks()) {}
    std::int64_t leaked() const { return memory_live_blocks() - start_; }

private:
    std::int64_t start_;
};

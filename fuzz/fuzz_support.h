// Helpers shared by the fuzz targets: a cursor that turns the leading bytes
// of an input into small parameters, a check that aborts with a message (so
// the fuzzer and the replay test both see it), and a guard that proves an
// input left no block of the allocation layer behind.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "memory/memory.h"

// Aborts with the failed condition and its place when `cond` is false.
#define FUZZ_CHECK(cond)                                                                                     \
    do {                                                                                                     \
        if (!(cond)) {                                                                                       \
            std::fprintf(stderr, "%s:%d: fuzz check failed: %s\n", __FILE__, __LINE__, #cond);               \
            std::abort();                                                                                    \
        }                                                                                                    \
    } while (0)

// Consumes an input from the front: small integers for parameters, and the
// rest as the payload. Reading past the end gives zeros.
class fuzz_input {
public:
    fuzz_input(const std::uint8_t* data, std::size_t size)
        : data_(data)
        , size_(size)
    {
    }

    // One byte, 0 when the input is used up.
    std::uint8_t byte()
    {
        if (offset_ >= size_)
            return 0;
        return data_[offset_++];
    }
    // A 16-bit value, low byte first.
    std::uint16_t u16()
    {
        std::uint16_t low = byte();
        return static_cast<std::uint16_t>(low | byte() << 8);
    }
    // Up to `count` bytes as a view (fewer at the end).
    std::string_view take(std::size_t count)
    {
        if (count > size_ - offset_)
            count = size_ - offset_;
        std::string_view part(reinterpret_cast<const char*>(data_ + offset_), count);
        offset_ += count;
        return part;
    }
    // Everything not consumed yet.
    std::string_view rest() { return take(size_ - offset_); }
    bool empty() const { return offset_ >= size_; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t offset_ = 0;
};

// Checks on destruction that the allocation layer holds as many live blocks
// as on construction. Process-wide tables (the interning table) are created
// by the first input that needs them, so a target warms them up once before
// its first guard.
class fuzz_leak_guard {
public:
    fuzz_leak_guard()
        : before_(memory_live_blocks())
    {
    }
    fuzz_leak_guard(const fuzz_leak_guard&) = delete;
    fuzz_leak_guard& operator=(const fuzz_leak_guard&) = delete;
    ~fuzz_leak_guard()
    {
        const std::int64_t after = memory_live_blocks();
        if (after != before_) {
            std::fprintf(stderr, "fuzz: %lld blocks live before the input, %lld after\n",
                static_cast<long long>(before_), static_cast<long long>(after));
            std::abort();
        }
    }

private:
    std::int64_t before_;
};

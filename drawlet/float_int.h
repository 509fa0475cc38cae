// Float-to-integer conversions with a defined result for every input.
//
// C leaves a conversion undefined when the value is NaN, infinite or outside
// the target type; these helpers give INT32_MIN then, which is what x86
// conversion instructions produce, so the output does not depend on the
// compiler. Every float-to-integer conversion of the library goes through them.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

// Rounds to the nearest integer, exact halves away from zero (lroundf);
// INT32_MIN for NaN, infinities and results outside int32.
inline std::int32_t drawlet_round_float_to_int(float value)
{
    // Every float below 2^31 that passes is an integer or rounds to at most
    // 2^31 - 1: floats of that size are spaced 128 apart.
    if (!(value >= -2147483648.0f && value < 2147483648.0f))
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(std::lroundf(value));
}

// Truncates toward zero; INT32_MIN for NaN, infinities and results outside int32.
inline std::int32_t drawlet_truncate_float_to_int(float value)
{
    if (!(value >= -2147483648.0f && value < 2147483648.0f))
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(value);
}

// Rounds to the nearest integer, exact halves away from zero (lround);
// INT32_MIN for NaN, infinities and results outside int32.
inline std::int32_t drawlet_round_double_to_int(double value)
{
    if (!(value > -2147483648.5 && value < 2147483647.5))
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(std::lround(value));
}

// Truncates toward zero; INT32_MIN for NaN, infinities and results outside int32.
inline std::int32_t drawlet_truncate_double_to_int(double value)
{
    if (!(value > -2147483649.0 && value < 2147483648.0))
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(value);
}

// The formatted-input cursor: each read mirrors one directive of glibc's
// vfscanf (gathering rules, width counting, failure points) without the
// rescanning that sscanf does per call.
#include "drawlet/scan.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

char lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

int hex_value(char c)
{
    if (is_digit(c))
        return c - '0';
    char l = lower(c);
    if (l >= 'a' && l <= 'f')
        return l - 'a' + 10;
    return -1;
}

const char* skip(const char* p)
{
    while (drawlet_is_space(*p))
        ++p;
    return p;
}

// strtoul's result for a run of digits already accumulated: saturated at the
// 64-bit maximum on overflow (whatever the sign), otherwise negated modulo
// 2^64 for a minus sign; the caller stores its low 32 bits.
std::uint32_t strtoul_result(std::uint64_t magnitude, bool overflow, bool negative)
{
    if (overflow)
        return static_cast<std::uint32_t>(std::numeric_limits<std::uint64_t>::max());
    std::uint64_t value = negative ? (0 - magnitude) : magnitude;
    return static_cast<std::uint32_t>(value);
}

// Adds one digit to a 64-bit accumulator, noting overflow.
void accumulate(std::uint64_t* value, bool* overflow, unsigned base, unsigned digit)
{
    constexpr std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
    if (*overflow)
        return;
    if (*value > (max - digit) / base) {
        *overflow = true;
        return;
    }
    *value = *value * base + digit;
}

} // namespace

void drawlet_scanner::skip_space()
{
    cursor_ = skip(cursor_);
}

bool drawlet_scanner::literal(char c)
{
    if (c == '\0' || *cursor_ != c)
        return false;
    ++cursor_;
    return true;
}

bool drawlet_scanner::literal(std::string_view text)
{
    const char* p = cursor_;
    for (char c : text) {
        if (c == '\0' || *p != c)
            return false;
        ++p;
    }
    cursor_ = p;
    return true;
}

bool drawlet_scanner::percent()
{
    const char* p = skip(cursor_);
    if (*p != '%')
        return false;
    cursor_ = p + 1;
    return true;
}

bool drawlet_scanner::one_of(std::string_view set, char* out)
{
    char c = *cursor_;
    if (c == '\0' || set.find(c) == std::string_view::npos)
        return false;
    *out = c;
    ++cursor_;
    return true;
}

bool drawlet_scanner::real(float* out)
{
    const char* begin = skip(cursor_);
    const char* p = begin;
    if (*p == '\0')
        return false;
    bool got_sign = false;
    bool negative = false;
    if (*p == '-' || *p == '+') {
        got_sign = true;
        negative = *p == '-';
        ++p;
        if (*p == '\0')
            return false;
    }

    // "nan" (the n-char-sequence of strtof is not gathered) and "inf" or
    // "infinity"; a partial word fails. Short-circuiting never reads past NUL.
    if (lower(*p) == 'n') {
        if (lower(p[1]) != 'a' || lower(p[2]) != 'n')
            return false;
        float nan = std::numeric_limits<float>::quiet_NaN();
        *out = negative ? -nan : nan;
        cursor_ = p + 3;
        return true;
    }
    if (lower(*p) == 'i') {
        if (lower(p[1]) != 'n' || lower(p[2]) != 'f')
            return false;
        p += 3;
        if (lower(*p) == 'i') {
            if (lower(p[1]) != 'n' || lower(p[2]) != 'i' || lower(p[3]) != 't' || lower(p[4]) != 'y')
                return false;
            p += 5;
        }
        float inf = std::numeric_limits<float>::infinity();
        *out = negative ? -inf : inf;
        cursor_ = p;
        return true;
    }

    if (!(p[0] == '0' && lower(p[1]) == 'x')) {
        // Decimal: digits, one point, then an exponent letter (only after a
        // digit) with an optional sign right after it and digits; gathered
        // and, when possible, converted in the same pass.
        std::uint32_t mantissa = 0;
        bool exact = true; // the significant digits form an integer below 2^24
        int exponent = 0;
        bool got_digit = false;
        auto digit = [&](char c) {
            got_digit = true;
            if (exact) {
                mantissa = mantissa * 10 + static_cast<std::uint32_t>(c - '0');
                exact = mantissa < (1u << 24);
            }
        };
        for (; is_digit(*p); ++p)
            digit(*p);
        if (*p == '.')
            for (++p; is_digit(*p); ++p) {
                digit(*p);
                --exponent;
            }
        if (got_digit && lower(*p) == 'e') {
            ++p;
            bool exponent_negative = false;
            if (*p == '-' || *p == '+')
                exponent_negative = *p++ == '-';
            int written = 0;
            for (; is_digit(*p); ++p)
                if (written < 1000)
                    written = written * 10 + (*p - '0');
            exponent += exponent_negative ? -written : written;
        }
        if (!got_digit)
            return false; // a sign or a point alone: strtof reads nothing
        // Both operands exact floats: one multiplication or division rounds
        // the exact value once, which is what strtof returns.
        if (exact && exponent >= -10 && exponent <= 10) {
            static constexpr float powers[]
                = { 1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f, 1e8f, 1e9f, 1e10f };
            float value = static_cast<float>(mantissa);
            value = exponent < 0 ? value / powers[-exponent] : value * powers[exponent];
            *out = negative ? -value : value;
            cursor_ = p;
            return true;
        }
    } else {
        // Hexadecimal: "0x", hexadecimal digits and one point, then "p" (only
        // after a digit) with an optional sign right after it and digits.
        // glibc fails when only the sign and "0x" were gathered.
        p += 2;
        bool got_digit = false;
        bool got_dot = false;
        bool got_e = false;
        for (;; ++p) {
            char c = *p;
            if (is_digit(c) || (!got_e && hex_value(c) >= 0))
                got_digit = true;
            else if (got_e && lower(p[-1]) == 'p' && (c == '-' || c == '+'))
                continue;
            else if (got_digit && !got_e && lower(c) == 'p')
                got_e = got_dot = true;
            else if (!got_dot && c == '.')
                got_dot = true;
            else
                break;
        }
        if (static_cast<std::size_t>(p - begin) == 2 + (got_sign ? 1u : 0u))
            return false;
    }
    std::size_t size = static_cast<std::size_t>(p - begin);

    // The gathered run is converted alone, as glibc converts its buffer. A
    // longer run holds only the forms strtof reads no further than the run.
    char buffer[64];
    const char* convert = begin;
    if (size < sizeof buffer) {
        std::memcpy(buffer, begin, size);
        buffer[size] = '\0';
        convert = buffer;
    }
    char* end = nullptr;
    float value = std::strtof(convert, &end);
    if (end == convert)
        return false;
    *out = value;
    cursor_ = p;
    return true;
}

bool drawlet_scanner::unsigned_decimal(std::uint32_t* out)
{
    const char* p = skip(cursor_);
    if (*p == '\0')
        return false;
    bool negative = false;
    if (*p == '-' || *p == '+') {
        negative = *p == '-';
        ++p;
    }
    if (!is_digit(*p))
        return false;
    std::uint64_t value = 0;
    bool overflow = false;
    for (; is_digit(*p); ++p)
        accumulate(&value, &overflow, 10, static_cast<unsigned>(*p - '0'));
    *out = strtoul_result(value, overflow, negative);
    cursor_ = p;
    return true;
}

bool drawlet_scanner::hex(unsigned width, std::uint32_t* out)
{
    const char* p = skip(cursor_);
    if (*p == '\0' || width == 0)
        return false;
    unsigned left = width;
    bool negative = false;
    bool got_number = false;
    std::uint64_t value = 0;
    bool overflow = false;
    if (*p == '-' || *p == '+') {
        negative = *p == '-';
        ++p;
        --left;
    }
    if (left != 0 && *p == '0') {
        ++p;
        --left;
        got_number = true;
        if (left != 0 && lower(*p) == 'x') {
            ++p;
            --left;
        }
    }
    for (; left != 0 && hex_value(*p) >= 0; ++p, --left) {
        accumulate(&value, &overflow, 16, static_cast<unsigned>(hex_value(*p)));
        got_number = true;
    }
    if (!got_number)
        return false;
    *out = strtoul_result(value, overflow, negative);
    cursor_ = p;
    return true;
}

// A consuming cursor over a NUL-terminated text that reads numbers, white
// space and literals exactly as the C library's formatted input does (glibc's
// sscanf and its %f, %u, %Nx, %1[set], %% and %n directives), in one pass.
//
// Calling sscanf once per number costs the length of the whole remaining text
// each time (glibc measures the string before it scans), which makes a long
// path or points attribute quadratic; this cursor only ever looks at the
// characters it consumes plus one.
//
// Each read either succeeds and moves the cursor past what the directive
// consumed, or fails and leaves the cursor where it was. A pattern such as
// "%f %f %n" is a sequence of reads that stops at the first failing one;
// position() after the last read is what %n stores.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

class drawlet_scanner {
public:
    // Starts at the beginning of `text`, which must stay NUL-terminated and alive.
    explicit drawlet_scanner(const char* text)
        : start_(text)
        , cursor_(text)
    {
    }

    // The text from the cursor on.
    const char* position() const { return cursor_; }
    // Characters consumed since the start (what %n stores).
    std::size_t consumed() const { return static_cast<std::size_t>(cursor_ - start_); }
    // True when the cursor stands on the terminating NUL.
    bool at_end() const { return *cursor_ == '\0'; }

    // Moves the cursor back to `position`, which it passed before (a pattern
    // that fails part way gives up what it consumed).
    void rewind(const char* position) { cursor_ = position; }

    // A blank in a format: skips any white space (none included); never fails.
    void skip_space();
    // A literal character of a format: matches it exactly, no white space skipped.
    [[nodiscard]] bool literal(char c);
    // A run of literal characters (a keyword such as "translate").
    [[nodiscard]] bool literal(std::string_view text);
    // %% : skips white space, then matches '%'.
    [[nodiscard]] bool percent();
    // %1[set] : exactly one character from `set`, no white space skipped.
    [[nodiscard]] bool one_of(std::string_view set, char* out);

    // %f into a float: skips white space, gathers the longest run glibc would
    // gather (sign, digits, one point, exponent letter with optional sign and
    // digits; hexadecimal after 0x with p exponent; inf, infinity, nan in any
    // case) and converts it with strtof. The run may be longer than the number
    // ("1e" and "100e" of "100ergs" are consumed whole).
    [[nodiscard]] bool real(float* out);
    // %u : skips white space, optional sign, decimal digits; the value is that
    // of strtoul (64-bit, saturating, negated for '-') truncated to 32 bits.
    [[nodiscard]] bool unsigned_decimal(std::uint32_t* out);
    // %Nx with a field width of `width` (at least 1): skips white space (not
    // counted), then at most `width` characters of sign, "0x" prefix and
    // hexadecimal digits, each counted in the width.
    [[nodiscard]] bool hex(unsigned width, std::uint32_t* out);

private:
    const char* start_;
    const char* cursor_;
};

// True for the white space of the C locale: space, \t, \n, \v, \f, \r.
inline bool drawlet_is_space(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

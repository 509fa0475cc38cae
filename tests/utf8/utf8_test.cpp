// Tests of the UTF-8 utilities: decoding, counting and stepping.

// The header under test comes first: it must compile on its own.
#include "utf8/utf8.h"

#include <gtest/gtest.h>

#include <string>

#include "memory/memory.h"

namespace {

struct decode_case {
    const char* name;
    std::string bytes;
    utf8_result expected;
    std::uint32_t code_point; // when UTF8_OK
    std::size_t length; // when UTF8_OK
};

/*
 * utf8_to_ucs4 over every sequence class, the over-long, surrogate and
 * U+FFFE/U+FFFF rules, truncated sequences, bad continuation bytes, invalid
 * first bytes and values beyond U+10FFFF (accepted up to six bytes). Only the
 * first character of the bytes is decoded; trailing bytes are left alone.
 */
TEST(utf8_to_ucs4, decodes_table_of_sequences)
{
    const decode_case cases[] = {
        { "ascii", "A", UTF8_OK, 0x41, 1 },
        { "nul byte", std::string("\0x", 2), UTF8_OK, 0, 1 },
        { "two bytes", "\xC3\xA9", UTF8_OK, 0xE9, 2 },
        { "smallest two", "\xC2\x80", UTF8_OK, 0x80, 2 },
        { "three bytes", "\xE2\x82\xAC", UTF8_OK, 0x20AC, 3 },
        { "smallest three", "\xE0\xA0\x80", UTF8_OK, 0x800, 3 },
        { "before surrogates", "\xED\x9F\xBF", UTF8_OK, 0xD7FF, 3 },
        { "after surrogates", "\xEE\x80\x80", UTF8_OK, 0xE000, 3 },
        { "U+FFFD", "\xEF\xBF\xBD", UTF8_OK, 0xFFFD, 3 },
        { "four bytes", "\xF0\x9F\x98\x80", UTF8_OK, 0x1F600, 4 },
        { "0x110000 accepted", "\xF4\x90\x80\x80", UTF8_OK, 0x110000, 4 },
        { "five bytes", "\xF8\x88\x80\x80\x80", UTF8_OK, 0x200000, 5 },
        { "six bytes max", "\xFD\xBF\xBF\xBF\xBF\xBF", UTF8_OK, 0x7FFFFFFF, 6 },
        { "trailing bytes ignored", "a\x80", UTF8_OK, 0x61, 1 },
        { "overlong NUL", "\xC0\x80", UTF8_INVALID, 0, 0 },
        { "overlong two", "\xC1\xBF", UTF8_INVALID, 0, 0 },
        { "overlong three", "\xE0\x9F\xBF", UTF8_INVALID, 0, 0 },
        { "overlong four", "\xF0\x8F\xBF\xBF", UTF8_INVALID, 0, 0 },
        { "overlong five", "\xF8\x87\xBF\xBF\xBF", UTF8_INVALID, 0, 0 },
        { "overlong six", "\xFC\x83\xBF\xBF\xBF\xBF", UTF8_INVALID, 0, 0 },
        { "surrogate low end", "\xED\xA0\x80", UTF8_INVALID, 0, 0 },
        { "surrogate high end", "\xED\xBF\xBF", UTF8_INVALID, 0, 0 },
        { "U+FFFE", "\xEF\xBF\xBE", UTF8_INVALID, 0, 0 },
        { "U+FFFF", "\xEF\xBF\xBF", UTF8_INVALID, 0, 0 },
        { "continuation first", "\x80", UTF8_INVALID, 0, 0 },
        { "0xFE first", "\xFE\x80", UTF8_INVALID, 0, 0 },
        { "0xFF first", "\xFF", UTF8_INVALID, 0, 0 },
        { "truncated three", "\xE2\x82", UTF8_NEED_DATA, 0, 0 },
        { "truncated six", "\xFC\x80\x80", UTF8_NEED_DATA, 0, 0 },
        { "bad third byte", "\xE2\x82\x41", UTF8_INVALID, 0, 0 },
        { "bad second byte", "\xC3\xC3", UTF8_INVALID, 0, 0 },
        { "empty", "", UTF8_NEED_DATA, 0, 0 },
    };
    for (const decode_case& c : cases) {
        std::uint32_t code_point = 0xDEADBEEF;
        std::size_t length = 99;
        EXPECT_EQ(utf8_to_ucs4(c.bytes.data(), c.bytes.size(), &code_point, &length), c.expected) << c.name;
        if (c.expected == UTF8_OK) {
            EXPECT_EQ(code_point, c.code_point) << c.name;
            EXPECT_EQ(length, c.length) << c.name;
        } else {
            // Out-parameters are written only on success.
            EXPECT_EQ(code_point, 0xDEADBEEF) << c.name;
            EXPECT_EQ(length, 99u) << c.name;
        }
    }
}

/*
 * Every operation refuses missing pointers with UTF8_BAD_PARAMETER, and
 * none of them allocates.
 */
TEST(utf8, missing_pointers_and_no_allocation)
{
    const std::uint64_t allocations = memory_allocation_count();
    std::uint32_t c;
    std::size_t n;
    EXPECT_EQ(utf8_to_ucs4(nullptr, 1, &c, &n), UTF8_BAD_PARAMETER);
    EXPECT_EQ(utf8_to_ucs4("a", 1, nullptr, &n), UTF8_BAD_PARAMETER);
    EXPECT_EQ(utf8_to_ucs4("a", 1, &c, nullptr), UTF8_BAD_PARAMETER);
    EXPECT_EQ(utf8_to_ucs4(nullptr, 0, &c, &n), UTF8_BAD_PARAMETER);
    EXPECT_EQ(utf8_length(nullptr, 0, &n), UTF8_BAD_PARAMETER);
    EXPECT_EQ(utf8_length("a", 1, nullptr), UTF8_BAD_PARAMETER);
    EXPECT_EQ(utf8_char_byte_length(nullptr, &n), UTF8_BAD_PARAMETER);
    EXPECT_EQ(utf8_char_byte_length("a", nullptr), UTF8_BAD_PARAMETER);
    EXPECT_EQ(utf8_prev(nullptr, 1, &n), UTF8_BAD_PARAMETER);
    EXPECT_EQ(utf8_prev("a", 1, nullptr), UTF8_BAD_PARAMETER);
    EXPECT_EQ(utf8_next(nullptr, 1, 0, &n), UTF8_BAD_PARAMETER);
    EXPECT_EQ(utf8_next("a", 1, 0, nullptr), UTF8_BAD_PARAMETER);
    EXPECT_EQ(utf8_length("a\xC3\xA9", 3, &n), UTF8_OK);
    EXPECT_EQ(memory_allocation_count(), allocations);
}

struct length_case {
    const char* name;
    std::string bytes;
    utf8_result expected;
    std::size_t count;
};

/*
 * utf8_length counts by first bytes only: a final sequence that runs past the
 * end counts as one character, embedded zero bytes count, and a continuation
 * byte or 0xFE/0xFF where a character starts is UTF8_INVALID.
 */
TEST(utf8_length, counts_by_first_bytes)
{
    const length_case cases[] = {
        { "empty", "", UTF8_OK, 0 },
        { "ascii", "abc", UTF8_OK, 3 },
        { "mixed", "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", UTF8_OK, 4 },
        { "embedded zero", std::string("a\0b", 3), UTF8_OK, 3 },
        { "final E2 alone", "ab\xE2", UTF8_OK, 3 },
        { "final six-byte head", "\xFC", UTF8_OK, 1 },
        { "following bytes not inspected", "\xC3\x41z", UTF8_OK, 2 },
        { "starts with continuation",
            "\x80"
            "abc",
            UTF8_INVALID, 0 },
        { "continuation later", "ab\xBF", UTF8_INVALID, 0 },
        { "0xFE", "a\xFE", UTF8_INVALID, 0 },
        { "0xFF", "\xFF", UTF8_INVALID, 0 },
    };
    for (const length_case& c : cases) {
        std::size_t count = 12345;
        EXPECT_EQ(utf8_length(c.bytes.data(), c.bytes.size(), &count), c.expected) << c.name;
        EXPECT_EQ(count, c.expected == UTF8_OK ? c.count : 12345u) << c.name;
    }
}

/*
 * utf8_char_byte_length reads the first byte only: class lengths 1 to 6,
 * 1 for a continuation byte and 6 for 0xFE/0xFF (no validation). Checked at
 * both ends of every class.
 */
TEST(utf8_char_byte_length, table_by_first_byte)
{
    const struct {
        unsigned char first;
        std::size_t length;
    } cases[] = {
        { 0x00, 1 },
        { 0x7F, 1 },
        { 0x80, 1 },
        { 0xBF, 1 },
        { 0xC0, 2 },
        { 0xDF, 2 },
        { 0xE0, 3 },
        { 0xEF, 3 },
        { 0xF0, 4 },
        { 0xF7, 4 },
        { 0xF8, 5 },
        { 0xFB, 5 },
        { 0xFC, 6 },
        { 0xFD, 6 },
        { 0xFE, 6 },
        { 0xFF, 6 },
    };
    for (const auto& c : cases) {
        const char byte = static_cast<char>(c.first);
        std::size_t length = 0;
        EXPECT_EQ(utf8_char_byte_length(&byte, &length), UTF8_OK);
        EXPECT_EQ(length, c.length) << "first byte " << int(c.first);
    }
}

/*
 * utf8_prev steps back over continuation bytes to the start of the previous
 * character, stays at 0 from 0, and stops at 0 when only continuation bytes
 * precede.
 */
TEST(utf8_prev, steps_back_to_character_start)
{
    const std::string text = "a\xC3\xA9\xE2\x82\xAC"; // a, e-acute (1..2), euro (3..5)
    const struct {
        std::size_t offset;
        std::size_t previous;
    } cases[] = { { 0, 0 }, { 1, 0 }, { 3, 1 }, { 2, 1 }, { 6, 3 }, { 5, 3 }, { 4, 3 } };
    for (const auto& c : cases) {
        std::size_t previous = 99;
        EXPECT_EQ(utf8_prev(text.data(), c.offset, &previous), UTF8_OK);
        EXPECT_EQ(previous, c.previous) << "from " << c.offset;
    }
    std::size_t previous = 99;
    EXPECT_EQ(utf8_prev("\x80\x80\x80", 3, &previous), UTF8_OK);
    EXPECT_EQ(previous, 0u);
    EXPECT_EQ(utf8_prev("a\xC3\xA9", 3, &previous), UTF8_OK);
    EXPECT_EQ(previous, 1u);
}

/*
 * utf8_next steps to the next character start; from inside a sequence it
 * moves to the start of the next character; from the last character it
 * returns the byte length; an offset at or past the end is UTF8_BAD_PARAMETER
 * and leaves the out-parameter alone.
 */
TEST(utf8_next, steps_forward)
{
    const std::string text = "a\xC3\xA9\xE2\x82\xAC"; // a, e-acute (1..2), euro (3..5)
    const struct {
        std::size_t offset;
        std::size_t next;
    } cases[] = { { 0, 1 }, { 1, 3 }, { 2, 3 }, { 3, 6 }, { 4, 6 }, { 5, 6 } };
    for (const auto& c : cases) {
        std::size_t next = 99;
        EXPECT_EQ(utf8_next(text.data(), text.size(), c.offset, &next), UTF8_OK);
        EXPECT_EQ(next, c.next) << "from " << c.offset;
    }
    std::size_t next = 99;
    EXPECT_EQ(utf8_next(text.data(), text.size(), text.size(), &next), UTF8_BAD_PARAMETER);
    EXPECT_EQ(utf8_next(text.data(), text.size(), text.size() + 5, &next), UTF8_BAD_PARAMETER);
    EXPECT_EQ(utf8_next("", 0, 0, &next), UTF8_BAD_PARAMETER);
    EXPECT_EQ(next, 99u);
    // A truncated final sequence: stepping stops at the end, never past it.
    EXPECT_EQ(utf8_next("\xE2\x82", 2, 0, &next), UTF8_OK);
    EXPECT_EQ(next, 2u);
}

} // namespace

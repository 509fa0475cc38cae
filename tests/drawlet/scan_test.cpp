// The formatted-input cursor against the C library itself: every text of a
// table, and a few thousand generated texts, are read with glibc's sscanf and
// with the cursor driven by the same format, and the two must agree on the
// number of conversions, every stored value (floats bit for bit) and %n.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "drawlet/scan.h"

namespace {

// What one run of a format produced: conversions, stored values and %n.
struct scan_result {
    int conversions = 0;
    std::vector<std::uint32_t> values; // float bits, unsigned values or the set character
    long consumed = -1; // %n, or -1 when not reached
};

// Drives the cursor through a format made of the directives the library
// uses: blanks, literals, %f, %u, %Nx, %1[set], %% and %n.
scan_result run_cursor(const char* text, const char* format)
{
    scan_result result;
    drawlet_scanner scanner(text);
    for (const char* f = format; *f != '\0';) {
        if (*f == ' ') {
            scanner.skip_space();
            ++f;
            continue;
        }
        if (*f != '%') {
            if (!scanner.literal(*f))
                return result;
            ++f;
            continue;
        }
        ++f;
        if (*f == '%') {
            if (!scanner.percent())
                return result;
            ++f;
        } else if (*f == 'n') {
            result.consumed = static_cast<long>(scanner.consumed());
            ++f;
        } else if (*f == 'f') {
            float v;
            if (!scanner.real(&v))
                return result;
            std::uint32_t bits;
            std::memcpy(&bits, &v, 4);
            result.values.push_back(bits);
            ++result.conversions;
            ++f;
        } else if (*f == 'u') {
            std::uint32_t v;
            if (!scanner.unsigned_decimal(&v))
                return result;
            result.values.push_back(v);
            ++result.conversions;
            ++f;
        } else if (*f >= '1' && *f <= '9' && f[1] == 'x') {
            std::uint32_t v;
            if (!scanner.hex(static_cast<unsigned>(*f - '0'), &v))
                return result;
            result.values.push_back(v);
            ++result.conversions;
            f += 2;
        } else if (f[0] == '1' && f[1] == '[') {
            const char* close = std::strchr(f + 2, ']');
            char c;
            if (!scanner.one_of(std::string_view(f + 2, static_cast<std::size_t>(close - (f + 2))), &c))
                return result;
            result.values.push_back(static_cast<unsigned char>(c));
            ++result.conversions;
            f = close + 1;
        } else {
            ADD_FAILURE() << "unsupported directive in " << format;
            return result;
        }
    }
    return result;
}

// Runs sscanf with the same format, handing it one slot per assigning
// directive in order (and the %n slot where it stands).
scan_result run_sscanf(const char* text, const char* format)
{
    union slot {
        float f;
        unsigned u;
        char set[2];
        int n;
    };
    slot slots[12];
    std::memset(slots, 0, sizeof slots);
    std::vector<char> kinds;
    for (const char* f = format; *f != '\0'; ++f) {
        if (*f != '%')
            continue;
        ++f;
        if (*f == '%')
            continue;
        while (*f >= '0' && *f <= '9')
            ++f;
        if (*f == '[')
            f = std::strchr(f, ']');
        kinds.push_back(*f);
    }
    for (std::size_t i = 0; i < kinds.size(); ++i)
        if (kinds[i] == 'n')
            slots[i].n = -1;
    int r = std::sscanf(text, format, &slots[0], &slots[1], &slots[2], &slots[3], &slots[4], &slots[5],
        &slots[6], &slots[7], &slots[8], &slots[9], &slots[10], &slots[11]);
    scan_result result;
    result.conversions = r < 0 ? 0 : r; // the cursor does not tell end of input apart
    int stored = 0;
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        if (kinds[i] == 'n') {
            result.consumed = slots[i].n;
            continue;
        }
        if (stored == result.conversions)
            continue;
        ++stored;
        if (kinds[i] == 'f') {
            std::uint32_t bits;
            std::memcpy(&bits, &slots[i].f, 4);
            result.values.push_back(bits);
        } else if (kinds[i] == '[') {
            result.values.push_back(static_cast<unsigned char>(slots[i].set[0]));
        } else {
            result.values.push_back(slots[i].u);
        }
    }
    return result;
}

void expect_same(const char* text, const char* format)
{
    scan_result ours = run_cursor(text, format);
    scan_result libc = run_sscanf(text, format);
    EXPECT_EQ(ours.conversions, libc.conversions) << "text \"" << text << "\" format \"" << format << "\"";
    EXPECT_EQ(ours.values, libc.values) << "text \"" << text << "\" format \"" << format << "\"";
    EXPECT_EQ(ours.consumed, libc.consumed) << "text \"" << text << "\" format \"" << format << "\"";
}

const char* const formats[] = {
    "%f%n",
    "%f %f %n",
    "%f %f %f %n",
    "%u%n",
    "%u,%u,%u%n",
    "%1x%1x%1x%n",
    "%2x%2x%2x%n",
    "%3x%n",
    "%f%%,%f%%,%f%%%n",
    " %1[MmLl] %f %f %n",
    " %1[Zz] %n",
    "translate (%f %f) %n",
    "translate (%f) %n",
    "%f,%f,%f,%f%n",
};

const char* const texts[] = {
    "",
    "   ",
    "8",
    " \t\n\v\f\r8",
    "1e",
    "100ergs",
    "1e+",
    "1e-",
    "5.e",
    "1e 2",
    "1.00000005960464477550",
    "inf",
    "INF",
    "infinity",
    "InFiNiTy",
    "infin",
    "infi",
    "i",
    "in",
    "infx",
    "-inf",
    "+infinity5",
    "nan",
    "NaN",
    "nan(123)",
    "n",
    "na",
    "-nan",
    "0x1p3",
    "0X1P3",
    "0x1P-2",
    "0x.8",
    "0x1.8p1",
    "0x1p",
    "0x1p+",
    "0x",
    "0xg",
    "-0x",
    "+0x",
    "0x.",
    "-0x.",
    "0xp",
    "-0xp1",
    "0xe",
    "0xep",
    "0x1e+5",
    "+.5",
    "-.5",
    "-",
    "+",
    ".",
    "-.",
    "e5",
    ".e5",
    "-e1",
    "5.",
    "1..5",
    "1.5.5",
    "1e5e5",
    "00012",
    "-0",
    "1e400",
    "3.4028235e38",
    "3.4028236e38",
    "1e-46",
    "1.4e-45",
    "7.006e-46",
    "1,5",
    "1x",
    "10 ",
    "10 20   ",
    "-3",
    "+3",
    "4294967295",
    "4294967296",
    "4294967297",
    "99999999999999999999",
    "18446744073709551616",
    "-4294967297",
    "-18446744073709551615",
    "-18446744073709551616",
    "0x10",
    "010",
    "- 3",
    " 5",
    "255 ,0,0)",
    "255, 0, 0)",
    "255,0,0)",
    "0x1234",
    "0X0X0X",
    "-51234",
    "+f1234",
    "-f-f-f",
    "5g1234",
    "12345g",
    "gg0000",
    "f 0 00",
    "  1234",
    "-80",
    "+80",
    "f8g",
    "0x1",
    " 12",
    "50 %,0%,0%)",
    "50% ,0%,0%)",
    "100%,0%,0%)",
    "inf%,nan%,1e%)",
    "M 10 20",
    "m10-20L5",
    " l 1e2 3e",
    "Z",
    " z  M",
    "translate (5) ",
    "translate(5 )",
    "translate\t(5)",
    "translate(10 20)x",
    "translate(1e)",
    "1,2,3,4",
    "1e1e1e1e",
    "0.0000000000000000000000000000000000000000000000000000000000000000000000000000000000000001e90",
    "123456789012345678901234567890123456789012345678901234567890123456789012345678901234567890",
};

} // namespace

/* Every table text read with every format gives what sscanf gives: the
   gathering of %f (1e, 100ergs, inf/nan, hexadecimal), %u wrapping, %Nx
   widths that count a sign or 0x, white space, %% and literals, and %n. */
TEST(DrawletScan, TableAgreesWithSscanf)
{
    for (const char* format : formats)
        for (const char* text : texts)
            expect_same(text, format);
}

/* Texts generated from the characters that matter to number syntax agree
   with sscanf too, which probes combinations no table lists. */
TEST(DrawletScan, GeneratedTextsAgreeWithSscanf)
{
    const char alphabet[] = "0123456789+-.eExXpPinfatyNIF ,%()\t";
    std::mt19937 random(20150105);
    for (int i = 0; i < 4000; ++i) {
        std::string text;
        std::size_t length = random() % 10;
        for (std::size_t k = 0; k < length; ++k)
            text.push_back(alphabet[random() % (sizeof alphabet - 1)]);
        for (const char* format : formats)
            expect_same(text.c_str(), format);
        if (HasFailure())
            return;
    }
}

/* Decimal numbers of every shape (up to ten digits, a point anywhere, an
   exponent or none, a sign or none) convert to exactly the float sscanf
   gives, whether or not they take the short conversion path. */
TEST(DrawletScan, DecimalNumbersRoundLikeSscanf)
{
    std::mt19937 random(90);
    for (int i = 0; i < 200000; ++i) {
        std::string text;
        int sign = random() % 3;
        if (sign == 1)
            text += '-';
        else if (sign == 2)
            text += '+';
        int digits = 1 + random() % 10;
        int point = random() % (digits + 2);
        for (int k = 0; k < digits; ++k) {
            if (k == point)
                text += '.';
            text += static_cast<char>('0' + random() % 10);
        }
        if (random() % 3 == 0)
            text += "e" + std::to_string(static_cast<int>(random() % 31) - 15);
        expect_same(text.c_str(), "%f%n");
        if (HasFailure())
            return;
    }
}

/* A failed read leaves the cursor where it was, so the next pattern can be
   tried from the same place; at_end and consumed report the position. */
TEST(DrawletScan, FailedReadLeavesCursor)
{
    drawlet_scanner scanner("  x");
    float f;
    EXPECT_FALSE(scanner.real(&f));
    EXPECT_EQ(scanner.consumed(), 0u);
    scanner.skip_space();
    EXPECT_EQ(scanner.consumed(), 2u);
    EXPECT_FALSE(scanner.literal("xy"));
    EXPECT_EQ(scanner.consumed(), 2u);
    EXPECT_TRUE(scanner.literal('x'));
    EXPECT_TRUE(scanner.at_end());
}

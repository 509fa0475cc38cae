// Tests of the test-side DR2D decoder itself: it must reject every kind of
// malformed framing, or writer tests could pass on broken files.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/dr2d_decoder.h"

namespace {

std::vector<std::uint8_t> bytes_of(const std::string& s)
{
    return std::vector<std::uint8_t>(s.begin(), s.end());
}

// Each cast keeps the low eight bits of its shift, high byte first: 100 becomes 00 00 00 64 in
// hex.
std::string be32(std::uint32_t v)
{
    return std::string { char(v >> 24), char(v >> 16), char(v >> 8), char(v) };
}

// The length field counts the data without the pad byte: "NAME" with "abc" stores 3 but takes 12
// bytes. Passing false for pad leaves an odd chunk unpadded, to build a malformed one.
std::string chunk(const std::string& id, const std::string& data, bool pad = true)
{
    std::string c = id + be32(std::uint32_t(data.size())) + data;
    if (pad && data.size() % 2 != 0)
        c += '\0';
    return c;
}

// The form type is part of the data, so an empty body still gives a length of 4.
std::string form(const std::string& body)
{
    return chunk("FORM", "DR2D" + body);
}

} // namespace

/*
 * Well-formed input decodes; each malformed variant is rejected with a reason.
 */
TEST(Dr2dDecoder, RejectsMalformedFraming)
{
    const std::string attr14(14, '\0');
    // 38 is 4 for the form type, 12 for the padded NAME and 22 for the ATTR with its 8-byte
    // header.
    EXPECT_EQ(dr2d_text(bytes_of(form(chunk("NAME", "abc") + chunk("ATTR", attr14)))),
        "FORM 38 DR2D\nNAME 3 \"abc\"\nATTR 14 filltype=0 join=0 dash=0 arrow=0 fill=0 edge=0 layer=0 "
        "thick=0\n");
    // Unknown chunks and nested groups are shown, with their content indented.
    EXPECT_EQ(dr2d_text(bytes_of(form(chunk("XTRA", "12") + chunk("FORM", "SUBF" + chunk("NAME", "n"))))),
        "FORM 36 DR2D\nXTRA 2\nFORM 14 SUBF\n  NAME 1 \"n\"\n");

    // Each case should break one rule while the framing around it stays valid. In the missing pad
    // case the inner NAME makes the FORM data 15 bytes, and the outer chunk call still pads the
    // FORM itself. Strings with zero bytes are given an explicit length, since a plain literal
    // would end at the first zero. The polygon cases miss in both directions: a count of 2 needs
    // 18 bytes but gets 10, and a count of 1 needs 10 but gets 18.
    struct bad_case {
        const char* what;
        std::string bytes;
    } cases[] = {
        { "not a FORM", chunk("LIST", "DR2D") },
        { "too short", "FORM" },
        { "length overruns the file", "FORM" + be32(100) + "DR2D" },
        { "child overruns the FORM", form("NAME" + be32(50) + "abc") },
        { "missing pad byte", chunk("FORM", "DR2D" + chunk("NAME", "abc", false)) },
        { "non-zero pad byte", form("NAME" + be32(3) + "abc" + "x") },
        { "bytes after the FORM", form("") + "xx" },
        { "ATTR of 13 bytes", form(chunk("ATTR", std::string(13, '\0'))) },
        { "DRHD of 12 bytes", form(chunk("DRHD", std::string(12, '\0'))) },
        { "CMAP not of triples", form(chunk("CMAP", std::string(4, '\0'))) },
        { "DASH count beyond its length", form(chunk("DASH", std::string("\0\1\0\1", 4))) },
        { "polygon count beyond its length",
            form(chunk("CPLY", std::string("\0\2", 2) + std::string(8, '\0'))) },
        { "polygon count short of its length",
            form(chunk("OPLY", std::string("\0\1", 2) + std::string(16, '\0'))) },
        { "STXT count beyond its length",
            form(chunk("STXT", std::string(22, '\0') + std::string("\0\5", 2) + "abc")) },
        { "FONS without its header", form(chunk("FONS", "ab")) },
        { "bad identifier", form(std::string("NA\1E") + be32(0)) },
        { "truncated chunk header", form("NAME") },
    };
    for (const bad_case& c : cases) {
        const dr2d_decoding decoding = dr2d_decode(bytes_of(c.bytes));
        EXPECT_FALSE(decoding.ok) << c.what << "\n" << decoding.text;
        // A rejection must also carry a reason, because other tests print this text when a
        // decoding fails.
        EXPECT_FALSE(decoding.error.empty()) << c.what;
    }
}

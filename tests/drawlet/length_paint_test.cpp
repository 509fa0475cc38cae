// Lengths (units, the prefix rule, percentages against the reference size)
// and the paint reader (attributes, then style declarations).
#include <gtest/gtest.h>

#include <cmath>

#include "drawlet/handlers.h"

namespace {

struct length_case {
    const char* text;
    std::int32_t reference;
    float expected;
};

const length_case lengths[] = {
    { "10", 0, 10 },
    { "10px", 0, 10 },
    { "1in", 0, 90 },
    { "2.54cm", 0, 90 },
    { "25.4mm", 0, 90 },
    { "1mm", 0, 3.543307f },
    { "12pt", 0, 15 },
    { "1pc", 0, 15 },
    { "2em", 0, 40 },
    { "3ex", 0, 30 },
    { "10%", 200, 20 },
    { "33.3%", 200, 0x1.0a6666p+6f }, // 66.6 in double precision, rounded once
    { "-5", 0, -5 },
    { "+.5px", 0, 0.5f },
    // The unit is decided on its first two characters only.
    { "10pxfoo", 0, 10 },
    { "3inches", 0, 270 },
    { "5pxx", 0, 5 },
    // Everything the prefix rule or the unit table rejects reads as 0.
    { "1e2", 0, 0 },
    { "5PX", 0, 0 },
    { " 5", 0, 0 },
    { "5 ", 0, 0 },
    { "", 0, 0 },
    { "5p", 0, 0 },
    { "5q", 0, 0 },
    { "-", 0, 0 },
    // (float)atof rounds twice: through double, then to float.
    { "1.00000005960464477550", 0, 1.0f },
};

} // namespace

/* Each length of the table in user units (90 per inch). */
TEST(DrawletLength, TableOfLengths)
{
    for (const length_case& c : lengths)
        EXPECT_EQ(drawlet_parse_length(c.text, c.reference), c.expected) << "\"" << c.text << "\"";
}

/* Lengths the C library reads as infinite or not a number stay so, without
   trouble (their consumers convert through the defined float-to-int rule). */
TEST(DrawletLength, NonFinite)
{
    EXPECT_TRUE(std::isinf(drawlet_parse_length("inf", 0))); // unit "in" of "inf": x 90
    EXPECT_TRUE(std::isinf(drawlet_parse_length("-infinity", 0)));
    EXPECT_EQ(drawlet_parse_length("1e400", 0), 0); // prefix "1", unit "e4"
}

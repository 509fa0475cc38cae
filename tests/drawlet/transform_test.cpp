// Transform lists: the nine item forms, composition on the right, the
// single/double precision of angles and rotate offsets, and where a list ends.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "drawlet/handlers.h"

namespace {

struct matrix6 {
    float a, b, c, d, e, f;
};

constexpr matrix6 identity = { 1, 0, 0, 1, 0, 0 };

matrix6 parse(const char* text, matrix6 start = identity)
{
    std::string copy = text;
    matrix6 m = start;
    drawlet_parse_transform(copy.data(), &m.a, &m.b, &m.c, &m.d, &m.e, &m.f);
    return m;
}

struct transform_case {
    const char* text;
    matrix6 start;
    matrix6 expected;
};

// cos, sin and tan of the single-precision radian values, rounded to float.
constexpr float cos90 = -0x1.777a5cp-25f; // -4.371139e-08
constexpr float cos45 = 0x1.6a09e6p-1f;
constexpr float cos30 = 0x1.bb67aep-1f;

const transform_case cases[] = {
    { "", identity, identity },
    { "translate(10,20)", identity, { 1, 0, 0, 1, 10, 20 } },
    { "translate(10 20)", identity, { 1, 0, 0, 1, 10, 20 } },
    { "translate (10 , 20)", identity, { 1, 0, 0, 1, 10, 20 } },
    { "translate\t(10\n20)", identity, { 1, 0, 0, 1, 10, 20 } },
    { "translate(5)", identity, { 1, 0, 0, 1, 5, 0 } },
    { "scale(2)", identity, { 2, 0, 0, 2, 0, 0 } },
    { "scale(2 3)", identity, { 2, 0, 0, 3, 0, 0 } },
    { "matrix(1 2 3 4 5 6)", identity, { 1, 2, 3, 4, 5, 6 } },
    { "matrix(1,2,3,4,5,6)", { 2, 0, 0, 2, 10, 10 }, { 2, 4, 6, 8, 20, 22 } },
    { "matrix(1 2 3)", identity, identity },
    // Nothing is snapped: cos(90 degrees) stays the float of the computed value.
    { "rotate(90)", identity, { cos90, 1, -1, cos90, 0, 0 } },
    { "rotate(90 10 10)", identity, { cos90, 1, -1, cos90, 20, 0x1.d558f4p-22f } },
    // The rotate offsets are formed in double precision from the double cosine and sine.
    { "rotate(30 5 7)", identity, { cos30, 0.5f, -0.5f, cos30, 0x1.0adf34p+2f, -0x1.8feae4p+0f } },
    { "rotate(45)", identity, { cos45, cos45, -cos45, cos45, 0, 0 } },
    { "skewX(45)", identity, { 1, 0, 1, 1, 0, 0 } },
    { "skewY(45)", identity, { 1, 1, 0, 1, 0, 0 } },
    { "skewX(30)", identity, { 1, 0, 0x1.279a74p-1f, 1, 0, 0 } },
    // Order of composition: each item acts inside those before it.
    { "translate(10 20) scale(2)", identity, { 2, 0, 0, 2, 10, 20 } },
    { "scale(2) translate(10 20)", identity, { 2, 0, 0, 2, 20, 40 } },
    { "translate(1)translate(2)", identity, { 1, 0, 0, 1, 3, 0 } },
    { "translate(1) ,scale(2)", identity, { 2, 0, 0, 2, 1, 0 } },
    { "translate(1 2)", { 2, 0, 0, 3, 5, 5 }, { 2, 0, 0, 3, 7, 11 } },
    // Keywords stand at the position with their exact case.
    { "Translate(1)", identity, identity },
    { " translate(1)", identity, identity },
    { "translate(10) foo(3) scale(2)", identity, { 1, 0, 0, 1, 10, 0 } },
    { "translate(10) Scale(2)", identity, { 1, 0, 0, 1, 10, 0 } },
    // Accepted without reaching the end of the form: composed, then the list ends.
    { "rotate(45 10) scale(2)", identity, { cos45, cos45, -cos45, cos45, 0, 0 } },
    { "translate(10px) scale(2)", identity, { 1, 0, 0, 1, 10, 0 } },
    { "translate(1 2 3) scale(2)", identity, { 1, 0, 0, 1, 1, 2 } },
    { "rotate( 45 ) scale(2)", identity, { cos45, cos45, -cos45, cos45, 0, 0 } },
    { "translate(5 )scale(2)", identity, { 1, 0, 0, 1, 5, 0 } },
    { "translate(5", identity, { 1, 0, 0, 1, 5, 0 } },
    { "scale(2 3", identity, { 2, 0, 0, 3, 0, 0 } },
    { "translate(", identity, identity },
    // The number syntax is that of formatted input.
    { "translate(1e1 0x10)", identity, { 1, 0, 0, 1, 10, 16 } },
    { "translate(1e)", identity, { 1, 0, 0, 1, 1, 0 } },
};

bool same(float x, float y)
{
    return std::memcmp(&x, &y, sizeof x) == 0 || (std::isnan(x) && std::isnan(y));
}

} // namespace

/* Each list of the table composes onto its start matrix to exactly the
   expected six floats (bit for bit). */
TEST(DrawletTransform, TableOfLists)
{
    for (const transform_case& t : cases) {
        matrix6 m = parse(t.text, t.start);
        const float got[6] = { m.a, m.b, m.c, m.d, m.e, m.f };
        const float want[6]
            = { t.expected.a, t.expected.b, t.expected.c, t.expected.d, t.expected.e, t.expected.f };
        for (int i = 0; i < 6; ++i)
            EXPECT_TRUE(same(got[i], want[i])) << "\"" << t.text << "\" field "
                                               << "abcdef"[i] << ": got " << got[i] << " want " << want[i];
    }
}

/* The parser rewrites every comma of the buffer it is given as a space. */
TEST(DrawletTransform, CommasBecomeSpaces)
{
    char text[] = "translate(1,2),scale(3 ,4)";
    float a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
    drawlet_parse_transform(text, &a, &b, &c, &d, &e, &f);
    EXPECT_STREQ(text, "translate(1 2) scale(3  4)");
    EXPECT_EQ(a, 3);
    EXPECT_EQ(d, 4);
}

/* Infinite and NaN numbers compose without trouble; the values simply
   propagate (what consumes them downstream must cope). */
TEST(DrawletTransform, NonFiniteNumbersPropagate)
{
    matrix6 m = parse("scale(inf)");
    EXPECT_TRUE(std::isinf(m.a));
    EXPECT_TRUE(std::isnan(m.c)); // inf x 0
    m = parse("translate(nan 1)");
    EXPECT_TRUE(std::isnan(m.e));
}

/* A long list is read item after item in one pass: 20,000 translations. */
TEST(DrawletTransform, LongList)
{
    std::string text;
    for (int i = 0; i < 20000; ++i)
        text += "translate(1 0) ";
    matrix6 m = parse(text.c_str());
    EXPECT_EQ(m.e, 20000);
}

// Path data: every command with its repetition, relative coordinates,
// reflected control points, the raising of quadratics, arcs as lines, the
// failure message, and growth of the array for compact commands.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "drawlet/handlers.h"
#include "support/memory_sweep.h"

namespace {

constexpr float M = drawlet_PATH_MOVE;
constexpr float Z = drawlet_PATH_CLOSE;
constexpr float L = drawlet_PATH_LINE;
constexpr float C = drawlet_PATH_BEZIER;

struct parsed {
    std::vector<float> floats;
    std::string message; // what went to standard error
};

parsed parse(const char* d)
{
    std::string text = d;
    drawlet_path_builder path;
    testing::internal::CaptureStderr();
    drawlet_code code = drawlet_parse_path_data(text.data(), &path);
    parsed result;
    result.message = testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, drawlet_OK);
    result.floats.assign(path.data(), path.data() + path.length());
    return result;
}

struct path_case {
    const char* d;
    std::vector<float> expected;
    const char* message; // expected standard error, "" for none
};

const path_case cases[] = {
    { "M 10 20", { M, 10, 20 }, "" },
    { "M 10 20 Z", { M, 10, 20, Z }, "" },
    { "M 10 20 L 30 40", { M, 10, 20, L, 30, 40 }, "" },
    // A relative m first is taken from (0, 0); repeated pairs of m are
    // relative lines, each from the pair before.
    { "m 10 20 l 5 5", { M, 10, 20, L, 15, 25 }, "" },
    { "m 10 20 5 5 1 1", { M, 10, 20, L, 15, 25, L, 16, 26 }, "" },
    { "M 0 0 10 0 10 10", { M, 0, 0, L, 10, 0, L, 10, 10 }, "" },
    { "L 10 10", { L, 10, 10 }, "" },
    { "M 10 20 H 50 h 5", { M, 10, 20, L, 50, 20, L, 55, 20 }, "" },
    { "M 10 20 H 1 2 3", { M, 10, 20, L, 1, 20, L, 2, 20, L, 3, 20 }, "" },
    // Every repeated V number is a new y.
    { "M 10 20 V 30 40", { M, 10, 20, L, 10, 30, L, 10, 40 }, "" },
    { "M 10 20 v 5 5", { M, 10, 20, L, 10, 25, L, 10, 30 }, "" },
    // S after L takes the current point as its first control point.
    { "M 0 0 L 10 0 S 20 10 30 0", { M, 0, 0, L, 10, 0, C, 10, 0, 20, 10, 30, 0 }, "" },
    { "M 0 0 C 10 10 20 10 30 0 S 50 -10 60 0",
        { M, 0, 0, C, 10, 10, 20, 10, 30, 0, C, 40, -10, 50, -10, 60, 0 }, "" },
    { "M 0 0 C 10 10 20 10 30 0 s 20 -10 30 0",
        { M, 0, 0, C, 10, 10, 20, 10, 30, 0, C, 40, -10, 50, -10, 60, 0 }, "" },
    { "M 0 0 c 1 1 2 2 3 3 1 1 2 2 3 3", { M, 0, 0, C, 1, 1, 2, 2, 3, 3, C, 4, 4, 5, 5, 6, 6 }, "" },
    // Quadratics raised to cubics; T reflects the absolute control point.
    { "M0 0 Q30 30 60 0", { M, 0, 0, C, 20, 20, 40, 20, 60, 0 }, "" },
    { "M0 0 Q30 30 60 0 T120 0", { M, 0, 0, C, 20, 20, 40, 20, 60, 0, C, 80, -20, 100, -20, 120, 0 }, "" },
    { "M0 0 Q30 30 60 0 t60 0", { M, 0, 0, C, 20, 20, 40, 20, 60, 0, C, 80, -20, 100, -20, 120, 0 }, "" },
    { "M10 10 q30 30 60 0 T130 10", { M, 10, 10, C, 30, 30, 50, 30, 70, 10, C, 90, -10, 110, -10, 130, 10 },
        "" },
    // T after a command that is not a quadratic uses the current point.
    { "M0 0 L 30 0 T 60 0", { M, 0, 0, L, 30, 0, C, 30, 0, 40, 0, 60, 0 }, "" },
    // The raising multiplies by the double constants 1/3 and 2/3 and rounds
    // once; single-precision arithmetic would give -0x1.2b5554p+8.
    { "M-300 0 Q-299 0 0 0", { M, -300, 0, C, -0x1.2b5556p+8f, 0, -0x1.8eaaaap+7f, 0, 0, 0 }, "" },
    // Arcs: a line to the end point whatever the radii and flags.
    { "M0 0 A 5 5 0 1 1 10 10", { M, 0, 0, L, 10, 10 }, "" },
    { "M1 1 a 5 5 30 0 0 10 10 a 1 1 0 0 0 1 1", { M, 1, 1, L, 11, 11, L, 12, 12 }, "" },
    { "M0 0 a5 5 0 1110 10", { M, 0, 0 }, "parse failed at \"a5 5 0 1110 10\"\n" },
    // A lone trailing number fails with the rest of the text.
    { "M 10 10 20 20 5", { M, 10, 10, L, 20, 20 }, "parse failed at \"5\"\n" },
    { "M 0 0 X 1 1", { M, 0, 0 }, "parse failed at \"X 1 1\"\n" },
    { "M 0 0 L 1", { M, 0, 0 }, "parse failed at \"L 1\"\n" },
    // CLOSE leaves the current point where it is.
    { "M0 0 L10 0 Z l 5 5", { M, 0, 0, L, 10, 0, Z, L, 15, 5 }, "" },
    { "M0 0 L10 0 z z", { M, 0, 0, L, 10, 0, Z, Z }, "" },
    // Commas and white space mix freely, also right after a letter.
    { "M,10,20,L,30,40", { M, 10, 20, L, 30, 40 }, "" },
    { "M10,20L30-40", { M, 10, 20, L, 30, -40 }, "" },
    { "\n M10 20\tl\n1 1\n", { M, 10, 20, L, 11, 21 }, "" },
    // Numbers as formatted input reads them.
    { "M 1e 2", { M, 1, 2 }, "" },
    { "M 1e1 0x10", { M, 10, 16 }, "" },
    { "M.5.5", { M, 0.5f, 0.5f }, "" },
    { "", {}, "" },
};

} // namespace

/* Each path text of the table gives exactly the expected element list, and
   the failure message where reading stops. */
TEST(DrawletPathData, TableOfPaths)
{
    for (const path_case& c : cases) {
        parsed p = parse(c.d);
        EXPECT_EQ(p.floats, c.expected) << "d=\"" << c.d << "\"";
        EXPECT_EQ(p.message, c.message) << "d=\"" << c.d << "\"";
    }
}

/* Infinite and not-a-number coordinates are read as formatted input reads
   them and kept in the path. */
TEST(DrawletPathData, NonFiniteCoordinates)
{
    parsed p = parse("M inf -infinity L nan 1");
    ASSERT_EQ(p.floats.size(), 6u);
    EXPECT_TRUE(std::isinf(p.floats[1]) && p.floats[1] > 0);
    EXPECT_TRUE(std::isinf(p.floats[2]) && p.floats[2] < 0);
    EXPECT_TRUE(std::isnan(p.floats[4]));
}

/* Compact commands produce more floats than the text has characters: tens
   of thousands of h1 (three floats per two characters) convert whole. */
TEST(DrawletPathData, CompactCommandsGrowTheArray)
{
    std::string d = "M0 0";
    for (int i = 0; i < 50000; ++i)
        d += "h1";
    parsed p = parse(d.c_str());
    ASSERT_EQ(p.floats.size(), 3u + 3u * 50000u);
    EXPECT_EQ(p.floats.back(), 0);
    EXPECT_EQ(p.floats[p.floats.size() - 2], 50000);
}

/* Every allocation failure while the array grows gives drawlet_OUT_OF_MEMORY
   and leaks nothing. */
TEST(DrawletPathData, OutOfMemory)
{
    std::string d = "M0 0";
    for (int i = 0; i < 300; ++i)
        d += " t1 1";
    sweep_allocation_failures([&] {
        drawlet_path_builder path;
        drawlet_code code = drawlet_parse_path_data(d.data(), &path); // no commas: the text stays
        if (memory_fail_fired()) {
            EXPECT_EQ(code, drawlet_OUT_OF_MEMORY);
            return;
        }
        EXPECT_EQ(code, drawlet_OK);
        EXPECT_EQ(path.length(), 3u + 7u * 300u);
    });
}

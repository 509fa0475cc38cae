// The basic shapes through drawlet_parse: their paths in element
// coordinates mapped through the matrix, the circle constant and its
// precision, zero radii, the three error messages, percentages, points lists,
// paint and style reaching the shapes, and allocation failures.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "drawlet/drawlet.h"
#include "drawlet/handlers.h"
#include "support/memory_sweep.h"

namespace {

struct diagram_deleter {
    void operator()(drawlet_diagram* d) const { drawlet_free(d); }
};
using diagram_ptr = std::unique_ptr<drawlet_diagram, diagram_deleter>;

struct parsed {
    drawlet_code code;
    diagram_ptr diagram;
    const drawlet_shape& shape(std::uint32_t i) const { return diagram->shape[i]; }
    std::uint32_t count() const { return diagram->shape_count; }
    std::vector<float> path(std::uint32_t i) const
    {
        const drawlet_shape& s = shape(i);
        return std::vector<float>(s.path, s.path + s.path_length);
    }
};

parsed parse(const std::string& body, const char* root_attributes = "width=\"300\" height=\"100\"")
{
    std::string svg
        = std::string("<svg xmlns=\"http://www.w3.org/2000/svg\" ") + root_attributes + ">" + body + "</svg>";
    parsed result { drawlet_OK, diagram_ptr(drawlet_create()) };
    result.code = drawlet_parse(result.diagram.get(), svg.data(), svg.size(), "t.svg", 1000, 1000);
    return result;
}

constexpr float M = drawlet_PATH_MOVE;
constexpr float Z = drawlet_PATH_CLOSE;
constexpr float L = drawlet_PATH_LINE;
constexpr float C = drawlet_PATH_BEZIER;

} // namespace

/* A circle is four cubic arcs: (60, 50) first, the first arc ending at
   (50, 60) with control points 55.52285 from the centre, then a CLOSE. */
TEST(DrawletShapes, CircleArcs)
{
    parsed p = parse("<circle cx=\"50\" cy=\"50\" r=\"10\"/>");
    ASSERT_EQ(p.code, drawlet_OK);
    ASSERT_EQ(p.count(), 1u);
    const float near = 0x1.bc2ecap+5f; // 50 + 10k = 55.52285
    const float far = 0x1.63d136p+5f; // 50 - 10k
    const std::vector<float> expected = { M, 60, 50, //
        C, 60, near, near, 60, 50, 60, //
        C, far, 60, 40, near, 40, 50, //
        C, 40, far, far, 40, 50, 40, //
        C, near, 40, 60, far, 60, 50, //
        Z };
    EXPECT_EQ(p.path(0), expected);
}

/* cy + r*k is formed in double precision from the float operand and the
   double product and rounded once: with cy 7 and r 10 a float product would
   give 0x1.90bb2cp+3 instead. The same holds for each radius of an ellipse. */
TEST(DrawletShapes, CircleConstantPrecision)
{
    parsed p = parse("<circle cx=\"7\" cy=\"7\" r=\"10\"/><ellipse cx=\"7\" cy=\"7\" rx=\"3\" ry=\"10\"/>");
    ASSERT_EQ(p.count(), 2u);
    EXPECT_EQ(p.path(0)[5], 0x1.90bb2ap+3f);
    EXPECT_EQ(p.path(1)[5], 0x1.90bb2ap+3f);
    EXPECT_EQ(p.path(1)[1], 10); // cx + rx, a float sum
}

/* Zero radii draw nothing and are no error; negative or missing radii stop
   the walk with their message, keeping the shapes before them. */
TEST(DrawletShapes, RadiusErrors)
{
    struct radius_case {
        const char* element;
        drawlet_code code;
        const char* message;
    } cases[] = {
        { "<circle r=\"0\"/>", drawlet_OK, nullptr },
        { "<ellipse rx=\"0\" ry=\"5\"/>", drawlet_OK, nullptr },
        { "<circle r=\"-1\"/>", drawlet_SVG_ERROR, "circle: r missing or negative" },
        { "<circle cx=\"5\"/>", drawlet_SVG_ERROR, "circle: r missing or negative" },
        { "<ellipse rx=\"5\"/>", drawlet_SVG_ERROR, "ellipse: rx or ry missing or negative" },
        { "<ellipse rx=\"5\" ry=\"-2\"/>", drawlet_SVG_ERROR, "ellipse: rx or ry missing or negative" },
        { "<polygon/>", drawlet_SVG_ERROR, "polyline/polygon: missing points attribute" },
        { "<polyline fill=\"red\"/>", drawlet_SVG_ERROR, "polyline/polygon: missing points attribute" },
    };
    for (const radius_case& c : cases) {
        parsed p = parse(std::string("<rect/><g>") + c.element + "</g><rect/>");
        EXPECT_EQ(p.code, c.code) << c.element;
        if (c.code == drawlet_OK) {
            EXPECT_EQ(p.count(), 2u) << c.element;
            continue;
        }
        EXPECT_EQ(p.count(), 1u) << c.element;
        EXPECT_EQ(p.diagram->error_line, 65535);
        ASSERT_NE(p.diagram->error_message, nullptr);
        EXPECT_STREQ(p.diagram->error_message, c.message);
    }
}

/* Percentages resolve against the truncated viewport: horizontal lengths
   against its width, vertical ones against its height. */
TEST(DrawletShapes, Percentages)
{
    parsed p = parse("<circle r=\"10%\"/><ellipse rx=\"10%\" ry=\"10%\"/><line x1=\"50%\" y1=\"50%\"/>",
        "width=\"300.9\" height=\"100\"");
    ASSERT_EQ(p.count(), 3u);
    EXPECT_EQ(p.path(0)[1], 30); // r: 10% of 300
    EXPECT_EQ(p.path(1)[1], 30); // rx
    EXPECT_EQ(p.path(1)[9], 10); // cy + ry: 10% of 100
    EXPECT_EQ(p.path(2), (std::vector<float> { M, 150, 50, L, 0, 0, Z }));
}

/* A rect without width and height covers the viewport; rx does not round
   its corners; a line is a closed two-point path. */
TEST(DrawletShapes, RectAndLine)
{
    parsed p = parse("<rect/><rect x=\"1\" y=\"2\" width=\"3\" height=\"4\" rx=\"1\"/>"
                     "<line x1=\"1\" y1=\"2\" x2=\"3\" y2=\"4\"/>");
    ASSERT_EQ(p.count(), 3u);
    EXPECT_EQ(p.path(0), (std::vector<float> { M, 0, 0, L, 300, 0, L, 300, 100, L, 0, 100, Z }));
    EXPECT_EQ(p.path(1), (std::vector<float> { M, 1, 2, L, 4, 2, L, 4, 6, L, 1, 6, Z }));
    EXPECT_EQ(p.path(2), (std::vector<float> { M, 1, 2, L, 3, 4, Z }));
}

/* Points lists: pairs become MOVE and LINEs (CLOSE for a polygon); an odd
   last number is ignored; an empty list gives a set but empty path (a
   polygon: only CLOSE); the transform maps every point. */
TEST(DrawletShapes, PolylineAndPolygon)
{
    struct points_case {
        const char* element;
        std::vector<float> expected;
    } cases[] = {
        { "<polyline points=\"10,10 20,20 30,10\"/>", { M, 10, 10, L, 20, 20, L, 30, 10 } },
        { "<polygon points=\"10,10 20,20 30,10\"/>", { M, 10, 10, L, 20, 20, L, 30, 10, Z } },
        { "<polygon points=\"10 10 20\"/>", { M, 10, 10, Z } },
        { "<polygon points=\"1,2\"/>", { M, 1, 2, Z } },
        { "<polyline points=\"\"/>", {} },
        { "<polygon points=\"\"/>", { Z } },
        { "<polygon points=\"x 1 2\"/>", { Z } },
        { "<polygon points=\"1 2 3 4\" transform=\"translate(5,5)\"/>", { M, 6, 7, L, 8, 9, Z } },
    };
    for (const points_case& c : cases) {
        parsed p = parse(c.element);
        ASSERT_EQ(p.code, drawlet_OK) << c.element;
        ASSERT_EQ(p.count(), 1u) << c.element;
        EXPECT_NE(p.shape(0).path, nullptr) << c.element;
        EXPECT_EQ(p.path(0), c.expected) << c.element;
    }
}

/* A points list of 100,000 pairs is read whole (the array grows, and the
   scan is one pass). */
TEST(DrawletShapes, LongPointsList)
{
    std::string points;
    for (int i = 0; i < 100000; ++i)
        points += std::to_string(i % 97) + "," + std::to_string(i % 89) + " ";
    parsed p = parse("<polyline points=\"" + points + "\"/>");
    ASSERT_EQ(p.count(), 1u);
    EXPECT_EQ(p.shape(0).path_length, 300000u);
}

/* Paint reaches the shapes: attributes, style declarations over them, the
   first occurrence winning, spaces after the colon, a value cut at a space,
   stroke widths truncated and scaled by the matrix. */
TEST(DrawletShapes, PaintAndStyle)
{
    struct paint_case {
        const char* attributes;
        drawlet_colour fill;
        drawlet_colour stroke;
        std::int32_t stroke_width;
    } cases[] = {
        { "", 0x000000, drawlet_TRANSPARENT, 1 },
        { "fill=\"red\" style=\"fill:blue\"", 0x0000ff, drawlet_TRANSPARENT, 1 },
        { "style=\"fill:red;fill:blue\"", 0xff0000, drawlet_TRANSPARENT, 1 },
        { "style=\"fill:   #00ff00\"", 0x00ff00, drawlet_TRANSPARENT, 1 },
        { "fill=\"#f80\" style=\"fill: rgb(255, 0, 0)\"", 0xff8800, drawlet_TRANSPARENT, 1 },
        { "fill=\"#f80\" style=\"fill :red\"", 0xff8800, drawlet_TRANSPARENT, 1 },
        { "style=\"stroke-width:3;stroke:none\"", 0x000000, drawlet_TRANSPARENT, 3 },
        { "style=\"stroke:none;stroke-width:3\"", 0x000000, drawlet_TRANSPARENT, 3 },
        { "stroke=\"lime\" style=\"stroke-width:5px\"", 0x000000, 0x00ff00, 5 },
        { "fill=\"none\" stroke=\"Red\"", drawlet_TRANSPARENT, drawlet_TRANSPARENT, 1 },
        { "stroke-width=\"2.9\"", 0x000000, drawlet_TRANSPARENT, 2 },
        { "stroke-width=\"0.5\"", 0x000000, drawlet_TRANSPARENT, 0 },
        { "stroke-width=\"-3\"", 0x000000, drawlet_TRANSPARENT, -3 },
        { "stroke-width=\"10%\"", 0x000000, drawlet_TRANSPARENT, 30 },
        { "stroke-width=\"1e2\"", 0x000000, drawlet_TRANSPARENT, 0 },
        { "fill=\"rgb(256,0,0)\"", drawlet_TRANSPARENT, drawlet_TRANSPARENT, 1 },
        { "stroke=\"url(#missing)\"", 0x000000, drawlet_TRANSPARENT, 1 },
    };
    for (const paint_case& c : cases) {
        parsed p = parse(std::string("<rect ") + c.attributes + "/>");
        ASSERT_EQ(p.count(), 1u) << c.attributes;
        EXPECT_EQ(p.shape(0).fill, c.fill) << c.attributes;
        EXPECT_EQ(p.shape(0).stroke, c.stroke) << c.attributes;
        EXPECT_EQ(p.shape(0).stroke_width, c.stroke_width) << c.attributes;
    }
}

/* Stroke widths are scaled by the matrix (a + d) / 2, never rounding a
   positive width to 0, and percentages use the truncated viewport width. */
TEST(DrawletShapes, StrokeWidthScaling)
{
    struct scale_case {
        const char* transform;
        std::int32_t width;
    } cases[] = {
        { "scale(0.1)", 1 },
        { "scale(3)", 3 },
        { "scale(2,4)", 3 },
        { "rotate(90)", 1 },
    };
    for (const scale_case& c : cases) {
        parsed p = parse(std::string("<rect transform=\"") + c.transform + "\"/>");
        ASSERT_EQ(p.count(), 1u);
        EXPECT_EQ(p.shape(0).stroke_width, c.width) << c.transform;
    }
    parsed p = parse("<rect stroke-width=\"10%\"/>", "width=\"250.7\"");
    EXPECT_EQ(p.shape(0).stroke_width, 25);
}

/* Paint set on a group is inherited by its shapes, and a shape's own
   transform composes inside the group's. */
TEST(DrawletShapes, InheritedPaintAndTransform)
{
    parsed p = parse("<g fill=\"blue\" transform=\"translate(10 0)\">"
                     "<line x2=\"1\" transform=\"scale(2)\"/></g><line/>");
    ASSERT_EQ(p.count(), 2u);
    EXPECT_EQ(p.shape(0).fill, 0x0000ffu);
    EXPECT_EQ(p.path(0), (std::vector<float> { M, 10, 0, L, 12, 0, Z }));
    EXPECT_EQ(p.shape(1).fill, 0x000000u);
}

/* Values that do not fit, or are infinite or not a number, convert by the
   defined rule and draw without undefined behaviour: infinite radii and
   coordinates, a stroke width of "inf", a fill equal to the gradient marker
   with no gradient loaded. */
TEST(DrawletShapes, NonFiniteAndOddValues)
{
    parsed p = parse("<circle r=\"inf\"/><rect stroke-width=\"inf\"/><rect stroke-width=\"99999999999\"/>"
                     "<polygon points=\"nan nan inf -inf\"/><rect fill=\"rgb(512,0,0)\"/>"
                     "<line x1=\"1e39\" transform=\"scale(1e30)\"/>");
    EXPECT_EQ(p.code, drawlet_OK);
    ASSERT_GE(p.count(), 5u);
    EXPECT_TRUE(std::isinf(p.path(0)[1]));
    EXPECT_EQ(p.shape(1).stroke_width, INT32_MIN);
}

/* Every allocation failure in a parse of all the shape kinds ends in an
   error code or a conversion without the value that could not be copied,
   and leaks nothing. */
TEST(DrawletShapes, OutOfMemorySweep)
{
    const std::string svg = "<svg width=\"100\" height=\"100\"><g style=\"fill:red\" transform=\"scale(2)\">"
                            "<rect/><circle r=\"5\"/><ellipse rx=\"1\" ry=\"2\"/><line x2=\"4\"/>"
                            "<polyline points=\"1 2 3 4\"/><polygon points=\"1\"/>"
                            "<path d=\"M0 0 L 10 10 h5 Z\"/><text x=\"1\">a<tspan>b</tspan></text></g></svg>";
    std::uint64_t allocations = sweep_allocation_failures([&] {
        drawlet_diagram* diagram = drawlet_create();
        if (diagram == nullptr)
            return;
        drawlet_code code = drawlet_parse(diagram, svg.data(), svg.size(), "t.svg", 100, 100);
        if (!memory_fail_fired()) {
            EXPECT_EQ(code, drawlet_OK);
            EXPECT_EQ(diagram->shape_count, 9u);
        }
        drawlet_free(diagram);
    });
    EXPECT_GT(allocations, 0u);
}

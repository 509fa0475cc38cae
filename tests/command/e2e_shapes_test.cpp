// End-to-end conversions of drawing attributes and basic shapes: the built
// plotcast converts small SVG files and the decoding of the DR2D file it
// writes is compared with the drawing expected (transforms, colours,
// lengths, style, stroke widths, the shapes and their errors, the example).
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "helpers.h"
#include "support/dr2d_decoder.h"

#ifdef PLOTCAST_EXE

namespace {

// The CMAP line of the decoding.
std::string colour_map_of(const std::string& drawing)
{
    std::size_t at = drawing.find("CMAP ");
    return at == std::string::npos ? "" : drawing.substr(at, drawing.find('\n', at) - at);
}

std::string svg_of(const std::string& body, const std::string& root = "width=\"100\" height=\"100\"")
{
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" " + root + ">" + body + "</svg>";
}

} // namespace

/* The shipped example converts to its full drawing: header, colour map, and
   every shape kind (rect with stroke, circle, ellipse with style, polygon,
   line and polyline in a translated group, a path with curves, a text). */
TEST(E2eShapes, ShippedExample)
{
    std::ifstream in(PLOTCAST_SOURCE_DIR "/examples/shapes.svg", std::ios::binary);
    ASSERT_TRUE(in);
    std::ostringstream svg;
    svg << in.rdbuf();
    conversion c = convert_svg(svg.str()); // written as in.svg, the NAME below
    EXPECT_EQ(c.status, 0);
    EXPECT_EQ(c.err, "");
    EXPECT_EQ(c.drawing, R"(FORM 970 DR2D
NAME 6 "in.svg"
ANNO 18 "Created by Quorval"
DRHD 16 0 0 200 120
DASH 4 id=1 dashes=0
CMAP 27 ff0000 000000 3366cc ffff00 008000 0000ff 000080 ffa500 800080
ATTR 14 filltype=1 join=1 dash=1 arrow=0 fill=0 edge=1 layer=0 thick=2
CPLY 34 points=4
  10 10
  90 10
  90 60
  10 60
ATTR 14 filltype=1 join=1 dash=0 arrow=0 fill=2 edge=0 layer=0 thick=1
CPLY 170 points=21
  170 40
  bezier
  170 40
  170 56.568542
  156.56854 70
  140 70
  bezier
  140 70
  123.43146 70
  110 56.568542
  110 40
  bezier
  110 40
  110 23.431458
  123.43146 10
  140 10
  bezier
  140 10
  156.56854 10
  170 23.431458
  170 40
ATTR 14 filltype=1 join=1 dash=1 arrow=0 fill=3 edge=1 layer=0 thick=1
CPLY 170 points=21
  70 35
  bezier
  70 35
  70 40.522846
  61.045696 45
  50 45
  bezier
  50 45
  38.954304 45
  30 40.522846
  30 35
  bezier
  30 35
  30 29.477152
  38.954304 25
  50 25
  bezier
  50 25
  61.045696 25
  70 29.477152
  70 35
ATTR 14 filltype=1 join=1 dash=0 arrow=0 fill=4 edge=0 layer=0 thick=1
CPLY 26 points=3
  10 110
  50 70
  90 110
ATTR 14 filltype=1 join=1 dash=1 arrow=0 fill=4 edge=5 layer=0 thick=1
CPLY 18 points=2
  110 90
  190 90
ATTR 14 filltype=0 join=1 dash=1 arrow=0 fill=0 edge=6 layer=0 thick=1
OPLY 42 points=5
  110 110
  130 100
  150 110
  170 100
  190 110
ATTR 14 filltype=1 join=1 dash=0 arrow=0 fill=7 edge=0 layer=0 thick=1
CPLY 106 points=13
  100 5
  120 5
  120 15
  bezier
  120 15
  126.666664 15
  130 18.333334
  130 25
  bezier
  130 25
  130 30
  125 35
  120 35
ATTR 14 filltype=1 join=1 dash=0 arrow=0 fill=8 edge=0 layer=0 thick=1
FONS 9 id=1 pad=0 prop=1 serif=0 "Topaz"
STXT 30 pad=0 font=1 w=8 h=16 x=10 y=115 rot=0 chars=6 "Shapes"
)");
}

/* Transforms end to end: rotate(90 10 10) keeps its unsnapped values,
   skewX(45) shears by exactly 1, the order of composition, an unknown item
   ending the list, and a capital letter composing nothing. */
TEST(E2eShapes, Transforms)
{
    struct transform_case {
        const char* transform;
        const char* points; // the CPLY of line x1=1 y1=0 x2=0 y2=1
    } cases[] = {
        // (1, 0) goes to (20, 1 + 4.371139e-07), (0, 1) to (19, cos 90 + 4.371139e-07).
        { "rotate(90 10 10)", "CPLY 18 points=2\n  20 1.0000005\n  19 3.934025e-07\n" },
        { "skewX(45)", "CPLY 18 points=2\n  1 0\n  1 1\n" },
        { "translate(10 20) scale(2)", "CPLY 18 points=2\n  12 20\n  10 22\n" },
        { "scale(2) translate(10 20)", "CPLY 18 points=2\n  22 40\n  20 42\n" },
        { "translate(10) foo(3) scale(2)", "CPLY 18 points=2\n  11 0\n  10 1\n" },
        { "Translate(10)", "CPLY 18 points=2\n  1 0\n  0 1\n" },
    };
    for (const transform_case& t : cases) {
        conversion c = convert_svg(
            svg_of(std::string("<line x1=\"1\" x2=\"0\" y2=\"1\" transform=\"") + t.transform + "\"/>"));
        std::string shapes = shapes_of(c.drawing);
        EXPECT_EQ(shapes.substr(shapes.find("CPLY")), t.points) << t.transform;
    }
}

/* Colours end to end, as colour-map entries and fill types: the short and
   long hexadecimal forms, a six-character text that is no colour, rgb() with
   and without spaces and with percentages, rgb(256,0,0) as no paint, and
   keywords in their exact case only. */
TEST(E2eShapes, Colours)
{
    struct colour_case {
        const char* fill;
        const char* colour_map; // after the one inherited black of the first rect
        const char* fill_type;
    } cases[] = {
        { "#f80", "CMAP 6 000000 ff8800", "filltype=1" },
        { "#ff000", "CMAP 3 000000", "filltype=1" },
        { "#12345g", "CMAP 6 000000 123405", "filltype=1" },
        { "rgb(255, 0, 0)", "CMAP 6 000000 ff0000", "filltype=1" },
        { "rgb(255 ,0,0)", "CMAP 3 000000", "filltype=1" },
        { "rgb(50%,50%,50%)", "CMAP 6 000000 7f7f7f", "filltype=1" },
        { "rgb(256,0,0)", "CMAP 3 000000", "filltype=0" },
        { "lightgoldenrodyellow", "CMAP 6 000000 fafad2", "filltype=1" },
        { "Red", "CMAP 3 000000", "filltype=1" },
        { "none", "CMAP 3 000000", "filltype=0" },
    };
    for (const colour_case& t : cases) {
        conversion c = convert_svg(svg_of(std::string("<rect/><rect fill=\"") + t.fill + "\"/>"));
        EXPECT_EQ(colour_map_of(c.drawing), t.colour_map) << t.fill;
        std::string shapes = shapes_of(c.drawing);
        std::string second = shapes.substr(shapes.find("ATTR", 1));
        EXPECT_EQ(second.substr(5, second.find(' ', 5) - 5), "14") << t.fill;
        EXPECT_NE(second.find(t.fill_type), std::string::npos) << t.fill << "\n" << second;
    }
}

/* Lengths, style and stroke widths end to end: units and percentages place
   the points, style declarations beat attributes, and stroke widths are
   truncated and scaled by the matrix. */
TEST(E2eShapes, LengthsStyleAndStrokeWidths)
{
    conversion c
        = convert_svg(svg_of("<line x1=\"1in\" y1=\"12pt\" x2=\"10%\" y2=\"1e2\"/>"
                             "<rect width=\"5PX\" height=\"5pxx\" fill=\"red\" style=\"fill: #00ff00\"/>"
                             "<rect style=\"stroke-width:3;stroke:none;fill:red;fill:blue\"/>"
                             "<rect stroke=\"black\" stroke-width=\"2.9\" transform=\"scale(2,4)\"/>"
                             "<rect stroke-width=\"1\" transform=\"scale(0.1)\"/>"
                             "<rect stroke-width=\"1\" transform=\"rotate(90)\"/>",
            "width=\"200\" height=\"50\""));
    EXPECT_EQ(c.status, 0);
    EXPECT_EQ(colour_map_of(c.drawing), "CMAP 9 000000 00ff00 ff0000");
    // 1in, 12pt, 10% of 200, 1e2 as 0; 5PX as 0 and 5pxx as 5 with the style
    // fill; the first fill declaration, stroke none and width 3; 2.9 truncated
    // to 2 and scaled by (2 + 4) / 2; 0.1 and a 90 degree turn kept at 1.
    EXPECT_EQ(shapes_of(c.drawing), R"(ATTR 14 filltype=1 join=1 dash=0 arrow=0 fill=0 edge=0 layer=0 thick=1
CPLY 18 points=2
  90 15
  20 0
ATTR 14 filltype=1 join=1 dash=0 arrow=0 fill=1 edge=0 layer=0 thick=1
CPLY 34 points=4
  0 0
  0 0
  0 5
  0 5
ATTR 14 filltype=1 join=1 dash=0 arrow=0 fill=2 edge=0 layer=0 thick=3
CPLY 34 points=4
  0 0
  200 0
  200 50
  0 50
ATTR 14 filltype=1 join=1 dash=1 arrow=0 fill=0 edge=0 layer=0 thick=6
CPLY 34 points=4
  0 0
  400 0
  400 200
  0 200
ATTR 14 filltype=1 join=1 dash=0 arrow=0 fill=0 edge=0 layer=0 thick=1
CPLY 34 points=4
  0 0
  20 0
  20 5
  0 5
ATTR 14 filltype=1 join=1 dash=0 arrow=0 fill=0 edge=0 layer=0 thick=1
CPLY 34 points=4
  0 0
  -8.742278e-06 200
  -50.000008 200
  -50 -2.1855694e-06
)");
}

/* The shapes: a circle's first points with control points 55.52285, zero
   radius drawing nothing, empty points lists as OPLY and CPLY with no
   points, a fill equal to the gradient marker with no gradient loaded, and
   an error that stops the walk keeping the shapes before it. */
TEST(E2eShapes, ShapesAndErrors)
{
    conversion c = convert_svg(svg_of("<circle cx=\"50\" cy=\"50\" r=\"10\"/><circle r=\"0\"/>"
                                      "<polyline points=\"\"/><polygon points=\"\"/>"
                                      "<polygon points=\"10,10 20,20 30\" transform=\"translate(5,5)\"/>"
                                      "<rect width=\"1\" height=\"1\" fill=\"rgb(512,0,0)\"/>"
                                      "<circle r=\"-1\"/><rect/>"));
    EXPECT_EQ(c.status, 0);
    EXPECT_EQ(c.err, "drawlet_parse failed: drawlet_SVG_ERROR: line 65535: circle: r missing or negative\n");
    // The marker fill goes to the gradient fill, which with no gradient loaded
    // draws the rect as two triangles of the (zero) first stop colour.
    EXPECT_EQ(shapes_of(c.drawing), R"(ATTR 14 filltype=1 join=1 dash=0 arrow=0 fill=0 edge=0 layer=0 thick=1
CPLY 170 points=21
  60 50
  bezier
  60 50
  60 55.522846
  55.522846 60
  50 60
  bezier
  50 60
  44.477154 60
  40 55.522846
  40 50
  bezier
  40 50
  40 44.477154
  44.477154 40
  50 40
  bezier
  50 40
  55.522846 40
  60 44.477154
  60 50
ATTR 14 filltype=1 join=1 dash=0 arrow=0 fill=0 edge=0 layer=0 thick=1
OPLY 2 points=0
ATTR 14 filltype=1 join=1 dash=0 arrow=0 fill=0 edge=0 layer=0 thick=1
CPLY 2 points=0
ATTR 14 filltype=1 join=1 dash=0 arrow=0 fill=0 edge=0 layer=0 thick=1
CPLY 18 points=2
  15 15
  25 25
ATTR 14 filltype=1 join=1 dash=0 arrow=0 fill=0 edge=0 layer=0 thick=1
CPLY 26 points=3
  0 0
  1 0
  0 1
ATTR 14 filltype=1 join=1 dash=0 arrow=0 fill=0 edge=0 layer=0 thick=1
CPLY 26 points=3
  0 1
  1 0
  1 1
)");
}

#endif

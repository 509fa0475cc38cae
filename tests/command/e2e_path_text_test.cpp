// End-to-end conversions of path data and text: the built plotcast converts
// small SVG files and the decoding of the DR2D file it writes is compared
// with the drawing expected.
#include <string>

#include <gtest/gtest.h>

#include "helpers.h"
#include "support/dr2d_decoder.h"

#ifdef PLOTCAST_EXE

namespace {

// Converts `body` inside a 100 by 100 root element.
conversion convert(const std::string& body)
{
    return convert_svg(
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100\" height=\"100\">" + body + "</svg>");
}

} // namespace

/* A path with two subpaths and a close is one CPLY chunk with the move
   indicator before the second subpath; curves bring their Bezier indicator. */
TEST(E2ePathText, PathWithSubpaths)
{
    conversion c = convert("<path d=\"M 0 0 L 10 0 L 10 10 Z M 20 20 l 5 0 q 5 5 10 0\"/>");
    EXPECT_EQ(c.status, 0);
    EXPECT_EQ(c.err, "");
    EXPECT_EQ(shapes_of(c.drawing), R"(ATTR 14 filltype=1 join=1 dash=0 arrow=0 fill=0 edge=0 layer=0 thick=1
CPLY 90 points=11
  0 0
  10 0
  10 10
  move
  20 20
  25 20
  bezier
  25 20
  28.333334 23.333334
  31.666666 23.333334
  35 20
)");
}

/* Unreadable path data prints where reading stopped and keeps what was
   read; a lone move draws nothing; compact commands convert whole. */
TEST(E2ePathText, PathFailureAndSizes)
{
    std::string many = "M0 0";
    for (int i = 0; i < 20000; ++i)
        many += "h1";
    conversion c = convert("<path d=\"M 0,0 L 5 5 7\"/><path d=\"M 1 1\"/><path d=\"" + many + "\"/>");
    EXPECT_EQ(c.status, 0);
    EXPECT_EQ(c.err, "parse failed at \"7\"\n");
    std::string shapes = shapes_of(c.drawing);
    EXPECT_EQ(shapes.substr(0, shapes.find("ATTR", 1)),
        "ATTR 14 filltype=1 join=1 dash=0 arrow=0 fill=0 edge=0 layer=0 thick=1\nOPLY 18 points=2\n  0 0\n  "
        "5 5\n");
    EXPECT_NE(shapes.find("OPLY 160010 points=20001\n"), std::string::npos);
    EXPECT_NE(shapes.find("  20000 0\n"), std::string::npos);
}

/* Text: a transform on the text element, a tspan with its own position, the
   white space of indented markup as shapes of its own, a fill on the text
   element ignored and one on an enclosing g used, FONS once before the
   first STXT. */
TEST(E2ePathText, Texts)
{
    conversion c
        = convert("<text x=\"10\" y=\"20\" transform=\"translate(5,5)\" fill=\"red\">Hello</text>\n"
                  "<g fill=\"blue\"><text x=\"1\" y=\"2\">\n  <tspan x=\"50\" y=\"20\">World</tspan>\n"
                  "</text></g>");
    EXPECT_EQ(c.status, 0);
    EXPECT_NE(c.drawing.find("CMAP 6 000000 0000ff\n"), std::string::npos);
    EXPECT_EQ(shapes_of(c.drawing), R"(ATTR 14 filltype=1 join=1 dash=0 arrow=0 fill=0 edge=0 layer=0 thick=1
FONS 9 id=1 pad=0 prop=1 serif=0 "Topaz"
STXT 29 pad=0 font=1 w=8 h=16 x=15 y=25 rot=0 chars=5 "Hello"
ATTR 14 filltype=1 join=1 dash=0 arrow=0 fill=1 edge=0 layer=0 thick=1
STXT 27 pad=0 font=1 w=8 h=16 x=1 y=2 rot=0 chars=3 "\x0a  "
ATTR 14 filltype=1 join=1 dash=0 arrow=0 fill=1 edge=0 layer=0 thick=1
STXT 29 pad=0 font=1 w=8 h=16 x=50 y=20 rot=0 chars=5 "World"
ATTR 14 filltype=1 join=1 dash=0 arrow=0 fill=1 edge=0 layer=0 thick=1
STXT 25 pad=0 font=1 w=8 h=16 x=1 y=2 rot=0 chars=1 "\x0a"
)");
}

#endif

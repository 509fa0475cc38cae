// End-to-end tests of linear gradient fills: the built plotcast converts
// small SVG files, and the DR2D output is decoded into shapes (fill and edge
// colours from the colour map, polygon points) and compared.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/dr2d_decoder.h"

#ifdef PLOTCAST_EXE

namespace {

struct point {
    float x;
    float y;
};

// One ATTR chunk and the polygon chunk after it.
struct shape {
    bool filled = false;
    std::string fill; // rrggbb, when filled
    bool stroked = false;
    std::string edge; // rrggbb, when stroked
    std::string kind; // CPLY, OPLY or empty
    std::vector<point> points;
};

struct conversion {
    std::string text; // the whole decoding
    std::vector<shape> shapes;
};

std::string field(const std::string& line, const std::string& key)
{
    std::size_t at = line.find(" " + key + "=");
    if (at == std::string::npos)
        return {};
    at += key.size() + 2;
    return line.substr(at, line.find(' ', at) - at);
}

// Converts `svg` with the built command and decodes its output.
conversion convert(const std::string& svg)
{
    const std::string base = ::testing::TempDir() + "plotcast_gradient_"
        + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    const std::string input = base + ".svg", output = base + ".dr2d";
    std::ofstream(input, std::ios::binary) << svg;
    std::remove(output.c_str());
    const std::string command
        = std::string("\"") + PLOTCAST_EXE + "\" \"" + input + "\" \"" + output + "\" >/dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;

    conversion result;
    dr2d_decoding decoding = dr2d_decode_file(output);
    EXPECT_TRUE(decoding.ok) << decoding.error;
    result.text = decoding.text;
    std::vector<std::string> cmap;
    std::istringstream lines(decoding.text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string id, length;
        words >> id >> length;
        if (id == "CMAP") {
            for (std::string entry; words >> entry;)
                cmap.push_back(entry);
        } else if (id == "ATTR") {
            shape s;
            s.filled = field(line, "filltype") == "1";
            s.stroked = field(line, "dash") == "1";
            std::size_t fill = std::stoul(field(line, "fill")), edge = std::stoul(field(line, "edge"));
            if (s.filled)
                s.fill = fill < cmap.size() ? cmap[fill] : "?";
            if (s.stroked)
                s.edge = edge < cmap.size() ? cmap[edge] : "?";
            result.shapes.push_back(s);
        } else if ((id == "CPLY" || id == "OPLY") && !result.shapes.empty()) {
            result.shapes.back().kind = id;
        } else if (line.rfind("  ", 0) == 0 && !result.shapes.empty()) {
            float x = 0, y = 0;
            if (std::sscanf(line.c_str(), " %f %f", &x, &y) == 2)
                result.shapes.back().points.push_back(point { x, y });
        }
    }
    return result;
}

// A 100 x 100 root with `defs` and one 100 x 100 square at the origin
// filled with `fill` (and stroked with `stroke` when given).
std::string square_document(const std::string& defs, const std::string& fill, const std::string& stroke = "")
{
    std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\""
                      " width=\"100\" height=\"100\"><defs>"
        + defs + "</defs><path d=\"M 0 0 L 100 0 L 100 100 L 0 100 Z\" fill=\"" + fill + "\"";
    if (!stroke.empty())
        svg += " stroke=\"" + stroke + "\"";
    return svg + "/></svg>\n";
}

const std::string kRedBlue = "<linearGradient id=\"g\"><stop offset=\"0\" stop-color=\"red\"/>"
                             "<stop offset=\"1\" stop-color=\"blue\"/></linearGradient>";

// Mean parameter of a triangle on the square under the default geometry (x / 100).
float mean_parameter(const shape& s)
{
    float sum = 0;
    for (const point& p : s.points)
        sum += p.x / 100.0f;
    return sum / static_cast<float>(s.points.size());
}

/*
 * The square with red and blue stops: 40 unstroked triangles ordered along
 * the gradient, the first (0,0), (5,0), (0,100) filled (250, 0, 4); the
 * outline follows, unfilled, only when the path has a stroke.
 */
TEST(E2eGradient, SquareBecomesFortyTriangles)
{
    conversion plain = convert(square_document(kRedBlue, "url(#g)"));
    ASSERT_EQ(plain.shapes.size(), 40u) << plain.text;
    const shape& first = plain.shapes[0];
    EXPECT_EQ(first.kind, "CPLY");
    EXPECT_TRUE(first.filled);
    EXPECT_FALSE(first.stroked);
    EXPECT_EQ(first.fill, "fa0004");
    ASSERT_GE(first.points.size(), 3u);
    EXPECT_EQ(first.points[0].x, 0);
    EXPECT_EQ(first.points[0].y, 0);
    EXPECT_EQ(first.points[1].x, 5);
    EXPECT_EQ(first.points[1].y, 0);
    EXPECT_EQ(first.points[2].x, 0);
    EXPECT_EQ(first.points[2].y, 100);
    for (const shape& s : plain.shapes)
        EXPECT_FALSE(s.stroked);

    conversion stroked = convert(square_document(kRedBlue, "url(#g)", "lime"));
    ASSERT_EQ(stroked.shapes.size(), 41u);
    const shape& outline = stroked.shapes[40];
    EXPECT_FALSE(outline.filled);
    EXPECT_TRUE(outline.stroked);
    EXPECT_EQ(outline.edge, "00ff00");
    EXPECT_EQ(outline.points.size(), 4u);
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(stroked.shapes[i].fill, plain.shapes[i].fill);
}

/*
 * Offsets: 0.5, 50% and 50%x read as 0.5 (only the character after the
 * number counts); 150% as 1; -0.2 as 0. "50 %", 1e-1 and a missing offset
 * drop the stop, leaving the blue one alone: a flat blue square.
 */
TEST(E2eGradient, OffsetRules)
{
    auto with_offset = [](const std::string& offset) {
        return square_document("<linearGradient id=\"g\"><stop " + offset
                + " stop-color=\"red\"/><stop offset=\"1\" stop-color=\"blue\"/></linearGradient>",
            "url(#g)");
    };
    const std::string half = convert(with_offset("offset=\"0.5\"")).text;
    EXPECT_EQ(convert(with_offset("offset=\"50%\"")).text, half);
    EXPECT_EQ(convert(with_offset("offset=\"50%x\"")).text, half);
    EXPECT_EQ(convert(with_offset("offset=\"150%\"")).text, convert(with_offset("offset=\"1\"")).text);
    EXPECT_EQ(convert(with_offset("offset=\"-0.2\"")).text, convert(with_offset("offset=\"0\"")).text);

    // At 0.5, the triangles are red up to the first mean past 0.5.
    conversion c = convert(with_offset("offset=\"0.5\""));
    ASSERT_EQ(c.shapes.size(), 40u);
    for (const shape& s : c.shapes) {
        if (mean_parameter(s) <= 0.5f)
            EXPECT_EQ(s.fill, "ff0000");
        else
            EXPECT_NE(s.fill, "ff0000");
    }

    for (const std::string dropped : { "offset=\"50 %\"", "offset=\"1e-1\"", "" }) {
        conversion flat = convert(with_offset(dropped));
        ASSERT_EQ(flat.shapes.size(), 1u) << dropped;
        EXPECT_EQ(flat.shapes[0].fill, "0000ff") << dropped;
        EXPECT_EQ(flat.shapes[0].points.size(), 4u);
    }
}

/*
 * Stops without a colour or with the colour none are dropped; a style
 * declaration overrides stop-color; only the first 10 usable stops count
 * (an 11th, blue, never shows); stops are used in document order.
 */
TEST(E2eGradient, UsableStops)
{
    conversion dropped
        = convert(square_document("<linearGradient id=\"g\"><stop offset=\"0\"/>"
                                  "<stop offset=\"0\" stop-color=\"none\"/>"
                                  "<stop offset=\"0\" stop-color=\"red\" style=\"stop-color: none\"/>"
                                  "<stop offset=\"1\" stop-color=\"red\" style=\"stop-color:#0f0\"/>"
                                  "</linearGradient>",
            "url(#g)"));
    ASSERT_EQ(dropped.shapes.size(), 1u);
    EXPECT_EQ(dropped.shapes[0].fill, "00ff00");

    std::string many = "<linearGradient id=\"g\">";
    for (int i = 0; i < 10; ++i)
        many += "<stop offset=\"0." + std::to_string(i) + "\" stop-color=\"black\"/><stop offset=\"0\"/>";
    many += "<stop offset=\"1\" stop-color=\"blue\"/></linearGradient>";
    conversion ten = convert(square_document(many, "url(#g)"));
    ASSERT_EQ(ten.shapes.size(), 40u);
    // Black between black stops stays exactly black (other equal stops may
    // lose a unit to the truncated single-precision blend).
    for (const shape& s : ten.shapes)
        EXPECT_EQ(s.fill, "000000");

    conversion order
        = convert(square_document("<linearGradient id=\"g\"><stop offset=\"0.8\" stop-color=\"red\"/>"
                                  "<stop offset=\"0.2\" stop-color=\"blue\"/></linearGradient>",
            "url(#g)"));
    ASSERT_EQ(order.shapes.size(), 40u);
    bool past = false;
    for (const shape& s : order.shapes) {
        past = past || mean_parameter(s) > 0.8f;
        EXPECT_EQ(s.fill, past ? "0000ff" : "ff0000");
    }
    EXPECT_TRUE(past);
}

/*
 * href inheritance: a gradient that names another with a plain href and
 * states only x2 draws like one that states everything itself; stops of its
 * own replace the inherited ones; xlink:href inherits nothing (no stops:
 * no paint). The inherited gradientTransform is replaced, not composed.
 */
TEST(E2eGradient, HrefInheritance)
{
    const std::string base = "<linearGradient id=\"base\" y2=\"30%\" gradientTransform=\"scale(0)\">"
                             "<stop offset=\"0\" stop-color=\"red\"/><stop offset=\"1\" stop-color=\"blue\"/>"
                             "</linearGradient>";
    const std::string whole
        = convert(square_document("<linearGradient id=\"g\" x2=\"50%\" y2=\"30%\" "
                                  "gradientTransform=\"translate(0)\">"
                                  "<stop offset=\"0\" stop-color=\"red\"/>"
                                  "<stop offset=\"1\" stop-color=\"blue\"/></linearGradient>",
                      "url(#g)"))
              .text;
    conversion inherited = convert(square_document(
        base + "<linearGradient id=\"g\" href=\"#base\" x2=\"50%\" gradientTransform=\"translate(0)\"/>",
        "url(#g)"));
    EXPECT_EQ(inherited.text, whole);
    EXPECT_GT(inherited.shapes.size(), 2u) << "the singular matrix of base was replaced";

    conversion own_stops = convert(square_document(base
            + "<linearGradient id=\"g\" href=\"#base\" gradientTransform=\"translate(0)\">"
              "<stop offset=\"0\" stop-color=\"black\"/><stop offset=\"1\" "
              "stop-color=\"black\"/></linearGradient>",
        "url(#g)"));
    ASSERT_FALSE(own_stops.shapes.empty());
    for (const shape& s : own_stops.shapes)
        EXPECT_EQ(s.fill, "000000");

    conversion xlink
        = convert(square_document(base + "<linearGradient id=\"g\" xlink:href=\"#base\"/>", "url(#g)"));
    ASSERT_EQ(xlink.shapes.size(), 1u);
    EXPECT_FALSE(xlink.shapes[0].filled);
}

/*
 * Units: userSpaceOnUse places the vector in user space whatever the path's
 * position (a square right of x = 100 lies past the end: all blue), while
 * with the default units x2 = 100 is an offset from the box's left edge (the
 * whole red-to-blue range) and x2 = 1 one user unit (blue almost at once).
 */
TEST(E2eGradient, GradientUnits)
{
    auto moved = [](const std::string& gradient) {
        return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"400\" height=\"100\"><defs>" + gradient
            + "</defs><rect x=\"200\" y=\"0\" width=\"10\" height=\"10\" fill=\"url(#g)\"/></svg>\n";
    };
    const std::string stops
        = "<stop offset=\"0\" stop-color=\"red\"/><stop offset=\"1\" stop-color=\"blue\"/>";
    conversion user
        = convert(moved("<linearGradient id=\"g\" gradientUnits=\"userSpaceOnUse\" x1=\"0\" x2=\"100\">"
            + stops + "</linearGradient>"));
    ASSERT_FALSE(user.shapes.empty());
    for (const shape& s : user.shapes)
        EXPECT_EQ(s.fill, "0000ff");

    conversion box
        = convert(moved("<linearGradient id=\"g\" x1=\"0\" x2=\"10\">" + stops + "</linearGradient>"));
    conversion percent = convert(moved("<linearGradient id=\"g\">" + stops + "</linearGradient>"));
    EXPECT_EQ(box.text, percent.text);
    ASSERT_EQ(box.shapes.size(), 40u);

    conversion unit = convert(moved("<linearGradient id=\"g\" x2=\"1\">" + stops + "</linearGradient>"));
    // 199 points along each 10-unit edge that spans 10 gradient lengths.
    ASSERT_EQ(unit.shapes.size(), 4u + 2 * 199 - 2);
    EXPECT_EQ(unit.shapes.back().fill, "0000ff");
}

/*
 * Degenerate gradients: a singular gradientTransform or a vector of length 0
 * makes every parameter not a number: just the corner triangles, all in the
 * first stop's colour. A radialGradient or an id naming nothing paints
 * nothing; a single usable stop gives a flat colour; a stroke naming a
 * gradient is written as black.
 */
TEST(E2eGradient, DegenerateAndFlatGradients)
{
    const std::string stops
        = "<stop offset=\"0\" stop-color=\"red\"/><stop offset=\"1\" stop-color=\"blue\"/>";
    for (const std::string attributes : { " gradientTransform=\"scale(0)\"", " x1=\"30%\" x2=\"30%\"" }) {
        conversion c = convert(square_document(
            "<linearGradient id=\"g\"" + attributes + ">" + stops + "</linearGradient>", "url(#g)"));
        ASSERT_EQ(c.shapes.size(), 2u) << attributes;
        EXPECT_EQ(c.shapes[0].fill, "ff0000");
        EXPECT_EQ(c.shapes[1].fill, "ff0000");
    }

    for (const std::string fill : { "url(#r)", "url(#missing)" }) {
        conversion c
            = convert(square_document("<radialGradient id=\"r\">" + stops + "</radialGradient>", fill));
        ASSERT_EQ(c.shapes.size(), 1u) << fill;
        EXPECT_FALSE(c.shapes[0].filled);
    }

    conversion flat
        = convert(square_document("<linearGradient id=\"g\"><stop offset=\"0.3\" stop-color=\"#123456\"/>"
                                  "</linearGradient>",
            "url(#g)"));
    ASSERT_EQ(flat.shapes.size(), 1u);
    EXPECT_EQ(flat.shapes[0].fill, "123456");

    conversion stroke = convert(square_document(kRedBlue, "yellow", "url(#g)"));
    ASSERT_EQ(stroke.shapes.size(), 1u);
    EXPECT_EQ(stroke.shapes[0].fill, "ffff00");
    EXPECT_TRUE(stroke.shapes[0].stroked);
    EXPECT_EQ(stroke.shapes[0].edge, "000000");
}

/*
 * A fill that holds the gradient marker while no gradient was ever loaded
 * (rgb(512,0,0) is 0x2000000): the missing texts read as empty, the stops as
 * the zeroed record: black triangles, no crash.
 */
TEST(E2eGradient, MarkerWithoutGradientIsBlack)
{
    conversion c = convert(square_document("", "rgb(512,0,0)"));
    ASSERT_EQ(c.shapes.size(), 2u) << c.text;
    EXPECT_EQ(c.shapes[0].fill, "000000");
    EXPECT_EQ(c.shapes[1].fill, "000000");
}

/*
 * href cycles end: a gradient naming itself draws like the same gradient
 * without the href; two naming each other load the other once, then
 * themselves; a stop colour that names the gradient being loaded reads as a
 * reference to nothing (that stop is dropped). Chains without a cycle are
 * followed to any length.
 */
TEST(E2eGradient, HrefCyclesAreBounded)
{
    const std::string stops
        = "<stop offset=\"0\" stop-color=\"red\"/><stop offset=\"1\" stop-color=\"blue\"/>";
    const std::string reference = convert(
        square_document("<linearGradient id=\"g\" x2=\"50%\">" + stops + "</linearGradient>", "url(#g)"))
                                      .text;
    EXPECT_EQ(convert(square_document(
                          "<linearGradient id=\"g\" href=\"#g\" x2=\"50%\">" + stops + "</linearGradient>",
                          "url(#g)"))
                  .text,
        reference);
    EXPECT_EQ(convert(square_document("<linearGradient id=\"g\" href=\"#h\" x2=\"50%\"/>"
                                      "<linearGradient id=\"h\" href=\"#g\" x2=\"80%\">"
                              + stops + "</linearGradient>",
                          "url(#g)"))
                  .text,
        reference);

    conversion self_stop
        = convert(square_document("<linearGradient id=\"g\"><stop offset=\"0\" stop-color=\"url(#g)\"/>"
                                  "<stop offset=\"1\" stop-color=\"blue\"/></linearGradient>",
            "url(#g)"));
    ASSERT_EQ(self_stop.shapes.size(), 1u);
    EXPECT_EQ(self_stop.shapes[0].fill, "0000ff");

    std::string chain;
    const int length = 2000;
    for (int i = 0; i < length; ++i)
        chain
            += "<linearGradient id=\"c" + std::to_string(i) + "\" href=\"#c" + std::to_string(i + 1) + "\"/>";
    chain
        += "<linearGradient id=\"c" + std::to_string(length) + "\" x2=\"50%\">" + stops + "</linearGradient>";
    EXPECT_EQ(convert(square_document(chain, "url(#c0)")).text, reference);
}

} // namespace

#endif // PLOTCAST_EXE

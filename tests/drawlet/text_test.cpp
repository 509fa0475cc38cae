// Text and tspan through drawlet_parse: one shape per Text child with white
// space kept, positions mapped through the element's own transform, paint
// from the enclosing elements only, and tspan nesting of any depth.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "drawlet/drawlet.h"

namespace {

struct diagram_deleter {
    void operator()(drawlet_diagram* d) const { drawlet_free(d); }
};
using diagram_ptr = std::unique_ptr<drawlet_diagram, diagram_deleter>;

// What one text shape holds, for comparison.
struct text_shape {
    std::string text;
    float x, y;
    drawlet_colour fill;
    bool operator==(const text_shape&) const = default;
};

std::ostream& operator<<(std::ostream& out, const text_shape& s)
{
    return out << "\"" << s.text << "\" at (" << s.x << ", " << s.y << ") fill " << std::hex << s.fill
               << std::dec;
}

struct parsed {
    drawlet_code code;
    std::vector<text_shape> shapes;
};

parsed parse(const std::string& body)
{
    std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\">" + body + "</svg>";
    diagram_ptr diagram(drawlet_create());
    parsed result;
    result.code = drawlet_parse(diagram.get(), svg.data(), svg.size(), "t.svg", 1000, 1000);
    for (std::uint32_t i = 0; i < diagram->shape_count; ++i) {
        const drawlet_shape& s = diagram->shape[i];
        EXPECT_EQ(s.path, nullptr);
        if (s.text != nullptr)
            result.shapes.push_back({ s.text, s.text_x, s.text_y, s.fill });
    }
    EXPECT_EQ(result.shapes.size(), diagram->shape_count);
    return result;
}

} // namespace

/* Each document gives exactly the listed text shapes. */
TEST(DrawletText, TableOfTexts)
{
    struct text_case {
        const char* body;
        std::vector<text_shape> expected;
    } cases[] = {
        { "<text x=\"10\" y=\"20\">Hello</text>", { { "Hello", 10, 20, 0 } } },
        { "<text x=\"10\" y=\"20\" transform=\"translate(5,5)\">Hello</text>", { { "Hello", 15, 25, 0 } } },
        // A tspan has its own position, not its text element's.
        { "<text x=\"10\" y=\"20\">Hello<tspan x=\"50\" y=\"20\">World</tspan></text>",
            { { "Hello", 10, 20, 0 }, { "World", 50, 20, 0 } } },
        { "<text x=\"10\" y=\"20\"><tspan>World</tspan></text>", { { "World", 0, 0, 0 } } },
        // The text element's transform is inherited by its tspans.
        { "<text transform=\"translate(10 0)\"><tspan x=\"1\" transform=\"translate(0 5)\">a</tspan></text>",
            { { "a", 11, 5, 0 } } },
        { "<g transform=\"scale(2)\"><text x=\"1\" y=\"2\">a</text></g>", { { "a", 2, 4, 0 } } },
        // White space is kept, and every Text child is a shape.
        { "<text>\n  <tspan>a</tspan>\n</text>",
            { { "\n  ", 0, 0, 0 }, { "a", 0, 0, 0 }, { "\n", 0, 0, 0 } } },
        { "<text>  two  spaces  </text>", { { "  two  spaces  ", 0, 0, 0 } } },
        // Paint comes from the enclosing elements, never from text or tspan.
        { "<text fill=\"red\">a</text>", { { "a", 0, 0, 0 } } },
        { "<g fill=\"red\"><text fill=\"blue\">a<tspan fill=\"lime\">b</tspan></text></g>",
            { { "a", 0, 0, 0xff0000 }, { "b", 0, 0, 0xff0000 } } },
        // Other elements are skipped with their content; comments too.
        { "<text>a<b>skipped</b><!-- c -->d</text>", { { "a", 0, 0, 0 }, { "d", 0, 0, 0 } } },
        { "<text><TSPAN>upper</TSPAN></text>", { { "upper", 0, 0, 0 } } },
        { "<text>caf\xc3\xa9 &amp; &#x263a;</text>", { { "caf\xc3\xa9 & \xe2\x98\xba", 0, 0, 0 } } },
        { "<text></text><text/>", {} },
        // Text nodes separated only by CDATA sections share their whole
        // text (which leaves the CDATA out) and give one shape; a comment or
        // an element ends the run.
        { "<text>a<![CDATA[b]]>c<![CDATA[d]]>e</text>", { { "ace", 0, 0, 0 } } },
        { "<text><![CDATA[b]]>c</text>", { { "c", 0, 0, 0 } } },
        { "<text><![CDATA[only cdata]]></text>", {} },
        { "<text>a<![CDATA[b]]>c<!---->d<![CDATA[e]]></text>", { { "ac", 0, 0, 0 }, { "d", 0, 0, 0 } } },
        { "<text>a<![CDATA[b]]><tspan>t</tspan>c</text>",
            { { "a", 0, 0, 0 }, { "t", 0, 0, 0 }, { "c", 0, 0, 0 } } },
    };
    for (const text_case& c : cases) {
        parsed p = parse(c.body);
        EXPECT_EQ(p.code, drawlet_OK) << c.body;
        EXPECT_EQ(p.shapes, c.expected) << c.body;
    }
}

/* Text interleaved with many CDATA sections gives one shape holding the
   run's whole text, so the drawing grows with the input, not with its
   square. */
TEST(DrawletText, InterleavedCdataStaysLinear)
{
    std::string body = "<text>";
    std::string expected;
    for (int i = 0; i < 20000; ++i) {
        body += "a<![CDATA[b]]>";
        expected += "a";
    }
    body += "</text>";
    parsed p = parse(body);
    EXPECT_EQ(p.code, drawlet_OK);
    ASSERT_EQ(p.shapes.size(), 1u);
    EXPECT_TRUE(p.shapes[0].text == expected) << "text of " << p.shapes[0].text.size() << " bytes";
}

/* tspan elements nested 20,000 deep are read without recursion on the
   machine stack: one shape per level, the innermost mapped through every
   level's transform. */
TEST(DrawletText, DeeplyNestedTspans)
{
    const int depth = 20000;
    std::string body = "<text>";
    for (int i = 0; i < depth; ++i)
        body += "<tspan transform=\"translate(1 0)\">x";
    for (int i = 0; i < depth; ++i)
        body += "</tspan>";
    body += "</text>";
    parsed p = parse(body);
    EXPECT_EQ(p.code, drawlet_OK);
    ASSERT_EQ(p.shapes.size(), static_cast<std::size_t>(depth));
    EXPECT_EQ(p.shapes.back().x, depth);
}

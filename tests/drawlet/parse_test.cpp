#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "dom/document.h"
#include "dom/element.h"
#include "dom/string.h"
#include "drawlet/drawlet.h"
#include "drawlet/state.h"
#include "drawlet/walk.h"
#include "memory/memory.h"
#include "support/memory_sweep.h"
#include "xml_builder/xml_builder.h"

namespace {

// A diagram released at the end of the scope.
struct diagram_holder {
    drawlet_diagram* diagram = drawlet_create();
    ~diagram_holder() { drawlet_free(diagram); }
};

drawlet_code parse(drawlet_diagram* diagram, const std::string& svg)
{
    return drawlet_parse(diagram, svg.data(), svg.size(), "test.svg", 1000, 1000);
}

// The points of shape `index` as "x,y x,y ...", after the matrix.
std::string points(const drawlet_diagram* diagram, std::uint32_t index)
{
    std::string out;
    const drawlet_shape& shape = diagram->shape[index];
    for (std::uint32_t i = 0; i < shape.path_length;) {
        const int code = static_cast<int>(shape.path[i++]);
        if (code < 0 || code > 3)
            continue;
        for (unsigned p = 0; p < drawlet_path_points[code]; ++p, i += 2) {
            char text[64];
            std::snprintf(
                text, sizeof text, "%s%g,%g", out.empty() ? "" : " ", shape.path[i], shape.path[i + 1]);
            out += text;
        }
    }
    return out;
}

/*
 * drawlet_strndup copies up to the first NUL byte but at most n bytes, and
 * always terminates the copy; the copy is a block of the allocation layer
 * (none when memory runs out).
 */
TEST(DrawletStrndup, CopiesUpToNulOrLimit)
{
    struct row {
        const char* text;
        std::size_t n;
        const char* copy;
    };
    const row rows[] = { { "viewBox", 100, "viewBox" }, { "viewBox", 4, "view" }, { "ab\0cd", 5, "ab" },
        { "abc", 0, "" }, { "", 3, "" } };
    for (const row& r : rows) {
        char* copy = drawlet_strndup(r.text, r.n);
        ASSERT_NE(copy, nullptr);
        EXPECT_STREQ(copy, r.copy);
        memory_free(copy);
    }
    sweep_allocation_failures([] {
        char* copy = drawlet_strndup("abc", 3);
        EXPECT_EQ(copy == nullptr, memory_fail_fired());
        memory_free(copy);
    });
}

/*
 * The gradient reference rule: ref takes one reference on every gradient
 * string that is set, unref releases them and clears the four fields; a
 * state without gradient strings is left alone.
 */
TEST(DrawletState, GradientReferenceRule)
{
    DOMString* x1 = nullptr;
    DOMString* y2 = nullptr;
    ASSERT_EQ(domstring_create("0%", 2, &x1), NO_ERR);
    ASSERT_EQ(domstring_create("100%", 4, &y2), NO_ERR);
    drawlet_parse_state state;
    std::memset(&state, 0, sizeof state);
    state.gradient_x1 = x1;
    state.gradient_y2 = y2;
    drawlet_state_ref_gradient(&state);
    EXPECT_EQ(x1->refcount, 2u);
    EXPECT_EQ(y2->refcount, 2u);
    drawlet_state_unref_gradient(&state);
    EXPECT_EQ(x1->refcount, 1u);
    EXPECT_EQ(y2->refcount, 1u);
    EXPECT_EQ(state.gradient_x1, nullptr);
    EXPECT_EQ(state.gradient_y1, nullptr);
    EXPECT_EQ(state.gradient_x2, nullptr);
    EXPECT_EQ(state.gradient_y2, nullptr);
    drawlet_state_unref_gradient(&state); // nothing left to release
    domstring_unref(x1);
    domstring_unref(y2);
}

/*
 * The result codes of the parse before any drawing: bytes that make no
 * document are ARBOLT with the size left at 0; a root that is not svg is
 * NOT_SVG (no shapes); svg in any case is accepted.
 */
TEST(DrawletParse, DocumentAndRootChecks)
{
    struct row {
        const char* svg;
        drawlet_code code;
        std::int32_t width;
    };
    const row rows[] = {
        { "", drawlet_ARBOLT_ERROR, 0 },
        { "<svg width='5'>", drawlet_ARBOLT_ERROR, 0 },
        { "<html width='5'><rect width='1' height='1'/></html>", drawlet_NOT_SVG, 0 },
        { "<svgx width='5'/>", drawlet_NOT_SVG, 0 },
        { "<sVg width='5'/>", drawlet_OK, 5 },
        { "<s:svg xmlns:s='urn:any' width='7'/>", drawlet_OK, 7 },
    };
    for (const row& r : rows) {
        diagram_holder holder;
        ASSERT_NE(holder.diagram, nullptr);
        EXPECT_EQ(parse(holder.diagram, r.svg), r.code) << r.svg;
        EXPECT_EQ(holder.diagram->width, r.width) << r.svg;
        EXPECT_EQ(holder.diagram->shape_count, 0u) << r.svg;
    }
}

/*
 * Position attributes: defaults 0, 0 and the viewport size; percentages of
 * x and width against the truncated viewport width, of y and height against
 * the truncated viewport height; other units through the length reader.
 */
TEST(DrawletParse, PositionAttributes)
{
    const std::string svg = "<svg x='10%' y='50%' width='25%' height='2in'/><!-- -->";
    dom_document* raw = nullptr;
    xml_builder* builder = xml_builder_create(nullptr, nullptr, nullptr, nullptr, &raw);
    ASSERT_NE(builder, nullptr);
    node_handle<dom_document> document = node_handle<dom_document>::adopt(raw);
    ASSERT_EQ(xml_builder_parse_chunk(builder, svg.data(), svg.size()), XML_BUILDER_OK);
    ASSERT_EQ(xml_builder_complete(builder), XML_BUILDER_OK);
    xml_builder_destroy(builder);
    node_handle<dom_element> root;
    ASSERT_EQ(document->documentElement(root.out()), NO_ERR);

    drawlet_parse_state state;
    std::memset(&state, 0, sizeof state);
    for (int i = 0; i < drawlet_NAME_COUNT; ++i)
        ASSERT_EQ(domstring_create_interned(
                      drawlet_name_text[i], std::strlen(drawlet_name_text[i]), &state.names[i]),
            NO_ERR);
    state.viewport_width = 200.9f;
    state.viewport_height = 100.5f;
    float x = -1, y = -1, width = -1, height = -1;
    EXPECT_TRUE(drawlet_parse_position_attributes(root.get(), &state, &x, &y, &width, &height));
    EXPECT_FLOAT_EQ(x, 20);
    EXPECT_FLOAT_EQ(y, 50);
    EXPECT_FLOAT_EQ(width, 50);
    EXPECT_FLOAT_EQ(height, 180);

    // The comment after the root is no element: nothing is read from it, the
    // defaults stay.
    node_handle<dom_element> bare;
    ASSERT_EQ(document->createElement(state.names[drawlet_NAME_G], bare.out()), NO_ERR);
    EXPECT_TRUE(drawlet_parse_position_attributes(bare.get(), &state, &x, &y, &width, &height));
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    EXPECT_EQ(width, 200.9f);
    EXPECT_EQ(height, 100.5f);
    for (DOMString* name : state.names)
        domstring_unref(name);
}

/*
 * The root's size: the caller's viewport when absent, the root's width and
 * height truncated toward zero for the diagram, and the untruncated width
 * as the viewport the viewBox maps onto.
 */
TEST(DrawletParse, RootSizeAndViewBoxScale)
{
    diagram_holder holder;
    ASSERT_EQ(parse(holder.diagram,
                  "<svg width='100.7' height='50.5' viewBox='0 0 100.7 50.5'>"
                  "<rect x='10' y='10' width='10' height='10'/></svg>"),
        drawlet_OK);
    EXPECT_EQ(holder.diagram->width, 100);
    EXPECT_EQ(holder.diagram->height, 50);
    ASSERT_EQ(holder.diagram->shape_count, 1u);
    EXPECT_EQ(points(holder.diagram, 0), "10,10 20,10 20,20 10,20");

    diagram_holder defaults;
    ASSERT_EQ(drawlet_parse(defaults.diagram, "<svg/>", 6, nullptr, 640, 480), drawlet_OK);
    EXPECT_EQ(defaults.diagram->width, 640);
    EXPECT_EQ(defaults.diagram->height, 480);
}

/*
 * A viewBox that cannot be read as four numbers in either form is ignored;
 * trailing text after four numbers is fine; zero and negative sizes are not
 * rejected (infinite or mirrored scales).
 */
TEST(DrawletParse, ViewBoxScanForms)
{
    struct row {
        const char* view_box;
        const char* points;
    };
    const row rows[] = {
        { "0 0 50 50", "2,2 4,2 4,4 2,4" },
        { "0,0,50,50", "2,2 4,2 4,4 2,4" },
        { " 0\t0\n50  50 trailing", "2,2 4,2 4,4 2,4" },
        { "0,0,50,50,9", "2,2 4,2 4,4 2,4" },
        { "-10 -10 100 100", "11,11 12,11 12,12 11,12" },
        { "0 0 -100 100", "-1,1 -2,1 -2,2 -1,2" },
        { "0, 0, 50, 50", "2,2 4,2 4,4 2,4" }, // %f skips the blank after a comma
        { "0 ,0 ,50 ,50", "1,1 2,1 2,2 1,2" }, // neither form: ignored
        { "0 0 50", "1,1 2,1 2,2 1,2" },
        { "none", "1,1 2,1 2,2 1,2" },
        { "", "1,1 2,1 2,2 1,2" },
    };
    for (const row& r : rows) {
        diagram_holder holder;
        const std::string svg = std::string("<svg width='100' height='100' viewBox='") + r.view_box
            + "'><rect x='1' y='1' width='1' height='1'/></svg>";
        ASSERT_EQ(parse(holder.diagram, svg), drawlet_OK) << r.view_box;
        ASSERT_EQ(holder.diagram->shape_count, 1u) << r.view_box;
        EXPECT_EQ(points(holder.diagram, 0), r.points) << r.view_box;
    }
    diagram_holder zero;
    ASSERT_EQ(parse(zero.diagram,
                  "<svg width='100' height='100' viewBox='0 0 0 10'><rect width='1' height='1'/></svg>"),
        drawlet_OK);
    ASSERT_EQ(zero.diagram->shape_count, 1u);
    EXPECT_FALSE(std::isfinite(zero.diagram->shape[0].path[1])) << points(zero.diagram, 0);
}

/*
 * The walk with nesting far deeper than the machine stack would allow for a
 * recursive walk: every level inherits the paint and the translation of
 * the levels above it, and the shape after the innermost group is still
 * visited.
 */
TEST(DrawletParse, DeepNestingOnAnExplicitStack)
{
    constexpr int depth = 300000;
    std::string svg = "<svg width='10' height='10'>";
    svg.reserve(static_cast<std::size_t>(depth) * 40);
    for (int i = 0; i < depth; ++i)
        svg += i == 0 ? "<g fill='#010203' transform='translate(1,0)'>" : "<a>";
    svg += "<rect width='1' height='1'/>";
    for (int i = depth - 1; i >= 0; --i)
        svg += i == 0 ? "</g>" : "</a>";
    svg += "<rect x='5' width='1' height='1'/></svg>";
    diagram_holder holder;
    ASSERT_EQ(parse(holder.diagram, svg), drawlet_OK);
    ASSERT_EQ(holder.diagram->shape_count, 2u);
    EXPECT_EQ(points(holder.diagram, 0), "1,0 2,0 2,1 1,1");
    EXPECT_EQ(holder.diagram->shape[0].fill, 0x010203u);
    EXPECT_EQ(points(holder.diagram, 1), "5,0 6,0 6,1 5,1");
    EXPECT_EQ(holder.diagram->shape[1].fill, 0x000000u);
}

/*
 * A handler error stops the walk in every enclosing group, however deep:
 * the shapes before it stay, the code comes back from drawlet_parse, and the
 * state copies of every open group give their gradient references back.
 */
TEST(DrawletParse, ErrorStopsEveryEnclosingGroup)
{
    live_block_counter blocks;
    {
        diagram_holder holder;
        const std::string svg = "<svg><defs><linearGradient id='lg'><stop offset='0' stop-color='red'/>"
                                "<stop offset='1' stop-color='blue'/></linearGradient></defs>"
                                "<g fill='url(#lg)'><g><rect width='1' height='1'/><ellipse rx='1'/>"
                                "<rect width='2' height='2'/></g><rect width='3' height='3'/></g>"
                                "<rect width='4' height='4'/></svg>";
        EXPECT_EQ(parse(holder.diagram, svg), drawlet_SVG_ERROR);
        EXPECT_GE(holder.diagram->shape_count, 1u);
        EXPECT_EQ(holder.diagram->error_line, 65535);
        EXPECT_NE(holder.diagram->error_message, nullptr);
    }
    EXPECT_EQ(blocks.leaked(), 0);
}

/*
 * Out of memory at every allocation of a parse (builder, Expat, DOM, names,
 * walk stack, handlers): the result is OK, OUT_OF_MEMORY or ARBOLT, the
 * shapes made are valid, and nothing leaks.
 */
TEST(DrawletParse, OutOfMemoryAtEveryAllocation)
{
    const std::string svg
        = "<svg xmlns='http://www.w3.org/2000/svg' width='20' height='20' viewBox='0 0 10 10'>"
          "<g fill='red' transform='scale(2)'><rect width='1' height='1'/>"
          "<svg viewBox='0 0 5 5'><circle r='1'/></svg></g>"
          "<path d='M0 0 L1 1'/><text>t</text></svg>";
    {
        // Process-wide tables filled on first use are not leaks of a parse.
        diagram_holder warm;
        ASSERT_EQ(parse(warm.diagram, svg), drawlet_OK);
    }
    std::uint64_t runs = sweep_allocation_failures([&] {
        drawlet_diagram* diagram = drawlet_create();
        if (diagram == nullptr)
            return;
        const drawlet_code code = parse(diagram, svg);
        if (memory_fail_fired()) {
            EXPECT_TRUE(code == drawlet_OK || code == drawlet_OUT_OF_MEMORY || code == drawlet_ARBOLT_ERROR)
                << code;
        } else {
            EXPECT_EQ(code, drawlet_OK);
        }
        for (std::uint32_t i = 0; i < diagram->shape_count; ++i)
            EXPECT_TRUE((diagram->shape[i].path != nullptr) != (diagram->shape[i].text != nullptr));
        drawlet_free(diagram);
    });
    EXPECT_GT(runs, 100u);
}

} // namespace

// Tests of the linear gradient fill and loading (drawlet/gradient.h).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dom/document.h"
#include "dom/string.h"
#include "drawlet/gradient.h"
#include "drawlet/list.h"
#include "drawlet/state.h"
#include "memory/memory.h"
#include "support/memory_sweep.h"
#include "xml_builder/xml_builder.h"

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

constexpr drawlet_colour kRed = 0xFF0000;
constexpr drawlet_colour kGreen = 0x00FF00;
constexpr drawlet_colour kBlue = 0x0000FF;

// The 100 x 100 square: move 0,0; lines to 100,0, 100,100 and 0,100; close.
const std::vector<float> kSquare = { drawlet_PATH_MOVE, 0, 0, drawlet_PATH_LINE, 100, 0, drawlet_PATH_LINE,
    100, 100, drawlet_PATH_LINE, 0, 100, drawlet_PATH_CLOSE };

// A gradient running from x = 0 to x = 100 under the identity matrix.
drawlet_gradient_geometry horizontal_geometry()
{
    drawlet_gradient_geometry g {};
    g.gx0 = 0;
    g.gy0 = 0;
    g.dx = 100;
    g.dy = 0;
    g.norm = 10000;
    g.inverse = drawlet_matrix { 1, 0, 0, 1, 0, 0 };
    return g;
}

// A drawing state with its own diagram, identity matrix, no stroke.
struct fixture_state {
    drawlet_parse_state state {};
    fixture_state()
    {
        state.diagram = drawlet_create();
        state.ctm = drawlet_matrix { 1, 0, 0, 1, 0, 0 };
        state.fill = drawlet_LINEAR_GRADIENT;
        state.stroke = drawlet_TRANSPARENT;
        state.stroke_width = 1;
    }
    ~fixture_state() { drawlet_free(state.diagram); }
    fixture_state(const fixture_state&) = delete;
    fixture_state& operator=(const fixture_state&) = delete;
    const drawlet_shape& shape(std::uint32_t i) const { return state.diagram->shape[i]; }
    std::uint32_t count() const { return state.diagram->shape_count; }
};

const ring_point& at(const drawlet_list* ring, std::uint32_t i)
{
    return *static_cast<const ring_point*>(drawlet_list_get(ring, i));
}

// A ring whose points lie on the x axis at the given parameters (x = r).
drawlet_list* ring_of(const std::vector<float>& rs)
{
    drawlet_list* ring = drawlet_list_create(sizeof(ring_point));
    for (float r : rs) {
        auto* p = static_cast<ring_point*>(drawlet_list_push(ring));
        *p = ring_point { r, 0, r };
    }
    return ring;
}

/*
 * The bounding box covers every point, Bézier control points included, and
 * starts at the path's first point; a path shorter than three floats has none.
 */
TEST(DrawletGradientFill, BoundingBoxIncludesControlPoints)
{
    const float curve[]
        = { drawlet_PATH_MOVE, 10, 10, drawlet_PATH_BEZIER, -5, 40, 30, -20, 20, 10, drawlet_PATH_CLOSE };
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    ASSERT_TRUE(drawlet_path_bounds(curve, 11, &x0, &y0, &x1, &y1));
    EXPECT_EQ(x0, -5);
    EXPECT_EQ(y0, -20);
    EXPECT_EQ(x1, 30);
    EXPECT_EQ(y1, 40);

    const float close_only[] = { drawlet_PATH_CLOSE };
    EXPECT_FALSE(drawlet_path_bounds(close_only, 1, &x0, &y0, &x1, &y1));
    EXPECT_FALSE(drawlet_path_bounds(nullptr, 0, &x0, &y0, &x1, &y1));
}

/*
 * The inverse gradient matrix undoes the matrix; a singular matrix gives
 * entries that are not numbers, so every parameter is not a number.
 */
TEST(DrawletGradientFill, InverseMatrix)
{
    drawlet_matrix inverse = drawlet_gradient_inverse(drawlet_matrix { 2, 0, 0, 4, 10, 20 });
    EXPECT_EQ(inverse.a, 0.5f);
    EXPECT_EQ(inverse.b, 0.0f);
    EXPECT_EQ(inverse.c, 0.0f);
    EXPECT_EQ(inverse.d, 0.25f);
    EXPECT_EQ(inverse.e, -5.0f);
    EXPECT_EQ(inverse.f, -5.0f);

    drawlet_gradient_geometry g = horizontal_geometry();
    g.inverse = drawlet_gradient_inverse(drawlet_matrix { 1, 2, 2, 4, 0, 0 });
    EXPECT_TRUE(std::isnan(drawlet_gradient_parameter(g, 50, 50)));

    g = horizontal_geometry();
    EXPECT_EQ(drawlet_gradient_parameter(g, 25, 80), 0.25f);
    g.dx = 0;
    g.norm = 0;
    EXPECT_TRUE(std::isnan(drawlet_gradient_parameter(g, 25, 80))) << "zero-length vector";
}

/*
 * The step rule: about 20 steps per gradient length, rounded up; none for a
 * parameter that is not a number or for two infinities of the same sign; a
 * huge span is held at the per-segment bound instead of asking for billions
 * of points.
 */
TEST(DrawletGradientFill, StepRule)
{
    struct row {
        float r0, r1;
        std::uint32_t steps;
    };
    const row rows[] = {
        { 0, 1, 20 },
        { 1, 0, 20 },
        { 0, 0.05f, 1 },
        { 0, 0.12f, 3 },
        { 0.5f, 0.5f, 0 },
        { kNaN, 1, 0 },
        { 0, kNaN, 0 },
        { kInf, kInf, 0 },
        { -kInf, -kInf, 0 },
        { -kInf, kInf, drawlet_GRADIENT_MAX_STEPS },
        { 0, kInf, drawlet_GRADIENT_MAX_STEPS },
        { 0, 200, 4000 },
        { 0, 1000, drawlet_GRADIENT_MAX_STEPS },
        { 0, 1e30f, drawlet_GRADIENT_MAX_STEPS },
    };
    for (const row& r : rows)
        EXPECT_EQ(drawlet_gradient_steps(r.r0, r.r1), r.steps) << r.r0 << " to " << r.r1;
}

/*
 * The square under a gradient from x = 0 to x = 100: 42 ring points (four
 * corners, 19 points along the top and bottom edges, none along the sides),
 * the first point of smallest parameter at index 0.
 */
TEST(DrawletGradientFill, RingOfTheSquare)
{
    drawlet_list* ring = drawlet_list_create(sizeof(ring_point));
    std::uint32_t min_index = 99;
    ASSERT_EQ(drawlet_gradient_ring(kSquare.data(), 13, horizontal_geometry(), ring, &min_index), drawlet_OK);
    ASSERT_EQ(drawlet_list_size(ring), 42u);
    EXPECT_EQ(min_index, 0u);
    EXPECT_EQ(at(ring, 0).x, 0);
    EXPECT_EQ(at(ring, 0).y, 0);
    for (std::uint32_t i = 1; i <= 19; ++i) {
        EXPECT_FLOAT_EQ(at(ring, i).x, 5.0f * i);
        EXPECT_EQ(at(ring, i).y, 0);
        EXPECT_FLOAT_EQ(at(ring, i).r, 0.05f * i);
    }
    EXPECT_EQ(at(ring, 20).x, 100);
    EXPECT_EQ(at(ring, 20).y, 0);
    EXPECT_EQ(at(ring, 21).x, 100);
    EXPECT_EQ(at(ring, 21).y, 100);
    for (std::uint32_t i = 22; i <= 40; ++i) {
        EXPECT_FLOAT_EQ(at(ring, i).x, 100.0f - 5.0f * (i - 21));
        EXPECT_EQ(at(ring, i).y, 100);
    }
    EXPECT_EQ(at(ring, 41).x, 0);
    EXPECT_EQ(at(ring, 41).y, 100);
    drawlet_list_free(ring);
}

/*
 * Bézier samples follow u^3 x0 + 3 t u^2 c0 + 3 t^2 u c1 + t^3 x1 in single
 * precision; a path that begins without a move starts from (0, 0); an
 * outline whose segments each span under 0.05 of the gradient keeps only
 * the start points of its segments; the end of an open path is not pushed.
 */
TEST(DrawletGradientFill, RingSamplesCurvesAndShortSegments)
{
    const float curve[] = { drawlet_PATH_BEZIER, 0, 100, 100, 100, 100, 0 };
    drawlet_list* ring = drawlet_list_create(sizeof(ring_point));
    std::uint32_t min_index = 0;
    ASSERT_EQ(drawlet_gradient_ring(curve, 7, horizontal_geometry(), ring, &min_index), drawlet_OK);
    ASSERT_EQ(drawlet_list_size(ring), 20u); // start (0,0) plus 19, end not pushed
    float t = 5.0f / 20.0f, u = 1.0f - t;
    float x = u * u * u * 0 + 3.0f * t * u * u * 0 + 3.0f * t * t * u * 100 + t * t * t * 100;
    float y = u * u * u * 0 + 3.0f * t * u * u * 100 + 3.0f * t * t * u * 100 + t * t * t * 0;
    EXPECT_EQ(at(ring, 5).x, x);
    EXPECT_EQ(at(ring, 5).y, y);
    drawlet_list_free(ring);

    const float small[] = { drawlet_PATH_MOVE, 10, 10, drawlet_PATH_LINE, 14, 10, drawlet_PATH_LINE, 14, 90,
        drawlet_PATH_CLOSE };
    ring = drawlet_list_create(sizeof(ring_point));
    ASSERT_EQ(drawlet_gradient_ring(small, 10, horizontal_geometry(), ring, &min_index), drawlet_OK);
    ASSERT_EQ(drawlet_list_size(ring), 3u);
    EXPECT_EQ(at(ring, 2).x, 14);
    EXPECT_EQ(at(ring, 2).y, 90);
    drawlet_list_free(ring);
}

/*
 * Blending in single precision, truncated: the first triangle of the square
 * (mean 1/60) between red and blue is (250, 0, 4). Components that an
 * extrapolated blend pushes out of a byte are held at 0 or 255 instead of
 * spilling into the neighbouring byte or the marker bits.
 */
TEST(DrawletGradientFill, BlendTruncatesAndStaysInBytes)
{
    float mean = (0.0f + 0.05f + 0.0f) / 3.0f;
    EXPECT_EQ(drawlet_gradient_blend(kRed, kBlue, mean), 0xFA0004u);
    EXPECT_EQ(drawlet_gradient_blend(kRed, kBlue, 0.0f), kRed);
    EXPECT_EQ(drawlet_gradient_blend(kRed, kBlue, 1.0f), kBlue);
    EXPECT_EQ(drawlet_gradient_blend(0x808080, 0x808080, 0.3f), 0x808080u);
    EXPECT_EQ(drawlet_gradient_blend(kGreen, kBlue, -0.4f), kGreen);
    EXPECT_EQ(drawlet_gradient_blend(0xFF0000, 0x000000, -1.0f), 0xFF0000u);
    EXPECT_EQ(drawlet_gradient_blend(kRed, kBlue, kNaN), 0u);
}

/*
 * The fan over the square's ring: 40 unstroked triangles, the first
 * (0,0), (5,0), (0,100) filled (250, 0, 4), the last ones blue-most; each
 * triangle is mapped through the state's matrix.
 */
TEST(DrawletGradientFill, FanOfTheSquare)
{
    drawlet_list* ring = drawlet_list_create(sizeof(ring_point));
    std::uint32_t min_index = 0;
    ASSERT_EQ(drawlet_gradient_ring(kSquare.data(), 13, horizontal_geometry(), ring, &min_index), drawlet_OK);
    fixture_state f;
    f.state.ctm = drawlet_matrix { 1, 0, 0, 1, 1000, 2000 };
    const drawlet_gradient_stop stops[2] = { { 0, kRed }, { 1, kBlue } };
    ASSERT_EQ(drawlet_gradient_fan(ring, min_index, stops, 2, &f.state), drawlet_OK);
    drawlet_list_free(ring);
    ASSERT_EQ(f.count(), 40u);
    const float first[] = { drawlet_PATH_MOVE, 1000, 2000, drawlet_PATH_LINE, 1005, 2000, drawlet_PATH_LINE,
        1000, 2100, drawlet_PATH_CLOSE };
    ASSERT_EQ(f.shape(0).path_length, 10u);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(f.shape(0).path[i], first[i]) << i;
    EXPECT_EQ(f.shape(0).fill, 0xFA0004u);
    for (std::uint32_t i = 0; i < 40; ++i) {
        EXPECT_EQ(f.shape(i).stroke, drawlet_TRANSPARENT);
        EXPECT_EQ(f.shape(i).text, nullptr);
        if (i > 0) { // red falls along the fan
            EXPECT_LE((f.shape(i).fill >> 16) & 0xFF, (f.shape(i - 1).fill >> 16) & 0xFF);
        }
    }
    EXPECT_GE(f.shape(39).fill & 0xFF, 240u);
}

/*
 * Stops are used in document order and the position never moves back: with
 * offsets 0.8 then 0.2, triangles keep the first colour until a mean passes
 * 0.8 and take the second from then on. A later triangle whose mean falls
 * below the lower stop extrapolates, held within the bytes.
 */
TEST(DrawletGradientFill, StopsAdvanceInDocumentOrderAndNeverBack)
{
    drawlet_list* ring = drawlet_list_create(sizeof(ring_point));
    std::uint32_t min_index = 0;
    ASSERT_EQ(drawlet_gradient_ring(kSquare.data(), 13, horizontal_geometry(), ring, &min_index), drawlet_OK);
    {
        fixture_state f;
        const drawlet_gradient_stop stops[2] = { { 0.8f, kRed }, { 0.2f, kBlue } };
        ASSERT_EQ(drawlet_gradient_fan(ring, min_index, stops, 2, &f.state), drawlet_OK);
        ASSERT_EQ(f.count(), 40u);
        bool switched = false;
        for (std::uint32_t i = 0; i < 40; ++i) {
            const float* p = f.shape(i).path;
            // Mean of the triangle's x coordinates over 100 is its mean parameter.
            float mean = (p[1] / 100 + p[4] / 100 + p[7] / 100) / 3.0f;
            if (mean > 0.8f)
                switched = true;
            EXPECT_EQ(f.shape(i).fill, switched ? kBlue : kRed) << i;
        }
        EXPECT_TRUE(switched);
    }
    drawlet_list_free(ring);

    // Means 0.6, 0.6, then 0.3 on this ring: the third triangle stays on the
    // green-to-blue pair (s = -0.4) instead of going back to red-to-green.
    ring = ring_of({ 0, 0.9f, 0, 0, 0.9f });
    fixture_state f;
    const drawlet_gradient_stop stops[3] = { { 0, kRed }, { 0.5f, kGreen }, { 1, kBlue } };
    ASSERT_EQ(drawlet_gradient_fan(ring, 0, stops, 3, &f.state), drawlet_OK);
    drawlet_list_free(ring);
    ASSERT_EQ(f.count(), 3u);
    float mean = (0.0f + 0.9f + 0.9f) / 3.0f;
    EXPECT_EQ(f.shape(0).fill, drawlet_gradient_blend(kGreen, kBlue, (mean - 0.5f) / (1.0f - 0.5f)));
    EXPECT_EQ(f.shape(2).fill, kGreen);
}

/*
 * Fewer than three ring points make no triangle (and no division by a zero
 * ring size); no stops at all (count 0) colour every triangle with the first
 * entry of the stop array; a ring whose parameters are all not a number
 * takes the first stop's colour.
 */
TEST(DrawletGradientFill, FanDegenerateCases)
{
    const drawlet_gradient_stop stops[2] = { { 0, kRed }, { 1, kBlue } };
    for (std::vector<float> rs :
        { std::vector<float> {}, std::vector<float> { 0 }, std::vector<float> { 0, 1 } }) {
        drawlet_list* ring = ring_of(rs);
        fixture_state f;
        EXPECT_EQ(drawlet_gradient_fan(ring, 0, stops, 2, &f.state), drawlet_OK);
        EXPECT_EQ(f.count(), 0u);
        drawlet_list_free(ring);
    }

    drawlet_list* ring = ring_of({ 0, 0.5f, 1, 0.5f });
    const drawlet_gradient_stop zeroed[2] = { { 0, 0 }, { 0, 0 } };
    fixture_state f;
    ASSERT_EQ(drawlet_gradient_fan(ring, 0, zeroed, 0, &f.state), drawlet_OK);
    ASSERT_EQ(f.count(), 2u);
    EXPECT_EQ(f.shape(0).fill, 0u);
    EXPECT_EQ(f.shape(1).fill, 0u);
    drawlet_list_free(ring);

    ring = ring_of({ kNaN, kNaN, kNaN, kNaN });
    fixture_state g;
    ASSERT_EQ(drawlet_gradient_fan(ring, 0, stops, 2, &g.state), drawlet_OK);
    ASSERT_EQ(g.count(), 2u);
    EXPECT_EQ(g.shape(0).fill, kRed);
    EXPECT_EQ(g.shape(1).fill, kRed);
    drawlet_list_free(ring);
}

/*
 * Every allocation of the ring and the fan failing in turn: the code is
 * drawlet_OUT_OF_MEMORY, the triangles already appended stay valid, nothing
 * leaks.
 */
TEST(DrawletGradientFill, RingAndFanOutOfMemory)
{
    const drawlet_gradient_stop stops[2] = { { 0, kRed }, { 1, kBlue } };
    sweep_allocation_failures([&] {
        fixture_state f;
        if (f.state.diagram == nullptr)
            return;
        drawlet_list* ring = drawlet_list_create(sizeof(ring_point));
        if (ring == nullptr)
            return;
        std::uint32_t min_index = 0;
        drawlet_code code
            = drawlet_gradient_ring(kSquare.data(), 13, horizontal_geometry(), ring, &min_index);
        if (code == drawlet_OK)
            code = drawlet_gradient_fan(ring, min_index, stops, 2, &f.state);
        drawlet_list_free(ring);
        if (memory_fail_fired()) {
            EXPECT_EQ(code, drawlet_OUT_OF_MEMORY);
            EXPECT_LT(f.count(), 40u);
        } else {
            EXPECT_EQ(code, drawlet_OK);
            EXPECT_EQ(f.count(), 40u);
        }
        for (std::uint32_t i = 0; i < f.count(); ++i)
            EXPECT_EQ(f.shape(i).path_length, 10u);
    });
}

// The record as a reset leaves it, with red at 0 and blue at 1, over a
// fixture state; the texts are interned strings owned by the record.
struct gradient_state : fixture_state {
    gradient_state()
    {
        set(&state.gradient_x1, "0%");
        set(&state.gradient_y1, "0%");
        set(&state.gradient_x2, "100%");
        set(&state.gradient_y2, "0%");
        state.gradient_transform = drawlet_matrix { 1, 0, 0, 1, 0, 0 };
        state.linear_gradient_stop_count = 2;
        state.gradient_stops[0] = drawlet_gradient_stop { 0, kRed };
        state.gradient_stops[1] = drawlet_gradient_stop { 1, kBlue };
        state.viewport_width = 300.7f;
        state.viewport_height = 200;
    }
    ~gradient_state()
    {
        for (DOMString* field :
            { state.gradient_x1, state.gradient_y1, state.gradient_x2, state.gradient_y2 })
            domstring_unref(field);
    }
    void set(DOMString** field, const char* text)
    {
        domstring_unref(*field);
        *field = nullptr;
        EXPECT_EQ(domstring_create_interned(text, std::strlen(text), field), NO_ERR);
    }
};

float* copy_path(const std::vector<float>& path)
{
    if (path.empty())
        return nullptr;
    auto* copy = static_cast<float*>(memory_alloc(path.size() * sizeof(float)));
    if (copy != nullptr)
        std::memcpy(copy, path.data(), path.size() * sizeof(float));
    return copy;
}

/*
 * The gradient vector: with the default units percentages are fractions of
 * the path's box (its width truncated) and plain numbers offsets from its
 * corner; with userSpaceOnUse lengths are taken against the truncated
 * viewport, whatever the box.
 */
TEST(DrawletGradientFill, GradientVectorUnits)
{
    gradient_state f;
    f.set(&f.state.gradient_x1, "10%");
    f.set(&f.state.gradient_y2, "5");
    drawlet_gradient_geometry g {};
    ASSERT_EQ(drawlet_gradient_vector(&f.state, 10, 20, 110.9f, 70, &g), drawlet_OK);
    EXPECT_EQ(g.gx0, 20);
    EXPECT_EQ(g.gy0, 20);
    EXPECT_EQ(g.dx, 90);
    EXPECT_EQ(g.dy, 5);
    EXPECT_EQ(g.norm, 90.0f * 90.0f + 25.0f);

    f.state.gradient_user_space_on_use = true;
    f.set(&f.state.gradient_x2, "50%");
    f.set(&f.state.gradient_y1, "10%");
    ASSERT_EQ(drawlet_gradient_vector(&f.state, 10, 20, 110.9f, 70, &g), drawlet_OK);
    EXPECT_EQ(g.gx0, 30); // 10% of 300
    EXPECT_EQ(g.gy0, 20); // 10% of 200
    EXPECT_EQ(g.dx, 150.0f - 30.0f);
    EXPECT_EQ(g.dy, 5.0f - 20.0f);
}

/*
 * The whole fill of the square: 40 triangles through the element's matrix,
 * colours measured in the path's own coordinates; the outline (mapped,
 * unfilled, with the state's stroke) only when there is a stroke.
 */
TEST(DrawletGradientFill, AddPathWithAndWithoutOutline)
{
    {
        gradient_state f;
        f.state.ctm = drawlet_matrix { 2, 0, 0, 2, 0, 0 };
        ASSERT_EQ(drawlet_add_path_linear_gradient(copy_path(kSquare), 13, &f.state), drawlet_OK);
        ASSERT_EQ(f.count(), 40u);
        EXPECT_EQ(f.shape(0).fill, 0xFA0004u);
        EXPECT_EQ(f.shape(0).path[4], 10.0f); // (5, 0) scaled by 2
        EXPECT_EQ(f.shape(0).path[8], 200.0f);
    }
    {
        gradient_state f;
        f.state.stroke = 0x00FF00;
        f.state.stroke_width = 3;
        f.state.ctm = drawlet_matrix { 1, 0, 0, 1, 7, 0 };
        ASSERT_EQ(drawlet_add_path_linear_gradient(copy_path(kSquare), 13, &f.state), drawlet_OK);
        ASSERT_EQ(f.count(), 41u);
        const drawlet_shape& outline = f.shape(40);
        EXPECT_EQ(outline.fill, drawlet_TRANSPARENT);
        EXPECT_EQ(outline.stroke, 0x00FF00u);
        EXPECT_EQ(outline.stroke_width, 3);
        ASSERT_EQ(outline.path_length, 13u);
        EXPECT_EQ(outline.path[1], 7.0f);
        EXPECT_EQ(outline.path[4], 107.0f);
        EXPECT_EQ(f.shape(0).fill, 0xFA0004u);
    }
}

/*
 * Paths without a point (empty, a lone close) make no triangles; the
 * outline step still applies. A path that starts with a line is sampled
 * from (0, 0).
 */
TEST(DrawletGradientFill, AddPathWithoutPoints)
{
    for (const std::vector<float>& path :
        { std::vector<float> {}, std::vector<float> { drawlet_PATH_CLOSE } }) {
        gradient_state plain;
        ASSERT_EQ(drawlet_add_path_linear_gradient(
                      copy_path(path), static_cast<std::uint32_t>(path.size()), &plain.state),
            drawlet_OK);
        EXPECT_EQ(plain.count(), 0u);
        gradient_state stroked;
        stroked.state.stroke = kRed;
        ASSERT_EQ(drawlet_add_path_linear_gradient(
                      copy_path(path), static_cast<std::uint32_t>(path.size()), &stroked.state),
            drawlet_OK);
        ASSERT_EQ(stroked.count(), 1u);
        EXPECT_EQ(stroked.shape(0).path_length, path.size());
        EXPECT_EQ(stroked.shape(0).fill, drawlet_TRANSPARENT);
    }

    gradient_state f;
    const std::vector<float> open
        = { drawlet_PATH_LINE, 100, 0, drawlet_PATH_LINE, 100, 100, drawlet_PATH_CLOSE };
    ASSERT_EQ(drawlet_add_path_linear_gradient(copy_path(open), 7, &f.state), drawlet_OK);
    ASSERT_GT(f.count(), 0u);
    EXPECT_EQ(f.shape(0).path[1], 0.0f);
    EXPECT_EQ(f.shape(0).path[2], 0.0f);
}

/*
 * Every allocation of a whole fill with an outline failing in turn: the
 * code is drawlet_OUT_OF_MEMORY (a length text that cannot be copied
 * included: read as 0 it would draw a wrong gradient), the given path is
 * freed or stored, the triangles made before stay valid, nothing leaks.
 */
TEST(DrawletGradientFill, AddPathOutOfMemory)
{
    gradient_state base;
    sweep_allocation_failures([&] {
        drawlet_parse_state state = base.state;
        state.diagram = drawlet_create();
        if (state.diagram == nullptr)
            return;
        state.stroke = kRed;
        float* path = copy_path(kSquare);
        if (path != nullptr) {
            drawlet_code code = drawlet_add_path_linear_gradient(path, 13, &state);
            if (code == drawlet_OK) {
                EXPECT_FALSE(memory_fail_fired());
                EXPECT_EQ(state.diagram->shape_count, 41u);
            } else {
                EXPECT_EQ(code, drawlet_OUT_OF_MEMORY);
                EXPECT_TRUE(memory_fail_fired());
                EXPECT_LE(state.diagram->shape_count, 40u);
            }
        }
        drawlet_free(state.diagram);
    });
}

void ignore_message(xml_builder_msg_severity, void*, const char*, ...)
{
}

// A parsed document with the interned names and a drawing state over it.
// The gradient record starts empty (as before the first reference).
class loaded_document {
public:
    // `checked`: expect every step to succeed (false inside allocation sweeps,
    // where ok() tells whether the document was built).
    explicit loaded_document(const std::string& defs, bool checked = true)
    {
        const std::string xml = "<svg xmlns=\"http://www.w3.org/2000/svg\" "
                                "xmlns:xlink=\"http://www.w3.org/1999/xlink\">"
            + defs + "</svg>";
        xml_builder* builder = xml_builder_create(nullptr, nullptr, ignore_message, nullptr, &document_);
        if (checked) {
            EXPECT_NE(builder, nullptr);
        }
        if (builder == nullptr)
            return;
        bool parsed = xml_builder_parse_chunk(builder, xml.data(), xml.size()) == XML_BUILDER_OK
            && xml_builder_complete(builder) == XML_BUILDER_OK;
        xml_builder_destroy(builder);
        if (checked) {
            EXPECT_TRUE(parsed);
        }
        state.document = document_;
        state.ctm = drawlet_matrix { 1, 0, 0, 1, 0, 0 };
        ok_ = parsed;
        for (int i = 0; i < drawlet_NAME_COUNT; ++i) {
            bool created = domstring_create_interned(
                               drawlet_name_text[i], std::strlen(drawlet_name_text[i]), &state.names[i])
                == NO_ERR;
            if (checked) {
                EXPECT_TRUE(created);
            }
            ok_ = ok_ && created;
        }
    }
    ~loaded_document()
    {
        release_record();
        for (DOMString* name : state.names)
            domstring_unref(name);
        node_unref(document_);
    }
    loaded_document(const loaded_document&) = delete;
    loaded_document& operator=(const loaded_document&) = delete;

    void release_record()
    {
        for (DOMString** field :
            { &state.gradient_x1, &state.gradient_y1, &state.gradient_x2, &state.gradient_y2 }) {
            domstring_unref(*field);
            *field = nullptr;
        }
    }
    std::string text(const DOMString* field) const
    {
        return field == nullptr ? "(none)" : std::string(domstring_data(field), domstring_byte_length(field));
    }
    std::string geometry() const
    {
        return text(state.gradient_x1) + " " + text(state.gradient_y1) + " " + text(state.gradient_x2) + " "
            + text(state.gradient_y2) + (state.gradient_user_space_on_use ? " user" : " box");
    }

    bool ok() const { return ok_; }

    drawlet_parse_state state {};

private:
    dom_document* document_ = nullptr;
    bool ok_ = false;
};

void expect_matrix(const drawlet_matrix& m, const drawlet_matrix& expected)
{
    EXPECT_EQ(m.a, expected.a);
    EXPECT_EQ(m.b, expected.b);
    EXPECT_EQ(m.c, expected.c);
    EXPECT_EQ(m.d, expected.d);
    EXPECT_EQ(m.e, expected.e);
    EXPECT_EQ(m.f, expected.f);
}

/*
 * Every load starts with the reset: no stops, the texts 0% 0% 100% 0%,
 * bounding-box units, the identity; the stop array itself is not cleared.
 * An id naming nothing, or an element that is not a linearGradient
 * (exact case), leaves just the reset record.
 */
TEST(DrawletGradientLoad, ResetAndElementsThatAreNoLinearGradient)
{
    loaded_document doc("<radialGradient id=\"r\"><stop offset=\"0\" stop-color=\"red\"/></radialGradient>"
                        "<lineargradient id=\"l\"><stop offset=\"0\" stop-color=\"red\"/></lineargradient>"
                        "<rect id=\"x\"/>");
    for (const char* id : { "missing", "r", "l", "x", "" }) {
        doc.state.linear_gradient_stop_count = 7;
        doc.state.gradient_user_space_on_use = true;
        doc.state.gradient_transform = drawlet_matrix { 0, 0, 0, 0, 0, 0 };
        doc.state.gradient_stops[0] = drawlet_gradient_stop { 0.25f, 0x123456 };
        drawlet_find_gradient(id, &doc.state);
        EXPECT_EQ(doc.state.linear_gradient_stop_count, 0u) << id;
        EXPECT_EQ(doc.geometry(), "0% 0% 100% 0% box") << id;
        expect_matrix(doc.state.gradient_transform, drawlet_matrix { 1, 0, 0, 1, 0, 0 });
        EXPECT_EQ(doc.state.gradient_stops[0].colour, 0x123456u) << "the stop array is not cleared";
    }
    // The reset shares the interned names.
    EXPECT_EQ(doc.state.gradient_x2, doc.state.names[drawlet_NAME_HUNDRED_PERCENT]);
}

/*
 * The gradient is the first element in document order with the id, found
 * through the document's index: a deeper one before a shallower one wins,
 * and an id on a non-gradient element earlier in the document hides a
 * later gradient with the same id.
 */
TEST(DrawletGradientLoad, FirstElementWithTheIdWins)
{
    loaded_document doc(
        "<g><g><linearGradient id=\"d\"><stop offset=\"0\" stop-color=\"red\"/></linearGradient></g></g>"
        "<linearGradient id=\"d\"><stop offset=\"0\" stop-color=\"blue\"/></linearGradient>"
        "<rect id=\"r\"/><linearGradient id=\"r\"><stop offset=\"0\" stop-color=\"blue\"/></linearGradient>");
    for (int round = 0; round < 3; ++round) {
        drawlet_find_gradient("d", &doc.state);
        ASSERT_EQ(doc.state.linear_gradient_stop_count, 1u);
        EXPECT_EQ(doc.state.gradient_stops[0].colour, 0xFF0000u);
        drawlet_find_gradient("r", &doc.state);
        EXPECT_EQ(doc.state.linear_gradient_stop_count, 0u);
    }
}

/*
 * A gradient's own attributes: each of x1, y1, x2, y2 replaces its text;
 * gradientUnits is userSpaceOnUse exactly or false; gradientTransform is
 * parsed from the identity.
 */
TEST(DrawletGradientLoad, GeometryUnitsAndMatrix)
{
    loaded_document doc(
        "<linearGradient id=\"a\" x1=\"10\" y1=\"20%\" x2=\"3mm\" gradientUnits=\"userSpaceOnUse\""
        " gradientTransform=\"translate(5,6) scale(2)\"/>"
        "<linearGradient id=\"b\" gradientUnits=\"objectBoundingBox\" y2=\"1\"/>"
        "<linearGradient id=\"c\" gradientUnits=\"userspaceonuse\"/>");
    drawlet_find_gradient("a", &doc.state);
    EXPECT_EQ(doc.geometry(), "10 20% 3mm 0% user");
    expect_matrix(doc.state.gradient_transform, drawlet_matrix { 2, 0, 0, 2, 5, 6 });
    EXPECT_EQ(doc.state.linear_gradient_stop_count, 0u);
    drawlet_find_gradient("b", &doc.state);
    EXPECT_EQ(doc.geometry(), "0% 0% 100% 1 box");
    expect_matrix(doc.state.gradient_transform, drawlet_matrix { 1, 0, 0, 1, 0, 0 });
    drawlet_find_gradient("c", &doc.state);
    EXPECT_EQ(doc.geometry(), "0% 0% 100% 0% box");
}

/*
 * The offset rules: the characters from "0123456789+-." are the number,
 * then nothing (the number), "%" (a hundredth; only that first character is
 * looked at) or anything else (no offset: the stop is dropped); the result
 * is held within 0..1.
 */
TEST(DrawletGradientLoad, OffsetRules)
{
    struct row {
        const char* offset; // null: no offset attribute
        bool kept;
        float value;
    };
    const row rows[] = {
        { "0.5", true, 0.5f },
        { "50%", true, 0.5f },
        { "50%x", true, 0.5f },
        { "150%", true, 1.0f },
        { "-0.2", true, 0.0f },
        { "2", true, 1.0f },
        { "+.25", true, 0.25f },
        { "", true, 0.0f },
        { "33.3%", true, 33.3f / 100.0f },
        { "50 %", false, 0 },
        { "1e-1", false, 0 },
        { " 0.5", false, 0 },
        { "0.5 ", false, 0 },
        { "half", false, 0 },
        { nullptr, false, 0 },
    };
    for (const row& r : rows) {
        std::string stop = r.offset == nullptr
            ? "<stop stop-color=\"red\"/>"
            : "<stop offset=\"" + std::string(r.offset) + "\" stop-color=\"red\"/>";
        loaded_document doc("<linearGradient id=\"g\">" + stop + "</linearGradient>");
        drawlet_find_gradient("g", &doc.state);
        const char* name = r.offset == nullptr ? "(missing)" : r.offset;
        ASSERT_EQ(doc.state.linear_gradient_stop_count, r.kept ? 1u : 0u) << name;
        if (r.kept) {
            EXPECT_EQ(doc.state.gradient_stops[0].offset, r.value) << name;
            EXPECT_EQ(doc.state.gradient_stops[0].colour, 0xFF0000u) << name;
        }
    }
}

/*
 * Stop colours: stop-color, overridden by the style's stop-color
 * declaration (spaces after the colon skipped, the value ending at ";" or a
 * space); no colour or none drops the stop; stops are kept in document
 * order, descendants at any depth included, up to ten.
 */
TEST(DrawletGradientLoad, StopColoursOrderAndLimit)
{
    loaded_document doc("<linearGradient id=\"g\">"
                        "<stop offset=\"0.9\" stop-color=\"red\"/>"
                        "<stop offset=\"0.1\" stop-color=\"red\" style=\"opacity:1;stop-color:  #00f;x:y\"/>"
                        "<stop offset=\"0\"/>"
                        "<stop offset=\"0\" stop-color=\"none\"/>"
                        "<stop offset=\"0\" stop-color=\"red\" style=\"stop-color:none\"/>"
                        "<stop offset=\"0\" stop-color=\"bogus\"/>"
                        "<g><stop offset=\"0.5\" style=\"stop-color:lime\"/></g>"
                        "<Stop offset=\"0.5\" stop-color=\"red\"/>"
                        "</linearGradient>");
    drawlet_find_gradient("g", &doc.state);
    ASSERT_EQ(doc.state.linear_gradient_stop_count, 3u);
    EXPECT_EQ(doc.state.gradient_stops[0].offset, 0.9f);
    EXPECT_EQ(doc.state.gradient_stops[0].colour, 0xFF0000u);
    EXPECT_EQ(doc.state.gradient_stops[1].offset, 0.1f);
    EXPECT_EQ(doc.state.gradient_stops[1].colour, 0x0000FFu);
    EXPECT_EQ(doc.state.gradient_stops[2].offset, 0.5f);
    EXPECT_EQ(doc.state.gradient_stops[2].colour, 0x00FF00u);

    std::string many;
    for (int i = 0; i < 12; ++i)
        many += "<stop offset=\"" + std::to_string(i) + "%\" stop-color=\"#0000" + (i < 10 ? "0" : "")
            + std::to_string(i) + "\"/>";
    loaded_document twelve("<linearGradient id=\"g\">" + many + "</linearGradient>");
    drawlet_find_gradient("g", &twelve.state);
    ASSERT_EQ(twelve.state.linear_gradient_stop_count, 10u);
    EXPECT_EQ(twelve.state.gradient_stops[9].colour, 0x000009u);
    EXPECT_EQ(twelve.state.gradient_stops[9].offset, 0.09f);
}

/*
 * href inheritance: the named gradient is loaded first and what the
 * gradient states overrides it (x2 only here); stops of its own replace the
 * inherited ones, and with none usable the inherited ones stay; the matrix
 * is replaced, not composed; an xlink:href (namespaced) and an href without
 * "#" are not followed.
 */
TEST(DrawletGradientLoad, HrefInheritance)
{
    loaded_document doc(
        "<linearGradient id=\"base\" x1=\"1\" y1=\"2\" x2=\"3\" y2=\"4\" gradientUnits=\"userSpaceOnUse\""
        " gradientTransform=\"scale(3)\"><stop offset=\"0\" stop-color=\"red\"/><stop offset=\"1\" "
        "stop-color=\"blue\"/>"
        "</linearGradient>"
        "<linearGradient id=\"only_x2\" href=\"#base\" x2=\"50%\"/>"
        "<linearGradient id=\"own\" href=\"#base\" gradientTransform=\"translate(1)\"><stop offset=\"0.5\" "
        "stop-color=\"lime\"/>"
        "</linearGradient>"
        "<linearGradient id=\"dropped\" href=\"#only_x2\" gradientUnits=\"objectBoundingBox\"><stop "
        "offset=\"x\" stop-color=\"lime\"/>"
        "</linearGradient>"
        "<linearGradient id=\"xlink\" xlink:href=\"#base\"/>"
        "<linearGradient id=\"nohash\" href=\"base\"/>");
    drawlet_find_gradient("only_x2", &doc.state);
    EXPECT_EQ(doc.geometry(), "1 2 50% 4 user");
    expect_matrix(doc.state.gradient_transform, drawlet_matrix { 3, 0, 0, 3, 0, 0 });
    ASSERT_EQ(doc.state.linear_gradient_stop_count, 2u);
    EXPECT_EQ(doc.state.gradient_stops[1].colour, 0x0000FFu);

    drawlet_find_gradient("own", &doc.state);
    EXPECT_EQ(doc.geometry(), "1 2 3 4 user");
    expect_matrix(doc.state.gradient_transform, drawlet_matrix { 1, 0, 0, 1, 1, 0 });
    ASSERT_EQ(doc.state.linear_gradient_stop_count, 1u);
    EXPECT_EQ(doc.state.gradient_stops[0].colour, 0x00FF00u);

    drawlet_find_gradient("dropped", &doc.state); // two levels of inheritance
    EXPECT_EQ(doc.geometry(), "1 2 50% 4 box");
    ASSERT_EQ(doc.state.linear_gradient_stop_count, 2u);
    EXPECT_EQ(doc.state.gradient_stops[0].colour, 0xFF0000u);

    for (const char* id : { "xlink", "nohash" }) {
        drawlet_find_gradient(id, &doc.state);
        EXPECT_EQ(doc.geometry(), "0% 0% 100% 0% box") << id;
        EXPECT_EQ(doc.state.linear_gradient_stop_count, 0u) << id;
    }
}

/*
 * Cycles end without changing what a chain without one gives: a gradient
 * naming itself loads once; two naming each other load the other, then
 * themselves (the reference that closes the cycle is not followed); a stop
 * colour naming the gradient being loaded reads as a reference to nothing;
 * a long chain without a cycle is followed to its end.
 */
TEST(DrawletGradientLoad, HrefCyclesAreCut)
{
    loaded_document doc(
        "<linearGradient id=\"self\" href=\"#self\" x1=\"5\"><stop offset=\"0\" stop-color=\"red\"/>"
        "</linearGradient>"
        "<linearGradient id=\"a\" href=\"#b\" x1=\"1\"/>"
        "<linearGradient id=\"b\" href=\"#a\" x1=\"2\" y1=\"2\"><stop offset=\"0\" stop-color=\"red\"/>"
        "<stop offset=\"1\" stop-color=\"blue\"/></linearGradient>"
        "<linearGradient id=\"loop\"><stop offset=\"0\" stop-color=\"url(#loop)\"/>"
        "<stop offset=\"1\" stop-color=\"blue\"/></linearGradient>");
    drawlet_find_gradient("self", &doc.state);
    EXPECT_EQ(doc.geometry(), "5 0% 100% 0% box");
    EXPECT_EQ(doc.state.linear_gradient_stop_count, 1u);

    drawlet_find_gradient("a", &doc.state);
    EXPECT_EQ(doc.geometry(), "1 2 100% 0% box");
    EXPECT_EQ(doc.state.linear_gradient_stop_count, 2u);
    drawlet_find_gradient("b", &doc.state);
    EXPECT_EQ(doc.geometry(), "2 2 100% 0% box");
    EXPECT_EQ(doc.state.linear_gradient_stop_count, 2u);

    drawlet_find_gradient("loop", &doc.state);
    ASSERT_EQ(doc.state.linear_gradient_stop_count, 1u);
    EXPECT_EQ(doc.state.gradient_stops[0].colour, 0x0000FFu);
    EXPECT_EQ(doc.state.gradient_stops[0].offset, 1.0f);

    std::string chain;
    const int length = 5000;
    for (int i = 0; i < length; ++i)
        chain += "<linearGradient id=\"c" + std::to_string(i) + "\" href=\"#c" + std::to_string(i + 1)
            + "\" x2=\"" + std::to_string(i) + "\"/>";
    chain += "<linearGradient id=\"c" + std::to_string(length)
        + "\" y2=\"7\"><stop offset=\"0\" stop-color=\"red\"/></linearGradient>";
    loaded_document long_chain(chain);
    drawlet_find_gradient("c0", &long_chain.state);
    EXPECT_EQ(long_chain.geometry(), "0% 0% 0 7 box");
    EXPECT_EQ(long_chain.state.linear_gradient_stop_count, 1u);
}

/*
 * A stop colour that names another gradient reloads the record while the
 * stops are read, as without any cycle check: here the outer gradient's
 * geometry gives way to the inner one's, and the stop itself takes the
 * gradient marker. A gradient whose load has finished (the end of an href
 * chain) may be named again by a stop of the chain. Nested loads through
 * stop colours stop at a fixed depth.
 */
TEST(DrawletGradientLoad, StopColourReferencesReloadTheRecord)
{
    loaded_document doc(
        "<linearGradient id=\"outer\" x1=\"9\"><stop offset=\"0\" stop-color=\"red\"/>"
        "<stop offset=\"0.5\" stop-color=\"url(#inner)\"/><stop offset=\"1\" stop-color=\"blue\"/>"
        "</linearGradient>"
        "<linearGradient id=\"inner\" x1=\"10%\"><stop offset=\"0\" stop-color=\"lime\"/>"
        "<stop offset=\"1\" stop-color=\"yellow\"/></linearGradient>"
        "<linearGradient id=\"e0\" href=\"#e1\"/>"
        "<linearGradient id=\"e1\" href=\"#e2\"><stop offset=\"0.3\" "
        "stop-color=\"url(#e2)\"/></linearGradient>"
        "<linearGradient id=\"e2\"><stop offset=\"0\" stop-color=\"red\"/><stop offset=\"1\" "
        "stop-color=\"blue\"/>"
        "</linearGradient>");
    drawlet_find_gradient("outer", &doc.state);
    EXPECT_EQ(doc.geometry(), "10% 0% 100% 0% box");
    ASSERT_EQ(doc.state.linear_gradient_stop_count, 3u);
    EXPECT_EQ(doc.state.gradient_stops[0].colour, 0x00FF00u);
    EXPECT_EQ(doc.state.gradient_stops[1].colour, drawlet_LINEAR_GRADIENT);
    EXPECT_EQ(doc.state.gradient_stops[1].offset, 0.5f);
    EXPECT_EQ(doc.state.gradient_stops[2].colour, 0x0000FFu);

    drawlet_find_gradient("e0", &doc.state);
    ASSERT_EQ(doc.state.linear_gradient_stop_count, 1u);
    EXPECT_EQ(doc.state.gradient_stops[0].colour, drawlet_LINEAR_GRADIENT);
    EXPECT_EQ(doc.state.gradient_stops[0].offset, 0.3f);

    std::string nested;
    for (int i = 0; i < 100; ++i)
        nested += "<linearGradient id=\"n" + std::to_string(i) + "\"><stop offset=\"0\" stop-color=\"url(#n"
            + std::to_string(i + 1) + ")\"/><stop offset=\"1\" stop-color=\"red\"/></linearGradient>";
    loaded_document deep(nested);
    drawlet_find_gradient("n0", &deep.state);
    EXPECT_GE(deep.state.linear_gradient_stop_count, 1u);
}

/*
 * Every allocation of loads on a fresh document failing in turn (building
 * the document included): no crash and nothing leaked. A load during which
 * an allocation failed is not kept for later references: the next load of
 * the same gradient gives the full result.
 */
TEST(DrawletGradientLoad, OutOfMemory)
{
    const std::string defs
        = "<linearGradient id=\"base\" x1=\"1\"><stop offset=\"0\" stop-color=\"red\"/>"
          "<stop offset=\"50%\" style=\"stop-color:blue\"/></linearGradient>"
          "<linearGradient id=\"p\" href=\"#base\" x2=\"2\" gradientTransform=\"rotate(10)\"/>"
          "<linearGradient id=\"g\" href=\"#p\"><stop offset=\"0\" stop-color=\"url(#base)\"/>"
          "</linearGradient>";
    const std::string xml = defs; // copied here, not while allocations fail
    std::uint64_t allocations = sweep_allocation_failures([&] {
        try {
            loaded_document doc(xml, false);
            if (!doc.ok())
                return;
            for (const char* id : { "g", "p", "base", "p", "g" })
                drawlet_find_gradient(id, &doc.state);
        } catch (const std::bad_alloc&) {
            // The test's own text of the document could not be made.
        }
    });
    EXPECT_GT(allocations, 20u);

    for (std::uint64_t n = 0;; ++n) {
        loaded_document doc(defs);
        memory_fail_at(n);
        drawlet_find_gradient("p", &doc.state);
        const bool fired = memory_fail_fired();
        memory_fail_never();
        drawlet_find_gradient("p", &doc.state);
        EXPECT_EQ(doc.geometry(), "1 0% 2 0% box") << n;
        ASSERT_EQ(doc.state.linear_gradient_stop_count, 2u) << n;
        EXPECT_EQ(doc.state.gradient_stops[1].colour, 0x0000FFu) << n;
        if (!fired)
            break;
    }
}

/*
 * Loads are kept per document and reused by later references, also for the
 * rest of a chain that reaches a kept gradient: the answers are those of
 * loading every gradient on a fresh document, whatever the order of the
 * references, for chains into a cycle, around it and through gradients
 * whose stops name other gradients.
 */
TEST(DrawletGradientLoad, KeptLoadsGiveFreshAnswers)
{
    const std::string defs
        = "<linearGradient id=\"t1\" href=\"#t2\" x1=\"1\"/>"
          "<linearGradient id=\"t2\" href=\"#c1\" y1=\"2\"><stop offset=\"0.5\" "
          "stop-color=\"lime\"/></linearGradient>"
          "<linearGradient id=\"c1\" href=\"#c2\" x2=\"3\"/>"
          "<linearGradient id=\"c2\" href=\"#c1\" y2=\"4\" gradientUnits=\"userSpaceOnUse\">"
          "<stop offset=\"0\" stop-color=\"red\"/><stop offset=\"1\" stop-color=\"blue\"/></linearGradient>"
          "<linearGradient id=\"a\" href=\"#t1\" gradientTransform=\"scale(2)\"/>"
          "<linearGradient id=\"u\" href=\"#t2\"><stop offset=\"0\" "
          "stop-color=\"url(#c1)\"/></linearGradient>"
          "<linearGradient id=\"v\" href=\"#u\" x1=\"9\"/>";
    const char* ids[] = { "t1", "t2", "c1", "c2", "a", "u", "v" };
    auto answer = [](const loaded_document& doc) {
        std::string text = doc.geometry() + " " + std::to_string(doc.state.linear_gradient_stop_count);
        for (std::uint32_t i = 0; i < doc.state.linear_gradient_stop_count; ++i)
            text += " " + std::to_string(doc.state.gradient_stops[i].offset) + "/"
                + std::to_string(doc.state.gradient_stops[i].colour);
        const drawlet_matrix& m = doc.state.gradient_transform;
        return text + " " + std::to_string(m.a) + "," + std::to_string(m.e);
    };
    std::vector<std::string> fresh;
    for (const char* id : ids) {
        loaded_document doc(defs);
        drawlet_find_gradient(id, &doc.state);
        fresh.push_back(answer(doc));
    }
    const std::vector<std::vector<int>> orders = { { 0, 1, 2, 3, 4, 5, 6 }, { 6, 5, 4, 3, 2, 1, 0 },
        { 3, 0, 2, 1, 6, 4, 5 }, { 1, 4, 1, 2, 0, 3, 0 } };
    for (const std::vector<int>& order : orders) {
        loaded_document doc(defs);
        for (int round = 0; round < 2; ++round) {
            for (int i : order) {
                drawlet_find_gradient(ids[i], &doc.state);
                EXPECT_EQ(answer(doc), fresh[i]) << ids[i] << " round " << round;
            }
        }
    }

    // A kept load without stops leaves the stop array as it finds it, as a
    // fresh one does (a fill still holding the marker reads its first entry).
    loaded_document doc("<linearGradient id=\"none\"/><linearGradient id=\"two\"><stop offset=\"0\" "
                        "stop-color=\"red\"/><stop offset=\"1\" stop-color=\"blue\"/></linearGradient>");
    drawlet_find_gradient("none", &doc.state);
    drawlet_find_gradient("two", &doc.state);
    drawlet_find_gradient("none", &doc.state);
    EXPECT_EQ(doc.state.linear_gradient_stop_count, 0u);
    EXPECT_EQ(doc.state.gradient_stops[0].colour, 0xFF0000u);
}

// The shapes of a diagram as text (paint, stroke width, every float of the
// path exactly, text), so that two drawings compare as strings.
std::string drawing_text(const drawlet_diagram* diagram)
{
    std::string text = std::to_string(diagram->width) + "x" + std::to_string(diagram->height) + "\n";
    char number[32];
    for (std::uint32_t i = 0; i < diagram->shape_count; ++i) {
        const drawlet_shape& s = diagram->shape[i];
        text
            += std::to_string(s.fill) + " " + std::to_string(s.stroke) + " " + std::to_string(s.stroke_width);
        for (std::uint32_t k = 0; s.path != nullptr && k < s.path_length; ++k) {
            std::snprintf(number, sizeof number, " %a", double(s.path[k]));
            text += number;
        }
        if (s.text != nullptr)
            text += std::string(" \"") + s.text + "\"";
        text += "\n";
    }
    return text;
}

// drawlet_parse of `svg` on a 1000 x 1000 viewport into `*diagram`.
drawlet_code parse_into(drawlet_diagram* diagram, const std::string& svg)
{
    return drawlet_parse(diagram, svg.data(), svg.size(), "t.svg", 1000, 1000);
}

/*
 * Gradient fills through the whole parse with every allocation failing in
 * turn: finding the gradient by id, following its href chain, listing its
 * stops, reading its transform and stop colours (one of them a url()
 * reference, a nested load), for fills named by an attribute, by a style
 * declaration and by a group. Each run either gives
 * the undisturbed drawing, or reports drawlet_OUT_OF_MEMORY (the walk stops
 * there), or fails before the walk began (drawlet_ARBOLT_ERROR with nothing
 * sized or drawn), or is the drawing of the document without one attribute
 * whose text could not be copied. Never a silently different drawing (for
 * instance a gradient fill that became no fill), and nothing leaks.
 */
TEST(DrawletGradientPaint, OutOfMemoryWhileLoadingIsReported)
{
    // Each gradient is read once, so that a text that cannot be copied
    // gives the drawing of the document without that attribute.
    const std::string svg
        = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"200\" height=\"100\"><defs>"
          "<linearGradient id=\"b1\"><stop offset=\"0\" stop-color=\"red\"/>"
          "<stop offset=\"100%\" style=\"stop-color:blue\"/></linearGradient>"
          "<linearGradient id=\"g1\" href=\"#b1\" x1=\"10%\" x2=\"90%\" gradientTransform=\"rotate(5)\"/>"
          "<linearGradient id=\"g2\" gradientUnits=\"userSpaceOnUse\"><stop offset=\"0\" "
          "stop-color=\"lime\"/>"
          "<stop offset=\"1\" stop-color=\"url(#b3)\"/></linearGradient>"
          "<linearGradient id=\"b3\"><stop offset=\"0.5\" stop-color=\"#36c\"/></linearGradient>"
          "<linearGradient id=\"b4\" y2=\"100%\"><stop offset=\"0\" stop-color=\"red\"/>"
          "<stop offset=\"1\" stop-color=\"yellow\"/></linearGradient>"
          "</defs>"
          "<rect width=\"40\" height=\"20\" fill=\"url(#g1)\"/>"
          "<g style=\"fill:url(#g2)\" stroke=\"green\"><path d=\"M50 0 L90 0 L90 30 Z\"/></g>"
          "<circle cx=\"150\" cy=\"50\" r=\"20\" fill=\"url(#b4)\"/>"
          "</svg>";

    // The drawing of an undisturbed parse; empty when the parse fails.
    auto drawing_of = [](const std::string& text) {
        drawlet_diagram* diagram = drawlet_create();
        std::string drawing = parse_into(diagram, text) == drawlet_OK ? drawing_text(diagram) : "";
        drawlet_free(diagram);
        return drawing;
    };
    const std::string reference = drawing_of(svg);
    ASSERT_NE(reference, "");
    ASSERT_GT(std::count(reference.begin(), reference.end(), '\n'), 20) << "the fills are fans of triangles";

    // The drawing of the document without each value attribute in turn
    // (those without which it still parses).
    std::vector<std::pair<std::string, std::string>> without_one; // drawing, attribute
    for (std::size_t at = svg.find(' '); at != std::string::npos; at = svg.find(' ', at + 1)) {
        const std::size_t equals = svg.find("=\"", at);
        const std::size_t end = equals == std::string::npos ? equals : svg.find('"', equals + 2);
        const std::string name = svg.substr(at + 1, equals - at - 1);
        if (end == std::string::npos || name.find_first_of(" <>\"") != std::string::npos || name == "xmlns"
            || name == "id")
            continue;
        without_one.emplace_back(
            drawing_of(svg.substr(0, at) + svg.substr(end + 1)), svg.substr(at + 1, end - at));
    }
    ASSERT_GE(without_one.size(), 15u);

    // Outcomes are tallied in storage made before the sweep: a failed
    // expectation inside a run would allocate and count as a leak of it.
    std::uint64_t run = 0;
    int reported = 0;
    int kept_inherited = 0;
    std::vector<std::uint64_t> unexplained; // runs with a silently changed drawing
    std::vector<std::uint64_t> wrong_code; // runs with any other outcome
    unexplained.reserve(4096);
    wrong_code.reserve(4096);
    std::uint64_t allocations = sweep_allocation_failures([&] {
        const std::uint64_t n = run++;
        drawlet_diagram* diagram = drawlet_create();
        if (diagram == nullptr)
            return;
        const drawlet_code code = parse_into(diagram, svg);
        // What the test itself allocates from here on must not fail.
        memory_fail_never();
        const bool fired = memory_fail_fired();
        const std::string drawing = drawing_text(diagram);
        drawlet_free(diagram);
        if (code == drawlet_OUT_OF_MEMORY && fired) {
            reported += 1;
        } else if (code == drawlet_ARBOLT_ERROR && fired) {
            // Only the document and the names come before the drawing is sized.
            if (drawing != "0x0\n" && wrong_code.size() < wrong_code.capacity())
                wrong_code.push_back(n);
        } else if (code != drawlet_OK) {
            if (wrong_code.size() < wrong_code.capacity())
                wrong_code.push_back(n);
        } else if (drawing != reference) {
            const bool left_out = fired
                && std::any_of(without_one.begin(), without_one.end(),
                    [&](const auto& variant) { return !variant.first.empty() && variant.first == drawing; });
            if (left_out)
                kept_inherited += 1;
            else if (unexplained.size() < unexplained.capacity())
                unexplained.push_back(n);
        }
    });
    auto list = [](const std::vector<std::uint64_t>& runs) {
        std::string text;
        for (std::uint64_t n : runs)
            text += " " + std::to_string(n);
        return text;
    };
    EXPECT_TRUE(unexplained.empty()) << "the drawing changed without a report, failing allocation"
                                     << list(unexplained);
    EXPECT_TRUE(wrong_code.empty()) << "an unexpected code, failing allocation" << list(wrong_code);
    EXPECT_GT(allocations, 100u);
    EXPECT_GT(reported, 10);
    EXPECT_GT(kept_inherited, 5);
}

} // namespace

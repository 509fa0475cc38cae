// Tests of the linear gradient fill and loading (drawlet/gradient.h).
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "drawlet/gradient.h"
#include "drawlet/list.h"
#include "drawlet/state.h"
#include "support/memory_sweep.h"

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

constexpr drawlet_colour kRed = 0xFF0000;
constexpr drawlet_colour kGreen = 0x00FF00;
constexpr drawlet_colour kBlue = 0x0000FF;

// The 100 x 100 square: move 0,0; lines to 100,0, 100,100 and 0,100; close.
const std::vector<float> kSquare = { drawlet_PATH_MOVE, 0, 0, drawlet_PATH_LINE, 100, 0, drawlet_PATH_LINE, 100, 100,
    drawlet_PATH_LINE, 0, 100, drawlet_PATH_CLOSE };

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
    const float curve[] = { drawlet_PATH_MOVE, 10, 10, drawlet_PATH_BEZIER, -5, 40, 30, -20, 20, 10,
        drawlet_PATH_CLOSE };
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
    const float first[] = { drawlet_PATH_MOVE, 1000, 2000, drawlet_PATH_LINE, 1005, 2000, drawlet_PATH_LINE, 1000,
        2100, drawlet_PATH_CLOSE };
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
    for (std::vector<float> rs : { std::vector<float> {}, std::vector<float> { 0 }, std::vector<float> { 0, 1 } }) {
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
        drawlet_code code = drawlet_gradient_ring(kSquare.data(), 13, horizontal_geometry(), ring, &min_index);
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

} // namespace

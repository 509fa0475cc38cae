// Tests of the diagram model: creating and freeing diagrams, adding shapes
// (stroke-width scaling, growth, out of memory), mapping paths through the
// matrix, and the float-to-integer conversions every module shares.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "drawlet/drawlet.h"
#include "drawlet/float_int.h"
#include "drawlet/state.h"
#include "memory/memory.h"
#include "support/memory_sweep.h"

namespace {

drawlet_parse_state state_for(drawlet_diagram* diagram, drawlet_matrix ctm = { 1, 0, 0, 1, 0, 0 })
{
    drawlet_parse_state state {};
    state.diagram = diagram;
    state.ctm = ctm;
    state.fill = 0x123456;
    state.stroke = drawlet_TRANSPARENT;
    state.stroke_width = 1;
    return state;
}

constexpr std::int32_t int_min = std::numeric_limits<std::int32_t>::min();

} // namespace

/*
 * A new diagram has every field zero or null, and freeing it (empty, or
 * null) is fine; so is freeing shapes whose path or text is null.
 */
TEST(Diagram, CreateGivesAnEmptyDiagramAndFreeTakesAnyShapes)
{
    live_block_counter blocks;
    drawlet_free(nullptr);
    drawlet_diagram* diagram = drawlet_create();
    ASSERT_NE(diagram, nullptr);
    EXPECT_EQ(diagram->width, 0);
    EXPECT_EQ(diagram->height, 0);
    EXPECT_EQ(diagram->shape, nullptr);
    EXPECT_EQ(diagram->shape_count, 0u);
    EXPECT_EQ(diagram->error_line, 0);
    EXPECT_EQ(diagram->error_message, nullptr);

    drawlet_parse_state state = state_for(diagram);
    for (int i = 0; i < 3; ++i) {
        drawlet_shape* shape = drawlet_add_shape(&state);
        ASSERT_NE(shape, nullptr);
        if (i == 1)
            shape->path = static_cast<float*>(memory_alloc(4 * sizeof(float)));
        if (i == 2)
            shape->text = static_cast<char*>(memory_calloc(1, 6));
        ++diagram->shape_count;
    }
    drawlet_free(diagram);
    EXPECT_EQ(blocks.leaked(), 0);
}

/*
 * drawlet_create reports no memory as null.
 */
TEST(Diagram, CreateOutOfMemory)
{
    sweep_allocation_failures([] {
        drawlet_diagram* diagram = drawlet_create();
        EXPECT_EQ(diagram == nullptr, memory_fail_fired());
        drawlet_free(diagram);
    });
}

/*
 * The new shape takes its paint from the state, has no path and no text,
 * sits at index shape_count, and is not counted by drawlet_add_shape itself.
 */
TEST(Diagram, AddShapeFillsTheSlotAtTheCountWithoutCountingIt)
{
    drawlet_diagram* diagram = drawlet_create();
    ASSERT_NE(diagram, nullptr);
    drawlet_parse_state state = state_for(diagram);
    state.fill = 0xFF0000;
    state.stroke = 0x0000FF;
    state.stroke_width = 4;
    drawlet_shape* first = drawlet_add_shape(&state);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(diagram->shape_count, 0u);
    EXPECT_EQ(first, &diagram->shape[0]);
    EXPECT_EQ(first->path, nullptr);
    EXPECT_EQ(first->path_length, 0u);
    EXPECT_EQ(first->text, nullptr);
    EXPECT_EQ(first->fill, 0xFF0000u);
    EXPECT_EQ(first->stroke, 0x0000FFu);
    EXPECT_EQ(first->stroke_width, 4);
    // Not counted: the next call hands out the same slot again.
    EXPECT_EQ(drawlet_add_shape(&state), &diagram->shape[0]);
    drawlet_free(diagram);
}

/*
 * Stroke width = state width x (a + d) x 0.5, rounded half away from zero; a
 * positive width never becomes 0; a conversion C leaves undefined (NaN,
 * infinity, out of range) gives INT_MIN.
 */
TEST(Diagram, StrokeWidthIsScaledByTheMatrix)
{
    struct scaled_case {
        std::int32_t width;
        float a;
        float d;
        std::int32_t expected;
    } cases[] = {
        { 0, 1, 1, 0 }, // zero stays zero...
        { 0, 50, 50, 0 }, // ...whatever the matrix
        { 1, 0.1f, 0.1f, 1 }, // 0.1 rounds to 0, a positive width becomes 1
        { 1, 3, 3, 3 }, // scale(3)
        { 1, 2, 4, 3 }, // scale(2, 4)
        { 7, 0, 0, 1 }, // rotate(90): a = d = 0
        { 5, 0.5f, 0.5f, 3 }, // 2.5: half away from zero
        { 3, 0.5f, 0.5f, 2 }, // 1.5
        { 1, -1, -1, -1 }, // turned by 180 degrees: negative, stored as computed
        { 5, -0.5f, -0.5f, -3 }, // -2.5
        { 1, 1e30f, 1e30f, int_min }, // out of range
        { 1, std::numeric_limits<float>::infinity(), 1, int_min },
        { 1, std::numeric_limits<float>::quiet_NaN(), 1, int_min },
    };
    drawlet_diagram* diagram = drawlet_create();
    ASSERT_NE(diagram, nullptr);
    for (const scaled_case& c : cases) {
        drawlet_parse_state state = state_for(diagram, { c.a, 0, 0, c.d, 0, 0 });
        state.stroke_width = c.width;
        drawlet_shape* shape = drawlet_add_shape(&state);
        ASSERT_NE(shape, nullptr);
        EXPECT_EQ(shape->stroke_width, c.expected) << c.width << " under a=" << c.a << " d=" << c.d;
    }
    drawlet_free(diagram);
}

/*
 * Shapes keep their values as the array grows, and growing is geometric: a
 * hundred thousand shapes take a few dozen reallocations, not one each.
 */
TEST(Diagram, ManyShapesGrowTheArrayGeometrically)
{
    drawlet_diagram* diagram = drawlet_create();
    ASSERT_NE(diagram, nullptr);
    drawlet_parse_state state = state_for(diagram);
    const std::uint64_t before = memory_allocation_count();
    constexpr std::uint32_t count = 100000;
    for (std::uint32_t i = 0; i < count; ++i) {
        state.fill = i;
        drawlet_shape* shape = drawlet_add_shape(&state);
        ASSERT_NE(shape, nullptr);
        ++diagram->shape_count;
    }
    EXPECT_LT(memory_allocation_count() - before, 40u);
    for (std::uint32_t i = 0; i < count; ++i)
        ASSERT_EQ(diagram->shape[i].fill, i);
    drawlet_free(diagram);
}

/*
 * When the array cannot grow, drawlet_add_shape returns null and the diagram
 * is unchanged: same count, and the shapes already there keep their values.
 * The diagram holds 8 shapes, so the next one needs a larger array.
 */
TEST(Diagram, AddShapeOutOfMemoryLeavesTheDiagramUnchanged)
{
    live_block_counter blocks;
    drawlet_diagram* diagram = drawlet_create();
    ASSERT_NE(diagram, nullptr);
    drawlet_parse_state state = state_for(diagram);
    for (std::uint32_t i = 0; i < 8; ++i) {
        state.fill = i;
        ASSERT_NE(drawlet_add_shape(&state), nullptr);
        ++diagram->shape_count;
    }
    drawlet_shape* const array = diagram->shape;
    state.fill = 99;
    memory_fail_at(0);
    drawlet_shape* shape = drawlet_add_shape(&state);
    const bool fired = memory_fail_fired();
    memory_fail_never();
    ASSERT_TRUE(fired);
    EXPECT_EQ(shape, nullptr);
    EXPECT_EQ(diagram->shape_count, 8u);
    EXPECT_EQ(diagram->shape, array);
    for (std::uint32_t i = 0; i < 8; ++i)
        EXPECT_EQ(diagram->shape[i].fill, i);

    // With memory again the same call succeeds.
    shape = drawlet_add_shape(&state);
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(shape->fill, 99u);
    drawlet_free(diagram);
    EXPECT_EQ(blocks.leaked(), 0);
}

/*
 * Every point of every element is mapped through (a, b, c, d, e, f); codes
 * stay untouched, an unknown code is stepped over as one float, and an
 * element cut short by the end of the array is not read past its end.
 */
TEST(Diagram, TransformPathMapsEveryPointAndNothingElse)
{
    drawlet_parse_state state = state_for(nullptr, { 2, 0.5f, -1, 3, 10, 20 });
    auto map_x = [](float x, float y) { return 2 * x + -1 * y + 10; };
    auto map_y = [](float x, float y) { return 0.5f * x + 3 * y + 20; };
    std::vector<float> path = { 0, 1, 2, 2, 3, 4, 3, 5, 6, 7, 8, 9, 10, 9, 1, 1, 0, 7, 8 };
    std::vector<float> expected
        = { 0, map_x(1, 2), map_y(1, 2), 2, map_x(3, 4), map_y(3, 4), 3, map_x(5, 6), map_y(5, 6),
              map_x(7, 8), map_y(7, 8), map_x(9, 10), map_y(9, 10), 9, 1, 1, 0, map_x(7, 8), map_y(7, 8) };
    drawlet_transform_path(path.data(), std::uint32_t(path.size()), &state);
    EXPECT_EQ(path, expected);

    // All CLOSE: nothing changes.
    std::vector<float> closes(5, 1.0f);
    drawlet_transform_path(closes.data(), 5, &state);
    EXPECT_EQ(closes, std::vector<float>(5, 1.0f));

    // A BEZIER with only two of its points inside the length: those two are
    // mapped, the float after the length is not touched.
    std::vector<float> cut = { 3, 1, 2, 3, 4, 5, -99 };
    drawlet_transform_path(cut.data(), 6, &state);
    EXPECT_EQ(cut, (std::vector<float> { 3, map_x(1, 2), map_y(1, 2), map_x(3, 4), map_y(3, 4), 5, -99 }));
}

/*
 * The shared conversions: rounding halves away from zero, truncation toward
 * zero, and INT_MIN wherever C leaves the conversion undefined.
 */
TEST(FloatInt, ConversionsAreDefinedForEveryValue)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct float_case {
        float value;
        std::int32_t rounded;
        std::int32_t truncated;
    } float_cases[] = {
        { 0.0f, 0, 0 },
        { 2.5f, 3, 2 },
        { -2.5f, -3, -2 },
        { 0.49999997f, 0, 0 },
        { 100.7f, 101, 100 },
        { -100.7f, -101, -100 },
        { 2147483520.0f, 2147483520, 2147483520 }, // largest float below 2^31
        { 2147483648.0f, int_min, int_min }, // 2^31: out of range
        { -2147483648.0f, int_min, int_min }, // -2^31 itself fits
        { -2147483904.0f, int_min, int_min }, // next float below -2^31
        { inf, int_min, int_min },
        { -inf, int_min, int_min },
        { nan, int_min, int_min },
    };
    for (const float_case& c : float_cases) {
        EXPECT_EQ(drawlet_round_float_to_int(c.value), c.rounded) << c.value;
        EXPECT_EQ(drawlet_truncate_float_to_int(c.value), c.truncated) << c.value;
    }
    struct double_case {
        double value;
        std::int32_t rounded;
        std::int32_t truncated;
    } double_cases[] = {
        { 2.5, 3, 2 },
        { -2.5, -3, -2 },
        { 2147483647.4, 2147483647, 2147483647 },
        { 2147483647.5, int_min, 2147483647 },
        { -2147483648.4, int_min, int_min },
        { -2147483648.9, int_min, int_min },
        { -2147483649.0, int_min, int_min },
        { 1e300, int_min, int_min },
        { double(nan), int_min, int_min },
    };
    for (const double_case& c : double_cases) {
        EXPECT_EQ(drawlet_round_double_to_int(c.value), c.rounded) << c.value;
        EXPECT_EQ(drawlet_truncate_double_to_int(c.value), c.truncated) << c.value;
    }
}

// The building blocks of the gradient fill: the outline is sampled into
// a ring of points, each with its position along the gradient vector; the
// ring is swept into a fan of triangles ordered along the gradient, and each
// triangle is filled with the stops' colour at its mean position.
//
// All arithmetic is single precision except where noted; the colours are
// measured in the path's own coordinates (through the inverse gradient
// matrix) while the triangles are drawn through the element's matrix, so the
// gradient moves with the path.
#include <cmath>

#include "drawlet/float_int.h"
#include "drawlet/gradient.h"
#include "memory/memory.h"

namespace {

// Calls `visit(code, operands)` for every whole element of the path, in order;
// `operands` points at the floats after the code. A code outside 0..3 is
// stepped over as a single float; an element cut off by the end of the array
// ends the walk.
template <typename Visit> void walk_elements(const float* path, std::uint32_t path_length, Visit&& visit)
{
    std::uint32_t i = 0;
    while (i < path_length) {
        std::int32_t code = drawlet_truncate_float_to_int(path[i]);
        if (code < drawlet_PATH_MOVE || code > drawlet_PATH_BEZIER) {
            i += 1;
            continue;
        }
        std::uint32_t operands = 2 * drawlet_path_points[code];
        if (path_length - i - 1 < operands)
            return;
        visit(code, path + i + 1);
        i += 1 + operands;
    }
}

[[nodiscard]] bool push_point(
    drawlet_list* ring, float x, float y, float r, float* min_r, std::uint32_t* min_index)
{
    auto* point = static_cast<ring_point*>(drawlet_list_push(ring));
    if (point == nullptr)
        return false;
    point->x = x;
    point->y = y;
    point->r = r;
    // Strictly smaller, so the first of equal smallest values wins.
    if (r < *min_r) {
        *min_r = r;
        *min_index = drawlet_list_size(ring) - 1;
    }
    return true;
}

std::uint32_t colour_byte(drawlet_colour colour, int shift)
{
    return (colour >> shift) & 0xFF;
}

} // namespace

bool drawlet_path_bounds(
    const float* path, std::uint32_t path_length, float* min_x, float* min_y, float* max_x, float* max_y)
{
    if (path_length < 3)
        return false;
    float x0 = path[1], y0 = path[2], x1 = path[1], y1 = path[2];
    walk_elements(path, path_length, [&](std::int32_t code, const float* operands) {
        for (unsigned p = 0; p < drawlet_path_points[code]; ++p) {
            float x = operands[2 * p], y = operands[2 * p + 1];
            if (x < x0)
                x0 = x;
            if (x > x1)
                x1 = x;
            if (y < y0)
                y0 = y;
            if (y > y1)
                y1 = y;
        }
    });
    *min_x = x0;
    *min_y = y0;
    *max_x = x1;
    *max_y = y1;
    return true;
}

drawlet_matrix drawlet_gradient_inverse(const drawlet_matrix& m)
{
    float det = m.a * m.d - m.b * m.c;
    return drawlet_matrix {
        m.d / det,
        -m.b / det,
        -m.c / det,
        m.a / det,
        (m.c * m.f - m.d * m.e) / det,
        (m.b * m.e - m.a * m.f) / det,
    };
}

float drawlet_gradient_parameter(const drawlet_gradient_geometry& g, float x, float y)
{
    const drawlet_matrix& i = g.inverse;
    float gx = i.a * x + i.c * y + i.e;
    float gy = i.b * x + i.d * y + i.f;
    return ((gx - g.gx0) * g.dx + (gy - g.gy0) * g.dy) / g.norm;
}

std::uint32_t drawlet_gradient_steps(float r0, float r1)
{
    if (std::isnan(r0) || std::isnan(r1))
        return 0;
    // The difference in single precision, the division in double precision
    // rounded back to single.
    float span = std::fabs(r1 - r0);
    float q = static_cast<float>(static_cast<double>(span) / 0.05);
    // Both ends infinite with the same sign (a vector whose squared length
    // underflows): the span is not a number; like a parameter that is not a
    // number, the segment gets no intermediate points.
    if (std::isnan(q))
        return 0;
    // About 20 points per gradient length, but never more than a fixed
    // number per segment: a huge span on a short vector (where nearly every
    // point lies beyond an end of the gradient and takes that end's colour)
    // would otherwise ask for billions of points. Up to a span of 204.8
    // gradient lengths the rule is unchanged.
    if (q >= static_cast<float>(drawlet_GRADIENT_MAX_STEPS))
        return drawlet_GRADIENT_MAX_STEPS;
    return static_cast<std::uint32_t>(std::ceil(q));
}

drawlet_code drawlet_gradient_ring(const float* path, std::uint32_t path_length,
    const drawlet_gradient_geometry& g, drawlet_list* ring, std::uint32_t* min_index)
{
    float x0 = 0.0f, y0 = 0.0f;
    float min_r = 1000.0f;
    *min_index = 0;
    bool ok = true;
    walk_elements(path, path_length, [&](std::int32_t code, const float* operands) {
        if (!ok)
            return;
        if (code == drawlet_PATH_MOVE) {
            x0 = operands[0];
            y0 = operands[1];
            return;
        }
        float r0 = drawlet_gradient_parameter(g, x0, y0);
        if (!push_point(ring, x0, y0, r0, &min_r, min_index)) {
            ok = false;
            return;
        }
        float x1, y1, c0x = 0.0f, c0y = 0.0f, c1x = 0.0f, c1y = 0.0f;
        if (code == drawlet_PATH_LINE) {
            x1 = operands[0];
            y1 = operands[1];
        } else if (code == drawlet_PATH_CLOSE) {
            // Back to the first point of the whole path.
            x1 = path[1];
            y1 = path[2];
        } else {
            c0x = operands[0];
            c0y = operands[1];
            c1x = operands[2];
            c1y = operands[3];
            x1 = operands[4];
            y1 = operands[5];
        }
        std::uint32_t steps = drawlet_gradient_steps(r0, drawlet_gradient_parameter(g, x1, y1));
        for (std::uint32_t z = 1; z < steps; ++z) {
            float t = static_cast<float>(z) / static_cast<float>(steps);
            float u = 1.0f - t;
            float x, y;
            if (code == drawlet_PATH_BEZIER) {
                x = u * u * u * x0 + 3.0f * t * u * u * c0x + 3.0f * t * t * u * c1x + t * t * t * x1;
                y = u * u * u * y0 + 3.0f * t * u * u * c0y + 3.0f * t * t * u * c1y + t * t * t * y1;
            } else {
                x = u * x0 + t * x1;
                y = u * y0 + t * y1;
            }
            if (!push_point(ring, x, y, drawlet_gradient_parameter(g, x, y), &min_r, min_index)) {
                ok = false;
                return;
            }
        }
        x0 = x1;
        y0 = y1;
    });
    return ok ? drawlet_OK : drawlet_OUT_OF_MEMORY;
}

drawlet_colour drawlet_gradient_blend(drawlet_colour lower, drawlet_colour upper, float s)
{
    drawlet_colour result = 0;
    for (int shift = 16; shift >= 0; shift -= 8) {
        float value = (1.0f - s) * static_cast<float>(colour_byte(lower, shift))
            + s * static_cast<float>(colour_byte(upper, shift));
        // A triangle whose mean lies below the lower stop (the stop position
        // never moves back) extrapolates; a component outside a byte would
        // spill into its neighbour or into the marker bits, so it is held
        // at the nearest end of the range (not a number gives 0).
        std::int32_t byte = drawlet_truncate_float_to_int(value);
        if (byte < 0)
            byte = 0;
        if (byte > 255)
            byte = 255;
        result |= static_cast<drawlet_colour>(byte) << shift;
    }
    return result;
}

drawlet_code drawlet_gradient_fan(const drawlet_list* ring, std::uint32_t min_index,
    const drawlet_gradient_stop* stops, std::uint32_t count, drawlet_parse_state* state)
{
    std::uint32_t n = drawlet_list_size(ring);
    if (n < 3)
        return drawlet_OK;
    if (count > drawlet_MAX_STOPS)
        count = drawlet_MAX_STOPS;
    auto point = [ring](std::uint32_t index) {
        return static_cast<const ring_point*>(drawlet_list_get(ring, index));
    };

    std::uint32_t pivot = min_index;
    std::uint32_t a = (min_index + 1) % n;
    std::uint32_t b = min_index == 0 ? n - 1 : min_index - 1;
    // With no stop loaded (count 0) the loop below never advances and every
    // triangle takes the first entry's colour.
    std::uint32_t current = 0;
    float last_offset = 0.0f;
    float current_offset = stops[0].offset;
    drawlet_colour lower = stops[0].colour;
    drawlet_colour upper = stops[0].colour;
    while (a != b) {
        const ring_point* p = point(pivot);
        const ring_point* pa = point(a);
        const ring_point* pb = point(b);
        float mean = (p->r + pa->r + pb->r) / 3.0f;
        // The stop position only moves forward, even when a later triangle
        // has a smaller mean.
        while (current != count && current_offset < mean) {
            current += 1;
            if (current == count)
                break;
            lower = upper;
            upper = stops[current].colour;
            last_offset = current_offset;
            current_offset = stops[current].offset;
        }

        auto* triangle = static_cast<float*>(memory_alloc(10 * sizeof(float)));
        if (triangle == nullptr)
            return drawlet_OUT_OF_MEMORY;
        triangle[0] = drawlet_PATH_MOVE;
        triangle[1] = p->x;
        triangle[2] = p->y;
        triangle[3] = drawlet_PATH_LINE;
        triangle[4] = pa->x;
        triangle[5] = pa->y;
        triangle[6] = drawlet_PATH_LINE;
        triangle[7] = pb->x;
        triangle[8] = pb->y;
        triangle[9] = drawlet_PATH_CLOSE;
        drawlet_transform_path(triangle, 10, state);
        drawlet_shape* shape = drawlet_add_shape(state);
        if (shape == nullptr) {
            memory_free(triangle);
            return drawlet_OUT_OF_MEMORY;
        }
        shape->path = triangle;
        shape->path_length = 10;
        if (current == 0) {
            shape->fill = stops[0].colour;
        } else if (current == count) {
            shape->fill = stops[count - 1].colour;
        } else if (current_offset == last_offset) {
            // Two stops at the same offset around the mean (possible only
            // after the position advanced past a triangle with a larger
            // mean): the blend factor would divide by zero; the later stop wins.
            shape->fill = drawlet_gradient_blend(lower, upper, 1.0f);
        } else {
            float s = (mean - last_offset) / (current_offset - last_offset);
            shape->fill = drawlet_gradient_blend(lower, upper, s);
        }
        shape->stroke = drawlet_TRANSPARENT;
        state->diagram->shape_count += 1;

        if (pa->r < pb->r) {
            pivot = a;
            a = (a + 1) % n;
        } else {
            pivot = b;
            b = b == 0 ? n - 1 : b - 1;
        }
    }
    return drawlet_OK;
}

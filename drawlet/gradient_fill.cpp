// Filling a path with the loaded linear gradient (drawlet_add_path_linear_gradient):
// the gradient vector is placed against the path's bounding box or the
// viewport, the outline is sampled into a ring and swept into triangles
// (drawlet/gradient_fan.cpp), and the outline itself follows when the element
// has a stroke.
#include "dom/string.h"
#include "drawlet/float_int.h"
#include "drawlet/gradient.h"
#include "drawlet/handlers.h"
#include "drawlet/walk.h"
#include "memory/memory.h"

namespace {

// A length from one of the record's text fields into `*length`; a field
// that was never loaded (a fill that holds the gradient marker without any
// gradient reference) reads as the empty text, which is 0. False when the
// copy of the text cannot be made: a silent 0 would draw a wrong gradient.
[[nodiscard]] bool gradient_length(const DOMString* text, std::int32_t reference, float* length)
{
    if (text == nullptr) {
        *length = 0.0f;
        return true;
    }
    char* copy = drawlet_strndup(domstring_data(text), domstring_byte_length(text));
    if (copy == nullptr)
        return false;
    *length = drawlet_parse_length(copy, reference);
    memory_free(copy);
    return true;
}

} // namespace

drawlet_code drawlet_gradient_vector(const drawlet_parse_state* state, float min_x, float min_y, float max_x,
    float max_y, drawlet_gradient_geometry* geometry)
{
    drawlet_gradient_geometry g {};
    float x1, y1, x2, y2;
    std::int32_t width, height;
    if (state->gradient_user_space_on_use) {
        width = drawlet_truncate_float_to_int(state->viewport_width);
        height = drawlet_truncate_float_to_int(state->viewport_height);
    } else {
        // Percentages are fractions of the box; plain numbers are offsets in
        // user units from its corner.
        width = drawlet_truncate_float_to_int(max_x - min_x);
        height = drawlet_truncate_float_to_int(max_y - min_y);
    }
    if (!gradient_length(state->gradient_x1, width, &x1) || !gradient_length(state->gradient_y1, height, &y1)
        || !gradient_length(state->gradient_x2, width, &x2)
        || !gradient_length(state->gradient_y2, height, &y2))
        return drawlet_OUT_OF_MEMORY;
    if (state->gradient_user_space_on_use) {
        g.gx0 = x1;
        g.gy0 = y1;
    } else {
        g.gx0 = min_x + x1;
        g.gy0 = min_y + y1;
        x2 = min_x + x2;
        y2 = min_y + y2;
    }
    g.dx = x2 - g.gx0;
    g.dy = y2 - g.gy0;
    g.norm = g.dx * g.dx + g.dy * g.dy;
    g.inverse = drawlet_gradient_inverse(state->gradient_transform);
    *geometry = g;
    return drawlet_OK;
}

drawlet_code drawlet_add_path_linear_gradient(
    float* path, std::uint32_t path_length, drawlet_parse_state* state)
{
    // A path shorter than three floats (empty, or a lone close) has no point:
    // no box, ring or triangles, only the outline step.
    if (path_length >= 3) {
        float min_x, min_y, max_x, max_y;
        (void)drawlet_path_bounds(path, path_length, &min_x, &min_y, &max_x, &max_y);
        drawlet_gradient_geometry g;
        if (drawlet_gradient_vector(state, min_x, min_y, max_x, max_y, &g) != drawlet_OK) {
            memory_free(path);
            return drawlet_OUT_OF_MEMORY;
        }
        drawlet_list* ring = drawlet_list_create(sizeof(ring_point));
        if (ring == nullptr) {
            memory_free(path);
            return drawlet_OUT_OF_MEMORY;
        }
        std::uint32_t min_index = 0;
        drawlet_code code = drawlet_gradient_ring(path, path_length, g, ring, &min_index);
        if (code == drawlet_OK)
            code = drawlet_gradient_fan(
                ring, min_index, state->gradient_stops, state->linear_gradient_stop_count, state);
        drawlet_list_free(ring);
        if (code != drawlet_OK) {
            memory_free(path);
            return code;
        }
    }

    if (state->stroke == drawlet_TRANSPARENT) {
        memory_free(path);
        return drawlet_OK;
    }
    drawlet_transform_path(path, path_length, state);
    drawlet_shape* outline = drawlet_add_shape(state);
    if (outline == nullptr) {
        memory_free(path);
        return drawlet_OUT_OF_MEMORY;
    }
    outline->path = path;
    outline->path_length = path_length;
    outline->fill = drawlet_TRANSPARENT;
    state->diagram->shape_count += 1;
    return drawlet_OK;
}

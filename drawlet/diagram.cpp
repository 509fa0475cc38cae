// The diagram model: creating and freeing a diagram, appending a shape, and
// mapping a path through the current matrix.
#include <cstdint>
#include <limits>

#include "drawlet/drawlet.h"
#include "drawlet/float_int.h"
#include "drawlet/state.h"
#include "memory/memory.h"

namespace {

// Smallest room the shape array is given.
constexpr std::uint32_t minimum_shape_room = 8;

// Whether the shape array has no room for a shape at index `count`. The room
// kept by drawlet_add_shape is the next power of two at or above count, at
// least minimum_shape_room, or none while no array exists.
bool shape_array_is_full(const drawlet_diagram* diagram, std::uint32_t count)
{
    if (count == 0)
        return diagram->shape == nullptr;
    if (count < minimum_shape_room)
        return false;
    return (count & (count - 1)) == 0;
}

} // namespace

drawlet_diagram* drawlet_create()
{
    return static_cast<drawlet_diagram*>(memory_calloc(1, sizeof(drawlet_diagram)));
}

void drawlet_free(drawlet_diagram* diagram)
{
    if (diagram == nullptr)
        return;
    for (std::uint32_t i = 0; i < diagram->shape_count; ++i) {
        memory_free(diagram->shape[i].path);
        memory_free(diagram->shape[i].text);
    }
    memory_free(diagram->shape);
    memory_free(diagram);
}

drawlet_shape* drawlet_add_shape(const drawlet_parse_state* state)
{
    drawlet_diagram* diagram = state->diagram;
    const std::uint32_t count = diagram->shape_count;
    if (count == std::numeric_limits<std::uint32_t>::max())
        return nullptr;

    // The array grows geometrically (doubling at powers of two) so that
    // appending n shapes costs O(n) copying; the room is a function of the
    // count alone, so no capacity field is needed.
    if (shape_array_is_full(diagram, count)) {
        const std::size_t room = count == 0 ? minimum_shape_room : std::size_t(count) * 2;
        if (room > std::numeric_limits<std::size_t>::max() / sizeof(drawlet_shape))
            return nullptr;
        void* grown = memory_realloc(diagram->shape, room * sizeof(drawlet_shape));
        if (grown == nullptr)
            return nullptr;
        diagram->shape = static_cast<drawlet_shape*>(grown);
    }

    drawlet_shape* shape = &diagram->shape[count];
    shape->path = nullptr;
    shape->path_length = 0;
    shape->text = nullptr;
    shape->text_x = 0;
    shape->text_y = 0;
    shape->fill = state->fill;
    shape->stroke = state->stroke;

    // Exact halves round away from zero; a positive width never vanishes.
    const float scaled = static_cast<float>(state->stroke_width) * (state->ctm.a + state->ctm.d) * 0.5f;
    std::int32_t width = drawlet_round_float_to_int(scaled);
    if (state->stroke_width > 0 && width == 0)
        width = 1;
    shape->stroke_width = width;
    return shape;
}

void drawlet_transform_path(float* path, std::uint32_t path_length, const drawlet_parse_state* state)
{
    const drawlet_matrix& m = state->ctm;
    std::uint32_t i = 0;
    while (i < path_length) {
        const std::int32_t code = drawlet_truncate_float_to_int(path[i]);
        ++i;
        if (code < drawlet_PATH_MOVE || code > drawlet_PATH_BEZIER)
            continue;
        for (unsigned p = 0; p < drawlet_path_points[code]; ++p) {
            // An element cut short by the end of the array maps only its whole points.
            if (path_length - i < 2) {
                i = path_length;
                break;
            }
            const float x = path[i];
            const float y = path[i + 1];
            path[i] = m.a * x + m.c * y + m.e;
            path[i + 1] = m.b * x + m.d * y + m.f;
            i += 2;
        }
    }
}

// The basic shapes (rect, circle, ellipse, line, polyline, polygon) as paths
// in the element's user coordinates, and drawlet_add_path, where a finished
// path becomes a shape or goes to the gradient fill.
#include <cstring>

#include "dom/element.h"
#include "dom/string.h"
#include "drawlet/float_int.h"
#include "drawlet/gradient.h"
#include "drawlet/handlers.h"
#include "drawlet/scan.h"
#include "drawlet/walk.h"
#include "memory/memory.h"

drawlet_gradient_refs::drawlet_gradient_refs(drawlet_parse_state* state)
    : state_(state)
{
    drawlet_state_ref_gradient(state_);
}

drawlet_gradient_refs::~drawlet_gradient_refs()
{
    drawlet_state_unref_gradient(state_);
}

drawlet_code drawlet_add_path(float* path, std::uint32_t length, drawlet_parse_state* state)
{
    if (state->fill == drawlet_LINEAR_GRADIENT)
        return drawlet_add_path_linear_gradient(path, length, state);
    drawlet_transform_path(path, length, state);
    drawlet_shape* shape = drawlet_add_shape(state);
    if (shape == nullptr) {
        memory_free(path);
        return drawlet_OUT_OF_MEMORY;
    }
    shape->path = path;
    shape->path_length = length;
    state->diagram->shape_count++;
    return drawlet_OK;
}

drawlet_code drawlet_parse_points(char* text, bool closed, drawlet_path_builder* path)
{
    for (char* c = text; *c != '\0'; ++c)
        if (*c == ',')
            *c = ' ';
    // "%f %f %n" from the start for as long as it yields two numbers; the
    // rest (an odd last number, anything unreadable) is ignored.
    drawlet_scanner scanner(text);
    bool first = true;
    while (!scanner.at_end()) {
        float x, y;
        if (!scanner.real(&x) || !scanner.real(&y))
            break; // nothing after this is read, so the cursor may stay where it is
        scanner.skip_space();
        if (!path->append({ first ? float(drawlet_PATH_MOVE) : float(drawlet_PATH_LINE), x, y }))
            return drawlet_OUT_OF_MEMORY;
        first = false;
    }
    if (closed && !path->append({ float(drawlet_PATH_CLOSE) }))
        return drawlet_OUT_OF_MEMORY;
    return drawlet_OK;
}

namespace {

// The distance of a Bezier control point from the on-curve point, as a
// fraction of the radius, for a quarter circle (double precision).
constexpr double circle_k = 0.5522847498;

std::int32_t horizontal_reference(const drawlet_parse_state& state)
{
    return drawlet_truncate_float_to_int(state.viewport_width);
}

std::int32_t vertical_reference(const drawlet_parse_state& state)
{
    return drawlet_truncate_float_to_int(state.viewport_height);
}

// Reads the length attribute `name` into `*value` when present (`*present`
// tells, when given); absent leaves `*value`. A DOM error: drawlet_ARBOLT_ERROR;
// no memory for the copy of the text: drawlet_OUT_OF_MEMORY (rather than a
// silent 0, which would draw a wrong shape or none).
drawlet_code read_length(dom_element* element, const drawlet_parse_state& state, drawlet_name_index name,
    std::int32_t reference, float* value, bool* present = nullptr)
{
    domstring_handle text;
    if (element->getAttribute(state.names[name], text.out()) != NO_ERR)
        return drawlet_ARBOLT_ERROR;
    if (present)
        *present = static_cast<bool>(text);
    if (!text)
        return drawlet_OK;
    char* copy = drawlet_strndup(domstring_data(text.get()), domstring_byte_length(text.get()));
    if (copy == nullptr)
        return drawlet_OUT_OF_MEMORY;
    *value = drawlet_parse_length(copy, reference);
    memory_free(copy);
    return drawlet_OK;
}

// The element's paint, then its transform. drawlet_OUT_OF_MEMORY when the
// paint could not be read as the document states it (a gradient it names
// failed to load for lack of memory); the transform is then not read.
drawlet_code paint_and_transform(dom_element* element, drawlet_parse_state* state)
{
    drawlet_parse_paint_attributes(element, state);
    if (state->out_of_memory)
        return drawlet_OUT_OF_MEMORY;
    drawlet_parse_transform_attributes(element, state);
    return drawlet_OK;
}

drawlet_code svg_error(drawlet_parse_state* state, const char* message)
{
    state->diagram->error_line = 65535;
    state->diagram->error_message = message;
    return drawlet_SVG_ERROR;
}

// A new path array holding `floats`; null when memory runs out.
template <std::size_t N> float* new_path(const float (&floats)[N])
{
    float* path = static_cast<float*>(memory_alloc(N * sizeof(float)));
    if (path != nullptr)
        std::memcpy(path, floats, sizeof floats);
    return path;
}

template <std::size_t N> drawlet_code emit(const float (&floats)[N], drawlet_parse_state* state)
{
    float* path = new_path(floats);
    if (path == nullptr)
        return drawlet_OUT_OF_MEMORY;
    return drawlet_add_path(path, static_cast<std::uint32_t>(N), state);
}

// `base + offset`, formed in double precision from the float operand and the
// double product and rounded once.
float offset(float base, double delta)
{
    return static_cast<float>(static_cast<double>(base) + delta);
}

// Four cubic arcs around (cx, cy) with radii rx, ry: the products rx*k and
// ry*k stay in double precision, the sums cx +- rx are float sums.
drawlet_code emit_ellipse(float cx, float cy, float rx, float ry, drawlet_parse_state* state)
{
    const double px = static_cast<double>(rx) * circle_k;
    const double py = static_cast<double>(ry) * circle_k;
    constexpr float move = drawlet_PATH_MOVE;
    constexpr float bezier = drawlet_PATH_BEZIER;
    constexpr float close = drawlet_PATH_CLOSE;
    const float floats[32] = {
        move,
        cx + rx,
        cy, //
        bezier,
        cx + rx,
        offset(cy, py),
        offset(cx, px),
        cy + ry,
        cx,
        cy + ry, //
        bezier,
        offset(cx, -px),
        cy + ry,
        cx - rx,
        offset(cy, py),
        cx - rx,
        cy, //
        bezier,
        cx - rx,
        offset(cy, -py),
        offset(cx, -px),
        cy - ry,
        cx,
        cy - ry, //
        bezier,
        offset(cx, px),
        cy - ry,
        cx + rx,
        offset(cy, -py),
        cx + rx,
        cy, //
        close,
    };
    return emit(floats, state);
}

} // namespace

drawlet_code drawlet_parse_rect(dom_element* element, drawlet_parse_state state)
{
    drawlet_gradient_refs refs(&state);
    float x, y, width, height;
    if (!drawlet_parse_position_attributes(element, &state, &x, &y, &width, &height))
        return drawlet_OUT_OF_MEMORY;
    if (drawlet_code code = paint_and_transform(element, &state); code != drawlet_OK)
        return code;
    // rx and ry are not read: corners stay square.
    constexpr float move = drawlet_PATH_MOVE;
    constexpr float line = drawlet_PATH_LINE;
    const float floats[13] = { move, x, y, line, x + width, y, line, x + width, y + height, line, x,
        y + height, float(drawlet_PATH_CLOSE) };
    return emit(floats, &state);
}

drawlet_code drawlet_parse_circle(dom_element* element, drawlet_parse_state state)
{
    drawlet_gradient_refs refs(&state);
    float cx = 0, cy = 0, r = 0;
    bool has_r = false;
    drawlet_code code;
    if ((code = read_length(element, state, drawlet_NAME_CX, horizontal_reference(state), &cx)) != drawlet_OK
        || (code = read_length(element, state, drawlet_NAME_CY, vertical_reference(state), &cy)) != drawlet_OK
        || (code = read_length(element, state, drawlet_NAME_R, horizontal_reference(state), &r, &has_r))
            != drawlet_OK)
        return code;
    if ((code = paint_and_transform(element, &state)) != drawlet_OK)
        return code;
    if (!has_r || r < 0)
        return svg_error(&state, "circle: r missing or negative");
    if (r == 0)
        return drawlet_OK;
    return emit_ellipse(cx, cy, r, r, &state);
}

drawlet_code drawlet_parse_ellipse(dom_element* element, drawlet_parse_state state)
{
    drawlet_gradient_refs refs(&state);
    float cx = 0, cy = 0, rx = -1, ry = -1;
    drawlet_code code;
    if ((code = read_length(element, state, drawlet_NAME_CX, horizontal_reference(state), &cx)) != drawlet_OK
        || (code = read_length(element, state, drawlet_NAME_CY, vertical_reference(state), &cy)) != drawlet_OK
        || (code = read_length(element, state, drawlet_NAME_RX, horizontal_reference(state), &rx))
            != drawlet_OK
        || (code = read_length(element, state, drawlet_NAME_RY, vertical_reference(state), &ry))
            != drawlet_OK)
        return code;
    if ((code = paint_and_transform(element, &state)) != drawlet_OK)
        return code;
    if (rx < 0 || ry < 0)
        return svg_error(&state, "ellipse: rx or ry missing or negative");
    if (rx == 0 || ry == 0)
        return drawlet_OK;
    return emit_ellipse(cx, cy, rx, ry, &state);
}

drawlet_code drawlet_parse_line(dom_element* element, drawlet_parse_state state)
{
    drawlet_gradient_refs refs(&state);
    float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    drawlet_code code;
    if ((code = read_length(element, state, drawlet_NAME_X1, horizontal_reference(state), &x1)) != drawlet_OK
        || (code = read_length(element, state, drawlet_NAME_Y1, vertical_reference(state), &y1)) != drawlet_OK
        || (code = read_length(element, state, drawlet_NAME_X2, horizontal_reference(state), &x2))
            != drawlet_OK
        || (code = read_length(element, state, drawlet_NAME_Y2, vertical_reference(state), &y2))
            != drawlet_OK)
        return code;
    if ((code = paint_and_transform(element, &state)) != drawlet_OK)
        return code;
    const float floats[7]
        = { float(drawlet_PATH_MOVE), x1, y1, float(drawlet_PATH_LINE), x2, y2, float(drawlet_PATH_CLOSE) };
    return emit(floats, &state);
}

drawlet_code drawlet_parse_poly_points(dom_element* element, drawlet_parse_state state, bool closed)
{
    drawlet_gradient_refs refs(&state);
    if (drawlet_code code = paint_and_transform(element, &state); code != drawlet_OK)
        return code;
    domstring_handle value;
    if (element->getAttribute(state.names[drawlet_NAME_POINTS], value.out()) != NO_ERR)
        return drawlet_ARBOLT_ERROR;
    if (!value)
        return svg_error(&state, "polyline/polygon: missing points attribute");
    char* text = drawlet_strndup(domstring_data(value.get()), domstring_byte_length(value.get()));
    value.reset();
    if (text == nullptr)
        return drawlet_OUT_OF_MEMORY;
    drawlet_path_builder builder;
    drawlet_code code = drawlet_parse_points(text, closed, &builder);
    memory_free(text);
    if (code != drawlet_OK)
        return code;
    // A polyline without pairs still gets a path: set, but empty.
    std::uint32_t length = builder.length();
    float* path = builder.release();
    if (path == nullptr && (path = static_cast<float*>(memory_alloc(sizeof(float)))) == nullptr)
        return drawlet_OUT_OF_MEMORY;
    return drawlet_add_path(path, length, &state);
}

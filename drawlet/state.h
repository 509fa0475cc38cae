// Internal to the SVG interpretation library: the drawing state passed by
// value down the element walk, the interned names it carries, and the two
// operations through which every shape producer adds to the diagram.
#pragma once

#include <cstdint>

#include "drawlet/drawlet.h"

struct DOMString;
class dom_document;

// Maximum number of stops a linear gradient keeps.
inline constexpr unsigned drawlet_MAX_STOPS = 10;

// An affine matrix: a point (x, y) maps to (a*x + c*y + e, b*x + d*y + f).
struct drawlet_matrix {
    float a;
    float b;
    float c;
    float d;
    float e;
    float f;
};

// One accepted stop of a linear gradient.
struct drawlet_gradient_stop {
    float offset; // 0 to 1
    drawlet_colour colour; // never drawlet_TRANSPARENT
};

// Indices of the interned names in drawlet_parse_state::names.
enum drawlet_name_index : int {
    drawlet_NAME_SVG = 0, // "svg"
    drawlet_NAME_VIEWBOX, // "viewBox"
    drawlet_NAME_A, // "a"
    drawlet_NAME_D, // "d"
    drawlet_NAME_G, // "g"
    drawlet_NAME_R, // "r"
    drawlet_NAME_X, // "x"
    drawlet_NAME_Y, // "y"
    drawlet_NAME_CX, // "cx"
    drawlet_NAME_CY, // "cy"
    drawlet_NAME_RX, // "rx"
    drawlet_NAME_RY, // "ry"
    drawlet_NAME_X1, // "x1"
    drawlet_NAME_Y1, // "y1"
    drawlet_NAME_X2, // "x2"
    drawlet_NAME_Y2, // "y2"
    drawlet_NAME_PATH, // "path"
    drawlet_NAME_POINTS, // "points"
    drawlet_NAME_WIDTH, // "width"
    drawlet_NAME_HEIGHT, // "height"
    drawlet_NAME_RECT, // "rect"
    drawlet_NAME_CIRCLE, // "circle"
    drawlet_NAME_ELLIPSE, // "ellipse"
    drawlet_NAME_LINE, // "line"
    drawlet_NAME_POLYLINE, // "polyline"
    drawlet_NAME_POLYGON, // "polygon"
    drawlet_NAME_TEXT, // "text"
    drawlet_NAME_TSPAN, // "tspan"
    drawlet_NAME_FILL, // "fill"
    drawlet_NAME_STROKE, // "stroke"
    drawlet_NAME_STYLE, // "style"
    drawlet_NAME_TRANSFORM, // "transform"
    drawlet_NAME_LINEAR_GRADIENT, // "linearGradient"
    drawlet_NAME_HREF, // "href"
    drawlet_NAME_STOP, // "stop"
    drawlet_NAME_OFFSET, // "offset"
    drawlet_NAME_GRADIENT_UNITS, // "gradientUnits"
    drawlet_NAME_GRADIENT_TRANSFORM, // "gradientTransform"
    drawlet_NAME_USER_SPACE_ON_USE, // "userSpaceOnUse"
    drawlet_NAME_STROKE_WIDTH, // "stroke-width"
    drawlet_NAME_STOP_COLOR, // "stop-color"
    drawlet_NAME_ZERO_PERCENT, // "0%"
    drawlet_NAME_HUNDRED_PERCENT, // "100%"
    drawlet_NAME_COUNT // 43
};

// The texts of the interned names, in index order.
inline constexpr const char* drawlet_name_text[drawlet_NAME_COUNT] = { "svg", "viewBox", "a", "d", "g", "r",
    "x", "y", "cx", "cy", "rx", "ry", "x1", "y1", "x2", "y2", "path", "points", "width", "height", "rect",
    "circle", "ellipse", "line", "polyline", "polygon", "text", "tspan", "fill", "stroke", "style",
    "transform", "linearGradient", "href", "stop", "offset", "gradientUnits", "gradientTransform",
    "userSpaceOnUse", "stroke-width", "stop-color", "0%", "100%" };
static_assert(drawlet_NAME_COUNT == 43);

// The drawing state: a plain record copied for every element, so that paint
// and transforms are inherited downward and never leak to siblings or parents.
// Only drawlet_parse creates and releases `names`; every copy shares them.
// The four gradient strings each hold one counted reference for the copy that
// keeps them (drawlet_state_ref_gradient / drawlet_state_unref_gradient).
struct drawlet_parse_state {
    drawlet_diagram* diagram; // where shapes go
    dom_document* document; // the parsed document, for gradient lookup by id
    float viewport_width; // reference size for horizontal percentages
    float viewport_height; // reference size for vertical percentages
    drawlet_matrix ctm; // current transformation matrix
    drawlet_colour fill; // current fill
    drawlet_colour stroke; // current stroke
    std::int32_t stroke_width; // current stroke width, user units before scaling

    // Gradient record (linear gradients).
    std::uint32_t linear_gradient_stop_count; // valid entries of gradient_stops
    DOMString* gradient_x1; // text of x1, or null
    DOMString* gradient_y1;
    DOMString* gradient_x2;
    DOMString* gradient_y2;
    drawlet_gradient_stop gradient_stops[drawlet_MAX_STOPS];
    bool gradient_user_space_on_use; // true: user-space lengths; false: bounding-box relative
    drawlet_matrix gradient_transform; // the gradient's own matrix

    DOMString* names[drawlet_NAME_COUNT]; // interned names, indexed by drawlet_name_index

    // Set when memory ran out while a paint value was read into this state
    // in a way that changes the drawing (a gradient that url(#id) names could
    // not be loaded as the document states it). Never cleared: the handler
    // that read the paint checks it and reports drawlet_OUT_OF_MEMORY. A text
    // whose private copy cannot be made is no such case (the value it would
    // have set stays as inherited).
    bool out_of_memory;
};

// Makes room for a new shape at index `diagram->shape_count` of the state's
// diagram and fills it from the state (fill, stroke, stroke width scaled by
// the matrix's a and d); returns it, or null when memory runs out (the diagram
// is then unchanged). Does not increment shape_count: the caller sets path /
// path_length (or text, text_x, text_y) and then increments it.
[[nodiscard]] drawlet_shape* drawlet_add_shape(const drawlet_parse_state* state);

// Maps every point of the `path_length` floats at `path` in place through the
// state's matrix; unknown codes are stepped over as single floats.
void drawlet_transform_path(float* path, std::uint32_t path_length, const drawlet_parse_state* state);

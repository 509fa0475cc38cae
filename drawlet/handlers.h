// Internal to the SVG interpretation library: the element handlers the walk
// calls for each drawing element, the attribute readers they share (paint,
// transform, lengths, colours) and drawlet_add_path, the one place where a
// finished path becomes a shape.
//
// Handlers take the element and their own copy of the drawing state; they
// return drawlet_OK or the code that stops the walk. Attribute readers report
// nothing: what they cannot read leaves the value already held. The one
// exception is a gradient that a paint value names and that cannot be loaded
// for lack of memory: the readers then set the state's out_of_memory flag,
// which the handler turns into drawlet_OUT_OF_MEMORY.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "drawlet/state.h"

struct DOMString;
class dom_element;

// One entry of the colour keyword table.
struct drawlet_named_colour {
    const char* name; // the keyword, lower case, NUL-terminated
    drawlet_colour colour; // 0xRRGGBB
};

// --- Element handlers (called by the walk) ------------------------------------

// `path`: the d attribute as path data.
[[nodiscard]] drawlet_code drawlet_parse_path(dom_element* element, drawlet_parse_state state);
// `rect`: x, y, width, height as a closed four-point polygon (rx, ry ignored).
[[nodiscard]] drawlet_code drawlet_parse_rect(dom_element* element, drawlet_parse_state state);
// `circle`: cx, cy, r as four cubic arcs; r absent or negative is an SVG error.
[[nodiscard]] drawlet_code drawlet_parse_circle(dom_element* element, drawlet_parse_state state);
// `ellipse`: cx, cy, rx, ry as four cubic arcs; rx or ry absent or negative is an SVG error.
[[nodiscard]] drawlet_code drawlet_parse_ellipse(dom_element* element, drawlet_parse_state state);
// `line`: x1, y1, x2, y2 as a closed two-point path.
[[nodiscard]] drawlet_code drawlet_parse_line(dom_element* element, drawlet_parse_state state);
// `polyline` (closed false) and `polygon` (closed true): the points attribute.
[[nodiscard]] drawlet_code drawlet_parse_poly_points(
    dom_element* element, drawlet_parse_state state, bool closed);
// `text` and `tspan` (nested at any depth): one text shape per Text child.
[[nodiscard]] drawlet_code drawlet_parse_text(dom_element* element, drawlet_parse_state state);

// Holds the gradient references of a handler's state copy for the duration
// of the handler: takes them on construction, releases them on every way out.
class drawlet_gradient_refs {
public:
    explicit drawlet_gradient_refs(drawlet_parse_state* state);
    drawlet_gradient_refs(const drawlet_gradient_refs&) = delete;
    drawlet_gradient_refs& operator=(const drawlet_gradient_refs&) = delete;
    ~drawlet_gradient_refs();

private:
    drawlet_parse_state* state_;
};

// --- Path emission -------------------------------------------------------------

// Takes over the `length` floats at `path` (a memory_alloc block, or null when
// `length` is 0): hands them to the gradient fill when the state's fill is
// drawlet_LINEAR_GRADIENT, otherwise maps them through the matrix and stores
// them in a new shape. drawlet_OUT_OF_MEMORY frees the array.
[[nodiscard]] drawlet_code drawlet_add_path(float* path, std::uint32_t length, drawlet_parse_state* state);

// A path array under construction: a memory_alloc block of floats that grows
// as elements are appended (never sized by a guess) and is freed unless it is
// released to a new owner.
class drawlet_path_builder {
public:
    drawlet_path_builder() = default;
    drawlet_path_builder(const drawlet_path_builder&) = delete;
    drawlet_path_builder& operator=(const drawlet_path_builder&) = delete;
    ~drawlet_path_builder();

    // Appends one element (its code and operands); false when memory runs out
    // or the array would pass 2^32 - 1 floats (the array is then unchanged).
    [[nodiscard]] bool append(std::initializer_list<float> element);
    // Number of floats appended.
    std::uint32_t length() const { return length_; }
    // The floats (null while nothing is appended).
    const float* data() const { return data_; }
    // Hands the array to the caller (null when nothing was appended); the
    // builder becomes empty.
    float* release();

private:
    float* data_ = nullptr;
    std::uint32_t length_ = 0;
    std::uint32_t capacity_ = 0;
};

// Reads path data (the text of a d attribute) into `path`, after rewriting
// every comma of `text` as a space. Unreadable text stops the reading with
// "parse failed at \"...\"" and the rest of the text on standard error; what
// was read stays. drawlet_OUT_OF_MEMORY when the array cannot grow.
[[nodiscard]] drawlet_code drawlet_parse_path_data(char* text, drawlet_path_builder* path);

// Reads a points list, after rewriting every comma of `text` as a space, as MOVE and LINE
// elements, with CLOSE after them when `closed`; reading stops at the first
// item that is not a pair. drawlet_OUT_OF_MEMORY when the array cannot grow.
[[nodiscard]] drawlet_code drawlet_parse_points(char* text, bool closed, drawlet_path_builder* path);

// --- Attribute readers -----------------------------------------------------------

// Updates the state's fill, stroke and stroke_width from the element's fill,
// stroke and stroke-width attributes, then from its style declarations. Sets
// state->out_of_memory when a gradient named by one of them could not be
// loaded for lack of memory; the caller checks it.
void drawlet_parse_paint_attributes(dom_element* element, drawlet_parse_state* state);

// Composes the element's transform attribute onto the state's matrix.
void drawlet_parse_transform_attributes(dom_element* element, drawlet_parse_state* state);

// Composes every recognised item of the transform list `text` onto the matrix
// (a..f), in place; stops at the first unrecognised item. Rewrites every comma
// of `text` as a space.
void drawlet_parse_transform(char* text, float* a, float* b, float* c, float* d, float* e, float* f);

// A length in user units (90 per inch); percentages resolve against
// `reference`; an unreadable length is 0.
[[nodiscard]] float drawlet_parse_length(const char* text, std::int32_t reference);

// drawlet_parse_length on a private copy of the string's bytes; 0 when the
// copy cannot be made.
[[nodiscard]] float drawlet_parse_length_string(const DOMString* value, std::int32_t reference);

// Writes the colour named by `text` to `*colour` when the text is recognised,
// otherwise leaves it; a url(#id) reference also reloads the state's gradient
// record (and sets state->out_of_memory when that fails for lack of memory).
void drawlet_parse_colour(const char* text, drawlet_colour* colour, drawlet_parse_state* state);

// drawlet_parse_colour on a private copy of the string's bytes; unchanged when
// the copy cannot be made (state->out_of_memory is not set for that).
void drawlet_parse_colour_string(const DOMString* value, drawlet_colour* colour, drawlet_parse_state* state);

// The keyword table entry whose name equals the `length` bytes at `text`
// exactly (case-sensitive), or null. Allocates nothing.
[[nodiscard]] const drawlet_named_colour* drawlet_lookup_named_colour(const char* text, std::size_t length);

// Internal to the SVG interpretation library: the document walk for the
// grouping elements, the position attributes shared with the rectangle
// handler, the reference rule of the gradient strings in a state copy, and
// the helper that turns attribute bytes into a zero-terminated text.
#pragma once

#include <cstddef>

#include "drawlet/drawlet.h"
#include "drawlet/state.h"

class dom_element;

// Walks an `svg`, `g` or `a` element: applies its paint, viewBox and
// transform to `state` (the walker's own copy) and hands every child element
// to the handler of its kind, each with a fresh copy of the state. Returns the
// first code other than drawlet_OK that a handler reports (the walk stops
// there), drawlet_ARBOLT_ERROR when a DOM query fails, else drawlet_OK.
// Nested groups are walked on an explicit stack, so any depth works.
[[nodiscard]] drawlet_code drawlet_parse_svg(dom_element* element, drawlet_parse_state state);

// Reads the element's `x`, `y`, `width` and `height` attributes as lengths
// (horizontal ones against the truncated viewport width, vertical ones
// against the truncated viewport height). Absent or unreadable attributes
// keep the defaults 0, 0, viewport_width, viewport_height. Returns false when
// memory ran out while reading a present attribute (that value then keeps its
// default too), true otherwise.
bool drawlet_parse_position_attributes(dom_element* element, const drawlet_parse_state* state, float* x, float* y,
    float* width, float* height);

// Takes one reference on each of the state's non-null gradient strings; call
// when a state copy is kept for the duration of an element.
void drawlet_state_ref_gradient(drawlet_parse_state* state);

// Releases the state's gradient strings and sets the four fields to null.
void drawlet_state_unref_gradient(drawlet_parse_state* state);

// Copies the bytes of `text` up to its first NUL byte, but at most `n` bytes,
// and appends a NUL. The copy is a memory_alloc block (release it with
// memory_free); null when memory runs out.
[[nodiscard]] char* drawlet_strndup(const char* text, std::size_t n);

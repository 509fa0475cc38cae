// Linear gradients: loading a gradient named by url(#id) into the drawing
// state's gradient record, and filling a path with the loaded gradient as a
// fan of flat-coloured triangles (the output drawing knows only flat colours).
#pragma once

#include <cstdint>

#include "drawlet/drawlet.h"
#include "drawlet/list.h"
#include "drawlet/state.h"

// Resets the gradient record of `state` and loads the linear gradient whose
// id is `id` (zero-terminated, without the "#"): its href chain first, then
// its own x1/y1/x2/y2, gradientUnits, gradientTransform and up to
// drawlet_MAX_STOPS usable stops. The caller reads linear_gradient_stop_count
// (0 when the id names no usable linear gradient). When memory runs out in a
// way that leaves the record other than the document states it, sets
// state->out_of_memory (a text that cannot be copied reads as absent instead).
void drawlet_find_gradient(const char* id, drawlet_parse_state* state);

// Draws the `path_length` floats at `path` (path element codes, in the
// element's own coordinates) filled with the state's gradient: triangles
// coloured at their mean position, then the outline when the state has a
// stroke. Takes the path over in every case (it ends in the outline shape or
// is freed). drawlet_OK or drawlet_OUT_OF_MEMORY; triangles already appended
// stay in the diagram.
[[nodiscard]] drawlet_code drawlet_add_path_linear_gradient(
    float* path, std::uint32_t path_length, drawlet_parse_state* state);

// --- Building blocks of the fill, exposed for tests ----------------------

// One sampled outline point: path coordinates (before the state's matrix)
// and its position along the gradient vector (0 at the start, 1 at the end).
struct ring_point {
    float x;
    float y;
    float r;
};

// The gradient vector and inverse gradient matrix against which the
// position of a path point is measured.
struct drawlet_gradient_geometry {
    float gx0; // start of the vector
    float gy0;
    float dx; // end minus start
    float dy;
    float norm; // dx*dx + dy*dy
    drawlet_matrix inverse; // inverse of the gradient's matrix
};

// Largest number of steps one segment of the ring is cut into (see
// drawlet_gradient_steps).
inline constexpr std::uint32_t drawlet_GRADIENT_MAX_STEPS = 4096;

// Bounding box of every point of the path, Bézier control points included,
// starting from its second and third floats. False (box untouched) for a path
// shorter than three floats.
bool drawlet_path_bounds(
    const float* path, std::uint32_t path_length, float* min_x, float* min_y, float* max_x, float* max_y);

// The inverse (d, -b, -c, a, cf - de, be - af) / det of `m`, in single
// precision; every entry is not a number or infinite when `m` is singular.
drawlet_matrix drawlet_gradient_inverse(const drawlet_matrix& m);

// Gradient vector of the state's record for a path with the given bounding
// box (ignored for userSpaceOnUse), with the inverse of its matrix, into
// `*geometry`. drawlet_OUT_OF_MEMORY when a length text cannot be copied.
[[nodiscard]] drawlet_code drawlet_gradient_vector(const drawlet_parse_state* state, float min_x, float min_y,
    float max_x, float max_y, drawlet_gradient_geometry* geometry);

// Position of the point (x, y) along the gradient: the projection of the
// inversely mapped point onto the vector, divided by its squared length.
float drawlet_gradient_parameter(const drawlet_gradient_geometry& g, float x, float y);

// Number of steps a segment from parameter r0 to r1 is cut into: about 20 per
// full gradient length, 0 when either is not a number or when both are
// infinite with the same sign, at most drawlet_GRADIENT_MAX_STEPS.
std::uint32_t drawlet_gradient_steps(float r0, float r1);

// Samples the outline of the path into `ring` (a list of ring_point): the
// start point of every line, close and Bézier plus steps - 1 points along it.
// `*min_index` receives the index of the first point of smallest parameter.
// drawlet_OUT_OF_MEMORY when the ring cannot grow (the ring keeps the points
// pushed so far).
[[nodiscard]] drawlet_code drawlet_gradient_ring(const float* path, std::uint32_t path_length,
    const drawlet_gradient_geometry& g, drawlet_list* ring, std::uint32_t* min_index);

// (1 - s) * lower + s * upper for each of red, green and blue, in single
// precision, truncated toward zero and limited to 0..255.
drawlet_colour drawlet_gradient_blend(drawlet_colour lower, drawlet_colour upper, float s);

// Sweeps the ring from its point of smallest parameter into ring size - 2
// triangles, each mapped through the state's matrix and appended as a shape
// filled with the stops' colour at its mean parameter, unstroked. `count`
// (at least 1) stops are read from `stops`. drawlet_OUT_OF_MEMORY when a
// triangle or its shape slot cannot be allocated.
[[nodiscard]] drawlet_code drawlet_gradient_fan(const drawlet_list* ring, std::uint32_t min_index,
    const drawlet_gradient_stop* stops, std::uint32_t count, drawlet_parse_state* state);

// Public interface of the SVG interpretation library: the diagram it produces
// (a flat, ordered list of shapes), the colour values and markers, the path
// element codes, the result codes, and the create / parse / free operations.
//
// Memory: the diagram, its shape array and every shape's `path` and `text`
// are C-style blocks of the allocation layer (memory/memory.h). Whoever stores
// a `path` or `text` in a shape allocates it with memory_alloc/memory_realloc;
// drawlet_free releases it with memory_free.
#pragma once

#include <cstddef>
#include <cstdint>

// A colour: 0xRRGGBB for an opaque colour, or one of the two markers below.
// Consumers test the markers by equality; any other value is a colour of
// which only the low 24 bits count.
typedef std::uint32_t drawlet_colour;

// No paint: the fill or stroke is not drawn.
inline constexpr drawlet_colour drawlet_TRANSPARENT = 0x1000000;
// Paint with the linear gradient held in the drawing state (fills only).
inline constexpr drawlet_colour drawlet_LINEAR_GRADIENT = 0x2000000;

// Path element codes. A path is an array of floats in which each element
// starts with its code, stored as a float, followed by its operands. A code is
// read back by truncating the float toward zero.
enum drawlet_path_code : int {
    drawlet_PATH_MOVE = 0, // x, y: start a subpath (3 floats)
    drawlet_PATH_CLOSE = 1, // no operands: close the polygon (1 float)
    drawlet_PATH_LINE = 2, // x, y: straight segment (3 floats)
    drawlet_PATH_BEZIER = 3, // x1, y1, x2, y2, x, y: cubic segment (7 floats)
};

// Number of points that follow each path code, indexed by the code.
inline constexpr unsigned drawlet_path_points[4] = { 1, 0, 1, 3 };

// Result of the library's operations.
enum drawlet_code : int {
    drawlet_OK = 0, // success
    drawlet_OUT_OF_MEMORY = 1, // an allocation failed
    drawlet_ARBOLT_ERROR = 2, // the XML document cannot be built, or a DOM operation failed
    drawlet_NOT_SVG = 3, // the document's root element is not svg
    drawlet_SVG_ERROR = 4, // an element is unusable; see error_line and error_message
};

// One drawable item: a path shape has `path` set and `text` null; a text
// shape has `text` set and `path` null.
struct drawlet_shape {
    float* path; // outline in final (transformed) user coordinates, owned, or null
    std::uint32_t path_length; // number of floats in `path` (not elements)
    char* text; // NUL-terminated UTF-8 text, owned, or null
    float text_x; // start of the text's baseline
    float text_y;
    drawlet_colour fill; // fill colour or marker
    drawlet_colour stroke; // stroke colour or marker
    std::int32_t stroke_width; // in final user units, already scaled by the matrix
};

// The result of a parse: shapes in document order.
//
// The shape array is grown only by drawlet_add_shape (drawlet/state.h), which
// keeps room for the next power of two at or above `shape_count` entries;
// nobody else allocates, replaces or shrinks it.
struct drawlet_diagram {
    std::int32_t width; // width of the drawing in user units
    std::int32_t height; // height of the drawing in user units
    drawlet_shape* shape; // the shapes, owned
    std::uint32_t shape_count; // number of valid entries in `shape`
    std::uint16_t error_line; // 65535 after a drawlet_SVG_ERROR (no line numbers are kept)
    const char* error_message; // static text of the last drawlet_SVG_ERROR, never freed
};

// Allocates an empty diagram (every field zero or null); null when memory runs out.
[[nodiscard]] drawlet_diagram* drawlet_create();

// Interprets the `size` bytes at `buffer` (an SVG document, not NUL-terminated)
// and appends its shapes to `diagram`, setting its width and height.
// `url` names the document and is not used. `viewport_width` and
// `viewport_height` are the viewport assumed when the root gives no size.
// Shapes added before a failure stay in the diagram and are valid.
[[nodiscard]] drawlet_code drawlet_parse(drawlet_diagram* diagram, const char* buffer, std::size_t size,
    const char* url, int viewport_width, int viewport_height);

// Frees every shape's path and text, the shape array and the diagram; null is ignored.
void drawlet_free(drawlet_diagram* diagram);

// Path data: every SVG path command in absolute and relative form with
// implicit repetition, read with the scanning patterns of formatted input.
// Quadratic curves are raised to cubics; arcs become a line to their end.
#include <cstdio>
#include <cstring>
#include <limits>

#include "dom/element.h"
#include "dom/string.h"
#include "drawlet/handlers.h"
#include "drawlet/scan.h"
#include "drawlet/walk.h"
#include "memory/memory.h"

drawlet_path_builder::~drawlet_path_builder()
{
    memory_free(data_);
}

bool drawlet_path_builder::append(std::initializer_list<float> element)
{
    constexpr std::uint32_t max = std::numeric_limits<std::uint32_t>::max();
    std::uint32_t size = static_cast<std::uint32_t>(element.size());
    if (size > max - length_)
        return false;
    if (length_ + size > capacity_) {
        // Grow by half again (at least 64 floats), so appending costs
        // amortised constant time whatever the command mix.
        std::uint64_t wanted = static_cast<std::uint64_t>(capacity_) + capacity_ / 2 + 64;
        std::uint32_t capacity = wanted > max ? max : static_cast<std::uint32_t>(wanted);
        void* grown = memory_realloc(data_, static_cast<std::size_t>(capacity) * sizeof(float));
        if (grown == nullptr)
            return false;
        data_ = static_cast<float*>(grown);
        capacity_ = capacity;
    }
    for (float f : element)
        data_[length_++] = f;
    return true;
}

float* drawlet_path_builder::release()
{
    float* data = data_;
    data_ = nullptr;
    length_ = capacity_ = 0;
    return data;
}

namespace {

constexpr float move = drawlet_PATH_MOVE;
constexpr float close = drawlet_PATH_CLOSE;
constexpr float line = drawlet_PATH_LINE;
constexpr float bezier = drawlet_PATH_BEZIER;

// The constants of the quadratic-to-cubic raising, in double precision.
constexpr double one_third = 1.0 / 3.0;
constexpr double two_thirds = 2.0 / 3.0;

// (1/3) * end + (2/3) * control, in double precision, rounded once.
float raise(float end, float control)
{
    return static_cast<float>(
        one_third * static_cast<double>(end) + two_thirds * static_cast<double>(control));
}

// Reads `count` numbers with "%f %f ... %n": every %f skips white space, and
// the white space after the last one is consumed too.
bool read_numbers(drawlet_scanner* scanner, int count, float* values)
{
    const char* start = scanner->position();
    for (int i = 0; i < count; ++i)
        if (!scanner->real(&values[i])) {
            scanner->rewind(start);
            return false;
        }
    scanner->skip_space();
    return true;
}

// Numbers each command takes per set; -1 for a character that is not one of
// the letters of %1[MmLlZzHhVvCcSsQqTtAa].
int numbers_of(char command)
{
    switch (command | 0x20) {
    case 'm':
    case 'l':
    case 't':
        return 2;
    case 'z':
        return 0;
    case 'h':
    case 'v':
        return 1;
    case 'c':
        return 6;
    case 's':
    case 'q':
        return 4;
    case 'a':
        return 7;
    }
    return -1;
}

// The parser's position in the drawing.
struct pen {
    float x = 0, y = 0; // current point
    float cubic_x = 0, cubic_y = 0; // last cubic control point
    float quad_x = 0, quad_y = 0; // last quadratic control point

    void move_to(float nx, float ny)
    {
        x = cubic_x = quad_x = nx;
        y = cubic_y = quad_y = ny;
    }
};

// Appends the element of one set of numbers `v` of `command`; `first` tells
// the first set of an M or m (a MOVE) from the repeated ones (LINEs).
bool apply(char command, bool first, float* v, pen* p, drawlet_path_builder* path)
{
    bool relative = command >= 'a';
    auto rel = [&](float* value, float origin) {
        if (relative)
            *value += origin;
    };
    switch (command | 0x20) {
    case 'm':
    case 'l':
        rel(&v[0], p->x);
        rel(&v[1], p->y);
        p->move_to(v[0], v[1]);
        return path->append({ (first && (command | 0x20) == 'm') ? move : line, v[0], v[1] });
    case 'z':
        return path->append({ close });
    case 'h':
        rel(&v[0], p->x);
        p->move_to(v[0], p->y);
        return path->append({ line, v[0], p->y });
    case 'v':
        rel(&v[0], p->y);
        p->move_to(p->x, v[0]);
        return path->append({ line, p->x, v[0] });
    case 'c':
        for (int i = 0; i < 6; i += 2) {
            rel(&v[i], p->x);
            rel(&v[i + 1], p->y);
        }
        p->cubic_x = v[2];
        p->cubic_y = v[3];
        p->x = p->quad_x = v[4];
        p->y = p->quad_y = v[5];
        return path->append({ bezier, v[0], v[1], v[2], v[3], v[4], v[5] });
    case 's': {
        for (int i = 0; i < 4; i += 2) {
            rel(&v[i], p->x);
            rel(&v[i + 1], p->y);
        }
        // The reflection of the last cubic control point is absolute.
        float r1x = 2 * p->x - p->cubic_x;
        float r1y = 2 * p->y - p->cubic_y;
        p->cubic_x = v[0];
        p->cubic_y = v[1];
        p->x = p->quad_x = v[2];
        p->y = p->quad_y = v[3];
        return path->append({ bezier, r1x, r1y, v[0], v[1], v[2], v[3] });
    }
    case 'q':
    case 't': {
        float qx, qy, ex, ey;
        if ((command | 0x20) == 'q') {
            rel(&v[0], p->x);
            rel(&v[1], p->y);
            qx = v[0];
            qy = v[1];
            ex = v[2];
            ey = v[3];
        } else {
            qx = 2 * p->x - p->quad_x;
            qy = 2 * p->y - p->quad_y;
            ex = v[0];
            ey = v[1];
        }
        rel(&ex, p->x);
        rel(&ey, p->y);
        float c1x = raise(p->x, qx);
        float c1y = raise(p->y, qy);
        float c2x = raise(ex, qx);
        float c2y = raise(ey, qy);
        p->quad_x = qx;
        p->quad_y = qy;
        p->x = p->cubic_x = ex;
        p->y = p->cubic_y = ey;
        return path->append({ bezier, c1x, c1y, c2x, c2y, ex, ey });
    }
    case 'a':
        // Radii, rotation and flags are read and not used.
        rel(&v[5], p->x);
        rel(&v[6], p->y);
        p->move_to(v[5], v[6]);
        return path->append({ line, v[5], v[6] });
    }
    return true;
}

} // namespace

drawlet_code drawlet_parse_path_data(char* text, drawlet_path_builder* path)
{
    for (char* c = text; *c != '\0'; ++c)
        if (*c == ',')
            *c = ' ';
    pen p;
    drawlet_scanner scanner(text);
    while (!scanner.at_end()) {
        // " %1[X] %f ... %n": the command letter sets of the patterns do not
        // overlap, so the letter picks the one pattern that can apply.
        const char* start = scanner.position();
        scanner.skip_space();
        char command = *scanner.position();
        float v[7];
        int count = numbers_of(command);
        if (count >= 0) {
            (void)scanner.literal(command);
            scanner.skip_space();
        }
        if (count < 0 || !read_numbers(&scanner, count, v)) {
            std::fprintf(stderr, "parse failed at \"%s\"\n", start);
            return drawlet_OK;
        }
        if (!apply(command, true, v, &p, path))
            return drawlet_OUT_OF_MEMORY;
        // Repetition: "%f ... %n" for as long as whole sets follow.
        if (count == 0)
            continue;
        while (read_numbers(&scanner, count, v))
            if (!apply(command, false, v, &p, path))
                return drawlet_OUT_OF_MEMORY;
    }
    return drawlet_OK;
}

drawlet_code drawlet_parse_path(dom_element* element, drawlet_parse_state state)
{
    drawlet_gradient_refs refs(&state);
    drawlet_parse_paint_attributes(element, &state);
    if (state.out_of_memory)
        return drawlet_OUT_OF_MEMORY;
    drawlet_parse_transform_attributes(element, &state);

    domstring_handle value;
    if (element->getAttribute(state.names[drawlet_NAME_D], value.out()) != NO_ERR) {
        state.diagram->error_line = 65535;
        state.diagram->error_message = "path: error retrieving d attribute";
        return drawlet_SVG_ERROR;
    }
    if (!value) {
        state.diagram->error_line = 65535;
        state.diagram->error_message = "path: missing d attribute";
        return drawlet_SVG_ERROR;
    }
    char* text = drawlet_strndup(domstring_data(value.get()), domstring_byte_length(value.get()));
    value.reset();
    if (text == nullptr)
        return drawlet_OUT_OF_MEMORY;
    drawlet_path_builder path;
    drawlet_code code = drawlet_parse_path_data(text, &path);
    memory_free(text);
    if (code != drawlet_OK)
        return code;
    // A lone move, or a move and a close, draws nothing.
    if (path.length() <= 4)
        return drawlet_OK;
    std::uint32_t length = path.length();
    return drawlet_add_path(path.release(), length, &state);
}

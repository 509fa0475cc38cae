// Colour values: the hexadecimal forms, rgb() with integers or percentages,
// "none", url(#id) gradient references and the colour keywords. A value that
// is not recognised leaves the caller's colour as it was, so inherited paint
// survives what the converter does not understand.
#include <cstdint>
#include <cstring>

#include "dom/string.h"
#include "drawlet/float_int.h"
#include "drawlet/gradient.h"
#include "drawlet/handlers.h"
#include "drawlet/scan.h"
#include "drawlet/walk.h"
#include "memory/memory.h"

namespace {

// Three fields of "%Nx%Nx%Nx" read from `text`; false unless all three convert.
bool read_hex_triple(const char* text, unsigned width, std::uint32_t* r, std::uint32_t* g, std::uint32_t* b)
{
    drawlet_scanner scanner(text);
    return scanner.hex(width, r) && scanner.hex(width, g) && scanner.hex(width, b);
}

// "%u,%u,%u": no white space before a comma, any after it.
bool read_rgb_integers(const char* text, std::uint32_t* r, std::uint32_t* g, std::uint32_t* b)
{
    drawlet_scanner scanner(text);
    return scanner.unsigned_decimal(r) && scanner.literal(',') && scanner.unsigned_decimal(g)
        && scanner.literal(',') && scanner.unsigned_decimal(b);
}

// "%f%%,%f%%,%f%%".
bool read_rgb_percentages(const char* text, float* r, float* g, float* b)
{
    drawlet_scanner scanner(text);
    return scanner.real(r) && scanner.percent() && scanner.literal(',') && scanner.real(g)
        && scanner.percent() && scanner.literal(',') && scanner.real(b) && scanner.percent();
}

// A percentage of full intensity as a component: v x 255 / 100 in single
// precision, truncated (INT32_MIN for a value out of range or not a number).
std::uint32_t percent_component(float v)
{
    return static_cast<std::uint32_t>(drawlet_truncate_float_to_int(v * 255.0f / 100.0f));
}

// The components are not limited: a value above 255 carries into the next
// byte or past bit 23 (rgb(256,0,0) is the transparent marker), as written.
drawlet_colour pack(std::uint32_t r, std::uint32_t g, std::uint32_t b)
{
    return r << 16 | g << 8 | b;
}

void lookup_keyword(const char* text, std::size_t length, drawlet_colour* colour)
{
    if (const drawlet_named_colour* entry = drawlet_lookup_named_colour(text, length))
        *colour = entry->colour;
}

} // namespace

void drawlet_parse_colour(const char* text, drawlet_colour* colour, drawlet_parse_state* state)
{
    std::size_t length = std::strlen(text);
    std::uint32_t r, g, b;

    if (length == 4 && text[0] == '#') {
        if (read_hex_triple(text + 1, 1, &r, &g, &b))
            *colour = pack(r * 17, g * 17, b * 17);
        return;
    }
    if (length == 4 && std::strcmp(text, "none") == 0) {
        *colour = drawlet_TRANSPARENT;
        return;
    }
    if (length == 4) {
        lookup_keyword(text, length, colour);
        return;
    }
    if (length == 7 && text[0] == '#') {
        if (read_hex_triple(text + 1, 2, &r, &g, &b))
            *colour = pack(r, g, b);
        return;
    }
    if (length >= 10 && std::strncmp(text, "rgb(", 4) == 0 && text[length - 1] == ')') {
        float rf, gf, bf;
        if (read_rgb_integers(text + 4, &r, &g, &b))
            *colour = pack(r, g, b);
        else if (read_rgb_percentages(text + 4, &rf, &gf, &bf))
            *colour = pack(percent_component(rf), percent_component(gf), percent_component(bf));
        return;
    }
    if (length >= 6 && std::strncmp(text, "url(", 4) == 0) {
        if (text[4] != '#')
            return;
        // The id runs to the first ")"; whatever follows it is ignored.
        const char* id = text + 5;
        const char* close = std::strchr(id, ')');
        std::size_t id_length = close ? static_cast<std::size_t>(close - id) : std::strlen(id);
        char* copy = drawlet_strndup(id, id_length);
        if (copy == nullptr)
            return;
        drawlet_find_gradient(copy, state);
        memory_free(copy);
        if (state->linear_gradient_stop_count == 0)
            *colour = drawlet_TRANSPARENT;
        else if (state->linear_gradient_stop_count == 1)
            *colour = state->gradient_stops[0].colour;
        else
            *colour = drawlet_LINEAR_GRADIENT;
        return;
    }
    lookup_keyword(text, length, colour);
}

void drawlet_parse_colour_string(const DOMString* value, drawlet_colour* colour, drawlet_parse_state* state)
{
    char* text = drawlet_strndup(domstring_data(value), domstring_byte_length(value));
    if (text == nullptr)
        return;
    drawlet_parse_colour(text, colour, state);
    memory_free(text);
}

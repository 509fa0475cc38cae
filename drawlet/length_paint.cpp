// Lengths with units and percentages, and the paint of an element: its fill,
// stroke and stroke-width attributes, then the same declarations of its style
// attribute, which therefore win.
#include <cstdlib>
#include <cstring>

#include "dom/element.h"
#include "dom/string.h"
#include "drawlet/float_int.h"
#include "drawlet/handlers.h"
#include "drawlet/walk.h"
#include "memory/memory.h"

float drawlet_parse_length(const char* text, std::int32_t reference)
{
    // The unit starts after the leading run of digits, signs and points, so a
    // number with an exponent (1e2) or surrounded by white space reads as 0.
    std::size_t prefix = std::strspn(text, "0123456789+-.");
    const char* unit = text + prefix;
    float n = static_cast<float>(std::atof(text));

    switch (unit[0]) {
    case '\0':
        return n;
    case '%':
        return static_cast<float>(n / 100.0 * static_cast<double>(reference));
    case 'p':
        if (unit[1] == 'x')
            return n;
        if (unit[1] == 't')
            return n * 1.25f;
        if (unit[1] == 'c')
            return n * 15.0f;
        return 0;
    case 'i':
        return unit[1] == 'n' ? n * 90.0f : 0;
    case 'm':
        return unit[1] == 'm' ? static_cast<float>(n * 3.543307) : 0;
    case 'c':
        return unit[1] == 'm' ? static_cast<float>(n * 35.43307) : 0;
    case 'e':
        if (unit[1] == 'm')
            return n * 20.0f;
        if (unit[1] == 'x')
            return static_cast<float>(n * 0.5 * 20.0);
        return 0;
    default:
        return 0;
    }
}

float drawlet_parse_length_string(const DOMString* value, std::int32_t reference)
{
    char* text = drawlet_strndup(domstring_data(value), domstring_byte_length(value));
    if (text == nullptr)
        return 0;
    float length = drawlet_parse_length(text, reference);
    memory_free(text);
    return length;
}

namespace {

// One style declaration: the first occurrence of `declaration` (colon
// included) anywhere in `style`, spaces after the colon skipped, the value up
// to the first ";" or space. Null when absent or when the value copy cannot
// be made (the declaration is then skipped).
char* declaration_value(const char* style, const char* declaration)
{
    const char* at = std::strstr(style, declaration);
    if (at == nullptr)
        return nullptr;
    at += std::strlen(declaration);
    while (*at == ' ')
        ++at;
    return drawlet_strndup(at, std::strcspn(at, "; "));
}

} // namespace

void drawlet_parse_paint_attributes(dom_element* element, drawlet_parse_state* state)
{
    const std::int32_t reference = drawlet_truncate_float_to_int(state->viewport_width);
    domstring_handle value;

    if (element->getAttribute(state->names[drawlet_NAME_FILL], value.out()) == NO_ERR && value)
        drawlet_parse_colour_string(value.get(), &state->fill, state);
    if (element->getAttribute(state->names[drawlet_NAME_STROKE], value.out()) == NO_ERR && value)
        drawlet_parse_colour_string(value.get(), &state->stroke, state);
    // Without memory for the copy of its text the width stays as inherited,
    // as a colour does, instead of reading as 0.
    if (element->getAttribute(state->names[drawlet_NAME_STROKE_WIDTH], value.out()) == NO_ERR && value) {
        if (char* width = drawlet_strndup(domstring_data(value.get()), domstring_byte_length(value.get()))) {
            state->stroke_width = drawlet_truncate_float_to_int(drawlet_parse_length(width, reference));
            memory_free(width);
        }
    }

    if (element->getAttribute(state->names[drawlet_NAME_STYLE], value.out()) != NO_ERR || !value)
        return;
    char* style = drawlet_strndup(domstring_data(value.get()), domstring_byte_length(value.get()));
    value.reset();
    if (style == nullptr)
        return;
    if (char* fill = declaration_value(style, "fill:")) {
        drawlet_parse_colour(fill, &state->fill, state);
        memory_free(fill);
    }
    if (char* stroke = declaration_value(style, "stroke:")) {
        drawlet_parse_colour(stroke, &state->stroke, state);
        memory_free(stroke);
    }
    if (char* width = declaration_value(style, "stroke-width:")) {
        state->stroke_width = drawlet_truncate_float_to_int(drawlet_parse_length(width, reference));
        memory_free(width);
    }
    memory_free(style);
}

// Transform lists: the nine item forms of the transform attribute, each read
// as its formatted-input pattern would read it, composed on the right of the
// caller's matrix.
#include <cmath>
#include <cstdint>

#include "dom/element.h"
#include "dom/string.h"
#include "drawlet/handlers.h"
#include "drawlet/scan.h"
#include "drawlet/walk.h"
#include "memory/memory.h"

namespace {

// The item matrix of one list entry.
struct item_matrix {
    float a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
};

// How far a form got: `converted` values, and whether its trailing "%n" was
// reached (then `end` is where the next item begins).
struct form_result {
    int converted = 0;
    bool reached_end = false;
    const char* end = nullptr;
};

// Reads "keyword (%f ... %f) %n" with `count` numbers into `values` at the
// position: the keyword must stand exactly there, a blank matches any white
// space, and ")" must follow the last number directly.
form_result read_form(const char* position, std::string_view keyword, int count, float* values)
{
    form_result result;
    drawlet_scanner scanner(position);
    if (!scanner.literal(keyword))
        return result;
    scanner.skip_space();
    if (!scanner.literal('('))
        return result;
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            scanner.skip_space();
        if (!scanner.real(&values[i]))
            return result;
        ++result.converted;
    }
    if (!scanner.literal(')'))
        return result;
    scanner.skip_space();
    result.reached_end = true;
    result.end = scanner.position();
    return result;
}

// An angle in degrees to radians: the division in single precision, the
// product with pi in double precision, rounded to single.
float radians(float degrees)
{
    float half_turns = degrees / 180.0f;
    return static_cast<float>(static_cast<double>(half_turns) * 3.141592653589793);
}

} // namespace

void drawlet_parse_transform(char* text, float* a, float* b, float* c, float* d, float* e, float* f)
{
    for (char* p = text; *p != '\0'; ++p)
        if (*p == ',')
            *p = ' ';

    const char* position = text;
    while (*position != '\0') {
        item_matrix item;
        float v[6];
        form_result r;
        if ((r = read_form(position, "matrix", 6, v)).converted == 6) {
            item = { v[0], v[1], v[2], v[3], v[4], v[5] };
        } else if ((r = read_form(position, "translate", 2, v)).converted == 2) {
            item.e = v[0];
            item.f = v[1];
        } else if ((r = read_form(position, "translate", 1, v)).converted == 1) {
            item.e = v[0];
        } else if ((r = read_form(position, "scale", 2, v)).converted == 2) {
            item.a = v[0];
            item.d = v[1];
        } else if ((r = read_form(position, "scale", 1, v)).converted == 1) {
            item.a = item.d = v[0];
        } else if ((r = read_form(position, "rotate", 3, v)).converted == 3) {
            float angle = radians(v[0]);
            double cos_d = std::cos(static_cast<double>(angle));
            double sin_d = std::sin(static_cast<double>(angle));
            double cx = v[1];
            double cy = v[2];
            item.a = static_cast<float>(cos_d);
            item.b = static_cast<float>(sin_d);
            item.c = -static_cast<float>(sin_d);
            item.d = static_cast<float>(cos_d);
            item.e = static_cast<float>(cos_d * -cx + sin_d * cy + cx);
            item.f = static_cast<float>(cy + (sin_d * -cx - cos_d * cy));
        } else if ((r = read_form(position, "rotate", 1, v)).converted == 1) {
            float angle = radians(v[0]);
            float cos_f = static_cast<float>(std::cos(static_cast<double>(angle)));
            float sin_f = static_cast<float>(std::sin(static_cast<double>(angle)));
            item.a = cos_f;
            item.b = sin_f;
            item.c = -sin_f;
            item.d = cos_f;
        } else if ((r = read_form(position, "skewX", 1, v)).converted == 1) {
            item.c = static_cast<float>(std::tan(static_cast<double>(radians(v[0]))));
        } else if ((r = read_form(position, "skewY", 1, v)).converted == 1) {
            item.b = static_cast<float>(std::tan(static_cast<double>(radians(v[0]))));
        } else {
            return; // unrecognised item: the items before it stay
        }

        // M := M x T, in single precision.
        float na = *a * item.a + *c * item.b;
        float nb = *b * item.a + *d * item.b;
        float nc = *a * item.c + *c * item.d;
        float nd = *b * item.c + *d * item.d;
        float ne = *a * item.e + *c * item.f + *e;
        float nf = *b * item.e + *d * item.f + *f;
        *a = na;
        *b = nb;
        *c = nc;
        *d = nd;
        *e = ne;
        *f = nf;

        // An item accepted without reaching its closing "%n" (rotate(45 10),
        // translate(10px), a list cut off) leaves no defined place for the
        // next item: it is composed and the list ends there.
        if (!r.reached_end)
            return;
        position = r.end;
    }
}

void drawlet_parse_transform_attributes(dom_element* element, drawlet_parse_state* state)
{
    domstring_handle value;
    if (element->getAttribute(state->names[drawlet_NAME_TRANSFORM], value.out()) != NO_ERR || !value)
        return;
    // A private copy: the parser rewrites commas. Without memory for it the
    // matrix stays as it was.
    char* text = drawlet_strndup(domstring_data(value.get()), domstring_byte_length(value.get()));
    if (text == nullptr)
        return;
    drawlet_matrix& m = state->ctm;
    drawlet_parse_transform(text, &m.a, &m.b, &m.c, &m.d, &m.e, &m.f);
    memory_free(text);
}

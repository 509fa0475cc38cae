// Fuzz target: the attribute text readers of the SVG library (transform
// lists, colours, lengths, path data and points lists) on arbitrary
// zero-terminated text.
//
// Input: a selector byte (bit 0: closed points list), two bytes of
// percentage reference, then the text (up to the first zero byte). Every
// reader gets its own private copy, since some rewrite commas in place. A
// path array must come back well formed: a sequence of known codes, each
// followed by exactly its operands.
#include <cstdint>
#include <cstring>
#include <string>

#include "drawlet/handlers.h"
#include "drawlet/state.h"
#include "fuzz/fuzz_support.h"

namespace {

// Checks that `length` floats at `path` are whole elements of known codes.
void check_path(const float* path, std::uint32_t length)
{
    FUZZ_CHECK((path == nullptr) == (length == 0));
    std::uint32_t i = 0;
    while (i < length) {
        const float code_value = path[i];
        FUZZ_CHECK(code_value >= 0.0f && code_value < 4.0f);
        const int code = static_cast<int>(code_value);
        FUZZ_CHECK(static_cast<float>(code) == code_value);
        const std::uint32_t operands = 2 * drawlet_path_points[code];
        FUZZ_CHECK(operands <= length - i - 1);
        i += 1 + operands;
    }
    FUZZ_CHECK(i == length);
}

void read_path_data(const std::string& text)
{
    std::string copy(text); // the reader rewrites commas in place
    drawlet_path_builder path;
    const drawlet_code code = drawlet_parse_path_data(copy.data(), &path);
    FUZZ_CHECK(code == drawlet_OK);
    check_path(path.data(), path.length());
}

void read_points(const std::string& text, bool closed)
{
    std::string copy(text); // the reader rewrites commas in place
    drawlet_path_builder path;
    const drawlet_code code = drawlet_parse_points(copy.data(), closed, &path);
    FUZZ_CHECK(code == drawlet_OK);
    check_path(path.data(), path.length());
    // A MOVE, then LINEs, then a CLOSE when closed (a lone CLOSE when no
    // pair was read).
    const float* p = path.data();
    for (std::uint32_t i = 0; i < path.length();) {
        const int element = static_cast<int>(p[i]);
        if (i + 1 == path.length() && closed)
            FUZZ_CHECK(element == drawlet_PATH_CLOSE);
        else if (i == 0)
            FUZZ_CHECK(element == drawlet_PATH_MOVE);
        else
            FUZZ_CHECK(element == drawlet_PATH_LINE);
        i += 1 + 2 * drawlet_path_points[element];
    }
    if (closed)
        FUZZ_CHECK(path.length() > 0);
}

void read_transform(const std::string& text)
{
    std::string copy(text); // the reader rewrites commas in place
    float a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
    drawlet_parse_transform(copy.data(), &a, &b, &c, &d, &e, &f);
}

void read_colour(const std::string& text)
{
    // A url() reference looks the gradient up in a document; the whole
    // conversion target covers that, this one has no document.
    if (text.compare(0, 4, "url(") == 0)
        return;
    drawlet_parse_state state {};
    drawlet_colour colour = 0x123456;
    drawlet_parse_colour(text.c_str(), &colour, &state);
    FUZZ_CHECK(state.linear_gradient_stop_count == 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz_leak_guard guard;
    fuzz_input input(data, size);
    const std::uint8_t selector = input.byte();
    const std::int32_t reference = static_cast<std::int16_t>(input.u16());
    const std::string_view rest = input.rest();
    const std::string text(rest.data(), strnlen(rest.data(), rest.size()));

    read_path_data(text);
    read_points(text, selector & 1);
    read_transform(text);
    read_colour(text);
    (void)drawlet_parse_length(text.c_str(), reference);
    return 0;
}

// Fuzz target: the whole conversion on arbitrary bytes: drawlet_create,
// drawlet_parse, the DR2D writer to a memory sink, drawlet_free.
//
// Input: the SVG document itself. Whatever the parse reports, the written
// bytes must be one well-formed FORM DR2D (every chunk inside its container,
// zero pad bytes, record counts that match their chunk lengths; checked by
// the test tree's DR2D decoder), holding an ATTR for every shape, and every block
// of the conversion must be freed at the end.
#include <cstdint>
#include <string>

#include "command/byte_sink.h"
#include "command/dr2d_writer.h"
#include "command/iff_writer.h"
#include "drawlet/drawlet.h"
#include "fuzz/fuzz_support.h"
#include "support/dr2d_decoder.h"

namespace {

// Number of lines of `text` that start with `prefix`.
std::size_t count_lines(const std::string& text, const std::string& prefix)
{
    std::size_t count = 0;
    for (std::size_t at = 0; at < text.size();) {
        if (text.compare(at, prefix.size(), prefix) == 0)
            ++count;
        const std::size_t end = text.find('\n', at);
        if (end == std::string::npos)
            break;
        at = end + 1;
    }
    return count;
}

// One conversion of `bytes`; returns the shape count of the diagram.
std::uint32_t convert(std::string_view bytes, memory_sink& sink)
{
    drawlet_diagram* diagram = drawlet_create();
    FUZZ_CHECK(diagram != nullptr);
    const drawlet_code code = drawlet_parse(diagram, bytes.data(), bytes.size(), "fuzz.svg", 1000, 1000);
    FUZZ_CHECK(code >= drawlet_OK && code <= drawlet_SVG_ERROR);
    if (code == drawlet_SVG_ERROR)
        FUZZ_CHECK(diagram->error_message != nullptr);
    for (std::uint32_t i = 0; i < diagram->shape_count; ++i) {
        const drawlet_shape& shape = diagram->shape[i];
        FUZZ_CHECK(shape.path == nullptr || shape.text == nullptr);
        // A path may be set and empty (a polyline without pairs); a length needs a path.
        FUZZ_CHECK(shape.path != nullptr || shape.path_length == 0);
    }

    iff_writer iff(sink);
    plotcast_write_diagram(iff, *diagram, "fuzz.svg");
    FUZZ_CHECK(iff.close());
    const std::uint32_t shapes = diagram->shape_count;
    drawlet_free(diagram);
    return shapes;
}

void warm_up()
{
    memory_sink sink;
    (void)convert("<svg xmlns='http://www.w3.org/2000/svg'><rect width='1' height='1'/></svg>", sink);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool warmed = (warm_up(), true);
    (void)warmed;
    fuzz_leak_guard guard;

    memory_sink sink;
    const std::uint32_t shapes = convert(std::string_view(reinterpret_cast<const char*>(data), size), sink);

    dr2d_decode_options options;
    options.show_points = false;
    const dr2d_decoding decoding = dr2d_decode(sink.bytes(), options);
    if (!decoding.ok) {
        std::fprintf(stderr, "malformed DR2D: %s\n%s\n", decoding.error.c_str(), decoding.text.c_str());
        FUZZ_CHECK(decoding.ok);
    }
    // One ATTR per shape; a polygon of more points than a chunk can count
    // is written as several pieces, each with its own ATTR.
    FUZZ_CHECK(count_lines(decoding.text, "ATTR ") >= shapes);
    return 0;
}

// Fuzz target: the whole conversion on arbitrary bytes with one allocation
// made to fail, reaching the out-of-memory paths on documents no sweep was
// written for.
//
// Input: a phase byte (even: the failure falls in drawlet_parse, odd: in the
// DR2D writer and its sink), two bytes of allocation index (low byte first),
// then the SVG document. Whatever fails, nothing may crash or leak, and
// unless the sink itself lost bytes the output must still be one
// well-formed FORM DR2D.
#include <cstdint>
#include <string>

#include "command/byte_sink.h"
#include "command/dr2d_writer.h"
#include "command/iff_writer.h"
#include "drawlet/drawlet.h"
#include "fuzz/fuzz_support.h"
#include "support/dr2d_decoder.h"

namespace {

void warm_up()
{
    drawlet_diagram* diagram = drawlet_create();
    const char svg[] = "<svg xmlns='http://www.w3.org/2000/svg'><rect width='1' height='1'/></svg>";
    (void)drawlet_parse(diagram, svg, sizeof svg - 1, "warm.svg", 1000, 1000);
    drawlet_free(diagram);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool warmed = (warm_up(), true);
    (void)warmed;
    fuzz_leak_guard guard;

    fuzz_input input(data, size);
    const bool in_writer = input.byte() & 1;
    const std::uint16_t failing = input.u16();
    const std::string_view svg = input.rest();

    drawlet_diagram* diagram = drawlet_create();
    FUZZ_CHECK(diagram != nullptr);
    if (!in_writer)
        memory_fail_at(failing);
    const drawlet_code code = drawlet_parse(diagram, svg.data(), svg.size(), "fuzz.svg", 1000, 1000);
    FUZZ_CHECK(code >= drawlet_OK && code <= drawlet_SVG_ERROR);
    memory_fail_never();

    memory_sink sink;
    bool closed = false;
    bool fired = false;
    {
        iff_writer iff(sink);
        if (in_writer)
            memory_fail_at(failing);
        plotcast_write_diagram(iff, *diagram, "fuzz.svg");
        fired = memory_fail_fired();
        memory_fail_never();
        closed = iff.close();
        // Only a failure that hit the sink itself may lose bytes.
        FUZZ_CHECK(closed || (in_writer && fired));
    }
    drawlet_free(diagram);

    // A FORM that cannot be opened leaves the output empty.
    const bool nothing_written = sink.size() == 0 && in_writer && fired;
    if (closed && !nothing_written) {
        const dr2d_decoding decoding = dr2d_decode(sink.bytes(), dr2d_decode_options { false });
        if (!decoding.ok) {
            std::fprintf(stderr, "malformed DR2D: %s\n%s\n", decoding.error.c_str(), decoding.text.c_str());
            FUZZ_CHECK(decoding.ok);
        }
    }
    return 0;
}

// Benchmarks of the way from SVG bytes to a drawing, without the writer:
// Expat alone on the bytes (no handlers: the floor), the XML builder making
// and freeing the DOM tree, and drawlet_parse (tree, walk, diagram). The
// documents are n paths with fill, stroke and path data, as most of a large
// SVG is. All must be linear in n, and the builder's and drawlet_parse's
// times are best read against Expat's from the same run.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <benchmark/benchmark.h>
#include <expat.h>

#include "dom/document.h"
#include "dom/node.h"
#include "drawlet/drawlet.h"
#include "xml_builder/xml_builder.h"

namespace {

// An SVG document of `paths` path elements (about 250 bytes each).
std::string make_svg(int paths)
{
    std::string svg = "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"1000\" "
                      "height=\"1000\">\n";
    char line[512];
    for (int i = 0; i < paths; ++i) {
        const int a = (i * 37) % 1000, b = (i * 91) % 1000;
        std::snprintf(line, sizeof line,
            "<path fill=\"#%06x\" stroke=\"black\" d=\"M%d.25,%d.5 L%d.75,%d.25 %d.5,%d.75 %d.25,%d.5 "
            "%d.75,%d.25 C10,20 30,40 50,60 z\"/>\n",
            (i * 2654435761u) & 0xFFFFFF, a, b, b, a, a + 3, b + 5, b + 7, a + 11, a + 13, b + 17);
        svg += line;
    }
    svg += "</svg>\n";
    return svg;
}

void ignore_message(xml_builder_msg_severity, void*, const char*, ...)
{
}

// Expat parsing the bytes with no handlers set, namespace-aware as the
// builder's parser is.
void expat_only(benchmark::State& state)
{
    const std::string svg = make_svg(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        XML_Parser parser = XML_ParserCreateNS(nullptr, '\n');
        if (XML_Parse(parser, svg.data(), static_cast<int>(svg.size()), XML_TRUE) != XML_STATUS_OK)
            std::abort();
        XML_ParserFree(parser);
    }
    state.SetComplexityN(state.range(0));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(svg.size()));
}
BENCHMARK(expat_only)->RangeMultiplier(4)->Range(1 << 10, 1 << 16)->Complexity(benchmark::oN);

// The XML builder makes the DOM tree of the bytes; then the tree is freed.
void build_document(benchmark::State& state)
{
    const std::string svg = make_svg(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        dom_document* raw = nullptr;
        xml_builder* builder = xml_builder_create(nullptr, nullptr, ignore_message, nullptr, &raw);
        if (builder == nullptr)
            std::abort();
        node_handle<dom_document> document = node_handle<dom_document>::adopt(raw);
        if (xml_builder_parse_chunk(builder, svg.data(), svg.size()) != XML_BUILDER_OK
            || xml_builder_complete(builder) != XML_BUILDER_OK)
            std::abort();
        xml_builder_destroy(builder);
        benchmark::DoNotOptimize(document->first_child);
    }
    state.SetComplexityN(state.range(0));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(svg.size()));
}
BENCHMARK(build_document)->RangeMultiplier(4)->Range(1 << 10, 1 << 16)->Complexity(benchmark::oN);

// drawlet_parse: the tree, the walk with every path parsed and mapped, the
// diagram; then the diagram is freed.
void parse_to_diagram(benchmark::State& state)
{
    const std::string svg = make_svg(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        drawlet_diagram* diagram = drawlet_create();
        if (diagram == nullptr
            || drawlet_parse(diagram, svg.data(), svg.size(), "bench.svg", 1000, 1000) != drawlet_OK)
            std::abort();
        benchmark::DoNotOptimize(diagram->shape_count);
        drawlet_free(diagram);
    }
    state.SetComplexityN(state.range(0));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(svg.size()));
}
BENCHMARK(parse_to_diagram)->RangeMultiplier(4)->Range(1 << 10, 1 << 16)->Complexity(benchmark::oN);

} // namespace

BENCHMARK_MAIN();

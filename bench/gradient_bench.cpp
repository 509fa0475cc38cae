// Whole conversions (SVG bytes to DR2D bytes in memory) of generated
// documents holding n linear gradients and 2n gradient-filled shapes, for
// growing n. Every shape names its gradient by url(#id), and every gradient
// inherits its stops from another through href, so the conversion finds
// 4n elements by id. The gradients are defined before all the shapes, so a
// lookup that walked the tree from the root would make the whole conversion
// quadratic; the reported complexity shows whether it stays linear.
#include <cstdio>
#include <string>

#include <benchmark/benchmark.h>

#include "command/byte_sink.h"
#include "command/dr2d_writer.h"
#include "command/iff_writer.h"

namespace {

std::string gradient_document(int n)
{
    std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"1000\" height=\"1000\">\n<defs>\n";
    char line[512];
    for (int i = 0; i < n; ++i) {
        std::snprintf(line, sizeof line,
            "<linearGradient id=\"stops%d\"><stop offset=\"0\" stop-color=\"#%06x\"/>"
            "<stop offset=\"50%%\" style=\"stop-color:#%06x\"/><stop offset=\"1\" stop-color=\"navy\"/>"
            "</linearGradient>\n"
            "<linearGradient id=\"g%d\" href=\"#stops%d\" x1=\"0%%\" y1=\"0%%\" x2=\"100%%\" "
            "y2=\"100%%\"/>\n",
            i, (i * 2654435761u) & 0xFFFFFF, (i * 40503u) & 0xFFFFFF, i, i);
        svg += line;
    }
    svg += "</defs>\n";
    for (int i = 0; i < n; ++i) {
        int x = (i * 37) % 900, y = (i * 91) % 900;
        std::snprintf(line, sizeof line,
            "<rect x=\"%d\" y=\"%d\" width=\"40\" height=\"20\" fill=\"url(#g%d)\"/>\n"
            "<path d=\"M %d %d C %d %d %d %d %d %d Z\" style=\"fill:url(#g%d)\"/>\n",
            x, y, i, x, y, x + 30, y - 20, x + 60, y + 20, x + 90, y, i);
        svg += line;
    }
    svg += "</svg>\n";
    return svg;
}

void run_conversions(benchmark::State& state, const std::string& svg);

void BM_gradient_document(benchmark::State& state)
{
    run_conversions(state, gradient_document(static_cast<int>(state.range(0))));
}

// n gradients in one href chain (each inherits from the next; the last has
// the stops) and n small rectangles that all name the head of the chain.
// Every reference means the whole chain; without keeping loads per document
// the conversion would be quadratic.
std::string chain_document(int n)
{
    std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"1000\" height=\"1000\">\n<defs>\n";
    char line[256];
    for (int i = 0; i < n; ++i) {
        std::snprintf(
            line, sizeof line, "<linearGradient id=\"c%d\" href=\"#c%d\" x2=\"%d%%\"/>\n", i, i + 1, i % 100);
        svg += line;
    }
    std::snprintf(line, sizeof line,
        "<linearGradient id=\"c%d\"><stop offset=\"0\" stop-color=\"red\"/>"
        "<stop offset=\"1\" stop-color=\"blue\"/></linearGradient>\n</defs>\n",
        n);
    svg += line;
    for (int i = 0; i < n; ++i) {
        std::snprintf(line, sizeof line,
            "<rect x=\"%d\" y=\"%d\" width=\"2\" height=\"2\" fill=\"url(#c0)\"/>\n", (i * 37) % 900,
            (i * 91) % 900);
        svg += line;
    }
    svg += "</svg>\n";
    return svg;
}

void run_conversions(benchmark::State& state, const std::string& svg)
{
    std::uint64_t output = 0;
    for (auto _ : state) {
        memory_sink sink;
        iff_writer iff(sink);
        int result = plotcast_convert(iff, svg.data(), svg.size(), "gradients.svg");
        benchmark::DoNotOptimize(result);
        (void)iff.close();
        output = sink.size();
    }
    state.SetComplexityN(state.range(0));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * svg.size()));
    state.counters["svg_bytes"] = static_cast<double>(svg.size());
    state.counters["dr2d_bytes"] = static_cast<double>(output);
}

void BM_gradient_chain(benchmark::State& state)
{
    run_conversions(state, chain_document(static_cast<int>(state.range(0))));
}

} // namespace

BENCHMARK(BM_gradient_chain)
    ->RangeMultiplier(2)
    ->Range(1000, 16000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

BENCHMARK(BM_gradient_document)
    ->RangeMultiplier(2)
    ->Range(1000, 16000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

BENCHMARK_MAIN();

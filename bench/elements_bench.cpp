// Hot paths of the DOM element layer: storing attributes the way the XML
// builder does, iterating a node list with item(0), item(1), ..., and
// looking many ids up with getElementById. Each reports its complexity over
// growing sizes, so a walk from the start per call shows up as N^2.
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/dom_setup.h"
#include "dom/attr.h"
#include "dom/document.h"
#include "dom/element.h"
#include "dom/nodelist.h"
#include "memory/memory.h"

namespace {

dom_element* append_element(dom_document* document, node_record* parent, DOMString* name)
{
    node_handle<dom_element> element;
    if (document->createElement(name, element.out()) != NO_ERR)
        std::abort();
    node_handle<node_record> appended;
    if (parent->appendChild(element.get(), appended.out()) != NO_ERR)
        std::abort();
    return element.get();
}

// Elements with four attributes each (interned names, plain values, as the
// builder passes them); reports allocations per attribute.
void BM_SetAttributes(benchmark::State& state)
{
    const auto count = static_cast<int>(state.range(0));
    const domstring_handle names[] = { make_string("d", true), make_string("fill", true),
        make_string("stroke", true), make_string("transform", true) };
    const domstring_handle value = make_string("M 10 10 L 20 20", false);
    const domstring_handle tag = make_string("path", true);
    std::uint64_t allocations = 0;
    for (auto _ : state) {
        node_handle<dom_document> document = make_document();
        dom_element* root = append_element(document.get(), document.get(), tag.get());
        const std::uint64_t before = memory_allocation_count();
        for (int i = 0; i < count; ++i) {
            dom_element* element = append_element(document.get(), root, tag.get());
            for (const domstring_handle& name : names)
                if (element->setAttribute(name.get(), value.get()) != NO_ERR)
                    std::abort();
        }
        allocations = memory_allocation_count() - before;
    }
    state.counters["allocs/attr"] = static_cast<double>(allocations) / (4.0 * count);
    state.SetComplexityN(count);
}
BENCHMARK(BM_SetAttributes)->RangeMultiplier(4)->Range(256, 65536)->Complexity();

// item(0) ... item(n-1) over the stops below one gradient.
void BM_NodeListIteration(benchmark::State& state)
{
    const auto count = static_cast<int>(state.range(0));
    node_handle<dom_document> document = make_document();
    const domstring_handle gradient_name = make_string("linearGradient", true),
                           stop_name = make_string("stop", true);
    dom_element* gradient = append_element(document.get(), document.get(), gradient_name.get());
    for (int i = 0; i < count; ++i)
        append_element(document.get(), gradient, stop_name.get());
    nodelist_handle stops;
    if (gradient->getElementsByTagName(stop_name.get(), stops.out()) != NO_ERR)
        std::abort();
    for (auto _ : state) {
        std::uint32_t length = 0;
        if (stops->length(&length) != NO_ERR)
            std::abort();
        for (std::uint32_t i = 0; i < length; ++i) {
            node_handle<node_record> stop;
            if (stops->item(i, stop.out()) != NO_ERR || !stop)
                std::abort();
            benchmark::DoNotOptimize(stop.get());
            // The list is read afresh each round: a change forgets the position.
        }
        document_note_change(document.get());
    }
    state.SetComplexityN(count);
}
BENCHMARK(BM_NodeListIteration)->RangeMultiplier(4)->Range(256, 262144)->Complexity();

// n elements with ids, each looked up once (a gradient reference per shape).
void BM_GetElementById(benchmark::State& state)
{
    const auto count = static_cast<int>(state.range(0));
    node_handle<dom_document> document = make_document();
    const domstring_handle svg = make_string("svg", true), g = make_string("linearGradient", true),
                           id = make_string("id", true);
    dom_element* root = append_element(document.get(), document.get(), svg.get());
    std::vector<domstring_handle> ids;
    for (int i = 0; i < count; ++i) {
        ids.push_back(make_string("grad" + std::to_string(i), false));
        if (append_element(document.get(), root, g.get())->setAttribute(id.get(), ids.back().get()) != NO_ERR)
            std::abort();
    }
    for (auto _ : state) {
        document_note_change(document.get()); // every round starts without an index
        for (const domstring_handle& wanted : ids) {
            node_handle<dom_element> found;
            if (document->getElementById(wanted.get(), found.out()) != NO_ERR || !found)
                std::abort();
        }
    }
    state.SetComplexityN(count);
}
BENCHMARK(BM_GetElementById)->RangeMultiplier(4)->Range(256, 262144)->Complexity();

// Many attributes on one element: every set looks the name up first.
void BM_ManyAttributesOnOneElement(benchmark::State& state)
{
    const auto count = static_cast<int>(state.range(0));
    std::vector<domstring_handle> names;
    for (int i = 0; i < count; ++i)
        names.push_back(make_string("a" + std::to_string(i), true));
    const domstring_handle value = make_string("v", false), tag = make_string("g", true);
    for (auto _ : state) {
        node_handle<dom_document> document = make_document();
        dom_element* element = append_element(document.get(), document.get(), tag.get());
        for (const domstring_handle& name : names)
            if (element->setAttribute(name.get(), value.get()) != NO_ERR)
                std::abort();
    }
    state.SetComplexityN(count);
}
BENCHMARK(BM_ManyAttributesOnOneElement)->RangeMultiplier(4)->Range(64, 16384)->Complexity();

} // namespace

BENCHMARK_MAIN();

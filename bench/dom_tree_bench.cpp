// Benchmarks of the DOM tree hot paths: a long text built by appendData in
// many pieces, and trees built, cloned and torn down at growing depth and
// width. Each reports its complexity over the input size; all must be
// linear (doubling the pieces or the nodes at most doubles the time).
#include <string>

#include <benchmark/benchmark.h>

#include "bench/dom_setup.h"
#include "dom/characterdata.h"
#include "dom/document.h"
#include "dom/element.h"
#include "dom/node.h"

namespace {

// A Text node in an element receives `pieces` pieces of 100 bytes, as the
// XML builder appends the character data of a long text run.
void append_data_pieces(benchmark::State& state)
{
    const auto pieces = static_cast<int>(state.range(0));
    const domstring_handle piece = make_string(std::string(100, 'x'), false);
    for (auto _ : state) {
        node_handle<dom_document> document = make_document();
        node_handle<dom_element> element;
        (void)document->createElement(make_string("text", true).get(), element.out());
        node_handle<dom_text> text;
        (void)document->createTextNode(piece.get(), text.out());
        node_handle<node_record> appended;
        (void)element->appendChild(text.get(), appended.out());
        for (int i = 1; i < pieces; ++i)
            (void)text->appendData(piece.get());
        benchmark::DoNotOptimize(text->value);
    }
    state.SetComplexityN(pieces);
    state.SetBytesProcessed(state.iterations() * pieces * 100);
}
BENCHMARK(append_data_pieces)->RangeMultiplier(4)->Range(1 << 10, 1 << 17)->Complexity(benchmark::oN);

// A chain of `depth` nested elements is built with appendChild, cloned
// deeply and released.
void deep_tree(benchmark::State& state)
{
    const auto depth = static_cast<int>(state.range(0));
    const domstring_handle tag = make_string("g", true);
    for (auto _ : state) {
        node_handle<dom_document> document = make_document();
        node_handle<dom_element> root;
        (void)document->createElement(tag.get(), root.out());
        node_record* current = root.get();
        for (int i = 1; i < depth; ++i) {
            node_handle<dom_element> child;
            (void)document->createElement(tag.get(), child.out());
            node_handle<node_record> appended;
            (void)current->appendChild(child.get(), appended.out());
            current = child.get();
        }
        node_handle<node_record> copy;
        (void)root->cloneNode(true, copy.out());
        benchmark::DoNotOptimize(copy.get());
    }
    state.SetComplexityN(depth);
}
BENCHMARK(deep_tree)->RangeMultiplier(4)->Range(1 << 10, 1 << 18)->Complexity(benchmark::oN);

// `width` elements, each holding one text, appended to one parent.
void wide_tree(benchmark::State& state)
{
    const auto width = static_cast<int>(state.range(0));
    const domstring_handle tag = make_string("rect", true);
    const domstring_handle data = make_string("\n  ", false);
    for (auto _ : state) {
        node_handle<dom_document> document = make_document();
        node_handle<dom_element> root;
        (void)document->createElement(tag.get(), root.out());
        node_handle<node_record> appended;
        (void)document->appendChild(root.get(), appended.out());
        for (int i = 0; i < width; ++i) {
            node_handle<dom_element> child;
            (void)document->createElement(tag.get(), child.out());
            (void)root->appendChild(child.get(), appended.out());
            node_handle<dom_text> text;
            (void)document->createTextNode(data.get(), text.out());
            (void)child->appendChild(text.get(), appended.out());
        }
    }
    state.SetComplexityN(width);
}
BENCHMARK(wide_tree)->RangeMultiplier(4)->Range(1 << 10, 1 << 18)->Complexity(benchmark::oN);

} // namespace

BENCHMARK_MAIN();

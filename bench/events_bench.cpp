// Benchmarks of the mutation events: appending text nodes while nobody
// listens (the converter's road: no event is built) against the same with
// one listener in the document (every event built and dispatched), and one
// dispatch along paths of growing depth. All must be linear in their size.
#include <cstdlib>
#include <string>

#include <benchmark/benchmark.h>

#include "bench/dom_setup.h"
#include "dom/characterdata.h"
#include "dom/document.h"
#include "dom/element.h"
#include "dom/events.h"
#include "dom/node.h"

namespace {

void ignore_event(dom_event*, void*) {}

// `count` Text nodes appended to an element below the document element;
// with `observed`, a listener for another type sits on the document, so
// every DOMNodeInserted and DOMSubtreeModified is built and dispatched.
void append_texts(benchmark::State& state, bool observed)
{
    const auto count = static_cast<int>(state.range(0));
    const domstring_handle tag = make_string("g", true);
    const domstring_handle data = make_string("x", true);
    const domstring_handle click = make_string("click", true);
    dom_event_listener_handle listener;
    if (dom_event_listener::create(nullptr, &ignore_event, nullptr, listener.out()) != NO_ERR)
        std::abort();
    for (auto _ : state) {
        node_handle<dom_document> document = make_document();
        if (observed && document->addEventListener(click.get(), listener.get(), false) != NO_ERR)
            std::abort();
        node_handle<dom_element> root, group;
        node_handle<node_record> appended;
        (void)document->createElement(tag.get(), root.out());
        (void)document->appendChild(root.get(), appended.out());
        (void)document->createElement(tag.get(), group.out());
        (void)root->appendChild(group.get(), appended.out());
        for (int i = 0; i < count; ++i) {
            node_handle<dom_text> text;
            (void)document->createTextNode(data.get(), text.out());
            (void)group->appendChild(text.get(), appended.out());
        }
        benchmark::DoNotOptimize(group->last_child);
    }
    state.SetComplexityN(count);
}

void append_texts_unobserved(benchmark::State& state)
{
    append_texts(state, false);
}
BENCHMARK(append_texts_unobserved)->RangeMultiplier(4)->Range(1 << 10, 1 << 16)->Complexity(benchmark::oN);

void append_texts_observed(benchmark::State& state)
{
    append_texts(state, true);
}
BENCHMARK(append_texts_observed)->RangeMultiplier(4)->Range(1 << 10, 1 << 16)->Complexity(benchmark::oN);

// One event dispatched at the leaf of a chain `depth` elements deep, with a
// capture and a bubbling listener at the root.
void dispatch_depth(benchmark::State& state)
{
    const auto depth = static_cast<int>(state.range(0));
    const domstring_handle tag = make_string("g", true);
    const domstring_handle ping = make_string("ping", true);
    const domstring_handle kind = make_string("Event", true);
    node_handle<dom_document> document = make_document();
    dom_event_listener_handle listener;
    if (dom_event_listener::create(nullptr, &ignore_event, nullptr, listener.out()) != NO_ERR)
        std::abort();
    node_handle<dom_element> root;
    (void)document->createElement(tag.get(), root.out());
    (void)root->addEventListener(ping.get(), listener.get(), true);
    (void)root->addEventListener(ping.get(), listener.get(), false);
    node_handle<node_record> leaf = node_handle<node_record>::ref(root.get());
    for (int i = 1; i < depth; ++i) {
        node_handle<dom_element> child;
        node_handle<node_record> appended;
        (void)document->createElement(tag.get(), child.out());
        (void)leaf->appendChild(child.get(), appended.out());
        leaf = node_handle<node_record>::ref(child.get());
    }
    for (auto _ : state) {
        event_handle<dom_event> event;
        (void)dom_document_create_event(document.get(), kind.get(), event.out());
        (void)event->initEvent(ping.get(), true, false);
        bool result = false;
        (void)leaf->dispatchEvent(event.get(), &result);
        benchmark::DoNotOptimize(result);
    }
    state.SetComplexityN(depth);
}
BENCHMARK(dispatch_depth)->RangeMultiplier(4)->Range(16, 1 << 14)->Complexity(benchmark::oN);

} // namespace

BENCHMARK_MAIN();

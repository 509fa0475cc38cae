// Mutation events: what tree and character-data changes fire, in order and
// with their fields, as seen by recording listeners; the no-listener fast
// path; out-of-memory paths.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dom/characterdata.h"
#include "dom/document.h"
#include "dom/events.h"
#include "dom/events/mutation_events.h"
#include "dom/node.h"
#include "event_recorder.h"
#include "support/memory_sweep.h"

using lines = std::vector<std::string>;

namespace {

// The seven mutation event types.
const char* const mutation_types[] = {
    "DOMNodeInserted",
    "DOMNodeRemoved",
    "DOMNodeInsertedIntoDocument",
    "DOMNodeRemovedFromDocument",
    "DOMAttrModified",
    "DOMCharacterDataModified",
    "DOMSubtreeModified",
};

class mutation_test : public document_test {
protected:
    node_handle<node_record> fragment(std::string_view label)
    {
        node_handle<dom_document_fragment> node;
        EXPECT_EQ(document->createDocumentFragment(node.out()), NO_ERR);
        log.name(node.get(), std::string(label));
        return node_handle<node_record>::ref(node.get());
    }
    node_handle<node_record> text_node(std::string_view label, std::string_view data)
    {
        node_handle<dom_text> node;
        EXPECT_EQ(document->createTextNode(text(data), node.out()), NO_ERR);
        log.name(node.get(), std::string(label));
        return node_handle<node_record>::ref(node.get());
    }
    node_handle<node_record> comment(std::string_view label, std::string_view data)
    {
        node_handle<dom_comment> node;
        EXPECT_EQ(document->createComment(text(data), node.out()), NO_ERR);
        log.name(node.get(), std::string(label));
        return node_handle<node_record>::ref(node.get());
    }
    node_handle<node_record> instruction(std::string_view label)
    {
        node_handle<dom_processing_instruction> node;
        EXPECT_EQ(document->createProcessingInstruction(text("xml-stylesheet"), text("href=a"), node.out()),
            NO_ERR);
        log.name(node.get(), std::string(label));
        return node_handle<node_record>::ref(node.get());
    }

    // A recorder tagged `tag` registered on `node` for every mutation type
    // (without capture, so it sees the node's own events at target and its
    // descendants' in the bubbling phase).
    recording_listener& watch(node_record* node, std::string tag, std::function<void(dom_event*)> action = {})
    {
        recorders.push_back(std::make_unique<recording_listener>(log, std::move(tag), std::move(action)));
        for (const char* type : mutation_types)
            listen(node, type, *recorders.back(), false);
        return *recorders.back();
    }

    std::vector<std::unique_ptr<recording_listener>> recorders;
};

} // namespace

/* appendChild and removeChild of Text, Comment and ProcessingInstruction
 * nodes under a DocumentFragment and the Document: DOMNodeInserted at the
 * node with the parent as related node, then DOMSubtreeModified at the
 * parent; DOMNodeRemoved before the node leaves, then DOMSubtreeModified.
 * A listener on the parent sees the child's events in its bubbling phase. */
TEST_F(mutation_test, InsertAndRemoveUnderFragmentAndDocument)
{
    struct {
        const char* parent;
        const char* child;
    } const cases[] = {
        { "frag", "text" },
        { "frag", "comment" },
        { "frag", "pi" },
        { "doc", "comment" },
        { "doc", "pi" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.child) + " under " + c.parent);
        recorders.clear();
        log.lines.clear();
        node_handle<node_record> parent = std::string(c.parent) == "doc"
            ? node_handle<node_record>::ref(document.get())
            : fragment("frag");
        node_handle<node_record> child = std::string(c.child) == "text" ? text_node("x", "data")
            : std::string(c.child) == "comment"                         ? comment("x", "data")
                                                                        : instruction("x");
        watch(parent.get(), "P");
        watch(child.get(), "C", [&](dom_event* event) {
            // The node is still a child of the parent while DOMNodeRemoved runs.
            domstring_handle type;
            ASSERT_EQ(event->type(type.out()), NO_ERR);
            if (domstring_view(type.get()) == "DOMNodeRemoved") {
                node_handle<node_record> parent_now;
                ASSERT_EQ(child->parentNode(parent_now.out()), NO_ERR);
                EXPECT_EQ(parent_now.get(), parent.get());
            }
        });
        const std::string p = c.parent;

        append(parent.get(), child.get());
        EXPECT_EQ(log.lines,
            (lines { "C DOMNodeInserted x>x 2 rel=" + p + " ->- attr=- change=2",
                "P DOMNodeInserted x>" + p + " 3 rel=" + p + " ->- attr=- change=2",
                "P DOMSubtreeModified " + p + ">" + p + " 2 rel=" + p + " ->- attr=- change=1" }));

        log.lines.clear();
        node_handle<node_record> removed;
        ASSERT_EQ(parent->removeChild(child.get(), removed.out()), NO_ERR);
        EXPECT_EQ(removed.get(), child.get());
        EXPECT_EQ(log.lines,
            (lines { "C DOMNodeRemoved x>x 2 rel=" + p + " ->- attr=- change=3",
                "P DOMNodeRemoved x>" + p + " 3 rel=" + p + " ->- attr=- change=3",
                "P DOMSubtreeModified " + p + ">" + p + " 2 rel=" + p + " ->- attr=- change=1" }));
        EXPECT_EQ(child->parent, nullptr);
        EXPECT_EQ(parent->first_child, nullptr);
    }
}

/* A DOMNodeRemoved listener that stops propagation (or tries to prevent
 * the default action) does not cancel the removal: only the rest of that
 * event's propagation is skipped. */
TEST_F(mutation_test, StoppingARemovalEventDoesNotCancelIt)
{
    node_handle<node_record> parent = fragment("frag");
    node_handle<node_record> child = text_node("t", "a");
    append(parent.get(), child.get());
    watch(parent.get(), "P");
    watch(child.get(), "C", [](dom_event* event) {
        EXPECT_EQ(event->stopPropagation(), NO_ERR);
        EXPECT_EQ(event->preventDefault(), NO_ERR);
    });
    node_handle<node_record> removed;
    ASSERT_EQ(parent->removeChild(child.get(), removed.out()), NO_ERR);
    EXPECT_EQ(log.lines,
        (lines { "C DOMNodeRemoved t>t 2 rel=frag ->- attr=- change=3",
            "P DOMSubtreeModified frag>frag 2 rel=frag ->- attr=- change=1" }));
    EXPECT_EQ(parent->first_child, nullptr);
    EXPECT_EQ(child->parent, nullptr);
}

/* Character-data changes fire DOMCharacterDataModified at the node with the
 * old and the new data (related node: the node itself), then
 * DOMSubtreeModified at its parent; a node without a parent fires only the
 * first. */
TEST_F(mutation_test, CharacterDataChanges)
{
    struct {
        const char* operation;
        const char* before;
        const char* after;
    } const cases[] = {
        { "setData", "abc", "xyz" },
        { "appendData", "abc", "abcxyz" },
        { "insertData", "abc", "axyzbc" },
        { "deleteData", "abc", "a" },
        { "replaceData", "abc", "axyz" },
        { "setTextContent", "abc", "xyz" },
    };
    for (bool with_parent : { true, false }) {
        for (const char* kind : { "text", "comment" }) {
            for (const auto& c : cases) {
                SCOPED_TRACE(
                    std::string(c.operation) + " on " + kind + (with_parent ? " in a fragment" : ""));
                recorders.clear();
                log.lines.clear();
                node_handle<node_record> parent = fragment("frag");
                node_handle<node_record> node
                    = std::string(kind) == "text" ? text_node("n", c.before) : comment("n", c.before);
                if (with_parent)
                    append(parent.get(), node.get());
                watch(parent.get(), "P");
                watch(node.get(), "N");
                auto* data = static_cast<dom_characterdata*>(node.get());
                const std::string op = c.operation;
                DOMString* arg = text("xyz");
                dom_exception code = op == "setData" ? data->setData(arg)
                    : op == "appendData"             ? data->appendData(arg)
                    : op == "insertData"             ? data->insertData(1, arg)
                    : op == "deleteData"             ? data->deleteData(1, 5)
                    : op == "replaceData"            ? data->replaceData(1, 2, arg)
                                                     : data->setTextContent(arg);
                ASSERT_EQ(code, NO_ERR);
                const std::string values = std::string(c.before) + ">" + c.after;
                lines expected = { "N DOMCharacterDataModified n>n 2 rel=n " + values + " attr=- change=1" };
                if (with_parent) {
                    expected.push_back(
                        "P DOMCharacterDataModified n>frag 3 rel=n " + values + " attr=- change=1");
                    expected.push_back("P DOMSubtreeModified frag>frag 2 rel=frag ->- attr=- change=1");
                }
                EXPECT_EQ(log.lines, expected);
            }
        }
    }
}

/* Moving a node that has a parent: it leaves its old parent first
 * (DOMNodeRemoved with the old parent, DOMSubtreeModified there), then the
 * insertion events at the new one. Inserting a DocumentFragment inserts its
 * children in order, each with DOMNodeInserted, then one DOMSubtreeModified. */
TEST_F(mutation_test, MovesAndFragmentInsertion)
{
    node_handle<node_record> from = fragment("from");
    node_handle<node_record> to = fragment("to");
    node_handle<node_record> t = text_node("t", "a");
    node_handle<node_record> c = comment("c", "b");
    append(from.get(), t.get());
    append(from.get(), c.get());
    watch(from.get(), "F");
    watch(to.get(), "T");

    append(to.get(), t.get());
    EXPECT_EQ(log.lines,
        (lines { "F DOMNodeRemoved t>from 3 rel=from ->- attr=- change=3",
            "F DOMSubtreeModified from>from 2 rel=from ->- attr=- change=1",
            "T DOMNodeInserted t>to 3 rel=to ->- attr=- change=2",
            "T DOMSubtreeModified to>to 2 rel=to ->- attr=- change=1" }));

    // The fragment `from` now holds c only; put t back in front of it and
    // insert the whole fragment before t's old place in `to`.
    log.lines.clear();
    node_handle<node_record> inserted;
    ASSERT_EQ(from->insertBefore(t.get(), c.get(), inserted.out()), NO_ERR);
    log.lines.clear();
    node_handle<node_record> marker = instruction("pi");
    append(to.get(), marker.get());
    log.lines.clear();
    ASSERT_EQ(to->insertBefore(from.get(), marker.get(), inserted.out()), NO_ERR);
    EXPECT_EQ(log.lines,
        (lines { "T DOMNodeInserted t>to 3 rel=to ->- attr=- change=2",
            "T DOMNodeInserted c>to 3 rel=to ->- attr=- change=2",
            "T DOMSubtreeModified to>to 2 rel=to ->- attr=- change=1" }));
    EXPECT_EQ(to->first_child, t.get());
    EXPECT_EQ(t->next, c.get());
    EXPECT_EQ(c->next, marker.get());
    EXPECT_EQ(from->first_child, nullptr);

    // replaceChild: the old child's removal, the new child's insertion, one
    // DOMSubtreeModified.
    log.lines.clear();
    node_handle<node_record> fresh = comment("fresh", "n");
    node_handle<node_record> replaced;
    ASSERT_EQ(to->replaceChild(fresh.get(), c.get(), replaced.out()), NO_ERR);
    EXPECT_EQ(log.lines,
        (lines { "T DOMNodeRemoved c>to 3 rel=to ->- attr=- change=3",
            "T DOMNodeInserted fresh>to 3 rel=to ->- attr=- change=2",
            "T DOMSubtreeModified to>to 2 rel=to ->- attr=- change=1" }));
}

/* fire_tree_change on a subtree: DOMNodeInserted once at its root, then
 * DOMNodeInsertedIntoDocument at every descendant in document order; the
 * removal form likewise. A listener that takes a descendant out of the
 * subtree while the walk runs does not derail it or make it read a freed
 * node. */
TEST_F(mutation_test, SubtreeEventsInDocumentOrder)
{
    node_handle<node_record> holder = fragment("holder");
    node_handle<node_record> r = element("r"), x = element("x"), y = element("y"), z = element("z");
    append(r.get(), x.get());
    append(x.get(), y.get());
    append(r.get(), z.get());
    watch(holder.get(), "H");
    append(holder.get(), r.get());
    EXPECT_EQ(log.lines,
        (lines { "H DOMNodeInserted r>holder 3 rel=holder ->- attr=- change=2",
            "H DOMNodeInsertedIntoDocument x>holder 3 rel=- ->- attr=- change=2",
            "H DOMNodeInsertedIntoDocument y>holder 3 rel=- ->- attr=- change=2",
            "H DOMNodeInsertedIntoDocument z>holder 3 rel=- ->- attr=- change=2",
            "H DOMSubtreeModified holder>holder 2 rel=holder ->- attr=- change=1" }));

    log.lines.clear();
    bool ok = false;
    ASSERT_EQ(fire_tree_change(document.get(), r.get(), holder.get(), DOM_MUTATION_REMOVAL, &ok), NO_ERR);
    EXPECT_TRUE(ok);
    EXPECT_EQ(log.lines,
        (lines { "H DOMNodeRemoved r>holder 3 rel=holder ->- attr=- change=3",
            "H DOMNodeRemovedFromDocument x>holder 3 rel=- ->- attr=- change=3",
            "H DOMNodeRemovedFromDocument y>holder 3 rel=- ->- attr=- change=3",
            "H DOMNodeRemovedFromDocument z>holder 3 rel=- ->- attr=- change=3" }));

    // At x, a listener removes y and z and the test lets go of them: the
    // walk still holds them, so their events are fired (at nodes now outside
    // the tree, where nobody listens) and nothing freed is read.
    log.lines.clear();
    bool acted = false;
    watch(x.get(), "X", [&](dom_event*) {
        if (acted)
            return;
        acted = true;
        node_handle<node_record> gone;
        ASSERT_EQ(x->removeChild(y.get(), gone.out()), NO_ERR);
        ASSERT_EQ(r->removeChild(z.get(), gone.out()), NO_ERR);
        gone.reset();
        y.reset();
        z.reset();
    });
    ASSERT_EQ(fire_tree_change(document.get(), r.get(), holder.get(), DOM_MUTATION_ADDITION, &ok), NO_ERR);
    EXPECT_EQ(log.lines,
        (lines { "H DOMNodeInserted r>holder 3 rel=holder ->- attr=- change=2",
            "X DOMNodeInsertedIntoDocument x>x 2 rel=- ->- attr=- change=2",
            "X DOMNodeRemoved y>x 3 rel=x ->- attr=- change=3",
            "H DOMNodeRemoved y>holder 3 rel=x ->- attr=- change=3",
            "X DOMSubtreeModified x>x 2 rel=x ->- attr=- change=1",
            "H DOMSubtreeModified x>holder 3 rel=x ->- attr=- change=1",
            "H DOMNodeRemoved z>holder 3 rel=r ->- attr=- change=3",
            "H DOMSubtreeModified r>holder 3 rel=r ->- attr=- change=1",
            "H DOMNodeInsertedIntoDocument x>holder 3 rel=- ->- attr=- change=2" }));
    EXPECT_EQ(r->first_child, x.get());
    EXPECT_EQ(x->first_child, nullptr);
    EXPECT_EQ(pending_count(), 1u); // the holder; y and z went with the walk
}

/* A listener that removes the node being inserted, and its own
 * registration, during DOMNodeInserted: the nested removal fires its
 * events, the interrupted event still bubbles along the path it started
 * with, the insertion completes, and nothing freed is read (sanitizer run).
 * A listener may also keep the event beyond the dispatch; its target stays
 * valid until the event is released. */
TEST_F(mutation_test, ListenerChangesTreeDuringInsertion)
{
    node_handle<node_record> parent = fragment("frag");
    node_handle<node_record> child = text_node("t", "a");
    event_handle<dom_event> kept;
    recording_listener remover(log, "C");
    remover.set_action([&](dom_event* event) {
        kept = event_handle<dom_event>::ref(event);
        node_handle<node_record> removed;
        EXPECT_EQ(parent->removeChild(child.get(), removed.out()), NO_ERR);
        EXPECT_EQ(child->removeEventListener(text("DOMNodeInserted"), remover.get(), false), NO_ERR);
        child.reset();
    });
    listen(child.get(), "DOMNodeInserted", remover, false);
    watch(parent.get(), "P");
    node_record* raw = child.get();
    append(parent.get(), raw);
    EXPECT_EQ(log.lines,
        (lines { "C DOMNodeInserted t>t 2 rel=frag ->- attr=- change=2",
            "P DOMNodeRemoved t>frag 3 rel=frag ->- attr=- change=3",
            "P DOMSubtreeModified frag>frag 2 rel=frag ->- attr=- change=1",
            "P DOMNodeInserted t>frag 3 rel=frag ->- attr=- change=2",
            "P DOMSubtreeModified frag>frag 2 rel=frag ->- attr=- change=1" }));
    EXPECT_EQ(parent->first_child, nullptr);
    ASSERT_TRUE(kept);
    node_handle<node_record> target;
    ASSERT_EQ(kept->target(target.out()), NO_ERR);
    EXPECT_EQ(target.get(), raw);
    target.reset();
    EXPECT_EQ(pending_count(), 2u); // the fragment and the text the event holds
    kept.reset();
    EXPECT_EQ(pending_count(), 1u);
}

/* fire_attr_changed and fire_simple_event deliver their fields; a simple
 * cancelable event can be prevented, a mutation event cannot. */
TEST_F(mutation_test, AttrAndSimpleEvents)
{
    node_handle<node_record> owner = element("e");
    node_handle<node_record> attr = element("a"); // stands in for the Attr
    watch(owner.get(), "E", [](dom_event* event) { EXPECT_EQ(event->preventDefault(), NO_ERR); });
    bool ok = false;
    ASSERT_EQ(fire_attr_changed(document.get(), owner.get(), text("1"), text("2"), attr.get(), text("width"),
                  DOM_MUTATION_MODIFICATION, &ok),
        NO_ERR);
    EXPECT_TRUE(ok);
    EXPECT_EQ(log.lines, (lines { "E DOMAttrModified e>e 2 rel=a 1>2 attr=width change=1" }));

    recording_listener clicks(log, "K", [](dom_event* event) { EXPECT_EQ(event->preventDefault(), NO_ERR); });
    listen(owner.get(), "click", clicks, false);
    log.lines.clear();
    ASSERT_EQ(fire_simple_event(document.get(), owner.get(), text("click"), true, true, &ok), NO_ERR);
    EXPECT_FALSE(ok);
    EXPECT_EQ(log.lines, (lines { "K click e>e 2" }));
    ASSERT_EQ(fire_simple_event(document.get(), owner.get(), text("click"), true, false, &ok), NO_ERR);
    EXPECT_TRUE(ok);

    // A missing target fires nothing.
    log.lines.clear();
    ASSERT_EQ(fire_subtree_changed(document.get(), nullptr, &ok), NO_ERR);
    ASSERT_EQ(fire_tree_change(document.get(), nullptr, owner.get(), DOM_MUTATION_ADDITION, &ok), NO_ERR);
    EXPECT_TRUE(log.lines.empty());
}

/* With no listener anywhere in the document and no default-action lookup
 * nobody can see a mutation event: the operations allocate nothing. One
 * listener on an unrelated node makes them build and dispatch again; a
 * document with a lookup asks it about every event. */
TEST_F(mutation_test, NothingIsBuiltWhileNobodyListens)
{
    node_handle<node_record> parent = fragment("frag");
    node_handle<node_record> child = text_node("t", "a");
    append(parent.get(), child.get());
    bool ok = false;
    DOMString* simple_type = text("x");
    auto fire_all = [&] {
        EXPECT_EQ(
            fire_tree_change(document.get(), child.get(), parent.get(), DOM_MUTATION_ADDITION, &ok), NO_ERR);
        EXPECT_EQ(fire_subtree_changed(document.get(), parent.get(), &ok), NO_ERR);
        EXPECT_EQ(fire_text_changed(document.get(), child.get(), nullptr, nullptr, &ok), NO_ERR);
        EXPECT_EQ(fire_attr_changed(document.get(), parent.get(), nullptr, nullptr, child.get(), nullptr,
                      DOM_MUTATION_ADDITION, &ok),
            NO_ERR);
        EXPECT_EQ(fire_simple_event(document.get(), child.get(), simple_type, true, true, &ok), NO_ERR);
    };
    EXPECT_FALSE(mutation_events_observed(document.get()));
    std::uint64_t before = memory_allocation_count();
    fire_all();
    EXPECT_EQ(memory_allocation_count(), before);

    node_handle<node_record> elsewhere = element("elsewhere");
    recording_listener unrelated(log, "U");
    listen(elsewhere.get(), "DOMNodeInserted", unrelated, false);
    EXPECT_TRUE(mutation_events_observed(document.get()));
    before = memory_allocation_count();
    fire_all();
    EXPECT_GT(memory_allocation_count(), before);
    EXPECT_TRUE(log.lines.empty());
    ASSERT_EQ(elsewhere->removeEventListener(text("DOMNodeInserted"), unrelated.get(), false), NO_ERR);
    EXPECT_FALSE(mutation_events_observed(document.get()));

    struct counter {
        int asked = 0;
    } lookups;
    auto lookup = [](DOMString*, std::uint32_t, void** context) -> dom_default_action_callback {
        ++static_cast<counter*>(*context)->asked;
        return nullptr;
    };
    child.reset();
    parent.reset();
    elsewhere.reset();
    make_document(lookup, &lookups);
    parent = fragment("frag");
    child = text_node("t", "a");
    append(parent.get(), child.get());
    // DOMNodeInserted and DOMSubtreeModified, each asked three times.
    EXPECT_EQ(lookups.asked, 6);
}

/* Out of memory while a listener exists: making the event or the list of
 * descendants fails with OUT_OF_MEMORY_ERR, nothing leaks, and no event is
 * delivered for a failed step; a failed DOMCharacterDataModified leaves the
 * data unchanged. */
TEST_F(mutation_test, OutOfMemoryWhileSomeoneListens)
{
    node_handle<node_record> holder = fragment("holder");
    node_handle<node_record> r = element("r"), x = element("x");
    append(r.get(), x.get());
    append(holder.get(), r.get());
    counting_listener counter;
    for (const char* type : mutation_types)
        listen(holder.get(), type, counter, false);
    EXPECT_EQ(sweep_allocation_failures([&] {
        counter.calls = 0;
        bool ok = false;
        const dom_exception code
            = fire_tree_change(document.get(), r.get(), holder.get(), DOM_MUTATION_ADDITION, &ok);
        if (code != NO_ERR) {
            EXPECT_EQ(code, OUT_OF_MEMORY_ERR);
            EXPECT_LT(counter.calls, 2);
        } else {
            EXPECT_EQ(counter.calls, 2);
        }
    }),
        3u);

    node_handle<node_record> t = text_node("t", "abc");
    append(holder.get(), t.get());
    DOMString* arg = text("d");
    auto* data = static_cast<dom_characterdata*>(t.get());
    // The data becomes a string only the node holds, as after every run.
    ASSERT_EQ(data->replaceData(0, 3, text("abc")), NO_ERR);
    EXPECT_EQ(sweep_allocation_failures([&] {
        counter.calls = 0;
        const dom_exception code = data->appendData(arg);
        const int delivered = counter.calls;
        // Put "abc" back without the seam (disarming keeps whether it
        // fired): only appendData is under test.
        memory_fail_never();
        domstring_handle after;
        ASSERT_EQ(data->data(after.out()), NO_ERR);
        if (code == NO_ERR) {
            EXPECT_EQ(delivered, 2);
            EXPECT_EQ(domstring_view(after.get()), "abcd");
        } else {
            EXPECT_EQ(code, OUT_OF_MEMORY_ERR);
            EXPECT_LT(delivered, 2);
            if (delivered == 0) {
                EXPECT_EQ(domstring_view(after.get()), "abc");
            }
        }
        if (domstring_view(after.get()) != "abc") {
            after.reset();
            ASSERT_EQ(data->deleteData(3, 1), NO_ERR);
        }
    }),
        3u);
}

/* After the program releases the document, a detached node it still holds
 * keeps the document allocated: changes to that node still reach the
 * node's listeners, and releasing the node frees everything (the sanitizer
 * run checks nothing freed is read on the way). */
TEST_F(mutation_test, EventsAfterTheDocumentIsReleased)
{
    node_handle<node_record> t = text_node("t", "a");
    watch(t.get(), "T");
    document.reset();
    ASSERT_EQ(static_cast<dom_characterdata*>(t.get())->appendData(text("b")), NO_ERR);
    EXPECT_EQ(log.lines, (lines { "T DOMCharacterDataModified t>t 2 rel=t a>ab attr=- change=1" }));
    t.reset();
}

// Tests of the live node lists (sharing, liveness, traversal order, the
// remembered position across changes, depth) and of the document's
// getElementById with its index.
// The header under test comes first: it must compile on its own.
#include "dom/nodelist.h"

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "element_fixture.h"
#include "support/memory_sweep.h"

using namespace element_fixture;

namespace {

class nodelist_test : public ::testing::Test {
protected:
    dom_element* add(node_record* parent, const char* name)
    {
        return add_child(document.get(), parent, name);
    }

    // The names of the nodes the list shows, through item(0), item(1), ...
    static std::string names_of(dom_nodelist* list)
    {
        std::string out;
        for (std::uint32_t i = 0;; ++i) {
            node_handle<node_record> node;
            EXPECT_EQ(list->item(i, node.out()), NO_ERR);
            if (!node)
                break;
            out += (i == 0 ? "" : " ") + text_of(node->name);
        }
        return out;
    }

    static std::uint32_t length_of(dom_nodelist* list)
    {
        std::uint32_t length = 0;
        EXPECT_EQ(list->length(&length), NO_ERR);
        return length;
    }

    node_handle<dom_document> document = new_document();
};

// "*" shows every element below the root in document order, never the root
// itself; a name shows only its elements; a list made before appends shows
// them on the next call.
TEST_F(nodelist_test, by_name_in_document_order_and_live)
{
    dom_element* svg = add(document.get(), "svg");
    dom_element* g = add(svg, "g");
    add(g, "stop");
    node_handle<dom_text> text;
    ASSERT_EQ(document->createTextNode(str("t").get(), text.out()), NO_ERR);
    append(g, text.get());
    add(svg, "stop");

    nodelist_handle all, stops, from_document;
    ASSERT_EQ(svg->getElementsByTagName(str("*").get(), all.out()), NO_ERR);
    ASSERT_EQ(svg->getElementsByTagName(str("stop").get(), stops.out()), NO_ERR);
    ASSERT_EQ(document->getElementsByTagName(str("*").get(), from_document.out()), NO_ERR);
    EXPECT_EQ(names_of(all.get()), "g stop stop");
    EXPECT_EQ(length_of(all.get()), 3u);
    EXPECT_EQ(names_of(stops.get()), "stop stop");
    EXPECT_EQ(names_of(from_document.get()), "svg g stop stop");

    add(g, "stop");
    add(svg, "rect");
    EXPECT_EQ(length_of(stops.get()), 3u);
    EXPECT_EQ(names_of(all.get()), "g stop stop stop rect");
    node_handle<node_record> beyond;
    ASSERT_EQ(all->item(5, beyond.out()), NO_ERR);
    EXPECT_FALSE(beyond);
}

// A children list shows every child, Text and Comment included, and item at
// the length is null.
TEST_F(nodelist_test, children_list_shows_every_child)
{
    dom_element* g = add(document.get(), "g");
    node_handle<dom_text> text;
    ASSERT_EQ(document->createTextNode(str("t").get(), text.out()), NO_ERR);
    append(g, text.get());
    node_handle<dom_comment> comment;
    ASSERT_EQ(document->createComment(str("c").get(), comment.out()), NO_ERR);
    append(g, comment.get());
    add(g, "rect");

    nodelist_handle children;
    ASSERT_EQ(g->childNodes(children.out()), NO_ERR);
    EXPECT_EQ(length_of(children.get()), 3u);
    EXPECT_EQ(names_of(children.get()), "#text #comment rect");
    node_handle<node_record> node;
    ASSERT_EQ(children->item(3, node.out()), NO_ERR);
    EXPECT_FALSE(node);
}

// A list by namespace matches namespace and local name; no namespace
// matches elements without one, in length and item alike.
TEST_F(nodelist_test, by_namespace)
{
    DOMString* svg_ns = ns(DOM_NAMESPACE_SVG);
    dom_element* root = add(document.get(), "root");
    node_handle<dom_element> a, b;
    ASSERT_EQ(document->createElementNS(svg_ns, str("s:stop").get(), a.out()), NO_ERR);
    append(root, a.get());
    ASSERT_EQ(document->createElementNS(nullptr, str("stop").get(), b.out()), NO_ERR);
    append(root, b.get());

    struct row {
        DOMString* namespace_name;
        const char* local_name;
        std::uint32_t expected;
    };
    domstring_handle star = str("*");
    const row table[] = {
        { svg_ns, "stop", 1 },
        { nullptr, "stop", 1 },
        { star.get(), "stop", 2 },
        { svg_ns, "*", 1 },
        { star.get(), "*", 2 },
        { nullptr, "*", 1 },
        { svg_ns, "s:stop", 0 },
    };
    for (const row& r : table) {
        SCOPED_TRACE(std::string(text_of(r.namespace_name)) + " " + r.local_name);
        nodelist_handle list;
        ASSERT_EQ(
            root->getElementsByTagNameNS(r.namespace_name, str(r.local_name).get(), list.out()), NO_ERR);
        EXPECT_EQ(length_of(list.get()), r.expected);
        node_handle<node_record> first;
        ASSERT_EQ(list->item(0, first.out()), NO_ERR);
        EXPECT_EQ(bool(first), r.expected > 0);
        if (r.namespace_name == nullptr && first) {
            EXPECT_EQ(first.get(), b.get());
        }
    }
    // By name, the local name matches whatever the namespace.
    nodelist_handle by_name;
    ASSERT_EQ(root->getElementsByTagName(str("stop").get(), by_name.out()), NO_ERR);
    EXPECT_EQ(length_of(by_name.get()), 2u);
}

// Asking twice for the same list hands out the same object with count 2; it
// is destroyed only after both are released.
TEST(nodelist_life_test, shared_with_count_two)
{
    live_block_counter blocks;
    {
        node_handle<dom_document> document = new_document();
        node_handle<dom_element> g = new_element(document.get(), "g");
        nodelist_handle first, second, other;
        ASSERT_EQ(g->getElementsByTagName(str("stop").get(), first.out()), NO_ERR);
        ASSERT_EQ(g->getElementsByTagName(interned("stop").get(), second.out()), NO_ERR);
        EXPECT_EQ(first.get(), second.get());
        EXPECT_EQ(first->refcount, 2u);
        ASSERT_EQ(g->getElementsByTagName(str("rect").get(), other.out()), NO_ERR);
        EXPECT_NE(other.get(), first.get());
        first.reset();
        EXPECT_EQ(second->refcount, 1u);
        nodelist_handle again;
        ASSERT_EQ(g->getElementsByTagName(str("stop").get(), again.out()), NO_ERR);
        EXPECT_EQ(again.get(), second.get());
        // Equal lists: same kind, root and parameters.
        EXPECT_TRUE(nodelist_equal(again.get(), second.get()));
        EXPECT_FALSE(nodelist_equal(again.get(), other.get()));
    }
    EXPECT_EQ(blocks.leaked(), 0);
}

// A list keeps its document (and root) alive after they are released;
// releasing the list frees everything.
TEST(nodelist_life_test, list_keeps_a_released_document_alive)
{
    live_block_counter blocks;
    {
        node_handle<dom_document> document = new_document();
        dom_element* svg = add_child(document.get(), document.get(), "svg");
        add_child(document.get(), svg, "stop");
        nodelist_handle stops;
        ASSERT_EQ(svg->getElementsByTagName(str("stop").get(), stops.out()), NO_ERR);
        document.reset();
        std::uint32_t length = 0;
        ASSERT_EQ(stops->length(&length), NO_ERR);
        EXPECT_EQ(length, 1u);
        node_handle<node_record> stop;
        ASSERT_EQ(stops->item(0, stop.out()), NO_ERR);
        EXPECT_EQ(text_of(stop->name), "stop");
    }
    EXPECT_EQ(blocks.leaked(), 0);
}

// The remembered position never outlives a change: after every random
// insertion or removal, item(i) in any order agrees with a fresh walk.
TEST_F(nodelist_test, remembered_position_follows_changes)
{
    dom_element* root = add(document.get(), "root");
    std::vector<dom_element*> elements = { root };
    nodelist_handle stops, children;
    ASSERT_EQ(root->getElementsByTagName(str("stop").get(), stops.out()), NO_ERR);
    ASSERT_EQ(root->childNodes(children.out()), NO_ERR);
    std::mt19937 random(42);

    auto expected_stops = [&] {
        std::vector<node_record*> out;
        for (node_record* n = node_next_in_subtree(root, root); n != nullptr;
             n = node_next_in_subtree(n, root))
            if (n->type == ELEMENT_NODE && text_of(n->name) == "stop")
                out.push_back(n);
        return out;
    };
    for (int round = 0; round < 300; ++round) {
        // Change the tree: append a stop or a g somewhere, or remove a leaf.
        const auto choice = random() % 3;
        dom_element* parent = elements[random() % elements.size()];
        if (choice < 2 || elements.size() < 3) {
            elements.push_back(add(parent, choice == 0 ? "g" : "stop"));
        } else if (parent != root && parent->first_child == nullptr) {
            node_handle<node_record> removed;
            ASSERT_EQ(parent->parent->removeChild(parent, removed.out()), NO_ERR);
            std::erase(elements, parent);
        }
        const std::vector<node_record*> expected = expected_stops();
        EXPECT_EQ(length_of(stops.get()), expected.size());
        // Forward, backward and scattered reads.
        std::vector<std::uint32_t> order;
        for (std::uint32_t i = 0; i <= expected.size(); ++i)
            order.push_back(i);
        for (std::uint32_t i = static_cast<std::uint32_t>(expected.size()); i-- > 0;)
            order.push_back(i);
        for (int k = 0; k < 5; ++k)
            order.push_back(random() % (expected.size() + 2));
        for (std::uint32_t index : order) {
            node_handle<node_record> node;
            ASSERT_EQ(stops->item(index, node.out()), NO_ERR);
            ASSERT_EQ(node.get(), index < expected.size() ? expected[index] : nullptr) << "round " << round;
        }
        std::uint32_t child_count = 0;
        for (node_record* child = root->first_child; child != nullptr; child = child->next)
            ++child_count;
        ASSERT_EQ(length_of(children.get()), child_count);
        node_handle<node_record> last;
        ASSERT_EQ(children->item(child_count == 0 ? 0 : child_count - 1, last.out()), NO_ERR);
        ASSERT_EQ(last.get(), root->last_child);
    }
}

// Lists, getElementById and teardown work on a chain 100,000 elements deep.
TEST(nodelist_depth_test, deep_chain)
{
    live_block_counter blocks;
    {
        node_handle<dom_document> document = new_document();
        node_record* parent = document.get();
        constexpr int depth = 100000;
        for (int i = 0; i < depth; ++i) {
            dom_element* element = add_child(document.get(), parent, i % 2 == 0 ? "g" : "stop");
            parent = element;
        }
        ASSERT_EQ(set(static_cast<dom_element*>(parent), "id", "deepest"), NO_ERR);
        nodelist_handle stops;
        ASSERT_EQ(document->getElementsByTagName(str("stop").get(), stops.out()), NO_ERR);
        std::uint32_t length = 0;
        ASSERT_EQ(stops->length(&length), NO_ERR);
        EXPECT_EQ(length, static_cast<std::uint32_t>(depth / 2));
        node_handle<node_record> last;
        ASSERT_EQ(stops->item(length - 1, last.out()), NO_ERR);
        EXPECT_EQ(last.get(), parent);
        node_handle<dom_element> found;
        ASSERT_EQ(document->getElementById(str("deepest").get(), found.out()), NO_ERR);
        EXPECT_EQ(found.get(), parent);
    }
    EXPECT_EQ(blocks.leaked(), 0);
}

// --- getElementById ------------------------------------------------------------------------

// The first element in document order whose ID value matches wins, starting
// with the document element itself; elements without an ID match nothing,
// not even the empty id; siblings of the document element are not searched.
TEST_F(nodelist_test, get_element_by_id_first_in_document_order)
{
    dom_element* svg = add(document.get(), "svg");
    dom_element* a = add(svg, "a");
    dom_element* a_child = add(a, "a-child");
    dom_element* b = add(svg, "b");
    dom_element* empty = add(svg, "empty");
    ASSERT_EQ(set(svg, "id", "root"), NO_ERR);
    ASSERT_EQ(set(a, "id", "outer"), NO_ERR);
    ASSERT_EQ(set(a_child, "id", "twice"), NO_ERR);
    ASSERT_EQ(set(b, "id", "twice"), NO_ERR);
    ASSERT_EQ(set(b, "name", "by-name"), NO_ERR);
    ASSERT_EQ(set(empty, "id", ""), NO_ERR);
    ASSERT_EQ(svg->setAttributeNS(ns(DOM_NAMESPACE_SVG), str("s:id").get(), str("namespaced").get()), NO_ERR);

    struct row {
        const char* id;
        dom_element* expected;
    };
    const row table[] = {
        { "root", svg },
        { "outer", a },
        { "twice", a_child },
        { "", empty },
        { "by-name", nullptr },
        { "namespaced", nullptr },
        { "none", nullptr },
    };
    // Three rounds: the walk, the index build, the index.
    for (int round = 0; round < 3; ++round) {
        for (const row& r : table) {
            SCOPED_TRACE(std::string(r.id) + " round " + std::to_string(round));
            node_handle<dom_element> found;
            ASSERT_EQ(document->getElementById(str(r.id).get(), found.out()), NO_ERR);
            EXPECT_EQ(found.get(), r.expected);
        }
    }
    node_handle<dom_element> found;
    ASSERT_EQ(document->getElementById(nullptr, found.out()), NO_ERR);
    EXPECT_EQ(found.get(), empty);

    node_handle<dom_document> bare = new_document();
    ASSERT_EQ(bare->getElementById(str("root").get(), found.out()), NO_ERR);
    EXPECT_FALSE(found);
}

// getElementById's answers follow every kind of change: attribute values,
// removal of elements, setIdAttribute, and the Attr's own value.
TEST_F(nodelist_test, get_element_by_id_follows_changes)
{
    dom_element* svg = add(document.get(), "svg");
    dom_element* first = add(svg, "first");
    dom_element* second = add(svg, "second");
    ASSERT_EQ(set(second, "id", "x"), NO_ERR);
    auto lookup = [&](const char* id) {
        node_handle<dom_element> found;
        EXPECT_EQ(document->getElementById(str(id).get(), found.out()), NO_ERR);
        // A second lookup of the same state answers the same (index built).
        node_handle<dom_element> again;
        EXPECT_EQ(document->getElementById(str(id).get(), again.out()), NO_ERR);
        EXPECT_EQ(found.get(), again.get());
        return found.get();
    };
    EXPECT_EQ(lookup("x"), second);
    ASSERT_EQ(set(first, "id", "x"), NO_ERR);
    EXPECT_EQ(lookup("x"), first);
    ASSERT_EQ(first->removeAttribute(str("id").get()), NO_ERR);
    EXPECT_EQ(lookup("x"), second);

    ASSERT_EQ(set(first, "key", "x"), NO_ERR);
    ASSERT_EQ(first->setIdAttribute(str("key").get(), true), NO_ERR);
    EXPECT_EQ(lookup("x"), first);

    node_handle<dom_attr> key;
    ASSERT_EQ(first->getAttributeNode(str("key").get(), key.out()), NO_ERR);
    ASSERT_EQ(key->setValue(str("y").get()), NO_ERR);
    EXPECT_EQ(lookup("x"), second);
    EXPECT_EQ(lookup("y"), first);
    auto* key_text = static_cast<dom_text*>(key->first_child);
    ASSERT_EQ(key_text->appendData(str("z").get()), NO_ERR);
    EXPECT_EQ(lookup("yz"), first);

    node_handle<node_record> removed;
    ASSERT_EQ(svg->removeChild(second, removed.out()), NO_ERR);
    EXPECT_EQ(lookup("x"), nullptr);
    append(first, removed.get());
    EXPECT_EQ(lookup("x"), removed.get());
}

// getElementById out of memory still answers (by walking) and leaks nothing.
TEST(nodelist_oom_test, get_element_by_id_without_memory)
{
    std::uint64_t run = 0;
    std::uint64_t failures = 0;
    sweep_allocation_failures([&] {
        memory_fail_never();
        node_handle<dom_document> document = new_document();
        dom_element* svg = add_child(document.get(), document.get(), "svg");
        for (int i = 0; i < 20; ++i)
            ASSERT_EQ(set(add_child(document.get(), svg, "g"), "id", "g" + std::to_string(i)), NO_ERR);
        domstring_handle id = str("g7");
        node_handle<dom_element> walked;
        ASSERT_EQ(document->getElementById(id.get(), walked.out()), NO_ERR);
        memory_fail_at(run++);
        node_handle<dom_element> found;
        const dom_exception code = document->getElementById(id.get(), found.out());
        const bool fired = memory_fail_fired();
        memory_fail_never();
        if (fired)
            ++failures;
        EXPECT_EQ(code, NO_ERR);
        EXPECT_EQ(found.get(), walked.get());
        node_handle<dom_element> after;
        ASSERT_EQ(document->getElementById(id.get(), after.out()), NO_ERR);
        EXPECT_EQ(after.get(), walked.get());
    });
    EXPECT_GT(failures, 0u);
}

// The list factory out of memory creates nothing and leaks nothing.
TEST(nodelist_oom_test, factory_creates_nothing)
{
    std::uint64_t run = 0;
    std::uint64_t failures = 0;
    sweep_allocation_failures([&] {
        memory_fail_never();
        node_handle<dom_document> document = new_document();
        node_handle<dom_element> g = new_element(document.get(), "g");
        domstring_handle name = str("stop");
        memory_fail_at(run++);
        nodelist_handle list;
        const dom_exception code = g->getElementsByTagName(name.get(), list.out());
        const bool fired = memory_fail_fired();
        memory_fail_never();
        if (fired) {
            ++failures;
            EXPECT_EQ(code, OUT_OF_MEMORY_ERR);
            EXPECT_EQ(document->node_lists, nullptr);
        } else {
            EXPECT_EQ(code, NO_ERR);
            EXPECT_TRUE(list);
        }
    });
    EXPECT_GT(failures, 0u);
}

} // namespace

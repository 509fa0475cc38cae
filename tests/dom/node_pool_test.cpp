// Tests of documents whose nodes come from a node pool (as the XML builder's
// do): reference counting, destruction and the pending list work as for
// nodes allocated one by one, blocks of destroyed nodes are reused, and the
// pool goes with the last of its document and nodes.
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "dom/attr.h"
#include "dom/characterdata.h"
#include "dom/document.h"
#include "dom/element.h"
#include "dom/node.h"
#include "dom_fixture.h"
#include "support/memory_sweep.h"

using namespace dom_fixture;

namespace {

/*
 * A pooled document behaves as any other: a node appended and released by
 * its creator stays in the tree with count 0, removing it hands it out with
 * count 1 on the pending list, and releasing that reference destroys it.
 * Creating and destroying many nodes reuses their blocks: the number of live
 * blocks does not grow with the number of rounds. Releasing everything frees
 * every block.
 */
TEST(NodePool, NodesKeepTheirLifeCycleAndBlocksAreReused)
{
    live_block_counter blocks;
    {
        node_handle<dom_document> document = new_document();
        ASSERT_EQ(document->use_node_pool(), NO_ERR);
        node_handle<dom_element> root = new_element(document.get(), "svg");
        append(document.get(), root.get());

        auto round = [&] {
            node_handle<dom_element> child = new_element(document.get(), "g");
            append(root.get(), child.get());
            ASSERT_EQ(child->setAttribute(interned("fill").get(), str("red").get()), NO_ERR);
            node_handle<dom_text> text = new_text(document.get(), "abc");
            append(child.get(), text.get());
            text.reset();
            EXPECT_EQ(child->refcount, 1u);
            child.reset();
            EXPECT_EQ(root->first_child->refcount, 0u);

            node_handle<node_record> removed;
            ASSERT_EQ(root->removeChild(root->first_child, removed.out()), NO_ERR);
            EXPECT_EQ(removed->refcount, 1u);
            EXPECT_EQ(pending_count(document.get()), 1u);
            removed.reset();
            EXPECT_EQ(pending_count(document.get()), 0u);
            EXPECT_EQ(root->first_child, nullptr);
        };
        round();
        const std::int64_t after_first = memory_live_blocks();
        for (int i = 0; i < 1000; ++i)
            round();
        EXPECT_EQ(memory_live_blocks(), after_first);
    }
    EXPECT_EQ(blocks.leaked(), 0);
}

/*
 * A pooled node that is still referenced when its document is released
 * keeps the document (and the pool) alive: its name, value and attribute
 * stay readable; releasing it frees everything.
 */
TEST(NodePool, HeldNodeOutlivesTheDocumentRelease)
{
    live_block_counter blocks;
    {
        node_handle<dom_element> held;
        {
            node_handle<dom_document> document = new_document();
            ASSERT_EQ(document->use_node_pool(), NO_ERR);
            node_handle<dom_element> root = new_element(document.get(), "svg");
            append(document.get(), root.get());
            held = new_element(document.get(), "rect");
            ASSERT_EQ(held->setAttribute(interned("width").get(), str("10").get()), NO_ERR);
            append(root.get(), held.get());
        }
        domstring_handle width;
        ASSERT_EQ(held->getAttribute(interned("width").get(), width.out()), NO_ERR);
        EXPECT_EQ(text_of(width), "10");
        domstring_handle name;
        ASSERT_EQ(held->nodeName(name.out()), NO_ERR);
        EXPECT_EQ(text_of(name), "rect");
    }
    EXPECT_EQ(blocks.leaked(), 0);
}

/*
 * Out of memory while a pooled document makes and changes nodes: every
 * failure is reported as OUT_OF_MEMORY_ERR, leaves the tree as it was, and
 * nothing leaks once the document is gone.
 */
TEST(NodePool, OutOfMemoryWhileBuilding)
{
    sweep_allocation_failures([] {
        node_handle<dom_document> document;
        if (createDocument(
                DOM_IMPLEMENTATION_XML, nullptr, nullptr, nullptr, nullptr, nullptr, document.out())
            != NO_ERR)
            return;
        if (document->use_node_pool() != NO_ERR) {
            EXPECT_EQ(document->node_pool_, nullptr);
            return;
        }
        domstring_handle name;
        if (domstring_create_interned("g", 1, name.out()) != NO_ERR)
            return;
        node_handle<dom_element> parent;
        if (document->createElement(name.get(), parent.out()) != NO_ERR)
            return;
        for (int i = 0; i < 20; ++i) {
            node_handle<dom_element> child;
            const dom_exception code = document->createElement(name.get(), child.out());
            if (code != NO_ERR) {
                EXPECT_EQ(code, OUT_OF_MEMORY_ERR);
                return;
            }
            node_handle<node_record> appended;
            if (parent->appendChild(child.get(), appended.out()) != NO_ERR)
                return;
        }
    });
}

} // namespace

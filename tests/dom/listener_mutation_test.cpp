// Mutation-event listeners that change the tree while an insertBefore,
// replaceChild, removeChild, normalize or setAttribute is under way: the
// operation either finishes on a tree where its checks still hold or stops
// with NOT_FOUND_ERR / HIERARCHY_REQUEST_ERR, and in every case the tree is
// consistent (each node in at most one child list, parent and sibling links
// matching, the pending list holding exactly the detached nodes) and nothing
// leaks once everything is released.
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "dom/attr.h"
#include "dom/characterdata.h"
#include "dom/document.h"
#include "dom/element.h"
#include "dom/events.h"
#include "dom/node.h"
#include "dom_fixture.h"
#include "support/memory_sweep.h"

using namespace dom_fixture;

namespace {

// A listener that runs its action on the first event it receives only (its
// action's own changes fire events too).
class one_shot_listener {
public:
    explicit one_shot_listener(std::function<void()> action)
        : action_(std::move(action))
    {
        EXPECT_EQ(dom_event_listener::create(nullptr, &handle_event, this, listener_.out()), NO_ERR);
    }
    ~one_shot_listener()
    {
        if (listener_)
            listener_->handler = nullptr;
    }
    one_shot_listener(const one_shot_listener&) = delete;
    one_shot_listener& operator=(const one_shot_listener&) = delete;

    // Registers the listener on `node` for `type`.
    void listen(node_record* node, std::string_view type, bool capture = false)
    {
        ASSERT_EQ(node->addEventListener(str(type).get(), listener_.get(), capture), NO_ERR);
    }

    bool fired = false;

private:
    static void handle_event(dom_event*, void* context)
    {
        auto* self = static_cast<one_shot_listener*>(context);
        if (self->fired)
            return;
        self->fired = true;
        self->action_();
    }

    std::function<void()> action_;
    dom_event_listener_handle listener_;
};

bool on_pending_list(const dom_document* document, const node_record* node)
{
    for (const pending_link* link = document->pending_list.next; link != &document->pending_list;
         link = link->next)
        if (link == &node->pending)
            return true;
    return false;
}

// Checks the tree of every node in `nodes` (each climbed to its root, with
// a bound that catches a parent cycle) and the document's: every child
// names its parent, sibling links agree with the ends, no node is reached
// twice, nodes in a tree are off the pending list and detached roots on it.
void expect_consistent(dom_document* document, std::vector<node_record*> nodes)
{
    nodes.push_back(document);
    std::set<const node_record*> seen;
    for (node_record* start : nodes) {
        node_record* root = start;
        for (int steps = 0; root->parent != nullptr; ++steps) {
            ASSERT_LT(steps, 1000) << "parent cycle";
            root = root->parent;
        }
        if (seen.count(root) != 0)
            continue;
        seen.insert(root);
        if (root != document) {
            EXPECT_TRUE(on_pending_list(document, root)) << "detached root off the pending list";
        }
        std::vector<node_record*> stack { root };
        while (!stack.empty()) {
            node_record* node = stack.back();
            stack.pop_back();
            const node_record* previous = nullptr;
            for (node_record* child = node->first_child; child != nullptr; child = child->next) {
                EXPECT_EQ(child->parent, node);
                EXPECT_EQ(child->previous, previous);
                EXPECT_FALSE(on_pending_list(document, child)) << "child on the pending list";
                ASSERT_TRUE(seen.insert(child).second) << "node in two child lists";
                stack.push_back(child);
                previous = child;
            }
            EXPECT_EQ(node->last_child, previous);
        }
    }
    for (const node_record* node : nodes)
        EXPECT_EQ(seen.count(node), 1u);
}

// The children of `parent`, in order.
std::vector<node_record*> children_of(const node_record* parent)
{
    std::vector<node_record*> children;
    for (node_record* child = parent->first_child; child != nullptr; child = child->next)
        children.push_back(child);
    return children;
}

// A document made and released once, so that process-wide tables reached by
// every document are in place before the blocks are counted.
void warm_up()
{
    node_handle<dom_document> document = new_document();
    node_handle<dom_element> element = new_element(document.get(), "e");
    append(document.get(), element.get());
}

} // namespace

/* The fuzzer's reproducer: a capture listener on the document puts the
 * document element back into the document while E1.appendChild is taking
 * it out. The nested insertion wins; the outer one finds its node placed
 * again and stops with NOT_FOUND_ERR instead of linking it under E1 too. */
TEST(listener_mutation_test, listener_reinserts_node_being_moved)
{
    warm_up();
    live_block_counter blocks;
    {
        node_handle<dom_document> document = new_document();
        node_handle<dom_element> e1 = new_element(document.get(), "e1");
        node_handle<dom_element> e2 = new_element(document.get(), "e2");
        one_shot_listener reinsert([&] {
            node_handle<node_record> appended;
            EXPECT_EQ(document->appendChild(e2.get(), appended.out()), NO_ERR);
        });
        reinsert.listen(document.get(), "DOMNodeRemoved", true);
        append(document.get(), e2.get());

        node_handle<node_record> appended;
        EXPECT_EQ(e1->appendChild(e2.get(), appended.out()), NOT_FOUND_ERR);
        EXPECT_TRUE(reinsert.fired);
        EXPECT_EQ(children_of(document.get()), std::vector<node_record*> { e2.get() });
        EXPECT_EQ(e1->first_child, nullptr);
        EXPECT_EQ(e2->refcount, 1u);
        expect_consistent(document.get(), { e1.get(), e2.get() });
    }
    EXPECT_EQ(blocks.leaked(), 0);
}

/* Listeners of the events an insertBefore or replaceChild fires before it
 * links (the new child leaving its old parent Q, the old child's removal)
 * invalidate what the linking relies on: they move the reference or old
 * child away, put the parent inside the new child, or give the document an
 * element. The operation stops with the code of the check that now fails;
 * the new child stays detached. */
TEST(listener_mutation_test, listener_invalidates_checks_before_linking)
{
    enum class operation { insert_before, replace_old };
    enum class change { move_reference, parent_into_new_child };
    struct scenario {
        const char* name;
        operation op;
        const char* event; // on the new child (its removal from Q) or on the old child
        bool on_old_child;
        change what;
        dom_exception expected;
    };
    const scenario scenarios[] = {
        { "insertBefore, reference child moved", operation::insert_before, "DOMNodeRemoved", false,
            change::move_reference, NOT_FOUND_ERR },
        { "insertBefore, parent put into new child", operation::insert_before, "DOMNodeRemoved", false,
            change::parent_into_new_child, HIERARCHY_REQUEST_ERR },
        { "replaceChild, old child moved while new child leaves", operation::replace_old, "DOMNodeRemoved",
            false, change::move_reference, NOT_FOUND_ERR },
        { "replaceChild, old child moved at its own removal", operation::replace_old, "DOMNodeRemoved", true,
            change::move_reference, NOT_FOUND_ERR },
        { "replaceChild, parent put into new child", operation::replace_old, "DOMNodeRemoved", true,
            change::parent_into_new_child, HIERARCHY_REQUEST_ERR },
    };
    warm_up();
    for (const scenario& s : scenarios) {
        SCOPED_TRACE(s.name);
        live_block_counter blocks;
        {
            node_handle<dom_document> document = new_document();
            node_handle<dom_element> p = new_element(document.get(), "p");
            node_handle<dom_element> a = new_element(document.get(), "a");
            node_handle<dom_element> r = new_element(document.get(), "r");
            node_handle<dom_element> q = new_element(document.get(), "q");
            node_handle<dom_element> n = new_element(document.get(), "n");
            append(document.get(), p.get());
            append(p.get(), a.get());
            append(p.get(), r.get());
            append(q.get(), n.get());
            one_shot_listener meddle([&] {
                node_handle<node_record> moved;
                if (s.what == change::move_reference)
                    EXPECT_EQ(q->appendChild(r.get(), moved.out()), NO_ERR);
                else
                    EXPECT_EQ(n->appendChild(p.get(), moved.out()), NO_ERR);
            });
            meddle.listen(s.on_old_child ? r.get() : n.get(), s.event);

            node_handle<node_record> result;
            const dom_exception code = s.op == operation::insert_before
                ? p->insertBefore(n.get(), r.get(), result.out())
                : p->replaceChild(n.get(), r.get(), result.out());
            EXPECT_EQ(code, s.expected);
            EXPECT_TRUE(meddle.fired);
            EXPECT_FALSE(result);
            if (s.what == change::move_reference) {
                EXPECT_EQ(r->parent, q.get());
                EXPECT_EQ(children_of(p.get()), std::vector<node_record*> { a.get() });
                EXPECT_EQ(n->parent, nullptr);
            } else {
                EXPECT_EQ(p->parent, n.get());
                EXPECT_EQ(n->parent, nullptr);
                EXPECT_EQ(children_of(n.get()), std::vector<node_record*> { p.get() });
            }
            expect_consistent(document.get(), { p.get(), a.get(), r.get(), q.get(), n.get() });
            for (node_record* node : { p.get(), a.get(), r.get(), q.get(), n.get() })
                EXPECT_EQ(node->refcount, 1u);
        }
        EXPECT_EQ(blocks.leaked(), 0);
    }
}

/* A listener of the moved element's removal gives the document another
 * document element: the document may not take a second one, so the move
 * stops with HIERARCHY_REQUEST_ERR and the element stays detached. */
TEST(listener_mutation_test, listener_fills_document_before_linking)
{
    warm_up();
    live_block_counter blocks;
    {
        node_handle<dom_document> document = new_document();
        node_handle<dom_element> q = new_element(document.get(), "q");
        node_handle<dom_element> e = new_element(document.get(), "e");
        node_handle<dom_element> other = new_element(document.get(), "other");
        append(q.get(), e.get());
        one_shot_listener fill([&] {
            node_handle<node_record> appended;
            EXPECT_EQ(document->appendChild(other.get(), appended.out()), NO_ERR);
        });
        fill.listen(e.get(), "DOMNodeRemoved");
        node_handle<node_record> appended;
        EXPECT_EQ(document->appendChild(e.get(), appended.out()), HIERARCHY_REQUEST_ERR);
        EXPECT_EQ(children_of(document.get()), std::vector<node_record*> { other.get() });
        EXPECT_EQ(e->parent, nullptr);
        EXPECT_EQ(q->first_child, nullptr);
        expect_consistent(document.get(), { q.get(), e.get(), other.get() });
    }
    EXPECT_EQ(blocks.leaked(), 0);
}

/* A listener takes out the node being moved, or the node being removed,
 * while its removal events run: the node is no longer in its parent's list
 * (although it still names the parent), so removeChild of it reports
 * NOT_FOUND_ERR and the outer operation goes on; a removeChild whose
 * listener moves the node elsewhere stops with NOT_FOUND_ERR. */
TEST(listener_mutation_test, listener_removes_node_during_its_removal)
{
    warm_up();
    live_block_counter blocks;
    {
        node_handle<dom_document> document = new_document();
        node_handle<dom_element> p = new_element(document.get(), "p");
        node_handle<dom_element> q = new_element(document.get(), "q");
        node_handle<dom_element> x = new_element(document.get(), "x");
        node_handle<dom_element> n = new_element(document.get(), "n");
        append(q.get(), x.get());
        append(q.get(), n.get());
        one_shot_listener remove([&] {
            node_handle<node_record> removed;
            EXPECT_EQ(q->removeChild(n.get(), removed.out()), NOT_FOUND_ERR);
        });
        remove.listen(n.get(), "DOMNodeRemoved");
        append(p.get(), n.get());
        EXPECT_TRUE(remove.fired);
        EXPECT_EQ(children_of(q.get()), std::vector<node_record*> { x.get() });
        EXPECT_EQ(children_of(p.get()), std::vector<node_record*> { n.get() });
        expect_consistent(document.get(), { p.get(), q.get(), x.get(), n.get() });

        one_shot_listener move([&] {
            node_handle<node_record> moved;
            EXPECT_EQ(q->appendChild(n.get(), moved.out()), NO_ERR);
        });
        move.listen(p.get(), "DOMNodeRemoved", true);
        node_handle<node_record> removed;
        EXPECT_EQ(p->removeChild(n.get(), removed.out()), NOT_FOUND_ERR);
        EXPECT_EQ(children_of(q.get()), (std::vector<node_record*> { x.get(), n.get() }));
        EXPECT_EQ(p->first_child, nullptr);
        expect_consistent(document.get(), { p.get(), q.get(), x.get(), n.get() });
    }
    EXPECT_EQ(blocks.leaked(), 0);
}

/* A listener drops the last reference to the parent of an insertion (a
 * node held only by the tree, called through a plain pointer) by removing
 * it from the tree while the new child leaves its old parent: the parent
 * lives until the insertion is over and is then destroyed, and the new
 * child, referenced by the result, is left detached. */
TEST(listener_mutation_test, listener_releases_parent_during_insertion)
{
    warm_up();
    live_block_counter blocks;
    {
        node_handle<dom_document> document = new_document();
        node_handle<dom_element> root = new_element(document.get(), "root");
        node_handle<dom_element> q = new_element(document.get(), "q");
        node_handle<dom_element> n = new_element(document.get(), "n");
        append(document.get(), root.get());
        append(root.get(), q.get());
        append(q.get(), n.get());
        node_handle<dom_element> p = new_element(document.get(), "p");
        append(root.get(), p.get());
        dom_element* parent = p.get();
        p.reset(); // held by the tree only
        one_shot_listener drop([&] {
            node_handle<node_record> removed;
            EXPECT_EQ(root->removeChild(parent, removed.out()), NO_ERR);
        });
        drop.listen(n.get(), "DOMNodeRemoved");
        node_handle<node_record> appended;
        EXPECT_EQ(parent->appendChild(n.get(), appended.out()), NO_ERR);
        EXPECT_EQ(appended.get(), n.get());
        EXPECT_EQ(n->parent, nullptr);
        EXPECT_EQ(children_of(root.get()), std::vector<node_record*> { q.get() });
        expect_consistent(document.get(), { root.get(), q.get(), n.get() });
    }
    EXPECT_EQ(blocks.leaked(), 0);
}

/* normalize whose listeners change the tree part-way: the Text node to be
 * merged is moved elsewhere, the merged node is removed, or the element
 * holding the run is moved out of the node being normalised. The merge in
 * progress keeps the data it has appended, nothing is taken out of a tree
 * it was moved to, and normalize stops with NOT_FOUND_ERR. */
TEST(listener_mutation_test, listener_changes_tree_during_normalize)
{
    enum class change { move_later, remove_merged, move_holder };
    struct scenario {
        const char* name;
        change what;
        const char* event; // on the merged node's holder
    };
    const scenario scenarios[] = {
        { "later text moved elsewhere", change::move_later, "DOMCharacterDataModified" },
        { "merged text removed", change::remove_merged, "DOMNodeRemoved" },
        { "holder moved out of the normalised node", change::move_holder, "DOMSubtreeModified" },
    };
    warm_up();
    for (const scenario& s : scenarios) {
        SCOPED_TRACE(s.name);
        live_block_counter blocks;
        {
            node_handle<dom_document> document = new_document();
            node_handle<dom_element> top = new_element(document.get(), "top");
            node_handle<dom_element> holder = new_element(document.get(), "holder");
            node_handle<dom_element> elsewhere = new_element(document.get(), "elsewhere");
            node_handle<dom_text> t1 = new_text(document.get(), "a");
            node_handle<dom_text> t2 = new_text(document.get(), "b");
            node_handle<dom_text> t3 = new_text(document.get(), "c");
            append(top.get(), holder.get());
            for (dom_text* t : { t1.get(), t2.get(), t3.get() })
                append(holder.get(), t);
            one_shot_listener meddle([&] {
                node_handle<node_record> moved;
                switch (s.what) {
                case change::move_later:
                    EXPECT_EQ(elsewhere->appendChild(t2.get(), moved.out()), NO_ERR);
                    break;
                case change::remove_merged:
                    EXPECT_EQ(holder->removeChild(t1.get(), moved.out()), NO_ERR);
                    break;
                case change::move_holder:
                    EXPECT_EQ(elsewhere->appendChild(holder.get(), moved.out()), NO_ERR);
                    break;
                }
            });
            meddle.listen(holder.get(), s.event);

            EXPECT_EQ(top->normalize(), NOT_FOUND_ERR);
            EXPECT_TRUE(meddle.fired);
            EXPECT_EQ(data_of(t1.get()), "ab");
            switch (s.what) {
            case change::move_later:
                EXPECT_EQ(children_of(holder.get()), (std::vector<node_record*> { t1.get(), t3.get() }));
                EXPECT_EQ(children_of(elsewhere.get()), std::vector<node_record*> { t2.get() });
                break;
            case change::remove_merged:
                EXPECT_EQ(children_of(holder.get()), std::vector<node_record*> { t3.get() });
                EXPECT_EQ(t1->parent, nullptr);
                EXPECT_EQ(t2->parent, nullptr);
                break;
            case change::move_holder:
                EXPECT_EQ(top->first_child, nullptr);
                EXPECT_EQ(holder->parent, elsewhere.get());
                EXPECT_EQ(
                    children_of(holder.get()), (std::vector<node_record*> { t1.get(), t2.get(), t3.get() }));
                break;
            }
            expect_consistent(
                document.get(), { top.get(), holder.get(), elsewhere.get(), t1.get(), t2.get(), t3.get() });
        }
        EXPECT_EQ(blocks.leaked(), 0);
    }
}

/* setAttribute of an existing attribute whose DOMAttrModified listener
 * takes the Attr away (removes it, or moves it to another element): the new
 * value is not written into an Attr the element no longer holds, and the
 * call reports NOT_FOUND_ERR. A listener that releases the element itself
 * (held by the tree only) cannot free it under the operation. */
TEST(listener_mutation_test, listener_takes_attribute_away_during_set)
{
    warm_up();
    live_block_counter blocks;
    {
        node_handle<dom_document> document = new_document();
        node_handle<dom_element> e = new_element(document.get(), "e");
        node_handle<dom_element> other = new_element(document.get(), "other");
        ASSERT_EQ(e->setAttribute(str("fill").get(), str("red").get()), NO_ERR);
        node_handle<dom_attr> fill;
        ASSERT_EQ(e->getAttributeNode(str("fill").get(), fill.out()), NO_ERR);
        one_shot_listener move([&] {
            node_handle<dom_attr> removed, replaced;
            EXPECT_EQ(e->removeAttributeNode(fill.get(), removed.out()), NO_ERR);
            EXPECT_EQ(other->setAttributeNode(fill.get(), replaced.out()), NO_ERR);
        });
        move.listen(e.get(), "DOMAttrModified");
        EXPECT_EQ(e->setAttribute(str("fill").get(), str("blue").get()), NOT_FOUND_ERR);
        bool has = true;
        ASSERT_EQ(e->hasAttribute(str("fill").get(), &has), NO_ERR);
        EXPECT_FALSE(has);
        domstring_handle value;
        ASSERT_EQ(other->getAttribute(str("fill").get(), value.out()), NO_ERR);
        EXPECT_EQ(text_of(value), "red");
        EXPECT_EQ(fill->parent, other.get());

        // The element held by the tree only, released by a listener.
        node_handle<dom_element> root = new_element(document.get(), "root");
        append(document.get(), root.get());
        node_handle<dom_element> child = new_element(document.get(), "child");
        append(root.get(), child.get());
        dom_element* raw = child.get();
        child.reset();
        one_shot_listener drop([&] {
            node_handle<node_record> removed;
            EXPECT_EQ(root->removeChild(raw, removed.out()), NO_ERR);
        });
        drop.listen(root.get(), "DOMAttrModified");
        EXPECT_EQ(raw->setAttribute(str("stroke").get(), str("black").get()), NO_ERR);
        EXPECT_EQ(root->first_child, nullptr);
        expect_consistent(document.get(), { e.get(), other.get(), root.get() });
    }
    EXPECT_EQ(blocks.leaked(), 0);
}

/* While a node is being taken out of a parent that has no other child, the
 * parent's child list is empty but the node still names it: a listener
 * that tries to put that parent below the node gets HIERARCHY_REQUEST_ERR
 * rather than closing a parent cycle, and the move goes on. */
TEST(listener_mutation_test, former_parent_cannot_go_below_node_in_transit)
{
    warm_up();
    live_block_counter blocks;
    {
        node_handle<dom_document> document = new_document();
        node_handle<dom_element> p = new_element(document.get(), "p");
        node_handle<dom_element> f = new_element(document.get(), "f");
        node_handle<dom_element> n = new_element(document.get(), "n");
        node_handle<dom_element> x = new_element(document.get(), "x");
        append(f.get(), n.get());
        append(n.get(), x.get());
        one_shot_listener close_cycle([&] {
            node_handle<node_record> appended;
            EXPECT_EQ(x->appendChild(f.get(), appended.out()), HIERARCHY_REQUEST_ERR);
        });
        close_cycle.listen(n.get(), "DOMNodeRemoved");
        append(p.get(), n.get());
        EXPECT_TRUE(close_cycle.fired);
        EXPECT_EQ(children_of(p.get()), std::vector<node_record*> { n.get() });
        EXPECT_EQ(f->parent, nullptr);
        EXPECT_EQ(x->first_child, nullptr);
        expect_consistent(document.get(), { p.get(), f.get(), n.get(), x.get() });
    }
    EXPECT_EQ(blocks.leaked(), 0);
}

/* A DOMCharacterDataModified listener removes the Text node being changed
 * and drops the reference removeChild gave it, so only the change itself
 * still holds the node: the change completes on a live node (the sanitizer
 * run proves no freed memory is read) and the node goes once it is done. */
TEST(listener_mutation_test, listener_drops_text_being_changed)
{
    warm_up();
    live_block_counter blocks;
    {
        node_handle<dom_document> document = new_document();
        node_handle<dom_element> element = new_element(document.get(), "e");
        append(document.get(), element.get());
        node_handle<dom_text> text = new_text(document.get(), "abc");
        append(element.get(), text.get());
        dom_text* raw = text.get();
        text.reset(); // the tree alone holds it now
        one_shot_listener drop([&] {
            node_handle<node_record> removed;
            EXPECT_EQ(element->removeChild(raw, removed.out()), NO_ERR);
        });
        drop.listen(element.get(), "DOMCharacterDataModified", true);
        EXPECT_EQ(raw->appendData(str("def").get()), NO_ERR);
        EXPECT_TRUE(drop.fired);
        EXPECT_EQ(element->first_child, nullptr);
        expect_consistent(document.get(), { element.get() });
    }
    EXPECT_EQ(blocks.leaked(), 0);
}

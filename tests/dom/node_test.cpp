// Tests of the node tree: reference counts and the pending list, the
// hierarchy checks of insertion, DocumentFragment insertion, cloning, user
// data, normalize, textContent, isEqualNode, deep trees and the
// out-of-memory paths.
#include <cstdint>
#include <string>
#include <vector>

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

// The names of the children of `parent`, in order, joined by spaces (the
// data of character-data children).
std::string children_of(node_record* parent)
{
    std::string out;
    for (node_record* child = parent->first_child; child != nullptr; child = child->next) {
        if (!out.empty())
            out += ' ';
        out += text_of(child->type == ELEMENT_NODE ? child->name : child->value);
    }
    return out;
}

} // namespace

/* A node appended to a detached parent and released by its creator lives on
   in the tree with count 0; the parent's last release destroys both and
   empties the pending list. */
TEST(NodeRefcount, ChildOfDetachedParentLivesWithCountZero)
{
    live_block_counter blocks;
    {
        node_handle<dom_document> document = new_document();
        node_handle<dom_element> parent = new_element(document.get(), "g");
        {
            node_handle<dom_element> child = new_element(document.get(), "rect");
            append(parent.get(), child.get());
            EXPECT_EQ(pending_count(document.get()), 1u); // only the parent
        }
        ASSERT_NE(parent->first_child, nullptr);
        EXPECT_EQ(parent->first_child->refcount, 0u);
        EXPECT_EQ(text_of(parent->first_child->name), "rect");
        parent.reset();
        EXPECT_EQ(pending_count(document.get()), 0u);
    }
    EXPECT_EQ(blocks.leaked(), 0);
}

/* removeChild hands the removed node out with count 1 and puts it on the
   pending list; releasing that reference destroys it and takes it off. */
TEST(NodeRefcount, RemovedChildIsPendingUntilReleased)
{
    node_handle<dom_document> document = new_document();
    node_handle<dom_element> root = new_element(document.get(), "svg");
    append(document.get(), root.get());
    append(root.get(), new_element(document.get(), "g").get());
    EXPECT_EQ(pending_count(document.get()), 0u);

    node_handle<node_record> removed;
    ASSERT_EQ(root->removeChild(root->first_child, removed.out()), NO_ERR);
    EXPECT_EQ(removed->refcount, 1u);
    EXPECT_EQ(removed->parent, nullptr);
    EXPECT_EQ(root->first_child, nullptr);
    EXPECT_EQ(pending_count(document.get()), 1u);
    const std::int64_t before = memory_live_blocks();
    removed.reset();
    EXPECT_EQ(pending_count(document.get()), 0u);
    EXPECT_LT(memory_live_blocks(), before);
}

/* Releasing the document while a node of it is still held: the document is
   finalised (its tree torn down) but stays allocated until the held node
   goes; then both are freed. */
TEST(NodeRefcount, DocumentWaitsForItsPendingNodes)
{
    live_block_counter blocks;
    node_handle<dom_element> kept;
    {
        node_handle<dom_document> document = new_document();
        node_handle<dom_element> root = new_element(document.get(), "svg");
        append(document.get(), root.get());
        kept = new_element(document.get(), "g");
        append(root.get(), kept.get());
        append(kept.get(), new_text(document.get(), "text").get());
    }
    // The tree is gone except the held element, which is detached now.
    EXPECT_EQ(kept->parent, nullptr);
    EXPECT_EQ(kept->previous, nullptr);
    EXPECT_EQ(kept->next, nullptr);
    ASSERT_NE(kept->owner, nullptr);
    EXPECT_EQ(pending_count(kept->owner), 1u);
    EXPECT_GT(blocks.leaked(), 0);
    kept.reset();
    EXPECT_EQ(blocks.leaked(), 0);
}

/* Every hierarchy error of insertBefore, replaceChild and removeChild, each
   leaving the tree as it was. */
TEST(NodeTree, HierarchyErrors)
{
    node_handle<dom_document> document = new_document();
    node_handle<dom_document> other = new_document();
    node_handle<dom_element> root = new_element(document.get(), "svg");
    append(document.get(), root.get());
    node_handle<dom_element> child = new_element(document.get(), "g");
    append(root.get(), child.get());
    node_handle<dom_element> grandchild = new_element(document.get(), "rect");
    append(child.get(), grandchild.get());
    node_handle<dom_document_type> doctype;
    ASSERT_EQ(createDocumentType("svg", nullptr, nullptr, doctype.out()), NO_ERR);
    append(document.get(), doctype.get());
    node_handle<dom_document_type> second_doctype;
    ASSERT_EQ(createDocumentType("svg", nullptr, nullptr, second_doctype.out()), NO_ERR);
    node_handle<dom_element> second_root = new_element(document.get(), "svg");
    node_handle<dom_text> text = new_text(document.get(), "t");
    node_handle<dom_element> foreign = new_element(other.get(), "g");
    node_handle<dom_entity_reference> reference;
    ASSERT_EQ(document->createEntityReference(str("amp").get(), reference.out()), NO_ERR);
    node_handle<dom_document_fragment> two_elements;
    ASSERT_EQ(document->createDocumentFragment(two_elements.out()), NO_ERR);
    append(two_elements.get(), new_element(document.get(), "a").get());
    append(two_elements.get(), new_element(document.get(), "b").get());

    struct insertion_case {
        const char* what;
        node_record* parent;
        node_record* child;
        node_record* ref;
        dom_exception expected;
    };
    const insertion_case cases[] = {
        { "second Element under the Document", document.get(), second_root.get(), nullptr,
            HIERARCHY_REQUEST_ERR },
        { "second DocumentType", document.get(), second_doctype.get(), nullptr, HIERARCHY_REQUEST_ERR },
        { "Text under the Document", document.get(), text.get(), nullptr, HIERARCHY_REQUEST_ERR },
        { "ancestor into its descendant", grandchild.get(), root.get(), nullptr, HIERARCHY_REQUEST_ERR },
        { "node into itself", child.get(), child.get(), nullptr, HIERARCHY_REQUEST_ERR },
        { "node of another document", root.get(), foreign.get(), nullptr, WRONG_DOCUMENT_ERR },
        { "reference child of another parent", root.get(), text.get(), grandchild.get(), NOT_FOUND_ERR },
        { "into an EntityReference", reference.get(), text.get(), nullptr, NO_MODIFICATION_ALLOWED_ERR },
        { "fragment of two Elements under a Document", document.get(), two_elements.get(), nullptr,
            HIERARCHY_REQUEST_ERR },
    };
    const std::string before = children_of(document.get()) + "|" + children_of(root.get());
    for (const insertion_case& c : cases) {
        node_handle<node_record> result;
        EXPECT_EQ(c.parent->insertBefore(c.child, c.ref, result.out()), c.expected) << c.what;
        EXPECT_EQ(result.get(), nullptr) << c.what;
    }
    EXPECT_EQ(children_of(document.get()) + "|" + children_of(root.get()), before);
    EXPECT_EQ(text->parent, nullptr);
    EXPECT_EQ(two_elements->first_child->next->next, nullptr);

    node_handle<node_record> result;
    EXPECT_EQ(document->removeChild(root.get(), result.out()), NOT_SUPPORTED_ERR);
    EXPECT_EQ(document->removeChild(doctype.get(), result.out()), NOT_SUPPORTED_ERR);
    EXPECT_EQ(document->replaceChild(second_root.get(), root.get(), result.out()), NOT_SUPPORTED_ERR);
    EXPECT_EQ(root->removeChild(grandchild.get(), result.out()), NOT_FOUND_ERR);
    EXPECT_EQ(root->replaceChild(foreign.get(), child.get(), result.out()), WRONG_DOCUMENT_ERR);
    EXPECT_EQ(grandchild->replaceChild(root.get(), text.get(), result.out()), NOT_FOUND_ERR);
    EXPECT_EQ(child->replaceChild(root.get(), grandchild.get(), result.out()), HIERARCHY_REQUEST_ERR);
    EXPECT_EQ(root->parent, document.get());
    EXPECT_EQ(grandchild->parent, child.get());
}

/* A DocumentType made without a document may be appended to one and then
   belongs to it; its identifiers are the given texts, or null. */
TEST(NodeTree, DocumentTypeJoinsItsDocument)
{
    node_handle<dom_document_type> doctype;
    ASSERT_EQ(createDocumentType("svg:svg", "-//W3C//DTD SVG 1.1//EN", nullptr, doctype.out()), NO_ERR);
    EXPECT_EQ(doctype->owner, nullptr);
    EXPECT_EQ(text_of(doctype->name), "svg");
    domstring_handle name, public_id, system_id;
    ASSERT_EQ(doctype->getName(name.out()), NO_ERR);
    EXPECT_EQ(text_of(name), "svg:svg");
    ASSERT_EQ(doctype->publicId(public_id.out()), NO_ERR);
    EXPECT_EQ(text_of(public_id), "-//W3C//DTD SVG 1.1//EN");
    ASSERT_EQ(doctype->systemId(system_id.out()), NO_ERR);
    EXPECT_EQ(system_id.get(), nullptr);

    node_handle<dom_document> document = new_document();
    append(document.get(), doctype.get());
    EXPECT_EQ(doctype->owner, document.get());
    node_handle<dom_document_type> found;
    ASSERT_EQ(document->doctype(found.out()), NO_ERR);
    EXPECT_EQ(found.get(), doctype.get());
    // Read-only: nothing can go below it.
    node_handle<node_record> result;
    EXPECT_EQ(
        doctype->appendChild(new_text(document.get(), "x").get(), result.out()), NO_MODIFICATION_ALLOWED_ERR);
}

/* Moving and re-inserting: appendChild of a child of the same parent moves
   it to the end; insertBefore with the child as its own reference changes
   nothing and hands out one more reference; replaceChild puts the new node
   in place and hands the old one out, detached and pending. */
TEST(NodeTree, MoveReinsertAndReplace)
{
    node_handle<dom_document> document = new_document();
    node_handle<dom_element> root = new_element(document.get(), "svg");
    node_handle<dom_element> a = new_element(document.get(), "a");
    node_handle<dom_element> b = new_element(document.get(), "b");
    node_handle<dom_element> c = new_element(document.get(), "c");
    for (dom_element* e : { a.get(), b.get(), c.get() })
        append(root.get(), e);
    append(root.get(), a.get());
    EXPECT_EQ(children_of(root.get()), "b c a");

    node_handle<node_record> same;
    const std::uint32_t count = c->refcount;
    ASSERT_EQ(root->insertBefore(c.get(), c.get(), same.out()), NO_ERR);
    EXPECT_EQ(same.get(), c.get());
    EXPECT_EQ(c->refcount, count + 1);
    EXPECT_EQ(children_of(root.get()), "b c a");

    node_handle<node_record> moved;
    ASSERT_EQ(root->insertBefore(a.get(), b.get(), moved.out()), NO_ERR);
    EXPECT_EQ(children_of(root.get()), "a b c");

    node_handle<dom_element> d = new_element(document.get(), "d");
    node_handle<node_record> replaced;
    ASSERT_EQ(root->replaceChild(d.get(), b.get(), replaced.out()), NO_ERR);
    EXPECT_EQ(replaced.get(), b.get());
    EXPECT_EQ(children_of(root.get()), "a d c");
    EXPECT_EQ(b->parent, nullptr);
    EXPECT_EQ(b->previous, nullptr);
    EXPECT_EQ(b->next, nullptr);
    EXPECT_TRUE(b->pending.linked());
    EXPECT_FALSE(d->pending.linked());
    // A sibling replaces its neighbour: it leaves its place first.
    ASSERT_EQ(root->replaceChild(c.get(), a.get(), replaced.out()), NO_ERR);
    EXPECT_EQ(children_of(root.get()), "c d");
}

/* An empty DocumentFragment changes nothing and is returned; a full one
   hands its children over in order (also through replaceChild) and is left
   empty and pending. */
TEST(NodeTree, DocumentFragmentInsertion)
{
    node_handle<dom_document> document = new_document();
    node_handle<dom_element> root = new_element(document.get(), "svg");
    append(root.get(), new_element(document.get(), "z").get());
    node_handle<dom_document_fragment> fragment;
    ASSERT_EQ(document->createDocumentFragment(fragment.out()), NO_ERR);
    domstring_handle name;
    ASSERT_EQ(fragment->nodeName(name.out()), NO_ERR);
    EXPECT_EQ(text_of(name), "#document-fragment");

    node_handle<node_record> result;
    ASSERT_EQ(root->appendChild(fragment.get(), result.out()), NO_ERR);
    EXPECT_EQ(result.get(), fragment.get());
    EXPECT_EQ(children_of(root.get()), "z");

    for (const char* tag : { "a", "b", "c" })
        append(fragment.get(), new_element(document.get(), tag).get());
    ASSERT_EQ(root->insertBefore(fragment.get(), root->first_child, result.out()), NO_ERR);
    EXPECT_EQ(children_of(root.get()), "a b c z");
    for (node_record* child = root->first_child; child != nullptr; child = child->next)
        EXPECT_EQ(child->parent, root.get());
    EXPECT_EQ(fragment->first_child, nullptr);
    EXPECT_EQ(fragment->last_child, nullptr);
    EXPECT_TRUE(fragment->pending.linked());

    append(fragment.get(), new_element(document.get(), "x").get());
    append(fragment.get(), new_element(document.get(), "y").get());
    ASSERT_EQ(root->replaceChild(fragment.get(), root->first_child->next, result.out()), NO_ERR);
    EXPECT_EQ(text_of(result->name), "b");
    EXPECT_EQ(children_of(root.get()), "a x y c z");
}

/* nodeName joins prefix and name; setPrefix leaves nodes without a
   namespace alone and clears the prefix when given an empty one. */
TEST(NodeNames, PrefixAndNodeName)
{
    node_handle<dom_document> document = new_document();
    node_handle<dom_element> rect;
    ASSERT_EQ(
        document->createElementNS(str("http://www.w3.org/2000/svg").get(), str("svg:rect").get(), rect.out()),
        NO_ERR);
    domstring_handle name;
    ASSERT_EQ(rect->nodeName(name.out()), NO_ERR);
    EXPECT_EQ(text_of(name), "svg:rect");
    EXPECT_NE(name.get(), rect->name);
    ASSERT_EQ(rect->localName(name.out()), NO_ERR);
    EXPECT_EQ(text_of(name), "rect");

    ASSERT_EQ(rect->setPrefix(str("").get()), NO_ERR);
    EXPECT_EQ(rect->prefix_, nullptr);
    ASSERT_EQ(rect->nodeName(name.out()), NO_ERR);
    EXPECT_EQ(name.get(), rect->name);

    node_handle<dom_element> plain = new_element(document.get(), "g");
    ASSERT_EQ(plain->setPrefix(str("svg").get()), NO_ERR);
    EXPECT_EQ(plain->prefix_, nullptr);

    node_handle<dom_text> text = new_text(document.get(), "x");
    ASSERT_EQ(text->localName(name.out()), NO_ERR);
    EXPECT_EQ(name.get(), nullptr);
}

/* textContent joins the text below a node, leaving Comments out; setting
   it replaces every child by one Text node that the node alone holds. */
TEST(NodeContent, TextContentGetAndSet)
{
    node_handle<dom_document> document = new_document();
    node_handle<dom_element> root = new_element(document.get(), "text");
    append(root.get(), new_text(document.get(), "a").get());
    node_handle<dom_comment> comment;
    ASSERT_EQ(document->createComment(str("x").get(), comment.out()), NO_ERR);
    append(root.get(), comment.get());
    node_handle<dom_element> inner = new_element(document.get(), "tspan");
    append(root.get(), inner.get());
    append(inner.get(), new_text(document.get(), "b").get());
    node_handle<dom_cdata_section> cdata;
    ASSERT_EQ(document->createCDATASection(str("c").get(), cdata.out()), NO_ERR);
    append(inner.get(), cdata.get());

    domstring_handle content;
    ASSERT_EQ(root->textContent(content.out()), NO_ERR);
    EXPECT_EQ(text_of(content), "abc");
    // A single contributor hands out its own data.
    ASSERT_EQ(inner->removeChild(cdata.get(), node_handle<node_record>().out()), NO_ERR);
    ASSERT_EQ(inner->textContent(content.out()), NO_ERR);
    EXPECT_EQ(content.get(), inner->first_child->value);
    // Nothing contributed: null.
    node_handle<dom_element> empty = new_element(document.get(), "g");
    ASSERT_EQ(empty->textContent(content.out()), NO_ERR);
    EXPECT_EQ(content.get(), nullptr);
    ASSERT_EQ(document->textContent(content.out()), NO_ERR);
    EXPECT_EQ(content.get(), nullptr);

    ASSERT_EQ(root->setTextContent(str("new").get()), NO_ERR);
    ASSERT_NE(root->first_child, nullptr);
    EXPECT_EQ(root->first_child, root->last_child);
    EXPECT_EQ(root->first_child->type, TEXT_NODE);
    EXPECT_EQ(root->first_child->refcount, 0u);
    EXPECT_EQ(text_of(root->first_child->value), "new");
    EXPECT_EQ(inner->parent, nullptr);
}

namespace {

struct handler_call {
    dom_user_data_operation operation;
    std::string key;
    void* data;
    node_record* source;
    node_record* destination;
};
std::vector<handler_call> handler_calls;

void record_handler(dom_user_data_operation operation, DOMString* key, void* data, node_record* source,
    node_record* destination)
{
    handler_calls.push_back({ operation, text_of(key), data, source, destination });
}

} // namespace

/* setUserData stores, replaces and removes entries by key and reports the
   data stored before; getUserData of an unknown key is null; the handler
   hears NODE_DELETED when the node is destroyed. */
TEST(NodeUserData, StoreReplaceRemoveAndDelete)
{
    handler_calls.clear();
    node_handle<dom_document> document = new_document();
    node_handle<dom_element> element = new_element(document.get(), "g");
    int one = 1, two = 2, three = 3;
    void* previous = &one;
    ASSERT_EQ(element->setUserData(str("k").get(), nullptr, nullptr, &previous), NO_ERR);
    EXPECT_EQ(previous, nullptr);
    EXPECT_EQ(element->user_data, nullptr);
    ASSERT_EQ(element->setUserData(str("k").get(), &one, record_handler, &previous), NO_ERR);
    EXPECT_EQ(previous, nullptr);
    ASSERT_EQ(element->setUserData(str("other").get(), &three, record_handler, &previous), NO_ERR);
    ASSERT_EQ(element->setUserData(interned("k").get(), &two, record_handler, &previous), NO_ERR);
    EXPECT_EQ(previous, &one);
    void* data = nullptr;
    ASSERT_EQ(element->getUserData(str("k").get(), &data), NO_ERR);
    EXPECT_EQ(data, &two);
    ASSERT_EQ(element->getUserData(str("none").get(), &data), NO_ERR);
    EXPECT_EQ(data, nullptr);
    ASSERT_EQ(element->setUserData(str("other").get(), nullptr, nullptr, &previous), NO_ERR);
    EXPECT_EQ(previous, &three);
    EXPECT_TRUE(handler_calls.empty());

    node_record* raw = element.get();
    element.reset();
    ASSERT_EQ(handler_calls.size(), 1u);
    EXPECT_EQ(handler_calls[0].operation, NODE_DELETED);
    EXPECT_EQ(handler_calls[0].key, "k");
    EXPECT_EQ(handler_calls[0].data, &two);
    EXPECT_EQ(handler_calls[0].source, nullptr);
    (void)raw;
}

/* A deep clone copies names, values, namespaces, prefixes, attributes and
   the subtree, but neither user data nor listeners; it lies outside any
   tree, on the document's pending list, with count 1. Every source node's
   handler hears NODE_CLONED with its copy, children before parents. A
   shallow clone copies the node alone. */
TEST(NodeClone, DeepCloneCopiesTheTreeWithoutUserData)
{
    handler_calls.clear();
    node_handle<dom_document> document = new_document();
    node_handle<dom_element> root;
    ASSERT_EQ(
        document->createElementNS(str("http://www.w3.org/2000/svg").get(), str("svg:g").get(), root.out()),
        NO_ERR);
    append(document.get(), root.get());
    ASSERT_EQ(root->setAttribute(interned("fill").get(), str("red").get()), NO_ERR);
    node_handle<dom_element> child = new_element(document.get(), "rect");
    append(root.get(), child.get());
    append(child.get(), new_text(document.get(), "t").get());
    node_handle<dom_processing_instruction> instruction;
    ASSERT_EQ(
        document->createProcessingInstruction(str("pi").get(), str("data").get(), instruction.out()), NO_ERR);
    append(root.get(), instruction.get());
    int mark = 0;
    void* previous = nullptr;
    ASSERT_EQ(root->setUserData(str("k").get(), &mark, record_handler, &previous), NO_ERR);
    ASSERT_EQ(child->setUserData(str("c").get(), &mark, record_handler, &previous), NO_ERR);

    node_handle<node_record> copy;
    ASSERT_EQ(root->cloneNode(true, copy.out()), NO_ERR);
    EXPECT_EQ(copy->refcount, 1u);
    EXPECT_EQ(copy->parent, nullptr);
    EXPECT_EQ(copy->owner, document.get());
    EXPECT_TRUE(copy->pending.linked());
    EXPECT_EQ(copy->user_data, nullptr);
    EXPECT_EQ(copy->listeners.ring, nullptr);
    EXPECT_EQ(text_of(copy->name), "g");
    EXPECT_EQ(text_of(copy->prefix_), "svg");
    EXPECT_EQ(text_of(copy->namespace_), "http://www.w3.org/2000/svg");
    EXPECT_EQ(children_of(copy.get()), "rect data");
    EXPECT_EQ(text_of(copy->last_child->name), "pi");
    EXPECT_EQ(text_of(copy->first_child->first_child->value), "t");
    EXPECT_EQ(copy->first_child->first_child->refcount, 0u);
    bool equal = false;
    ASSERT_EQ(root->isEqualNode(copy.get(), &equal), NO_ERR);
    EXPECT_TRUE(equal);

    ASSERT_EQ(handler_calls.size(), 2u);
    EXPECT_EQ(handler_calls[0].operation, NODE_CLONED);
    EXPECT_EQ(handler_calls[0].source, child.get());
    EXPECT_EQ(handler_calls[0].destination, copy->first_child);
    EXPECT_EQ(handler_calls[1].source, root.get());
    EXPECT_EQ(handler_calls[1].destination, copy.get());

    node_handle<node_record> shallow;
    ASSERT_EQ(root->cloneNode(false, shallow.out()), NO_ERR);
    EXPECT_EQ(shallow->first_child, nullptr);
    handler_calls.clear();
    root.reset();
    child.reset();
}

/* isEqualNode compares the whole subtree: a differing attribute value, an
   extra child or differing text makes two nodes unequal. */
TEST(NodeCompare, IsEqualNodeComparesSubtrees)
{
    node_handle<dom_document> document = new_document();
    auto build = [&](const char* fill, const char* text, bool extra) {
        node_handle<dom_element> g = new_element(document.get(), "g");
        EXPECT_EQ(g->setAttribute(interned("fill").get(), str(fill).get()), NO_ERR);
        node_handle<dom_element> t = new_element(document.get(), "text");
        append(g.get(), t.get());
        append(t.get(), new_text(document.get(), text).get());
        if (extra)
            append(g.get(), new_element(document.get(), "rect").get());
        return g;
    };
    node_handle<dom_element> reference = build("red", "a", false);
    struct compare_case {
        const char* fill;
        const char* text;
        bool extra;
        bool equal;
    };
    const compare_case cases[] = {
        { "red", "a", false, true },
        { "blue", "a", false, false },
        { "red", "b", false, false },
        { "red", "a", true, false },
    };
    for (const compare_case& c : cases) {
        node_handle<dom_element> other = build(c.fill, c.text, c.extra);
        bool equal = !c.equal;
        ASSERT_EQ(reference->isEqualNode(other.get(), &equal), NO_ERR);
        EXPECT_EQ(equal, c.equal) << c.fill << " " << c.text << " " << c.extra;
        ASSERT_EQ(other->isEqualNode(reference.get(), &equal), NO_ERR);
        EXPECT_EQ(equal, c.equal) << c.fill << " " << c.text << " " << c.extra << " (reversed)";
    }
}

/* normalize merges each run of adjacent Text nodes into the first one, at
   every depth, and destroys the merged nodes (a held one survives,
   detached). */
TEST(NodeContent, NormalizeMergesAdjacentText)
{
    node_handle<dom_document> document = new_document();
    node_handle<dom_element> root = new_element(document.get(), "text");
    append(root.get(), new_text(document.get(), "a").get());
    node_handle<dom_text> held = new_text(document.get(), "b");
    append(root.get(), held.get());
    append(root.get(), new_element(document.get(), "br").get());
    node_handle<dom_element> inner = new_element(document.get(), "tspan");
    append(root.get(), inner.get());
    for (const char* piece : { "c", "d", "e" })
        append(inner.get(), new_text(document.get(), piece).get());
    append(root.get(), new_text(document.get(), "f").get());

    ASSERT_EQ(root->normalize(), NO_ERR);
    EXPECT_EQ(children_of(root.get()), "ab br tspan f");
    EXPECT_EQ(children_of(inner.get()), "cde");
    EXPECT_EQ(held->parent, nullptr);
    EXPECT_EQ(data_of(held.get()), "b");
}

/* A tree 500,000 levels deep (deeper than any machine stack allows for one
   call per level) is built, read, cloned, normalised and destroyed. */
TEST(NodeDeep, HalfAMillionLevels)
{
    constexpr int depth = 500000;
    live_block_counter blocks;
    {
        node_handle<dom_document> document = new_document();
        domstring_handle tag = interned("g");
        node_handle<dom_element> root;
        ASSERT_EQ(document->createElement(tag.get(), root.out()), NO_ERR);
        append(document.get(), root.get());
        node_record* current = root.get();
        for (int i = 1; i < depth; ++i) {
            node_handle<dom_element> child;
            ASSERT_EQ(document->createElement(tag.get(), child.out()), NO_ERR);
            append(current, child.get());
            current = child.get();
        }
        append(current, new_text(document.get(), "deep").get());
        append(current, new_text(document.get(), "est").get());
        EXPECT_FALSE(node_is_readonly(current));

        domstring_handle content;
        ASSERT_EQ(root->textContent(content.out()), NO_ERR);
        EXPECT_EQ(text_of(content), "deepest");

        node_handle<node_record> copy;
        ASSERT_EQ(root->cloneNode(true, copy.out()), NO_ERR);
        int levels = 0;
        node_record* node = copy.get();
        while (node->first_child != nullptr && node->first_child->type == ELEMENT_NODE) {
            node = node->first_child;
            ++levels;
        }
        EXPECT_EQ(levels, depth - 1);
        EXPECT_EQ(children_of(node), "deep est");

        ASSERT_EQ(copy->normalize(), NO_ERR);
        EXPECT_EQ(children_of(node), "deepest");
        bool equal = true;
        ASSERT_EQ(root->isEqualNode(copy.get(), &equal), NO_ERR);
        EXPECT_FALSE(equal);

        // Inserting the root below its deepest descendant is caught.
        node_handle<node_record> result;
        EXPECT_EQ(current->appendChild(root.get(), result.out()), HIERARCHY_REQUEST_ERR);
    }
    EXPECT_EQ(blocks.leaked(), 0);
}

/* Out of memory in nodeName, setUserData and cloneNode: the code is
   OUT_OF_MEMORY_ERR, nothing leaks, and the node is unchanged. */
TEST(NodeMemory, NodeNameUserDataAndClone)
{
    node_handle<dom_document> document = new_document();
    node_handle<dom_element> root;
    ASSERT_EQ(
        document->createElementNS(str("http://www.w3.org/2000/svg").get(), str("svg:g").get(), root.out()),
        NO_ERR);
    append(root.get(), new_element(document.get(), "rect").get());
    append(root->first_child, new_text(document.get(), "t").get());
    domstring_handle key = str("key");
    const std::size_t pending = pending_count(document.get());

    sweep_allocation_failures([&] {
        domstring_handle name;
        const dom_exception code = root->nodeName(name.out());
        if (memory_fail_fired()) {
            EXPECT_EQ(code, OUT_OF_MEMORY_ERR);
        } else {
            EXPECT_EQ(code, NO_ERR);
            EXPECT_EQ(text_of(name), "svg:g");
        }
    });
    sweep_allocation_failures([&] {
        int data = 0;
        void* previous = nullptr;
        const dom_exception code = root->setUserData(key.get(), &data, nullptr, &previous);
        if (memory_fail_fired()) {
            EXPECT_EQ(code, OUT_OF_MEMORY_ERR);
            EXPECT_EQ(root->user_data, nullptr);
        } else {
            ASSERT_EQ(code, NO_ERR);
            EXPECT_EQ(root->setUserData(key.get(), nullptr, nullptr, &previous), NO_ERR);
        }
    });
    sweep_allocation_failures([&] {
        node_handle<node_record> copy;
        const dom_exception code = root->cloneNode(true, copy.out());
        if (memory_fail_fired()) {
            EXPECT_EQ(code, OUT_OF_MEMORY_ERR);
            EXPECT_EQ(copy.get(), nullptr);
        } else {
            ASSERT_EQ(code, NO_ERR);
            EXPECT_EQ(children_of(copy.get()), "rect");
        }
    });
    EXPECT_EQ(pending_count(document.get()), pending);
    EXPECT_EQ(children_of(root.get()), "rect");
}

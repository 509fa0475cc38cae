// Generic operations over a node's whole subtree: textContent (get and set),
// normalize and isEqualNode. Each walks the subtree with a loop, never with
// one call per level.
#include <cstring>

#include "dom/characterdata.h"
#include "dom/core/node_internal.h"
#include "dom/document.h"
#include "dom/events/mutation_events.h"
#include "dom/namednodemap.h"
#include "dom/node.h"
#include "dom/nodelist.h"

namespace {

// The node after `node` in document order within the subtree of `root`
// (root excluded), skipping the children of `node` when `enter` is false;
// null at the end of the subtree.
node_record* next_in_subtree(const node_record* root, node_record* node, bool enter)
{
    return enter ? node_next_in_subtree(node, root) : node_next_after_subtree(node, root);
}

bool carries_text(const node_record* node)
{
    return node->type == TEXT_NODE || node->type == CDATA_SECTION_NODE;
}

} // namespace

// The text of every Text and CDATASection below the node in document order.
// Comments and ProcessingInstructions contribute nothing; every other kind
// met in a tree (Element, EntityReference) answers with its own children's
// text, so one walk over the subtree gives what asking each child would.
// When a single node contributes, its data is handed out as it is;
// otherwise the text is built in one allocation. On allocation failure the
// result is OUT_OF_MEMORY_ERR and no string.
dom_exception node_record::textContent(DOMString** result)
{
    *result = nullptr;
    std::size_t total = 0;
    std::size_t parts = 0;
    DOMString* single = nullptr;
    for (node_record* node = first_child; node != nullptr;) {
        if (carries_text(node) && node->value != nullptr) {
            total += domstring_byte_length(node->value);
            ++parts;
            single = node->value;
        }
        const bool enter = node->type != COMMENT_NODE && node->type != PROCESSING_INSTRUCTION_NODE;
        node = next_in_subtree(this, node, enter);
    }
    if (parts == 0)
        return NO_ERR;
    if (parts == 1) {
        *result = domstring_ref(single);
        return NO_ERR;
    }
    if (total > domstring_max_length)
        return OUT_OF_MEMORY_ERR;

    DOMString* text = nullptr;
    const dom_exception code = domstring_create_sized(total, total + 1, &text);
    if (code != NO_ERR)
        return code;
    char* out = domstring_plain_bytes(text);
    for (node_record* node = first_child; node != nullptr;) {
        if (carries_text(node) && node->value != nullptr) {
            const std::size_t length = domstring_byte_length(node->value);
            if (length != 0)
                std::memcpy(out, domstring_data(node->value), length);
            out += length;
        }
        const bool enter = node->type != COMMENT_NODE && node->type != PROCESSING_INSTRUCTION_NODE;
        node = next_in_subtree(this, node, enter);
    }
    *result = text;
    return NO_ERR;
}

dom_exception node_record::setTextContent(DOMString* content)
{
    while (first_child != nullptr) {
        node_handle<node_record> removed;
        const dom_exception code = removeChild(first_child, removed.out());
        if (code != NO_ERR)
            return code;
    }
    if (owner == nullptr)
        return NOT_SUPPORTED_ERR;
    node_handle<dom_text> text;
    dom_exception code = owner->createTextNode(content, text.out());
    if (code != NO_ERR)
        return code;
    node_handle<node_record> appended;
    return appendChild(text.get(), appended.out());
}

namespace {

// True when `node` is still linked into the tree below `root` (every node
// from it up to `root` sits in its parent's child list).
bool still_below(const node_record* root, const node_record* node)
{
    while (node != root) {
        const node_record* up = node->parent;
        if (!node_is_linked_child(node, up))
            return false;
        node = up;
    }
    return true;
}

} // namespace

// Walks the subtree in document order. At every node whose children have
// not been seen yet, each run of adjacent Text children is merged into the
// run's first node: the later nodes' data is appended to it and they are
// taken out of the tree (removal events fired, codes ignored) and handed to
// their try_destroy. The walk then goes on with the merged node's next
// sibling, or into a non-Text child's children.
//
// Listeners of the data change and of the removal, and a user-data handler
// of a destroyed node, may change the tree. After them the merged node must
// still lie below this node, and before a removal the node to take out must
// still follow it; otherwise the walk has lost its place and stops with
// NOT_FOUND_ERR (the data already appended stays). Without any listener in
// the document or handler on the node taken out nothing can have moved, and
// the look is skipped.
dom_exception node_record::normalize()
{
    const node_handle<node_record> hold_self = node_handle<node_record>::ref(this);
    node_record* node = first_child;
    while (node != nullptr) {
        if (node->type == TEXT_NODE) {
            node_handle<node_record> hold = node_handle<node_record>::ref(node);
            while (node->next != nullptr && node->next->type == TEXT_NODE) {
                node_handle<node_record> later = node_handle<node_record>::ref(node->next);
                const bool watched = mutation_events_observed(owner) || later->user_data != nullptr;
                dom_exception code = static_cast<dom_characterdata*>(node)->appendData(later->value);
                if (code != NO_ERR)
                    return code;
                if (watched && (node->next != later.get() || !still_below(this, node)))
                    return NOT_FOUND_ERR;
                node_take_out_of_parent(later.get());
                later.reset(); // to its try_destroy
                if (watched && !still_below(this, node))
                    return NOT_FOUND_ERR;
            }
            node = next_in_subtree(this, node, false);
        } else {
            node = next_in_subtree(this, node, true);
        }
    }
    return NO_ERR;
}

namespace {

// True when two Attrs have the same name, namespace, prefix and value.
dom_exception attr_equal(node_record* a, node_record* b, bool* equal)
{
    *equal = false;
    if (!domstring_isequal(a->name, b->name) || !domstring_isequal(a->namespace_, b->namespace_)
        || !domstring_isequal(a->prefix_, b->prefix_))
        return NO_ERR;
    domstring_handle value_a;
    domstring_handle value_b;
    dom_exception code = a->nodeValue(value_a.out());
    if (code == NO_ERR)
        code = b->nodeValue(value_b.out());
    if (code == NO_ERR)
        *equal = domstring_isequal(value_a.get(), value_b.get());
    return code;
}

// True when both nodes show the same attributes (each Attr of one has an
// equal Attr of the other under the same namespace and name), or neither
// shows any.
dom_exception attributes_equal(node_record* a, node_record* b, bool* equal)
{
    *equal = false;
    namednodemap_handle map_a;
    namednodemap_handle map_b;
    dom_exception code = a->attributes(map_a.out());
    if (code == NO_ERR)
        code = b->attributes(map_b.out());
    if (code != NO_ERR)
        return code;
    if (!map_a || !map_b) {
        *equal = !map_a && !map_b;
        return NO_ERR;
    }
    std::uint32_t length_a = 0;
    std::uint32_t length_b = 0;
    code = map_a->length(&length_a);
    if (code == NO_ERR)
        code = map_b->length(&length_b);
    if (code != NO_ERR || length_a != length_b)
        return code;
    for (std::uint32_t i = 0; i < length_a; ++i) {
        node_handle<node_record> attr_a;
        node_handle<node_record> attr_b;
        code = map_a->item(i, attr_a.out());
        if (code == NO_ERR && attr_a)
            code = map_b->getNamedItemNS(attr_a->namespace_, attr_a->name, attr_b.out());
        if (code != NO_ERR || !attr_a || !attr_b)
            return code;
        bool same = false;
        code = attr_equal(attr_a.get(), attr_b.get(), &same);
        if (code != NO_ERR || !same)
            return code;
    }
    *equal = true;
    return NO_ERR;
}

// True when the two nodes agree in everything isEqualNode compares except
// their children.
dom_exception shallow_equal(node_record* a, node_record* b, bool* equal)
{
    *equal = false;
    if (a->type != b->type || !domstring_isequal(a->name, b->name)
        || !domstring_isequal(a->prefix_, b->prefix_) || !domstring_isequal(a->namespace_, b->namespace_)
        || !domstring_isequal(a->value, b->value))
        return NO_ERR;
    if (a->type == DOCUMENT_TYPE_NODE) {
        const auto* doctype_a = static_cast<const dom_document_type*>(a);
        const auto* doctype_b = static_cast<const dom_document_type*>(b);
        if (!domstring_isequal(doctype_a->public_id, doctype_b->public_id)
            || !domstring_isequal(doctype_a->system_id, doctype_b->system_id))
            return NO_ERR;
    }
    return attributes_equal(a, b, equal);
}

} // namespace

// Equal nodes have equal type, names, namespace, prefix and value (and, for
// DocumentTypes, identifiers), the same attributes (by namespace, local name
// and value, in any order) and,
// pairwise, equal children. The two subtrees are walked side by side.
dom_exception node_record::isEqualNode(node_record* other, bool* result)
{
    *result = false;
    if (other == nullptr)
        return NO_ERR;
    node_record* a = this;
    node_record* b = other;
    for (;;) {
        bool equal = false;
        const dom_exception code = shallow_equal(a, b, &equal);
        if (code != NO_ERR || !equal)
            return code;
        // Step both walks the same way; they must stay in step.
        if (a->first_child != nullptr || b->first_child != nullptr) {
            if (a->first_child == nullptr || b->first_child == nullptr)
                return NO_ERR;
            a = a->first_child;
            b = b->first_child;
            continue;
        }
        for (;;) {
            if (a == this)
                break;
            if (a->next != nullptr || b->next != nullptr) {
                if (a->next == nullptr || b->next == nullptr)
                    return NO_ERR;
                a = a->next;
                b = b->next;
                break;
            }
            a = a->parent;
            b = b->parent;
        }
        if (a == this)
            break;
    }
    *result = true;
    return NO_ERR;
}

// Live node lists: matching, the document-order walk with a remembered
// position, and the list's life.
#include "dom/nodelist.h"

#include <cstdint>
#include <new>

namespace {

// True for the one-byte text "*".
bool is_star(const DOMString* string)
{
    // A null string is no star, so a list made with a null namespace still compares namespaces
    // instead of taking every one.
    return string != nullptr && domstring_byte_length(string) == 1 && domstring_data(string)[0] == '*';
}

// Whether `node` is one the list shows (children lists show every child).
bool counts(const dom_nodelist& list, const node_record* node)
{
    switch (list.kind) {
    case LIST_CHILDREN:
        return true;
    // Elements without a name pass only when `any_name` is set; the null test keeps a null name
    // out of the comparison.
    case LIST_BY_NAME:
        return node->type == ELEMENT_NODE
            && (list.any_name || (node->name != nullptr && domstring_isequal(node->name, list.match_name)));
    case LIST_BY_NAME_CASELESS:
        return node->type == ELEMENT_NODE
            && (list.any_name
                || (node->name != nullptr && domstring_caseless_isequal(node->name, list.match_name)));
    // Namespace and local name must both pass, and each star flag skips its own comparison. Unlike
    // the name, `namespace_` is handed to the comparison even when it is null.
    case LIST_BY_NAMESPACE:
        return node->type == ELEMENT_NODE
            && (list.any_namespace || domstring_isequal(node->namespace_, list.match_namespace))
            && (list.any_local_name
                || (node->name != nullptr && domstring_isequal(node->name, list.match_local_name)));
    case LIST_BY_NAMESPACE_CASELESS:
        return node->type == ELEMENT_NODE
            && (list.any_namespace || domstring_caseless_isequal(node->namespace_, list.match_namespace))
            && (list.any_local_name
                || (node->name != nullptr && domstring_caseless_isequal(node->name, list.match_local_name)));
    }
    return false;
}

// The first node the list shows, or null.
node_record* first_of(const dom_nodelist& list)
{
    if (list.kind == LIST_CHILDREN)
        return list.root->first_child;
    // The walk starts from the root but tests only what comes after it, so the root itself is not
    // offered to `counts`.
    for (node_record* node = node_next_in_subtree(list.root, list.root); node != nullptr;
         node = node_next_in_subtree(node, list.root)) {
        if (counts(list, node))
            return node;
    }
    return nullptr;
}

// The node the list shows after `node` (one it shows), or null.
node_record* next_of(const dom_nodelist& list, const node_record* node)
{
    // A children list follows the sibling links and so never descends; the other kinds go through
    // the whole subtree below the root, filtered by `counts`.
    if (list.kind == LIST_CHILDREN)
        return node->next;
    for (node_record* next = node_next_in_subtree(node, list.root); next != nullptr;
         next = node_next_in_subtree(next, list.root)) {
        if (counts(list, next))
            return next;
    }
    return nullptr;
}

// The node the list shows before `node` (one it shows), or null.
node_record* previous_of(const dom_nodelist& list, const node_record* node)
{
    if (list.kind == LIST_CHILDREN)
        return node->previous;
    for (node_record* previous = node_previous_in_subtree(node, list.root); previous != nullptr;
         previous = node_previous_in_subtree(previous, list.root)) {
        if (counts(list, previous))
            return previous;
    }
    return nullptr;
}

} // namespace

// --- Life ------------------------------------------------------------------------------

dom_exception nodelist_create(dom_document* document, dom_nodelist_kind kind, node_record* root,
    DOMString* name, DOMString* namespace_name, DOMString* local_name, dom_nodelist** result)
{
    auto* list = new (std::nothrow) dom_nodelist();
    if (list == nullptr)
        return OUT_OF_MEMORY_ERR;
    // The list holds a reference on its document as well as on its root, and on each string it
    // keeps below; `nodelist_unref` gives all of them back. Nothing is referenced before the
    // allocation has succeeded, so the early return has nothing to undo.
    list->owner = node_ref(document);
    list->root = node_ref(root);
    list->kind = kind;
    switch (kind) {
    case LIST_BY_NAME:
    case LIST_BY_NAME_CASELESS:
        list->match_name = domstring_ref(name);
        // The star test is done once here, so that `counts` reads a flag for each node instead of
        // looking at the string again.
        list->any_name = is_star(name);
        break;
    case LIST_BY_NAMESPACE:
    case LIST_BY_NAMESPACE_CASELESS:
        list->match_namespace = domstring_ref(namespace_name);
        list->match_local_name = domstring_ref(local_name);
        list->any_namespace = is_star(namespace_name);
        list->any_local_name = is_star(local_name);
        break;
    case LIST_CHILDREN:
        break;
    }
    *result = list;
    return NO_ERR;
}

void nodelist_unref(dom_nodelist* list) noexcept
{
    if (list == nullptr || --list->refcount != 0)
        return;
    domstring_unref(list->match_name);
    domstring_unref(list->match_namespace);
    domstring_unref(list->match_local_name);
    node_unref(list->root);
    // The document is read out before the list is deleted, because its reference is dropped only
    // afterwards. Until then that reference keeps it alive for `document_forget_node_list`, even
    // if the root just released was the document itself.
    dom_document* document = list->owner;
    document_forget_node_list(document, list);
    delete list;
    // Last: this may destroy the document.
    node_unref(document);
}

bool nodelist_matches(const dom_nodelist* list, dom_nodelist_kind kind, const node_record* root,
    const DOMString* name, const DOMString* namespace_name, const DOMString* local_name)
{
    // Any kind with a value above LIST_BY_NAMESPACE_CASELESS is refused, so a kind added after it
    // would never match until this test is changed.
    if (list->root != root || list->kind != kind || kind > LIST_BY_NAMESPACE_CASELESS)
        return false;
    switch (kind) {
    case LIST_CHILDREN:
        return true;
    // The strings are compared as text and the star flags play no part: a list made for "*" does
    // not match a request for "div", although it shows those elements.
    case LIST_BY_NAME:
        return domstring_isequal(list->match_name, name);
    case LIST_BY_NAMESPACE:
        return domstring_isequal(list->match_namespace, namespace_name)
            && domstring_isequal(list->match_local_name, local_name);
    case LIST_BY_NAME_CASELESS:
        return domstring_caseless_isequal(list->match_name, name);
    case LIST_BY_NAMESPACE_CASELESS:
        return domstring_caseless_isequal(list->match_namespace, namespace_name)
            && domstring_caseless_isequal(list->match_local_name, local_name);
    }
    return false;
}

bool nodelist_equal(const dom_nodelist* a, const dom_nodelist* b)
{
    // Lists of different kinds keep their parameters in different fields,
    // so the kinds must agree before the parameters are compared.
    return a->kind == b->kind
        && nodelist_matches(a, a->kind, b->root, b->match_name, b->match_namespace, b->match_local_name);
}

// --- length and item ------------------------------------------------------------------------

bool dom_nodelist::memory_valid() const noexcept
{
    // The remembered position and length hold only while the document's modification count equals
    // the stamp taken by `seek`. Without an owner they are never valid, and every `seek` starts
    // afresh.
    return owner != nullptr && memory_stamp_ == owner->modification_count;
}

// Finds the node at `index` by moving from the remembered position or from the start, whichever
// the branches below choose, and remembers where it ended. The node returned carries no new
// reference; `item` adds one for its caller.
node_record* dom_nodelist::seek(std::uint32_t index)
{
    if (!memory_valid()) {
        memory_stamp_ = owner != nullptr ? owner->modification_count : 0;
        // The old position must go before anything reads it: no reference is taken on that node
        // here, so after a change it may have moved or been destroyed.
        position_node_ = nullptr;
        position_index_ = 0;
        length_known_ = false;
    }
    if (length_known_ && index >= known_length_)
        return nullptr;
    node_record* node = nullptr;
    std::uint32_t at = 0;
    // Going forward resumes at the remembered node, so reading items 0, 1, 2 and so on takes one
    // step each instead of a new walk from the start.
    if (position_node_ != nullptr && index >= position_index_) {
        node = position_node_;
        at = position_index_;
    } else if (position_node_ != nullptr && position_index_ - index < index) {
        // Nearer to the remembered position than to the start: step back.
        node = position_node_;
        at = position_index_;
        // With position 10 remembered, index 6 is 4 steps back against 6 from the start and comes
        // here; index 4 would be 6 back against 4 and starts over. The subtraction cannot wrap, as
        // the branch before has taken every index at or above the position.
        while (at > index) {
            // The result needs no null test: a node at position `at` has `at` shown nodes before
            // it, and the loop stops at `index`, which is not below 0.
            node = previous_of(*this, node);
            --at;
        }
        position_node_ = node;
        position_index_ = at;
        return node;
    } else {
        node = first_of(*this);
        if (node == nullptr) {
            length_known_ = true;
            known_length_ = 0;
            return nullptr;
        }
    }
    while (at < index) {
        node_record* following = next_of(*this, node);
        // The end was reached before `index`, which gives the length for free. With three nodes
        // and index 5, `at` stops at 2, the length becomes 3 and the last node is remembered;
        // later requests from 3 upwards return at once until the document changes.
        if (following == nullptr) {
            length_known_ = true;
            known_length_ = at + 1;
            position_node_ = node;
            position_index_ = at;
            return nullptr;
        }
        node = following;
        ++at;
    }
    position_node_ = node;
    position_index_ = at;
    return node;
}

dom_exception dom_nodelist::length(std::uint32_t* result)
{
    // Asking for the largest index drives `seek` to the end of the list, which records the length,
    // 0 for an empty list. It continues from a remembered position if there is one, and an already
    // known length costs no walk.
    if (!(memory_valid() && length_known_))
        seek(UINT32_MAX);
    *result = known_length_;
    return NO_ERR;
}

dom_exception dom_nodelist::item(std::uint32_t index, node_record** result)
{
    *result = node_ref(seek(index));
    return NO_ERR;
}

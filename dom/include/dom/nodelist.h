// NodeList: a live view of part of a tree, either the children of a node or
// the elements below a root (the root excluded, in document order) that
// match a name, or a namespace and a local name ("*" matches anything).
//
// A list stores no nodes: length and item read the current tree. To keep
// item(0), item(1), ... linear, a list remembers the position its last call
// ended at (and its length), and trusts that memory only while the owner
// document's modification count is the one it was taken at.
//
// Lists are shared: the document keeps the lists created for it and hands
// out the existing one for equal parameters (document_get_node_list). A list
// holds counted references on its document and its root, so it keeps both
// alive. Release a list with nodelist_unref.
#pragma once

#include <cstdint>
#include <utility>

#include "dom/document.h"
#include "dom/exceptions.h"
#include "dom/node.h"
#include "dom/string.h"

// The NodeList record.
class dom_nodelist {
public:
    dom_document* owner = nullptr; // counted
    node_record* root = nullptr; // counted
    dom_nodelist_kind kind = LIST_CHILDREN;
    // LIST_BY_NAME(_CASELESS): the name; `any_name` when it is exactly "*".
    DOMString* match_name = nullptr; // counted
    bool any_name = false;
    // LIST_BY_NAMESPACE(_CASELESS): namespace and local name, each may be
    // null; the flags are set when the string is exactly "*".
    DOMString* match_namespace = nullptr; // counted or null
    DOMString* match_local_name = nullptr; // counted or null
    bool any_namespace = false;
    bool any_local_name = false;
    std::uint32_t refcount = 1;

    dom_nodelist() = default;
    dom_nodelist(const dom_nodelist&) = delete;
    dom_nodelist& operator=(const dom_nodelist&) = delete;

    // Number of nodes the list shows now: children of the root (all node
    // types) or matching elements below it.
    [[nodiscard]] dom_exception length(std::uint32_t* result);
    // The node at `index` (0-based, counted), or null at or beyond the length.
    [[nodiscard]] dom_exception item(std::uint32_t index, node_record** result);

private:
    // Moves the remembered position to the node at `index`; null when there is none.
    node_record* seek(std::uint32_t index);
    // Whether the remembered position and length still describe the tree.
    bool memory_valid() const noexcept;

    // Remembered answers, valid while `owner->modification_count == memory_stamp_`.
    std::uint64_t memory_stamp_ = 0;
    node_record* position_node_ = nullptr; // the node at `position_index_`, or null (not counted)
    std::uint32_t position_index_ = 0;
    std::uint32_t known_length_ = 0;
    bool length_known_ = false;
};

// Creates a list (count 1) of `kind` over `root`, taking references on the
// document, the root and the match strings a kind uses (name for the by-name
// kinds, namespace and local name for the by-namespace kinds; a children
// list stores none). OUT_OF_MEMORY_ERR on allocation failure.
[[nodiscard]] dom_exception nodelist_create(dom_document* document, dom_nodelist_kind kind, node_record* root,
    DOMString* name, DOMString* namespace_name, DOMString* local_name, dom_nodelist** result);

// Adds one reference and returns `list` (null is ignored).
inline dom_nodelist* nodelist_ref(dom_nodelist* list) noexcept
{
    if (list != nullptr)
        ++list->refcount;
    return list;
}

// Releases one reference (null is ignored). The last one releases the match
// strings and the root, takes the list out of its document's lists, frees
// it and releases the document (which may destroy it).
void nodelist_unref(dom_nodelist* list) noexcept;

// True when `list` is of `kind` over `root` with these match parameters
// (the caseless kinds compare ignoring ASCII case; a missing string counts as "").
bool nodelist_matches(const dom_nodelist* list, dom_nodelist_kind kind, const node_record* root,
    const DOMString* name, const DOMString* namespace_name, const DOMString* local_name);

// nodelist_matches(a, a's kind, b's root, b's parameters): whether two lists
// show the same thing (isEqualNode compares childNodes lists with it).
bool nodelist_equal(const dom_nodelist* a, const dom_nodelist* b);

// The node after `node` and everything below it, in document order within
// the subtree of `root`, or null: node_next_in_subtree with `node`'s
// children skipped.
inline node_record* node_next_after_subtree(const node_record* node, const node_record* root) noexcept
{
    while (node != root) {
        if (node->next != nullptr)
            return node->next;
        node = node->parent;
    }
    return nullptr;
}

// The node after `node` in document order within the subtree of `root`
// (`node` itself is `root` or below it), or null after the last one. One
// step of an iterative pre-order walk: first child, else next sibling, else
// the next sibling of the nearest ancestor below `root` that has one.
inline node_record* node_next_in_subtree(const node_record* node, const node_record* root) noexcept
{
    if (node->first_child != nullptr)
        return node->first_child;
    return node_next_after_subtree(node, root);
}

// The node before `node` (a node strictly below `root`) in document order,
// or null when that would be `root` itself.
inline node_record* node_previous_in_subtree(const node_record* node, const node_record* root) noexcept
{
    if (node->previous != nullptr) {
        node_record* deepest = node->previous;
        while (deepest->last_child != nullptr)
            deepest = deepest->last_child;
        return deepest;
    }
    return node->parent == root ? nullptr : node->parent;
}

// Holds one counted list reference (or none): copying adds a reference,
// destruction releases it, moving steals it.
class nodelist_handle {
public:
    nodelist_handle() noexcept = default;
    // Takes over the reference the caller holds on `list`.
    static nodelist_handle adopt(dom_nodelist* list) noexcept { return nodelist_handle(list); }

    nodelist_handle(const nodelist_handle& other) noexcept
        : list_(nodelist_ref(other.list_))
    {
    }
    nodelist_handle(nodelist_handle&& other) noexcept
        : list_(other.release())
    {
    }
    nodelist_handle& operator=(nodelist_handle other) noexcept
    {
        std::swap(list_, other.list_);
        return *this;
    }
    ~nodelist_handle() { nodelist_unref(list_); }

    // The held list (no reference added), or null.
    dom_nodelist* get() const noexcept { return list_; }
    dom_nodelist* operator->() const noexcept { return list_; }
    // Hands the reference on to the caller; the handle becomes empty.
    dom_nodelist* release() noexcept { return std::exchange(list_, nullptr); }
    // Releases the held reference and returns the slot for an out-parameter.
    dom_nodelist** out() noexcept
    {
        reset();
        return &list_;
    }
    // Releases the held reference; the handle becomes empty.
    void reset() noexcept { nodelist_unref(std::exchange(list_, nullptr)); }
    explicit operator bool() const noexcept { return list_ != nullptr; }

private:
    explicit nodelist_handle(dom_nodelist* list) noexcept
        : list_(list)
    {
    }
    dom_nodelist* list_ = nullptr;
};

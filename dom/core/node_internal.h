// Helpers shared by the node, document and character-data sources.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dom/document.h"
#include "dom/node.h"
#include "dom/string.h"

// The parent in the tree sense: an Attr's `parent` is its owner element,
// which does not hold it as a child.
inline node_record* node_tree_parent(const node_record* node)
{
    return node->type == ATTRIBUTE_NODE ? nullptr : node->parent;
}

// True when `node` sits in `parent`'s child list. A node being taken out of
// its parent still names it in `parent` while its removal events run, but
// has already left the list: it is no longer a child there, and nothing may
// unlink it again or link anything next to it.
inline bool node_is_linked_child(const node_record* node, const node_record* parent)
{
    return parent != nullptr && node->parent == parent && node->type != ATTRIBUTE_NODE
        && (node->previous != nullptr || parent->first_child == node);
}

// The parent whose child list holds `node`, or null (see node_is_linked_child).
inline node_record* node_linked_parent(const node_record* node)
{
    node_record* parent = node_tree_parent(node);
    return node_is_linked_child(node, parent) ? parent : nullptr;
}

// Takes `child` (a linked child) out of its parent: it joins its owner's
// pending list, leaves the sibling list, the removal events are fired
// (parent still recorded), its parent is cleared and DOMSubtreeModified is
// fired at the former parent. The event codes are ignored. A listener that
// inserts the child somewhere meanwhile keeps it there: the caller finds
// `child->parent` set and must not go on as if the child were detached.
void node_take_out_of_parent(node_record* child);

// Runs handler(operation, key, data, source, destination) for every user-data
// entry of `source` that has a handler.
void node_call_user_data_handlers(
    node_record* source, node_record* destination, dom_user_data_operation operation);

// The shared copy walk of cloneNode, importNode and adoptNode: the kind's
// copy of `source` and, if deep, of its whole subtree (appended through each
// copy's own appendChild), then the user-data handlers with `operation`.
// With `import`, an Attr copy is marked specified and copied deeply, and an
// EntityReference is never copied deeply. Iterative at any depth.
[[nodiscard]] dom_exception node_copy_tree(
    node_record* source, bool deep, dom_user_data_operation operation, bool import, node_record** result);

// --- Plain strings built in place ------------------------------------------
// A plain DOMString is one memory_alloc block: the record, then its bytes.
// The text code may move the bytes of a string it solely holds into a block
// of their own, to grow them in place; domstring_destroy frees that block
// too. Both blocks are freed with memory_free.

// A new plain string of `length` bytes (content to be written by the
// caller, the zero byte already set) with room for `capacity` bytes (at
// least length + 1) behind its record.
[[nodiscard]] dom_exception domstring_create_sized(
    std::size_t length, std::size_t capacity, DOMString** result);

// The writable bytes of a plain string the caller built or solely holds.
inline char* domstring_plain_bytes(DOMString* string)
{
    return string->payload.plain.bytes;
}

// True when a plain string's bytes sit in its record's own block.
inline bool domstring_bytes_inline(const DOMString* string)
{
    return string->payload.plain.bytes == reinterpret_cast<const char*>(string + 1);
}

// The largest byte length a DOMString can hold.
inline constexpr std::size_t domstring_max_length = UINT32_MAX - 1;

// The allocate-and-fill step shared by the node kinds' factories and copies.
#pragma once

#include <new>

#include "dom/node.h"

// Makes node records of the library's kinds. Their constructors and
// destructors are protected, so each kind that uses it names node_factory a
// friend. A record that cannot be filled is deleted again, and nothing is
// handed out.
struct node_factory {
    // A new `Kind` filled by node_initialise with the other arguments, from
    // `pool` (a document's node pool), or a block of its own when `pool` is null.
    template <typename Kind>
    [[nodiscard]] static dom_exception create(node_pool* pool, dom_document* document, dom_node_type type,
        DOMString* name, DOMString* value, DOMString* namespace_name, DOMString* prefix, Kind** result)
    {
        return make(
            pool,
            [&](Kind* node) {
                return node->node_initialise(document, type, name, value, namespace_name, prefix);
            },
            result);
    }

    // A new `Kind` (a block of its own) filled from `source` by node_copy_base;
    // the kind's own fields are left for the caller to copy.
    template <typename Kind, typename Result>
    [[nodiscard]] static dom_exception copy(const Kind& source, Result** result)
    {
        Kind* node = nullptr;
        const dom_exception code = make(
            nullptr, [&](Kind* fresh) { return fresh->node_copy_base(source); }, &node);
        if (code == NO_ERR)
            *result = node;
        return code;
    }

private:
    template <typename Kind, typename Fill>
    [[nodiscard]] static dom_exception make(node_pool* pool, Fill fill, Kind** result)
    {
        auto* node = new (pool, std::nothrow) Kind();
        if (node == nullptr)
            return OUT_OF_MEMORY_ERR;
        const dom_exception code = fill(node);
        if (code != NO_ERR) {
            delete node;
            return code;
        }
        *result = node;
        return NO_ERR;
    }
};

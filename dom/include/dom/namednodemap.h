// NamedNodeMap: a small live view over a set of nodes owned by another node
// (the only one the library builds shows an element's attributes). The map
// stores no copy of the set: every call reads the owner node, so the map
// shows changes made after it was created.
//
// Ownership: a map is created with count 1 for its receiver, who releases it
// with namednodemap_unref; the map holds one counted reference on its owner
// node, so the owner lives at least as long as the map. Nodes handed out by
// the map carry one reference for the caller.
#pragma once

#include <cstdint>
#include <utility>

#include "dom/exceptions.h"
#include "dom/node.h"
#include "dom/string.h"

// The NamedNodeMap record. Its virtual functions play the `map_ops` table
// (length, getNamedItem, setNamedItem, removeNamedItem, item,
// getNamedItemNS, setNamedItemNS, removeNamedItemNS, destroy, equal); a map
// kind overrides them all. The DOM operations of the map are these slots,
// each answering for the map's owner node.
class dom_namednodemap {
public:
    dom_document* owner_document; // not counted
    node_record* owner_node; // counted (the reference the creator gave)
    std::uint32_t refcount = 1;

    dom_namednodemap(const dom_namednodemap&) = delete;
    dom_namednodemap& operator=(const dom_namednodemap&) = delete;

    // Number of nodes in the set.
    [[nodiscard]] virtual dom_exception length(std::uint32_t* result) = 0;
    // The node named `name` (counted), or null.
    [[nodiscard]] virtual dom_exception getNamedItem(DOMString* name, node_record** result) = 0;
    // Adds `node` (HIERARCHY_REQUEST_ERR for a node the map cannot hold);
    // `*result` is the node it replaced (counted) or null.
    [[nodiscard]] virtual dom_exception setNamedItem(node_record* node, node_record** result) = 0;
    // Removes the node named `name` (NOT_FOUND_ERR when absent); `*result`
    // is the removed node (counted).
    [[nodiscard]] virtual dom_exception removeNamedItem(DOMString* name, node_record** result) = 0;
    // The node at `index` (counted); null at or beyond the length.
    [[nodiscard]] virtual dom_exception item(std::uint32_t index, node_record** result) = 0;
    // The NS forms of the three above, keyed by namespace and local name.
    [[nodiscard]] virtual dom_exception getNamedItemNS(
        DOMString* namespace_name, DOMString* local_name, node_record** result)
        = 0;
    [[nodiscard]] virtual dom_exception setNamedItemNS(node_record* node, node_record** result) = 0;
    [[nodiscard]] virtual dom_exception removeNamedItemNS(
        DOMString* namespace_name, DOMString* local_name, node_record** result)
        = 0;

    // Replaces the owner node pointer without touching reference counts.
    void set_owner(node_record* node) noexcept { owner_node = node; }

protected:
    dom_namednodemap(dom_document* document, node_record* node) noexcept
        : owner_document(document)
        , owner_node(node)
    {
    }
    virtual ~dom_namednodemap() = default;

    // map_ops destroy: releases what the map holds on its owner node.
    virtual void destroy_owner() noexcept = 0;
    // map_ops equal: whether maps of this kind over `a` and `b` show the same set.
    virtual bool equal_owners(const node_record* a, const node_record* b) const noexcept = 0;

    friend void namednodemap_unref(dom_namednodemap* map) noexcept;
    friend bool namednodemap_equal(const dom_namednodemap* a, const dom_namednodemap* b) noexcept;
};

// Adds one reference and returns `map` (null is ignored).
inline dom_namednodemap* namednodemap_ref(dom_namednodemap* map) noexcept
{
    if (map != nullptr)
        ++map->refcount;
    return map;
}

// Releases one reference (null is ignored); the last one releases the owner
// node and frees the map.
void namednodemap_unref(dom_namednodemap* map) noexcept;

// True when both maps are of the same kind and show the same set; two null
// maps are equal, one null map is not.
bool namednodemap_equal(const dom_namednodemap* a, const dom_namednodemap* b) noexcept;

// Holds one counted map reference (or none): copying adds a reference,
// destruction releases it, moving steals it.
class namednodemap_handle {
public:
    namednodemap_handle() noexcept = default;
    // Takes over the reference the caller holds on `map`.
    static namednodemap_handle adopt(dom_namednodemap* map) noexcept { return namednodemap_handle(map); }

    namednodemap_handle(const namednodemap_handle& other) noexcept
        : map_(namednodemap_ref(other.map_))
    {
    }
    namednodemap_handle(namednodemap_handle&& other) noexcept
        : map_(other.release())
    {
    }
    namednodemap_handle& operator=(namednodemap_handle other) noexcept
    {
        std::swap(map_, other.map_);
        return *this;
    }
    ~namednodemap_handle() { namednodemap_unref(map_); }

    // The held map (no reference added), or null.
    dom_namednodemap* get() const noexcept { return map_; }
    dom_namednodemap* operator->() const noexcept { return map_; }
    // Hands the reference on to the caller; the handle becomes empty.
    dom_namednodemap* release() noexcept { return std::exchange(map_, nullptr); }
    // Releases the held reference and returns the slot for an out-parameter.
    dom_namednodemap** out() noexcept
    {
        reset();
        return &map_;
    }
    // Releases the held reference; the handle becomes empty.
    void reset() noexcept { namednodemap_unref(std::exchange(map_, nullptr)); }
    explicit operator bool() const noexcept { return map_ != nullptr; }

private:
    explicit namednodemap_handle(dom_namednodemap* map) noexcept
        : map_(map)
    {
    }
    dom_namednodemap* map_ = nullptr;
};

// The live map over an element's attributes (the element attribute map
// operations) and the element's `attributes` slot that makes it.
#include <new>

#include "dom/attr.h"
#include "dom/element.h"
#include "dom/namednodemap.h"

// The map kind over an element's attribute ring: every call reads the ring.
class element_attribute_map final : public dom_namednodemap {
public:
    element_attribute_map(dom_document* document, dom_element* element) noexcept
        : dom_namednodemap(document, element)
    {
    }

    dom_exception length(std::uint32_t* result) override
    {
        *result = element()->attribute_count();
        return NO_ERR;
    }

    // The index refers to the ring as it stands at this call, so one kept across an attribute
    // change may name another attribute. The caller gets its own reference.
    dom_exception item(std::uint32_t index, node_record** result) override
    {
        *result = node_ref(element()->attribute_at(index));
        return NO_ERR;
    }

    dom_exception getNamedItem(DOMString* name, node_record** result) override
    {
        // A dom_attr** cannot stand in for a node_record**, so the lookup fills a typed local,
        // converted on assignment. The reference that comes with it passes to the caller.
        dom_attr* attr = nullptr;
        const dom_exception code = element()->getAttributeNode(name, &attr);
        *result = attr;
        return code;
    }

    dom_exception getNamedItemNS(
        DOMString* namespace_name, DOMString* local_name, node_record** result) override
    {
        dom_attr* attr = nullptr;
        const dom_exception code = element()->getAttributeNodeNS(namespace_name, local_name, &attr);
        *result = attr;
        return code;
    }

    dom_exception setNamedItem(node_record* node, node_record** result) override
    {
        // The type test must come before the static_cast, which checks nothing at run time; a null
        // node or an Element stops here with *result untouched.
        if (node == nullptr || node->type != ATTRIBUTE_NODE)
            return HIERARCHY_REQUEST_ERR;
        dom_attr* replaced = nullptr;
        const dom_exception code = element()->setAttributeNode(static_cast<dom_attr*>(node), &replaced);
        *result = replaced;
        return code;
    }

    dom_exception setNamedItemNS(node_record* node, node_record** result) override
    {
        if (node == nullptr || node->type != ATTRIBUTE_NODE)
            return HIERARCHY_REQUEST_ERR;
        dom_attr* replaced = nullptr;
        const dom_exception code = element()->setAttributeNodeNS(static_cast<dom_attr*>(node), &replaced);
        *result = replaced;
        return code;
    }

    // Works in two steps because removeAttribute hands back no node: the attribute is looked up
    // first, then removed by the same name.
    dom_exception removeNamedItem(DOMString* name, node_record** result) override
    {
        dom_attr* found = nullptr;
        dom_exception code = element()->getAttributeNode(name, &found);
        if (code != NO_ERR)
            return code;
        if (found == nullptr)
            return NOT_FOUND_ERR;
        // Owns the reference from the lookup, so the attribute outlives its removal from the
        // element; release passes that reference to the caller, and a failing removal drops it.
        node_handle<dom_attr> attr = node_handle<dom_attr>::adopt(found);
        code = element()->removeAttribute(name);
        if (code != NO_ERR)
            return code;
        *result = attr.release();
        return NO_ERR;
    }

    dom_exception removeNamedItemNS(
        DOMString* namespace_name, DOMString* local_name, node_record** result) override
    {
        dom_attr* found = nullptr;
        dom_exception code = element()->getAttributeNodeNS(namespace_name, local_name, &found);
        if (code != NO_ERR)
            return code;
        if (found == nullptr)
            return NOT_FOUND_ERR;
        node_handle<dom_attr> attr = node_handle<dom_attr>::adopt(found);
        code = element()->removeAttributeNS(namespace_name, local_name);
        if (code != NO_ERR)
            return code;
        *result = attr.release();
        return NO_ERR;
    }

protected:
    // Called by namednodemap_unref when the map's count reaches 0, before the map is deleted. If
    // this was the element's last reference, an element without a parent is destroyed too.
    void destroy_owner() noexcept override { node_unref(owner_node); }
    // Each attributes call makes a new map, so two maps are equal when they serve the same
    // element; namednodemap_equal has compared their kinds before.
    bool equal_owners(const node_record* a, const node_record* b) const noexcept override { return a == b; }

private:
    dom_element* element() const noexcept { return static_cast<dom_element*>(owner_node); }
};

dom_exception dom_element::attributes(dom_namednodemap** result)
{
    auto* map = new (std::nothrow) element_attribute_map(owner, this);
    // Tested before node_ref, so a failed allocation leaves the element's count unchanged.
    if (map == nullptr)
        return OUT_OF_MEMORY_ERR;
    node_ref(this); // the map's reference on its element
    *result = map;
    return NO_ERR;
}

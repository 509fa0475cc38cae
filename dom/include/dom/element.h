// The Element node kind: a node record with its attributes (a ring in
// insertion order), the choice of its ID attribute and the parsed tokens of
// its class attribute.
//
// Attribute lookup: an attribute stored with a namespace (setAttributeNS,
// setAttributeNodeNS) is found only by the NS forms, one stored without one
// only by the plain forms; names compare exactly (interned names by identity).
// setAttribute stores a name holding a colon whole.
//
// Every change fires its mutation events (DOMAttrModified, the tree-change
// events of the Attr and DOMSubtreeModified at the element). Everything that
// may run out of memory is prepared before the element changes, so an
// OUT_OF_MEMORY_ERR leaves the element as it was.
#pragma once

#include <cstdint>

#include "dom/exceptions.h"
#include "dom/node.h"
#include "dom/string.h"
#include "intern/intern.h"

class dom_attr;
class dom_nodelist;
class dom_namednodemap;
class element_attribute_index;

// The Element kind. Plays the Element `node_ops` table: the 43 node slots
// with attributes, hasAttributes, lookupPrefix, isDefaultNamespace and
// lookupNamespaceURI replaced, then the 22 Element slots below; and the
// Element `node_protected_ops`: destroy, copy and attributeValueHook.
class dom_element : public node_record {
public:
    // --- Fields -------------------------------------------------------------
    dom_attr* attr_ring = nullptr; // oldest attribute, or null when there is none
    DOMString* id_attr_namespace = nullptr; // counted or null: namespace of the chosen ID attribute
    DOMString* id_attr_name = nullptr; // counted or null (null: the document's "id")
    interned_string** class_names = nullptr; // class tokens in order (each counted), or null
    std::uint32_t class_count = 0;
    std::uint32_t attr_count = 0; // entries in the ring
    // A hash index of the ring by key, made once an element carries many
    // attributes (so that storing n attributes is not n^2 name comparisons);
    // null while the ring is short or when memory for it ran out.
    mutable element_attribute_index* attr_index = nullptr;

    // --- Element slots 43-64 ------------------------------------------------------
    // 1: the node name (counted).
    [[nodiscard]] virtual dom_exception tagName(DOMString** result);
    // 2: the value of the attribute named `name` without a namespace (counted), or null.
    [[nodiscard]] virtual dom_exception getAttribute(DOMString* name, DOMString** result);
    // 3: adds the attribute or replaces its value (it keeps its position).
    // INVALID_CHARACTER_ERR unless `name` is an XML Name.
    [[nodiscard]] virtual dom_exception setAttribute(DOMString* name, DOMString* value);
    // 4: removes the attribute; an absent one is success and fires nothing.
    [[nodiscard]] virtual dom_exception removeAttribute(DOMString* name);
    // 5: the Attr named `name` without a namespace (counted), or null.
    [[nodiscard]] virtual dom_exception getAttributeNode(DOMString* name, dom_attr** result);
    // 6: stores `attr` under its name without a namespace, removing the Attr
    // stored there before; `*result` is that Attr (counted) or null.
    // WRONG_DOCUMENT_ERR for an Attr of another document, INUSE_ATTRIBUTE_ERR
    // for one owned by another element.
    [[nodiscard]] virtual dom_exception setAttributeNode(dom_attr* attr, dom_attr** result);
    // 7: removes `attr` (NOT_FOUND_ERR unless it is this element's); `*result` is it (counted).
    [[nodiscard]] virtual dom_exception removeAttributeNode(dom_attr* attr, dom_attr** result);
    // 8: the live list of elements below this one named `name` ("*": all).
    [[nodiscard]] virtual dom_exception getElementsByTagName(DOMString* name, dom_nodelist** result);
    // 9: the value of the attribute (namespace, local name) (counted), or null.
    [[nodiscard]] virtual dom_exception getAttributeNS(
        DOMString* namespace_name, DOMString* local_name, DOMString** result);
    // 10: adds or replaces the attribute (namespace, local part of
    // `qualified_name`); the prefix is dropped. INVALID_CHARACTER_ERR,
    // NAMESPACE_ERR for a malformed or ill-placed name.
    [[nodiscard]] virtual dom_exception setAttributeNS(
        DOMString* namespace_name, DOMString* qualified_name, DOMString* value);
    // 11: removes the attribute (namespace, local name); absent: success.
    [[nodiscard]] virtual dom_exception removeAttributeNS(DOMString* namespace_name, DOMString* local_name);
    // 12: the Attr (namespace, local name) (counted), or null.
    [[nodiscard]] virtual dom_exception getAttributeNodeNS(
        DOMString* namespace_name, DOMString* local_name, dom_attr** result);
    // 13: setAttributeNode keyed by the Attr's namespace and local name.
    [[nodiscard]] virtual dom_exception setAttributeNodeNS(dom_attr* attr, dom_attr** result);
    // 14: the live list of elements below this one by namespace and local name ("*" matches any).
    [[nodiscard]] virtual dom_exception getElementsByTagNameNS(
        DOMString* namespace_name, DOMString* local_name, dom_nodelist** result);
    // 15, 16: whether the attribute exists.
    [[nodiscard]] virtual dom_exception hasAttribute(DOMString* name, bool* result);
    [[nodiscard]] virtual dom_exception hasAttributeNS(
        DOMString* namespace_name, DOMString* local_name, bool* result);
    // 17: always NOT_SUPPORTED_ERR.
    [[nodiscard]] virtual dom_exception schemaTypeInfo(void** result);
    // 18-20: marks the attribute as the element's ID attribute (is_id true:
    // it becomes the one getIdValue reads, the previous one loses its flag)
    // or clears its flag (is_id false). NOT_FOUND_ERR when absent.
    [[nodiscard]] virtual dom_exception setIdAttribute(DOMString* name, bool is_id);
    [[nodiscard]] virtual dom_exception setIdAttributeNS(
        DOMString* namespace_name, DOMString* local_name, bool is_id);
    // The Attr must be this element's (else NOT_FOUND_ERR); its key is the one it is stored under.
    [[nodiscard]] virtual dom_exception setIdAttributeNode(dom_attr* attr, bool is_id);
    // 21: the element's own array of class tokens and their number (null and
    // 0 without classes). The caller reads the array without freeing it and
    // receives one reference on each name, which it releases.
    [[nodiscard]] virtual dom_exception listClassNames(interned_string*** names, std::uint32_t* count);
    // 22: whether `name` is one of the class tokens (ignoring ASCII case when
    // the document is in a quirks mode).
    [[nodiscard]] virtual dom_exception containsClassName(interned_string* name, bool* result);

    // --- Node slots replaced ------------------------------------------------------
    // A new live map of the attributes (count 1; it holds a reference on the element).
    [[nodiscard]] dom_exception attributes(dom_namednodemap** result) override;
    // True when the element has an attribute.
    [[nodiscard]] dom_exception hasAttributes(bool* result) override;
    [[nodiscard]] dom_exception lookupPrefix(DOMString* namespace_name, DOMString** result) override;
    [[nodiscard]] dom_exception isDefaultNamespace(DOMString* namespace_name, bool* result) override;
    [[nodiscard]] dom_exception lookupNamespaceURI(DOMString* prefix, DOMString** result) override;

    // --- Outside the table ----------------------------------------------------------
    // A new element of `document` (count 1, on its pending list) named
    // `tag_name` (the local name when namespaced), with the namespace and
    // prefix given (each may be null). The caller has checked the name.
    [[nodiscard]] static dom_exception create(dom_document* document, DOMString* tag_name,
        DOMString* namespace_name, DOMString* prefix, dom_element** result);
    // The value of the attribute serving as the element's ID (counted): by
    // default the attribute "id" without a namespace; null when absent.
    [[nodiscard]] dom_exception getIdValue(DOMString** result);

    // --- Attribute ring (library internals) ------------------------------------------
    // The attribute stored under (namespace, name): with a null namespace only
    // attributes stored without one are candidates, otherwise only those
    // stored with an equal one. Null when there is none.
    dom_attr* find_attribute(const DOMString* namespace_name, const DOMString* name) const noexcept;
    // Number of attributes in the ring.
    std::uint32_t attribute_count() const noexcept { return attr_count; }
    // The attribute at `index` in ring order (0 = oldest), or null.
    dom_attr* attribute_at(std::uint32_t index) const noexcept;

protected:
    dom_element() = default;
    ~dom_element() override = default;

    // Fills a new record: node_initialise with ELEMENT_NODE and no value, no
    // attributes, default ID, no classes.
    [[nodiscard]] dom_exception element_initialise(
        dom_document* document, DOMString* tag_name, DOMString* namespace_name, DOMString* prefix);
    // Drops every attribute (each loses its owner element and is destroyed
    // unless referenced), the class list and the ID choice, then node_finalise.
    void element_finalise();

    // --- node_protected_ops ---------------------------------------------------------
    void destroy() override;
    // A new element with copies of the attributes (same keys, same order) and
    // of the class list; the ID choice is not copied.
    [[nodiscard]] dom_exception copy(node_record** result) override;
    // The text an Attr of this element stores when its value is set to
    // `value` (counted); the plain element stores `value` itself.
    [[nodiscard]] virtual dom_exception attributeValueHook(
        DOMString* attr_name, DOMString* value, DOMString** result);

private:
    friend class dom_attr;

    // Releases the entry's key, clears the class list when it is the class
    // entry, unlinks it from the ring and clears the Attr's owner element; the
    // caller then runs the Attr's try_destroy.
    void unlink_attribute(dom_attr* attr) noexcept;
    // Links `attr` at the end of the ring under (its name, `namespace_name`),
    // referencing the namespace, and makes this element its owner.
    void link_attribute(dom_attr* attr, DOMString* namespace_name) noexcept;
    // Links `attr` so that it becomes the attribute at `index` (at the end
    // when the ring is shorter).
    void link_attribute_at(dom_attr* attr, DOMString* namespace_name, std::uint32_t index) noexcept;
    // Position of `attr` (one of this element's) in ring order.
    std::uint32_t attribute_index(const dom_attr* attr) const noexcept;
    // The ring's hash index: adding, removing and dropping entries.
    void index_attribute(dom_attr* attr) const noexcept;
    void unindex_attribute(const dom_attr* attr) const noexcept;
    void drop_attribute_index() const noexcept;
    // True when (namespace, name) is the key of the class attribute.
    bool is_class_key(const DOMString* namespace_name, const DOMString* name) const noexcept;
    // Replaces the class list by `names` / `count` (taken over), releasing the old one.
    void install_class_list(interned_string** names, std::uint32_t count) noexcept;
    // Adds or replaces (no namespace or `namespace_name`, `name`) with `value`.
    [[nodiscard]] dom_exception set_attribute_common(
        DOMString* namespace_name, DOMString* name, DOMString* value);
    // Removes the attribute found under the key.
    [[nodiscard]] dom_exception remove_attribute_common(DOMString* namespace_name, DOMString* name);
    // setAttributeNode / setAttributeNodeNS with the key's namespace.
    [[nodiscard]] dom_exception set_attribute_node_common(
        dom_attr* attr, bool with_namespace, dom_attr** result);
    // DOMAttrModified (addition), the Attr's insertion events and
    // DOMSubtreeModified for `attr`, just linked; stops early (success) once
    // a listener has taken the Attr away.
    [[nodiscard]] dom_exception fire_addition_events(dom_attr* attr, DOMString* attr_name, DOMString* value);
    // Removes `attr` (an attribute of this element) with its events.
    [[nodiscard]] dom_exception detach_with_events(dom_attr* attr);
    // The shared rule of the setIdAttribute family for the attribute `found`.
    void set_id_common(dom_attr* found, bool is_id) noexcept;
    // Discards the class list.
    void clear_class_list() noexcept;
};

// Splits `value` at space characters (0x20 only) into interned tokens:
// `*names` receives an exactly sized array (null when there is no token) of
// counted names, released with class_list_free. OUT_OF_MEMORY_ERR leaves nothing.
[[nodiscard]] dom_exception class_list_build(
    const DOMString* value, interned_string*** names, std::uint32_t* count);

// Releases every name of a class list and frees its array (null is ignored).
void class_list_free(interned_string** names, std::uint32_t count) noexcept;

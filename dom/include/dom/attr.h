// The Attr node kind: one attribute of an element. Its name, namespace and
// prefix live in the node record; its string value lives in its children (a
// single Text node after every setValue), and it may instead hold a typed
// value (boolean, unsigned 16-bit or 32-bit integer), never both.
//
// The owner element is the record's `parent` field, but parentNode,
// previousSibling and nextSibling answer null for an Attr. While an element
// holds the Attr in its attribute ring, the ring (not the reference count)
// keeps it alive: an attached Attr may have count 0.
#pragma once

#include <cstdint>

#include "dom/exceptions.h"
#include "dom/node.h"
#include "dom/string.h"

class dom_element;
class dom_text;

// What an Attr holds.
enum dom_attr_value_kind : std::uint32_t {
    DOM_ATTR_UNSET = 0, // nothing set or read yet
    DOM_ATTR_STRING = 1, // text, in the children
    DOM_ATTR_BOOLEAN = 2, // a typed boolean
    DOM_ATTR_SHORT = 3, // a typed unsigned 16-bit value
    DOM_ATTR_INTEGER = 4, // a typed signed 32-bit value
};

// The membership of an Attr in its owner element's attribute ring: the
// ring links and the namespace of the key the attribute was stored under
// (the key's name is always the Attr's own `name`: the whole name for
// setAttribute and setAttributeNode, the local name for the NS forms). It
// lives inside the Attr (an Attr belongs to at most one element), so storing
// an attribute allocates no entry of its own. Only the element code touches it.
struct attr_entry {
    dom_attr* previous = nullptr; // ring links; a single entry links to itself
    dom_attr* next = nullptr;
    DOMString* namespace_ = nullptr; // counted while linked, or null (setAttributeNode stores none)
};

// The Attr kind. Plays the Attr `node_ops` table: the 43 node slots with
// nodeValue, cloneNode, lookupPrefix, isDefaultNamespace and
// lookupNamespaceURI replaced (setPrefix keeps the generic behaviour), then
// the Attr slots below; its protected copy is the Attr copy (destroy is the
// generic one: an Attr owns nothing beyond the node record).
class dom_attr : public node_record {
public:
    attr_entry entry; // ring membership, kept by the owner element

    // --- Attr slots 43-49 -------------------------------------------------------
    // 43: the node name (counted).
    [[nodiscard]] virtual dom_exception getName(DOMString** result);
    // 44: whether the attribute received its value explicitly.
    [[nodiscard]] virtual dom_exception specified(bool* result);
    // 45: the value: the text of the children (counted; "" without children
    // or for a typed value). NOT_SUPPORTED_ERR when a child is an EntityReference.
    [[nodiscard]] virtual dom_exception getValue(DOMString** result);
    // 46: replaces the children by one Text node holding the value (passed
    // through the owner element's attributeValueHook). Fires no event.
    // NO_MODIFICATION_ALLOWED_ERR when read-only, VALUE_KIND_MISMATCH_ERR for a typed Attr.
    [[nodiscard]] virtual dom_exception setValue(DOMString* value);
    // 47: the owner element (counted), or null.
    [[nodiscard]] virtual dom_exception ownerElement(dom_element** result);
    // 48: always NOT_SUPPORTED_ERR.
    [[nodiscard]] virtual dom_exception schemaTypeInfo(void** result);
    // 49: whether the attribute is its element's ID attribute.
    [[nodiscard]] virtual dom_exception isId(bool* result);

    // --- Node slots replaced ----------------------------------------------------
    // Answers as getValue.
    [[nodiscard]] dom_exception nodeValue(DOMString** result) override;
    // Always a deep clone (the value's Text children come along); the clone is specified.
    [[nodiscard]] dom_exception cloneNode(bool deep, node_record** result) override;
    // The owner element answers; without one: null / false.
    [[nodiscard]] dom_exception lookupPrefix(DOMString* namespace_name, DOMString** result) override;
    [[nodiscard]] dom_exception isDefaultNamespace(DOMString* namespace_name, bool* result) override;
    [[nodiscard]] dom_exception lookupNamespaceURI(DOMString* prefix, DOMString** result) override;

    // --- Outside the table ------------------------------------------------------
    // A new Attr of `document` (count 1, on the document's pending list) with
    // the given name, namespace and prefix (each referenced, may be null) and
    // no value.
    [[nodiscard]] static dom_exception create(dom_document* document, DOMString* name,
        DOMString* namespace_name, DOMString* prefix, bool specified, dom_attr** result);

    // The kind of value held.
    dom_attr_value_kind getValueKind() const noexcept { return value_kind_; }

    // Typed setters: an unset kind becomes the setter's kind, another kind is
    // VALUE_KIND_MISMATCH_ERR; an equal value changes nothing; otherwise the
    // value is stored and, with an owner element, DOMAttrModified
    // (MODIFICATION, no values, no name) fires at it and DOMSubtreeModified at
    // the Attr.
    [[nodiscard]] dom_exception setIntegerValue(std::int32_t value);
    [[nodiscard]] dom_exception setShortValue(std::uint16_t value);
    [[nodiscard]] dom_exception setBooleanValue(bool value);
    // Typed getters: VALUE_KIND_MISMATCH_ERR unless the Attr holds that kind.
    [[nodiscard]] dom_exception getIntegerValue(std::int32_t* result) const;
    [[nodiscard]] dom_exception getShortValue(std::uint16_t* result) const;
    [[nodiscard]] dom_exception getBooleanValue(bool* result) const;

    // Internal accessors: the ID flag (element ID operations), the specified
    // flag (document), and the read-only flag (node_is_readonly).
    void set_is_id(bool is_id) noexcept;
    void set_specified(bool specified) noexcept { specified_ = specified; }
    bool read_only() const noexcept { return read_only_; }
    void mark_read_only() noexcept { read_only_ = true; }

    // The two halves of setValue, so that the element can prepare everything
    // that may fail before it changes anything. prepare_value runs the
    // checks, the hook and makes the new Text node (`*text` receives it,
    // counted); commit_value cannot fail: it puts `text` (reference taken
    // over) in place of the current children.
    [[nodiscard]] dom_exception prepare_value(DOMString* value, dom_text** text);
    void commit_value(dom_text* text) noexcept;

protected:
    dom_attr() = default;
    ~dom_attr() override = default;
    friend struct node_factory;

    // A new Attr with the same names and value kind, flags copied (read-only cleared).
    [[nodiscard]] dom_exception copy(node_record** result) override;

private:
    // Common tail of the typed setters.
    [[nodiscard]] dom_exception typed_value_changed();

    dom_attr_value_kind value_kind_ = DOM_ATTR_UNSET;
    union {
        std::int32_t integer;
        std::uint16_t short_value;
        bool boolean;
    } typed_ = { 0 };
    bool specified_ = false;
    bool is_id_ = false;
    bool read_only_ = false;
};

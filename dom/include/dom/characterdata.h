// The node kinds that carry text or little else: the CharacterData family
// (Text, CDATASection, Comment), ProcessingInstruction, DocumentFragment and
// EntityReference.
//
// Offsets, counts and lengths of the CharacterData operations count
// characters (Unicode code points of the UTF-8 data), never bytes; offsets
// and counts arrive as signed 32-bit values. The data lives in the node's
// `value` field and must only be changed through the operations below
// (a Text node may grow its data in place while nothing else holds it).
#pragma once

#include <cstdint>

#include "dom/exceptions.h"
#include "dom/node.h"
#include "dom/string.h"

// CharacterData: the 43 node slots (textContent answers the data,
// setTextContent runs setData) and the CharacterData slots below. Comment
// uses this table as it is.
class dom_characterdata : public node_record {
public:
    // The data (counted), or null.
    [[nodiscard]] virtual dom_exception data(DOMString** result);
    // Replaces the data (fires DOMCharacterDataModified, DOMSubtreeModified at the parent).
    [[nodiscard]] virtual dom_exception setData(DOMString* data);
    // Number of characters; 0 for null data.
    [[nodiscard]] virtual dom_exception length(std::uint32_t* result);
    // The characters from `offset` to offset + count (limited to the length).
    [[nodiscard]] virtual dom_exception substringData(std::int32_t offset, std::int32_t count, DOMString** result);
    // Appends `arg` to the data.
    [[nodiscard]] virtual dom_exception appendData(DOMString* arg);
    // Inserts `arg` before the character at `offset`.
    [[nodiscard]] virtual dom_exception insertData(std::int32_t offset, DOMString* arg);
    // Removes the characters from `offset` to offset + count (limited to the length).
    [[nodiscard]] virtual dom_exception deleteData(std::int32_t offset, std::int32_t count);
    // Replaces the characters from `offset` to offset + count by `arg`.
    [[nodiscard]] virtual dom_exception replaceData(std::int32_t offset, std::int32_t count, DOMString* arg);

    // Node slots replaced.
    [[nodiscard]] dom_exception setNodeValue(DOMString* value) override;
    [[nodiscard]] dom_exception textContent(DOMString** result) override;
    [[nodiscard]] dom_exception setTextContent(DOMString* content) override;

protected:
    dom_characterdata() = default;
    ~dom_characterdata() override = default;

    // Stores `new_data` (one reference taken over from the caller) as the
    // data, releasing the old one, and forgets any in-place capacity.
    void store_data(DOMString* new_data) noexcept;

    // The common tail of every change: DOMCharacterDataModified, then the
    // store, then DOMSubtreeModified at the parent. Takes over `new_data`.
    [[nodiscard]] dom_exception change_data(DOMString* new_data);

private:
    // Grows the data in place when this node holds the only reference to a
    // plain string it grew itself; false when that is not possible.
    [[nodiscard]] bool append_in_place(const DOMString* arg, dom_exception* code);

    // Capacity of the byte block of `value` while it is the string this node
    // grew in place (`grown_value`); anything else counts as exactly full.
    DOMString* grown_value_ = nullptr;
    std::uint32_t grown_capacity_ = 0;
};

// Text: the CharacterData table plus the Text slots below (CDATASection
// shares this table).
class dom_text : public dom_characterdata {
public:
    bool content_whitespace_flag = false; // copied by clones, set by nothing

    // Splits the node at `offset`: the tail moves into a new node of the same
    // kind inserted after this one (when this node has a parent).
    [[nodiscard]] virtual dom_exception splitText(std::int32_t offset, dom_text** result);
    [[nodiscard]] virtual dom_exception isElementContentWhitespace(bool* result);
    // The data of the logically adjacent Text nodes and this one, in document order.
    [[nodiscard]] virtual dom_exception wholeText(DOMString** result);
    // Removes the logically adjacent Text nodes and sets this node's data to
    // `content`; the result is this node.
    [[nodiscard]] virtual dom_exception replaceWholeText(DOMString* content, dom_text** result);

    // A new Text node of `document` named `name` holding `data` (count 1, pending).
    [[nodiscard]] static dom_exception create(dom_document* document, DOMString* name, DOMString* data,
                                              dom_text** result);

protected:
    dom_text() = default;
    ~dom_text() override = default;
    friend struct node_factory;
    [[nodiscard]] dom_exception copy(node_record** result) override;
    // A new node of this node's kind (Text or CDATASection) of the same owner.
    [[nodiscard]] virtual dom_exception create_same_kind(DOMString* name, DOMString* data, dom_text** result);
};

// CDATASection: as Text, with its own type and protected operations.
class dom_cdata_section : public dom_text {
public:
    [[nodiscard]] static dom_exception create(dom_document* document, DOMString* name, DOMString* data,
                                              dom_cdata_section** result);

protected:
    dom_cdata_section() = default;
    ~dom_cdata_section() override = default;
    friend struct node_factory;
    [[nodiscard]] dom_exception copy(node_record** result) override;
    [[nodiscard]] dom_exception create_same_kind(DOMString* name, DOMString* data, dom_text** result) override;
};

// Comment: the CharacterData table.
class dom_comment : public dom_characterdata {
public:
    [[nodiscard]] static dom_exception create(dom_document* document, DOMString* name, DOMString* data,
                                              dom_comment** result);

protected:
    dom_comment() = default;
    ~dom_comment() override = default;
    friend struct node_factory;
    [[nodiscard]] dom_exception copy(node_record** result) override;
};

// ProcessingInstruction: the generic node slots; the target is the node
// name and the data the node value.
class dom_processing_instruction : public node_record {
public:
    [[nodiscard]] static dom_exception create(dom_document* document, DOMString* target, DOMString* data,
                                              dom_processing_instruction** result);

protected:
    dom_processing_instruction() = default;
    ~dom_processing_instruction() override = default;
    friend struct node_factory;
    [[nodiscard]] dom_exception copy(node_record** result) override;
};

// DocumentFragment: the generic node slots. Inserting it inserts its children.
class dom_document_fragment : public node_record {
public:
    [[nodiscard]] static dom_exception create(dom_document* document, DOMString* name, DOMString* value,
                                              dom_document_fragment** result);

protected:
    dom_document_fragment() = default;
    ~dom_document_fragment() override = default;
    friend struct node_factory;
    [[nodiscard]] dom_exception copy(node_record** result) override;
};

// EntityReference: the generic node slots; read-only, and so is everything below it.
class dom_entity_reference : public node_record {
public:
    // The textual representation of the reference: always NOT_SUPPORTED_ERR.
    [[nodiscard]] dom_exception get_textual_representation(DOMString** result);

    [[nodiscard]] static dom_exception create(dom_document* document, DOMString* name, DOMString* value,
                                              dom_entity_reference** result);

protected:
    dom_entity_reference() = default;
    ~dom_entity_reference() override = default;
    friend struct node_factory;
    void destroy() override;
    [[nodiscard]] dom_exception copy(node_record** result) override;
};

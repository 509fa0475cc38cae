// The Document (root and node factory of a tree), the DocumentType and the
// DOMImplementation functions.
//
// A document is created with count 1 by createDocument. Its nodes hold no
// counted reference to it (node lists do); when its count falls to 0 it is
// finalised, and it is freed once its pending list (the nodes outside any
// tree that are still referenced) is empty as well.
#pragma once

#include <cstdint>

#include "dom/event_target.h"
#include "dom/exceptions.h"
#include "dom/node.h"
#include "dom/string.h"

class dom_document_type;
class dom_element;
class dom_attr;
class dom_text;
class dom_comment;
class dom_cdata_section;
class dom_processing_instruction;
class dom_document_fragment;
class dom_entity_reference;
class dom_nodelist;

// The kinds of live node list (the document keeps one of each set of
// parameters and hands it out again).
enum dom_nodelist_kind : std::uint32_t {
    LIST_CHILDREN = 0,
    LIST_BY_NAME = 1,
    LIST_BY_NAMESPACE = 2,
    LIST_BY_NAME_CASELESS = 3,
    LIST_BY_NAMESPACE_CASELESS = 4,
};

// Document kinds of createDocument: HTML is its own library (refused here);
// every other value makes the generic Document.
enum dom_document_kind : std::uint32_t {
    DOM_IMPLEMENTATION_CORE = 0,
    DOM_IMPLEMENTATION_XML = 1,
    DOM_IMPLEMENTATION_HTML = 2,
};

// Quirks mode values (stored and returned unchanged by the document).
enum dom_quirks_mode : std::uint32_t {
    DOM_QUIRKS_MODE_NONE = 0,
    DOM_QUIRKS_MODE_LIMITED = 1,
    DOM_QUIRKS_MODE_FULL = 2,
};

// Index of a mutation event name in dom_document::mutation_names.
enum dom_mutation_name : std::uint32_t {
    MUTATION_NODE_INSERTED = 0,                // "DOMNodeInserted"
    MUTATION_NODE_REMOVED = 1,                 // "DOMNodeRemoved"
    MUTATION_NODE_INSERTED_INTO_DOCUMENT = 2,  // "DOMNodeInsertedIntoDocument"
    MUTATION_NODE_REMOVED_FROM_DOCUMENT = 3,   // "DOMNodeRemovedFromDocument"
    MUTATION_ATTR_MODIFIED = 4,                // "DOMAttrModified"
    MUTATION_CHARACTER_DATA_MODIFIED = 5,      // "DOMCharacterDataModified"
    MUTATION_SUBTREE_MODIFIED = 6,             // "DOMSubtreeModified"
    MUTATION_NAME_COUNT = 7,
};

class document_id_index;

// Owns a document's getElementById index; the index is built, used and freed
// in document_elements.cpp (the destructor frees it with the document).
class document_id_index_holder {
public:
    document_id_index_holder() = default;
    document_id_index_holder(const document_id_index_holder&) = delete;
    document_id_index_holder& operator=(const document_id_index_holder&) = delete;
    ~document_id_index_holder();

    document_id_index* index = nullptr; // null until the first lookup
};

// One entry of the document's list of live node lists (holds no count).
struct document_node_list_entry {
    dom_nodelist* list;
    document_node_list_entry* next;
    document_node_list_entry* previous;
};

// The generic Document. Plays the Document `node_ops` table: the 43 node
// slots (textContent answers null, setTextContent does nothing) and slots
// 43-75 below; its protected destroy is the document destroy and its copy
// is NOT_SUPPORTED_ERR.
class dom_document : public node_record {
public:
    // --- Fields -------------------------------------------------------------
    document_node_list_entry* node_lists = nullptr; // newest first
    DOMString* document_uri = nullptr;              // counted or null
    pending_link pending_list;                      // detached, still living nodes
    DOMString* id_name = nullptr;                   // interned "id"
    DOMString* class_name = nullptr;                // interned "class"
    DOMString* script_name = nullptr;               // interned "script"
    event_support events;                           // action lookup, kind names
    std::uint32_t quirks = DOM_QUIRKS_MODE_NONE;
    DOMString* empty_name = nullptr;                        // interned ""
    DOMString* mutation_names[MUTATION_NAME_COUNT] = {};    // interned, dom_mutation_name order
    // Live EntityReference nodes of this document: while there are none, no
    // node can lie below one, so the read-only test needs no ancestor walk.
    std::uint32_t entity_reference_count = 0;
    // Counts the changes of this document's tree, attributes and character
    // data (document_note_change). Node lists and the getElementById index
    // remember the count they were computed at and trust their cached
    // answers only while it is unchanged.
    std::uint64_t modification_count = 0;
    // Blocks of this document's Elements, Attrs, Texts and CDATA sections,
    // or null when each is allocated on its own (see use_node_pool).
    node_pool* node_pool_ = nullptr;
    // The getElementById index (document_elements.cpp), built on first use.
    document_id_index_holder id_index;
    // The names of the nameless node kinds ("#text", "#comment",
    // "#cdata-section", "#document-fragment"), made on first use and shared
    // by every such node, so a new node costs no name string of its own.
    DOMString* text_name = nullptr;
    DOMString* comment_name = nullptr;
    DOMString* cdata_section_name = nullptr;
    DOMString* document_fragment_name = nullptr;

    // --- Node slots replaced --------------------------------------------------
    [[nodiscard]] dom_exception textContent(DOMString** result) override;
    [[nodiscard]] dom_exception setTextContent(DOMString* content) override;

    // --- Document slots 43-75 ---------------------------------------------------
    // 43: the first DocumentType child (counted), or null.
    [[nodiscard]] virtual dom_exception doctype(dom_document_type** result);
    // 44: the DOMImplementation handle, the constant text "arbolt" (not counted).
    [[nodiscard]] virtual dom_exception implementation(const char** result);
    // 45: the first Element child (counted), or null.
    [[nodiscard]] virtual dom_exception documentElement(dom_element** result);
    // 46: a new Element named `tag_name` (INVALID_CHARACTER_ERR unless an XML Name).
    [[nodiscard]] virtual dom_exception createElement(DOMString* tag_name, dom_element** result);
    // 47: a new empty DocumentFragment.
    [[nodiscard]] virtual dom_exception createDocumentFragment(dom_document_fragment** result);
    // 48: a new Text node holding `data` (null data: none).
    [[nodiscard]] virtual dom_exception createTextNode(DOMString* data, dom_text** result);
    // 49: a new Comment holding `data`.
    [[nodiscard]] virtual dom_exception createComment(DOMString* data, dom_comment** result);
    // 50: a new CDATASection holding `data`.
    [[nodiscard]] virtual dom_exception createCDATASection(DOMString* data, dom_cdata_section** result);
    // 51: a new ProcessingInstruction (INVALID_CHARACTER_ERR unless `target` is an XML Name).
    [[nodiscard]] virtual dom_exception createProcessingInstruction(DOMString* target, DOMString* data,
                                                                    dom_processing_instruction** result);
    // 52: a new specified Attr named `name` (INVALID_CHARACTER_ERR unless an XML Name).
    [[nodiscard]] virtual dom_exception createAttribute(DOMString* name, dom_attr** result);
    // 53: a new EntityReference (INVALID_CHARACTER_ERR unless `name` is an XML Name).
    [[nodiscard]] virtual dom_exception createEntityReference(DOMString* name, dom_entity_reference** result);
    // 54: the live list of elements named `tag_name` ("*": all) below the document.
    [[nodiscard]] virtual dom_exception getElementsByTagName(DOMString* tag_name, dom_nodelist** result);
    // 55: a copy of `node` (and, if deep, its subtree) belonging to this document.
    [[nodiscard]] virtual dom_exception importNode(node_record* node, bool deep, node_record** result);
    // 56: a new Element from a namespace and a qualified name.
    [[nodiscard]] virtual dom_exception createElementNS(DOMString* namespace_name, DOMString* qualified_name,
                                                        dom_element** result);
    // 57: a new specified Attr from a namespace and a qualified name.
    [[nodiscard]] virtual dom_exception createAttributeNS(DOMString* namespace_name, DOMString* qualified_name,
                                                          dom_attr** result);
    // 58: the live list of elements by namespace and local name ("*" matches any).
    [[nodiscard]] virtual dom_exception getElementsByTagNameNS(DOMString* namespace_name, DOMString* local_name,
                                                               dom_nodelist** result);
    // 59: the first element (document order) below the document element
    // included whose ID value equals `id`, or null.
    [[nodiscard]] virtual dom_exception getElementById(DOMString* id, dom_element** result);
    // 60-67: NOT_SUPPORTED_ERR.
    [[nodiscard]] virtual dom_exception inputEncoding(DOMString** result);
    [[nodiscard]] virtual dom_exception xmlEncoding(DOMString** result);
    [[nodiscard]] virtual dom_exception xmlStandalone(bool* result);
    [[nodiscard]] virtual dom_exception setXmlStandalone(bool standalone);
    [[nodiscard]] virtual dom_exception xmlVersion(DOMString** result);
    [[nodiscard]] virtual dom_exception setXmlVersion(DOMString* version);
    [[nodiscard]] virtual dom_exception strictErrorChecking(bool* result);
    [[nodiscard]] virtual dom_exception setStrictErrorChecking(bool strict);
    // 68: `document_uri` (counted) or null.
    [[nodiscard]] virtual dom_exception documentURI(DOMString** result);
    // 69: replaces `document_uri`.
    [[nodiscard]] virtual dom_exception setDocumentURI(DOMString* uri);
    // 70: a deep copy of `node` that replaces it (the source leaves its parent);
    // null for Text, CDATASection, Comment, ProcessingInstruction, Entity, Notation.
    [[nodiscard]] virtual dom_exception adoptNode(node_record* node, node_record** result);
    // 71-73: NOT_SUPPORTED_ERR.
    [[nodiscard]] virtual dom_exception domConfig(void** result);
    [[nodiscard]] virtual dom_exception normalizeDocument();
    [[nodiscard]] virtual dom_exception renameNode(node_record* node, DOMString* namespace_name,
                                                   DOMString* qualified_name, node_record** result);
    // 74, 75: the stored quirks mode.
    [[nodiscard]] virtual dom_exception getQuirksMode(dom_quirks_mode* result);
    [[nodiscard]] virtual dom_exception setQuirksMode(dom_quirks_mode mode);

    // --- Library internals ---------------------------------------------------------
    // Allocates and initialises a generic document (count 1).
    [[nodiscard]] static dom_exception document_create(dom_default_action_lookup lookup, void* lookup_context,
                                                       dom_document** result);
    // Fills a new document record: "#document", its own owner, an empty
    // pending list, the interned names, the event support block.
    [[nodiscard]] dom_exception document_initialise(dom_default_action_lookup lookup, void* lookup_context);
    // Destroys the document when its count is 0 and it has no parent (called
    // when one of its pending nodes is finalised).
    void document_destroy_if_unreferenced();
    // From now on the document's new Elements, Attrs, Texts and CDATA
    // sections are carved out of a pool freed with the document (the XML
    // builder asks for it: a parsed tree is many small nodes made in one go).
    // Destroying such a node works as before; its block is reused by the
    // pool. OUT_OF_MEMORY_ERR leaves the document as it was.
    [[nodiscard]] dom_exception use_node_pool();
    // Copies `node` for importNode/adoptNode; `operation` is NODE_IMPORTED or NODE_ADOPTED.
    [[nodiscard]] dom_exception document_copy_node(node_record* node, bool deep, dom_user_data_operation operation,
                                                   node_record** result);

protected:
    dom_document() = default;
    ~dom_document() override = default;

    // Finalises the document (once) and frees it when no pending node is left.
    void destroy() override;
    // NOT_SUPPORTED_ERR: a document cannot be copied.
    [[nodiscard]] dom_exception copy(node_record** result) override;

private:
    // Releases the interned names and the event support block.
    void document_release_names();

    bool finalised_ = false;  // node part torn down; waits for the pending list
    bool destroying_ = false; // destroy() is running (re-entry does nothing)
};

// The DocumentType node kind. Plays the DocumentType `node_ops` table: the
// 43 node slots (textContent answers null, setTextContent does nothing) and
// slots 43-48 below. Made by createDocumentType with no owner; appending it
// to a document makes it the document's.
class dom_document_type : public node_record {
public:
    DOMString* public_id = nullptr; // counted or null
    DOMString* system_id = nullptr; // counted or null

    [[nodiscard]] dom_exception textContent(DOMString** result) override;
    [[nodiscard]] dom_exception setTextContent(DOMString* content) override;

    // 43: the DocumentType `name` attribute: the node's own nodeName.
    [[nodiscard]] virtual dom_exception getName(DOMString** result);
    // 44, 45: NOT_SUPPORTED_ERR.
    [[nodiscard]] virtual dom_exception entities(dom_namednodemap** result);
    [[nodiscard]] virtual dom_exception notations(dom_namednodemap** result);
    // 46, 47: the identifiers (counted) or null.
    [[nodiscard]] virtual dom_exception publicId(DOMString** result);
    [[nodiscard]] virtual dom_exception systemId(DOMString** result);
    // 48: NOT_SUPPORTED_ERR.
    [[nodiscard]] virtual dom_exception internalSubset(DOMString** result);

    // Allocates a DocumentType from its parts (count 1, no owner).
    [[nodiscard]] static dom_exception create(DOMString* local_name, DOMString* prefix, DOMString* public_id,
                                              DOMString* system_id, dom_document_type** result);

protected:
    dom_document_type() = default;
    ~dom_document_type() override = default;

    void destroy() override;
    // NOT_SUPPORTED_ERR.
    [[nodiscard]] dom_exception copy(node_record** result) override;
};

// --- DOMImplementation -------------------------------------------------------------

// Creates a document of `kind` (DOM_IMPLEMENTATION_HTML: NOT_SUPPORTED_ERR),
// with `doctype` appended when given and a document element made with
// createElementNS when `qualified_name` is given. Texts are zero-terminated
// UTF-8 or null. The result has count 1.
[[nodiscard]] dom_exception createDocument(std::uint32_t kind, const char* namespace_name,
                                           const char* qualified_name, dom_document_type* doctype,
                                           dom_default_action_lookup lookup, void* lookup_context,
                                           dom_document** result);

// Creates a DocumentType (count 1, no owner) from zero-terminated texts; a
// null qualified name is INVALID_CHARACTER_ERR.
[[nodiscard]] dom_exception createDocumentType(const char* qualified_name, const char* public_id,
                                               const char* system_id, dom_document_type** result);

// Always false, with NOT_SUPPORTED_ERR.
[[nodiscard]] dom_exception hasFeature(const char* feature, const char* version, bool* result);

// --- Provided with the Element, Attr and NodeList kinds (document_elements.cpp) ----------

// The document's live node list for these parameters: an existing one with
// one more reference, or a new one (count 1) linked into `node_lists`.
[[nodiscard]] dom_exception document_get_node_list(dom_document* document, dom_nodelist_kind kind,
                                                   node_record* root, DOMString* name, DOMString* namespace_name,
                                                   DOMString* local_name, dom_nodelist** result);

// Unlinks the list's entry from the document's `node_lists` and frees it.
void document_forget_node_list(dom_document* document, dom_nodelist* list);

// Records that the tree, an attribute or character data of `document` changed
// (null is ignored): every cached node-list position and the ID index of the
// document become stale. Every change of the tree, of an Attr (its value,
// children or ID flag) or of character data calls it.
inline void document_note_change(dom_document* document) noexcept
{
    if (document != nullptr)
        ++document->modification_count;
}

// The read-only rule of an Attr (its own flag).
bool attr_node_is_readonly(const node_record* attr);

// Marks an Attr copy made by importNode/adoptNode as specified.
void attr_node_mark_specified(node_record* attr);

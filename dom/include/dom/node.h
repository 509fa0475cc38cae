// The node record that heads every DOM node, the generic Node operations,
// reference counting and the RAII handle for node references.
//
// Ownership rules:
// - Every operation that hands out a node or a string through an
//   out-parameter hands out one counted reference, which the receiver
//   releases (node_unref, domstring_unref) or keeps in a node_handle /
//   domstring_handle. Null results carry no reference.
// - The tree holds no counted references: a child linked under a parent
//   usually has refcount 0 and lives because it is in the tree. `owner` is
//   not counted either.
// - A node outside any tree that is still referenced waits on its owner
//   document's pending list; the document is freed only when that list is
//   empty. A release that leaves a detached node with count 0 destroys it and
//   its whole unreferenced subtree, without recursion on the machine stack.
//
// Every operation returns a dom_exception (NO_ERR on success).
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>

#include "dom/event_target.h"
#include "dom/exceptions.h"
#include "dom/string.h"

class node_record;
class node_pool;
class dom_document;
class dom_document_type;
class dom_element;
class dom_attr;
class dom_nodelist;
class dom_namednodemap;
class dom_event;
class dom_event_listener;

// Node type codes of the DOM standard.
enum dom_node_type : std::uint32_t {
    ELEMENT_NODE = 1,
    ATTRIBUTE_NODE = 2,
    TEXT_NODE = 3,
    CDATA_SECTION_NODE = 4,
    ENTITY_REFERENCE_NODE = 5,
    ENTITY_NODE = 6,
    PROCESSING_INSTRUCTION_NODE = 7,
    COMMENT_NODE = 8,
    DOCUMENT_NODE = 9,
    DOCUMENT_TYPE_NODE = 10,
    DOCUMENT_FRAGMENT_NODE = 11,
    NOTATION_NODE = 12,
};

// UserDataHandler operation codes of the DOM standard.
enum dom_user_data_operation : std::uint32_t {
    NODE_CLONED = 1,
    NODE_IMPORTED = 2,
    NODE_DELETED = 3,
    NODE_RENAMED = 4,
    NODE_ADOPTED = 5,
};

// A user-data handler: called as handler(operation, key, data, source, destination);
// source and destination are null for NODE_DELETED.
using dom_user_data_handler = void (*)(dom_user_data_operation operation, DOMString* key, void* data,
                                       node_record* source, node_record* destination);

// One setUserData registration of a node (the node's list is newest first).
struct user_data_entry {
    DOMString* key;                // counted
    void* data;                    // opaque, never touched by the library
    dom_user_data_handler handler; // or null
    user_data_entry* next;
    user_data_entry* previous;
};

// Membership link of a document's pending list (and the list head itself).
// A link that is on no list points to itself in both directions.
struct pending_link {
    pending_link* next = this;
    pending_link* previous = this;

    pending_link() = default;
    pending_link(const pending_link&) = delete;
    pending_link& operator=(const pending_link&) = delete;

    // True while linked into a list (or, for a list head, while the list is not empty).
    bool linked() const noexcept { return next != this; }
    // Links this entry right after `head`.
    void link_after(pending_link* head) noexcept
    {
        next = head->next;
        previous = head;
        head->next->previous = this;
        head->next = this;
    }
    // Takes this entry off its list (nothing when on none).
    void unlink() noexcept
    {
        previous->next = next;
        next->previous = previous;
        next = previous = this;
    }
};

// The head of every DOM node. Its virtual functions play the `node_ops`
// table (slots 0 to 42, in order) and, in the protected section, the
// `node_protected_ops` table (destroy, copy). Generic code always calls
// through the virtual functions, so a kind's override applies everywhere.
class node_record {
public:
    // --- Fields -------------------------------------------------------------
    // Public because the node kinds of the library (elements, attributes,
    // events) work on them directly; outside the library use the operations.
    std::uint32_t refcount = 1;      // references held outside the tree
    dom_node_type type = ELEMENT_NODE;
    DOMString* name = nullptr;       // counted; the local name for a namespaced Element or Attr
    DOMString* value = nullptr;      // counted or null
    DOMString* namespace_ = nullptr; // counted or null (`namespace` is a keyword)
    DOMString* prefix_ = nullptr;    // counted or null (`prefix` is the slot 27 operation)
    node_record* parent = nullptr;   // for an Attr: its owner element
    node_record* first_child = nullptr;
    node_record* last_child = nullptr;
    node_record* previous = nullptr;
    node_record* next = nullptr;
    dom_document* owner = nullptr;       // not counted; a Document is its own owner
    user_data_entry* user_data = nullptr; // newest first
    pending_link pending;                 // membership of owner->pending_list
    event_target_data listeners;          // owned by the event code

    node_record(const node_record&) = delete;
    node_record& operator=(const node_record&) = delete;

    // Node records are allocated with a header naming the pool they come
    // from (dom/core/node_pool.h): a block of their own by default, or a
    // block of a document's node pool with `new (pool, std::nothrow)`.
    static void* operator new(std::size_t size);
    static void* operator new(std::size_t size, const std::nothrow_t&) noexcept;
    static void* operator new(std::size_t size, node_pool* pool, const std::nothrow_t&) noexcept;
    static void operator delete(void* block, std::size_t size) noexcept;
    static void operator delete(void* block, const std::nothrow_t&) noexcept;
    static void operator delete(void* block, node_pool* pool, const std::nothrow_t&) noexcept;

    // --- node_ops slots 0-4: event target (dom/events) ------------------------
    // Registers `listener` for `type` (a registration equal in type, listener
    // and capture is not added twice).
    [[nodiscard]] virtual dom_exception addEventListener(DOMString* type, dom_event_listener* listener,
                                                         bool use_capture);
    // Removes the registration equal in type, listener and capture, if any.
    [[nodiscard]] virtual dom_exception removeEventListener(DOMString* type, dom_event_listener* listener,
                                                            bool use_capture);
    // Dispatches `event` at this node; `*result` is false when a listener
    // prevented the default action.
    [[nodiscard]] virtual dom_exception dispatchEvent(dom_event* event, bool* result);
    // Always NOT_SUPPORTED_ERR.
    [[nodiscard]] virtual dom_exception addEventListenerNS(DOMString* namespace_name, DOMString* type,
                                                           dom_event_listener* listener, bool use_capture);
    // Always NOT_SUPPORTED_ERR.
    [[nodiscard]] virtual dom_exception removeEventListenerNS(DOMString* namespace_name, DOMString* type,
                                                              dom_event_listener* listener, bool use_capture);

    // --- slot 5 ---------------------------------------------------------------
    // Destroys the node when it has no parent and count 0; with a count it
    // joins its owner's pending list. Nothing when it has a parent. Cannot fail.
    virtual void try_destroy();

    // --- slots 6-42: the DOM Level 3 Node interface -----------------------------
    // "prefix:name" as a new string with a prefix, else `name` itself.
    [[nodiscard]] virtual dom_exception nodeName(DOMString** result);
    // `value` (counted) or null.
    [[nodiscard]] virtual dom_exception nodeValue(DOMString** result);
    // Replaces `value` for the kinds that carry one; ignored for Document,
    // DocumentFragment, DocumentType, Element, Entity, EntityReference, Notation.
    [[nodiscard]] virtual dom_exception setNodeValue(DOMString* value);
    // `type`.
    [[nodiscard]] virtual dom_exception nodeType(dom_node_type* result);
    // `parent` (counted); null for an Attr.
    [[nodiscard]] virtual dom_exception parentNode(node_record** result);
    // The live list of children (NOT_SUPPORTED_ERR without an owner document).
    [[nodiscard]] virtual dom_exception childNodes(dom_nodelist** result);
    [[nodiscard]] virtual dom_exception firstChild(node_record** result);
    [[nodiscard]] virtual dom_exception lastChild(node_record** result);
    // `previous` (counted); null for an Attr.
    [[nodiscard]] virtual dom_exception previousSibling(node_record** result);
    // `next` (counted); null for an Attr.
    [[nodiscard]] virtual dom_exception nextSibling(node_record** result);
    // Null for every kind but Element.
    [[nodiscard]] virtual dom_exception attributes(dom_namednodemap** result);
    // `owner` (counted); null for a Document.
    [[nodiscard]] virtual dom_exception ownerDocument(dom_document** result);
    // Inserts `new_child` (a DocumentFragment: its children) before
    // `ref_child`, or at the end when that is null; `*result` is the new child.
    [[nodiscard]] virtual dom_exception insertBefore(node_record* new_child, node_record* ref_child,
                                                     node_record** result);
    // Puts `new_child` in the place of `old_child`; `*result` is the old child.
    [[nodiscard]] virtual dom_exception replaceChild(node_record* new_child, node_record* old_child,
                                                     node_record** result);
    // Takes `old_child` out of this node; `*result` is the old child.
    [[nodiscard]] virtual dom_exception removeChild(node_record* old_child, node_record** result);
    // insertBefore(new_child, null) through this node's own insertBefore.
    [[nodiscard]] virtual dom_exception appendChild(node_record* new_child, node_record** result);
    [[nodiscard]] virtual dom_exception hasChildNodes(bool* result);
    // A copy outside any tree, on the owner's pending list, with count 1; deep
    // copies the subtree too. User data and listeners are not copied.
    [[nodiscard]] virtual dom_exception cloneNode(bool deep, node_record** result);
    // Merges adjacent Text children, in the whole subtree.
    [[nodiscard]] virtual dom_exception normalize();
    // Always false.
    [[nodiscard]] virtual dom_exception isSupported(DOMString* feature, DOMString* version, bool* result);
    [[nodiscard]] virtual dom_exception namespaceURI(DOMString** result);
    [[nodiscard]] virtual dom_exception prefix(DOMString** result);
    // Sets (or with an empty/null text clears) the prefix of a namespaced
    // Element or Attr; other nodes are left unchanged.
    [[nodiscard]] virtual dom_exception setPrefix(DOMString* prefix);
    // `name` for an Element or Attr, else null.
    [[nodiscard]] virtual dom_exception localName(DOMString** result);
    // False for every kind but Element.
    [[nodiscard]] virtual dom_exception hasAttributes(bool* result);
    // The owner document's documentURI (null when none is set).
    [[nodiscard]] virtual dom_exception baseURI(DOMString** result);
    // Always NOT_SUPPORTED_ERR.
    [[nodiscard]] virtual dom_exception compareDocumentPosition(node_record* other, std::uint16_t* result);
    // The text of the subtree (Text and CDATASection data, in document order,
    // Comments and ProcessingInstructions left out); null when there is none.
    [[nodiscard]] virtual dom_exception textContent(DOMString** result);
    // Replaces every child by one Text node holding `content`.
    [[nodiscard]] virtual dom_exception setTextContent(DOMString* content);
    [[nodiscard]] virtual dom_exception isSameNode(node_record* other, bool* result);
    // Asked of the nearest ancestor that can answer; null at the top.
    [[nodiscard]] virtual dom_exception lookupPrefix(DOMString* namespace_name, DOMString** result);
    [[nodiscard]] virtual dom_exception isDefaultNamespace(DOMString* namespace_name, bool* result);
    [[nodiscard]] virtual dom_exception lookupNamespaceURI(DOMString* prefix, DOMString** result);
    // True when both nodes have equal type, names, namespace, prefix, value,
    // attributes and (pairwise equal) children.
    [[nodiscard]] virtual dom_exception isEqualNode(node_record* other, bool* result);
    // Always null.
    [[nodiscard]] virtual dom_exception getFeature(DOMString* feature, DOMString* version, void** result);
    // Stores (data given) or removes (data null) the user data under `key`;
    // `*result` is the data stored before, or null.
    [[nodiscard]] virtual dom_exception setUserData(DOMString* key, void* data, dom_user_data_handler handler,
                                                    void** result);
    // The user data stored under `key`, or null.
    [[nodiscard]] virtual dom_exception getUserData(DOMString* key, void** result);

    // --- Library internals (shared by all node kinds) --------------------------
    // Fills a new record: `owner` uncounted, the strings with one reference
    // each, count 1, linked at the head of the owner's pending list (not for a
    // Document), fresh event-target data. On failure nothing stays referenced
    // or linked.
    [[nodiscard]] dom_exception node_initialise(dom_document* owner, dom_node_type type, DOMString* name,
                                                DOMString* value, DOMString* namespace_name, DOMString* prefix);
    // Releases everything the record holds: user data (NODE_DELETED handlers),
    // strings, children (each loses its parent and is destroyed unless
    // referenced), the listeners and the pending-list membership.
    void node_finalise();
    // Fills this new record from `source`: shared strings, type and owner,
    // no links, no user data, count 1, on the owner's pending list.
    [[nodiscard]] dom_exception node_copy_base(const node_record& source);

protected:
    node_record() = default;
    virtual ~node_record() = default;

    // --- node_protected_ops ------------------------------------------------------
    // Finalises the node and frees it (generic: holding the owner document
    // alive around the work). Only try_destroy reaches it.
    virtual void destroy();
    // Makes the kind's shallow copy (count 1, outside any tree).
    [[nodiscard]] virtual dom_exception copy(node_record** result);

    friend class dom_document;
    friend struct node_factory;
    friend void node_reap(node_record* node);
    friend dom_exception node_copy_tree(node_record* source, bool deep, dom_user_data_operation operation,
                                        bool import, node_record** result);
};

// Adds one reference and returns `node` (null is ignored).
template <typename T>
inline T* node_ref(T* node) noexcept
{
    if (node != nullptr)
        ++static_cast<node_record*>(node)->refcount;
    return node;
}

// Releases one reference (null is ignored); at count 0 the node's
// try_destroy runs.
void node_unref(node_record* node) noexcept;

// True when the node may not be changed: a DocumentType, Notation, Entity or
// EntityReference, an Attr marked read-only, or a node below an Entity or
// EntityReference.
bool node_is_readonly(const node_record* node);

// True when a child of `child_type` may be placed under a parent of
// `parent_type` whose first child is `parent_first_child`.
bool node_child_permitted(dom_node_type parent_type, const node_record* parent_first_child,
                          dom_node_type child_type);

// Links `node` at the head of its owner's pending list (nothing when it has
// no owner, is a Document, or is already on a list).
void node_pending_link(node_record* node) noexcept;

// Takes `node` off its owner's pending list (nothing when it is on none).
void node_pending_unlink(node_record* node) noexcept;

// Destroys a node with count 0 and no parent. Teardown is iterative: a
// destroy that releases further nodes queues them instead of recursing, and
// the outermost call empties the queue.
void node_reap(node_record* node);

// Holds one counted node reference (or none): copying adds a reference,
// destruction releases it, moving steals it.
template <typename T>
class node_handle {
public:
    node_handle() noexcept = default;
    // Takes over the reference the caller holds on `node`.
    static node_handle adopt(T* node) noexcept { return node_handle(node); }
    // Adds a reference of its own to `node`.
    static node_handle ref(T* node) noexcept { return node_handle(node_ref(node)); }

    node_handle(const node_handle& other) noexcept : node_(node_ref(other.node_)) {}
    node_handle(node_handle&& other) noexcept : node_(other.release()) {}
    node_handle& operator=(node_handle other) noexcept
    {
        swap(other);
        return *this;
    }
    ~node_handle() { node_unref(node_); }

    // The held node (no reference added), or null.
    T* get() const noexcept { return node_; }
    T* operator->() const noexcept { return node_; }
    // Hands the reference on to the caller; the handle becomes empty.
    T* release() noexcept { return std::exchange(node_, nullptr); }
    // Releases the held reference and returns the slot for an out-parameter,
    // e.g. `node->firstChild(child.out())`.
    T** out() noexcept
    {
        reset();
        return &node_;
    }
    // Releases the held reference; the handle becomes empty.
    void reset() noexcept { node_unref(std::exchange(node_, nullptr)); }
    void swap(node_handle& other) noexcept { std::swap(node_, other.node_); }
    explicit operator bool() const noexcept { return node_ != nullptr; }

private:
    explicit node_handle(T* node) noexcept : node_(node) {}
    T* node_ = nullptr;
};

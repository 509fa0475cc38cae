// The node record: life cycle, reference counting, iterative teardown and
// the generic Node operations that read or set a single node.
#include "dom/node.h"

#include <cstring>
#include <new>
#include <utility>

#include "dom/attr.h"
#include "dom/core/node_factory.h"
#include "dom/core/node_internal.h"
#include "dom/core/node_pool.h"
#include "dom/document.h"
#include "memory/memory.h"

namespace {

// Nodes whose destroy has been deferred, linked through their `next` field
// (free once a node has count 0 and no parent: nothing else reaches it).
node_record* reap_stack = nullptr;
// True while the outermost node_reap empties the stack.
bool reaping = false;

// ":" as a constant string for nodeName (never referenced or released).
char colon_text[2] = ":";
const DOMString colon_string = { 0, DOMSTRING_PLAIN, { { colon_text, 1 } } };

} // namespace

// --- Reference counting and teardown ------------------------------------------

void node_unref(node_record* node) noexcept
{
    if (node == nullptr)
        return;
    if (--node->refcount == 0)
        node->try_destroy();
}

void node_pending_link(node_record* node) noexcept
{
    if (node->owner == nullptr || node->type == DOCUMENT_NODE || node->pending.linked())
        return;
    node->pending.link_after(&node->owner->pending_list);
}

void node_pending_unlink(node_record* node) noexcept
{
    node->pending.unlink();
}

// Destroying a node destroys its unreferenced children, which destroy
// theirs: done directly, that recursion is as deep as the tree. Instead the
// first call becomes the loop below, and every destroy that happens while it
// runs is pushed on `reap_stack`. A deferred node joins its owner's pending
// list (it is outside any tree and not yet destroyed), which keeps the
// document allocated until the node is gone. Loop invariant: every node on
// the stack has count 0 and no parent, and is reachable from nothing else.
void node_reap(node_record* node)
{
    node->next = reap_stack;
    reap_stack = node;
    if (reaping) {
        node_pending_link(node);
        return;
    }
    reaping = true;
    while (reap_stack != nullptr) {
        node_record* victim = reap_stack;
        reap_stack = victim->next;
        victim->next = nullptr;
        victim->destroy();
    }
    reaping = false;
}

void node_record::try_destroy()
{
    if (parent != nullptr)
        return;
    if (refcount != 0) {
        node_pending_link(this);
        return;
    }
    // A document tears itself down without the stack (its children go
    // through node_reap) and guards against being re-entered meanwhile.
    if (type == DOCUMENT_NODE) {
        destroy();
        return;
    }
    node_reap(this);
}

// --- Allocation -------------------------------------------------------------------

void* node_record::operator new(std::size_t size)
{
    void* block = node_block_alloc(nullptr, size);
    if (block == nullptr)
        throw std::bad_alloc();
    return block;
}

void* node_record::operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return node_block_alloc(nullptr, size);
}

void* node_record::operator new(std::size_t size, node_pool* pool, const std::nothrow_t&) noexcept
{
    return node_block_alloc(pool, size);
}

void node_record::operator delete(void* block, std::size_t size) noexcept
{
    node_block_free(block, size);
}

// The placement forms run only if a constructor throws, which none does;
// they cannot know the record's size, so they leave a pooled block unused.
void node_record::operator delete(void* block, const std::nothrow_t&) noexcept
{
    node_block_free(block, 0);
}

void node_record::operator delete(void* block, node_pool*, const std::nothrow_t&) noexcept
{
    node_block_free(block, 0);
}

void node_record::destroy()
{
    // The owner document stays allocated while this node is finalised; the
    // release afterwards may free it.
    dom_document* document = (type != DOCUMENT_NODE && type != DOCUMENT_TYPE_NODE) ? owner : nullptr;
    if (document != nullptr)
        ++document->refcount;
    node_finalise();
    delete this;
    node_unref(document);
}

dom_exception node_record::copy(node_record** result)
{
    return node_factory::copy(*this, result);
}

dom_exception node_record::node_initialise(dom_document* owner_document, dom_node_type node_type,
    DOMString* node_name, DOMString* node_value, DOMString* namespace_name, DOMString* node_prefix)
{
    owner = owner_document;
    type = node_type;
    // The event-target data first: when it fails nothing has been taken yet.
    const dom_exception code = event_target_initialise(this);
    if (code != NO_ERR)
        return code;
    name = domstring_ref(node_name);
    value = domstring_ref(node_value);
    namespace_ = domstring_ref(namespace_name);
    prefix_ = domstring_ref(node_prefix);
    parent = first_child = last_child = previous = next = nullptr;
    user_data = nullptr;
    refcount = 1;
    if (type != DOCUMENT_NODE)
        node_pending_link(this);
    return NO_ERR;
}

dom_exception node_record::node_copy_base(const node_record& source)
{
    return node_initialise(
        source.owner, source.type, source.name, source.value, source.namespace_, source.prefix_);
}

void node_record::node_finalise()
{
    // 1. User data, newest first.
    while (user_data != nullptr) {
        user_data_entry* entry = user_data;
        user_data = entry->next;
        if (entry->handler != nullptr)
            entry->handler(NODE_DELETED, entry->key, entry->data, nullptr, nullptr);
        domstring_unref(entry->key);
        delete entry;
    }
    // 2. Namespace and prefix.
    domstring_unref(std::exchange(prefix_, nullptr));
    domstring_unref(std::exchange(namespace_, nullptr));
    // 3. Children lose their parent: unreferenced ones are destroyed (queued
    // when a teardown is running), referenced ones wait on the pending list.
    // Their sibling links are cleared too, so a referenced child never points
    // at a sibling that is destroyed meanwhile.
    node_record* child = first_child;
    first_child = last_child = nullptr;
    while (child != nullptr) {
        node_record* following = child->next;
        child->parent = nullptr;
        child->previous = child->next = nullptr;
        child->try_destroy();
        child = following;
    }
    // 4. Links.
    previous = next = parent = nullptr;
    // 5. Value and name.
    domstring_unref(std::exchange(value, nullptr));
    domstring_unref(std::exchange(name, nullptr));
    // 6. Listeners: released for every node (an ownerless DocumentType may
    // hold registrations too).
    event_target_finalise(this);
    // 7. Off the pending list; the document may now be free to go.
    node_pending_unlink(this);
    if (owner != nullptr && type != DOCUMENT_NODE)
        owner->document_destroy_if_unreferenced();
}

// --- Rules --------------------------------------------------------------------

bool node_is_readonly(const node_record* node)
{
    switch (node->type) {
    case DOCUMENT_TYPE_NODE:
    case NOTATION_NODE:
    case ENTITY_REFERENCE_NODE:
    case ENTITY_NODE:
        return true;
    case ATTRIBUTE_NODE:
        return attr_node_is_readonly(node);
    default:
        break;
    }
    // Entity nodes are never made by this library, and nodes only ever join
    // trees of their own document: without an EntityReference in the
    // document no ancestor can be one.
    if (node->owner != nullptr && node->owner->entity_reference_count == 0)
        return false;
    for (const node_record* ancestor = node->parent; ancestor != nullptr; ancestor = ancestor->parent)
        if (ancestor->type == ENTITY_REFERENCE_NODE || ancestor->type == ENTITY_NODE)
            return true;
    return false;
}

bool node_child_permitted(
    dom_node_type parent_type, const node_record* parent_first_child, dom_node_type child_type)
{
    switch (parent_type) {
    case ELEMENT_NODE:
    case ENTITY_REFERENCE_NODE:
    case ENTITY_NODE:
    case DOCUMENT_FRAGMENT_NODE:
        return child_type == ELEMENT_NODE || child_type == TEXT_NODE || child_type == COMMENT_NODE
            || child_type == PROCESSING_INSTRUCTION_NODE || child_type == CDATA_SECTION_NODE
            || child_type == ENTITY_REFERENCE_NODE;
    case DOCUMENT_NODE:
        if (child_type == ELEMENT_NODE || child_type == DOCUMENT_TYPE_NODE) {
            for (const node_record* child = parent_first_child; child != nullptr; child = child->next)
                if (child->type == child_type)
                    return false;
            return true;
        }
        return child_type == PROCESSING_INSTRUCTION_NODE || child_type == COMMENT_NODE;
    case ATTRIBUTE_NODE:
        return child_type == TEXT_NODE || child_type == ENTITY_REFERENCE_NODE;
    default:
        return false;
    }
}

// --- Generic operations on one node ----------------------------------------------

dom_exception node_record::nodeName(DOMString** result)
{
    if (prefix_ == nullptr) {
        *result = domstring_ref(name);
        return NO_ERR;
    }
    domstring_handle head;
    dom_exception code = domstring_concat(prefix_, &colon_string, head.out());
    if (code != NO_ERR)
        return code;
    return domstring_concat(head.get(), name != nullptr ? name : &domstring_empty, result);
}

dom_exception node_record::nodeValue(DOMString** result)
{
    *result = domstring_ref(value);
    return NO_ERR;
}

dom_exception node_record::setNodeValue(DOMString* new_value)
{
    switch (type) {
    case DOCUMENT_NODE:
    case DOCUMENT_FRAGMENT_NODE:
    case DOCUMENT_TYPE_NODE:
    case ELEMENT_NODE:
    case ENTITY_NODE:
    case ENTITY_REFERENCE_NODE:
    case NOTATION_NODE:
        return NO_ERR;
    default:
        break;
    }
    if (node_is_readonly(this))
        return NO_MODIFICATION_ALLOWED_ERR;
    if (type == ATTRIBUTE_NODE)
        return static_cast<dom_attr*>(this)->setValue(new_value);
    DOMString* old = value;
    value = domstring_ref(new_value);
    domstring_unref(old);
    document_note_change(owner);
    return NO_ERR;
}

dom_exception node_record::nodeType(dom_node_type* result)
{
    *result = type;
    return NO_ERR;
}

dom_exception node_record::parentNode(node_record** result)
{
    *result = node_ref(node_tree_parent(this));
    return NO_ERR;
}

dom_exception node_record::childNodes(dom_nodelist** result)
{
    if (owner == nullptr)
        return NOT_SUPPORTED_ERR;
    return document_get_node_list(owner, LIST_CHILDREN, this, nullptr, nullptr, nullptr, result);
}

dom_exception node_record::firstChild(node_record** result)
{
    *result = node_ref(first_child);
    return NO_ERR;
}

dom_exception node_record::lastChild(node_record** result)
{
    *result = node_ref(last_child);
    return NO_ERR;
}

dom_exception node_record::previousSibling(node_record** result)
{
    *result = type == ATTRIBUTE_NODE ? nullptr : node_ref(previous);
    return NO_ERR;
}

dom_exception node_record::nextSibling(node_record** result)
{
    *result = type == ATTRIBUTE_NODE ? nullptr : node_ref(next);
    return NO_ERR;
}

dom_exception node_record::attributes(dom_namednodemap** result)
{
    *result = nullptr;
    return NO_ERR;
}

dom_exception node_record::ownerDocument(dom_document** result)
{
    *result = type == DOCUMENT_NODE ? nullptr : node_ref(owner);
    return NO_ERR;
}

dom_exception node_record::appendChild(node_record* new_child, node_record** result)
{
    return insertBefore(new_child, nullptr, result);
}

dom_exception node_record::hasChildNodes(bool* result)
{
    *result = first_child != nullptr;
    return NO_ERR;
}

dom_exception node_record::isSupported(DOMString*, DOMString*, bool* result)
{
    *result = false;
    return NO_ERR;
}

dom_exception node_record::namespaceURI(DOMString** result)
{
    *result = domstring_ref(namespace_);
    return NO_ERR;
}

dom_exception node_record::prefix(DOMString** result)
{
    *result = domstring_ref(prefix_);
    return NO_ERR;
}

dom_exception node_record::setPrefix(DOMString* new_prefix)
{
    if ((type != ELEMENT_NODE && type != ATTRIBUTE_NODE) || namespace_ == nullptr)
        return NO_ERR;
    if (node_is_readonly(this))
        return NO_MODIFICATION_ALLOWED_ERR;
    DOMString* old = prefix_;
    prefix_
        = (new_prefix != nullptr && domstring_length(new_prefix) > 0) ? domstring_ref(new_prefix) : nullptr;
    domstring_unref(old);
    return NO_ERR;
}

dom_exception node_record::localName(DOMString** result)
{
    *result = (type == ELEMENT_NODE || type == ATTRIBUTE_NODE) ? domstring_ref(name) : nullptr;
    return NO_ERR;
}

dom_exception node_record::hasAttributes(bool* result)
{
    *result = false;
    return NO_ERR;
}

// No base address is stored anywhere; a node answers its document's
// documentURI, which is null unless a program set one.
dom_exception node_record::baseURI(DOMString** result)
{
    if (owner == nullptr) {
        *result = nullptr;
        return NO_ERR;
    }
    return owner->documentURI(result);
}

dom_exception node_record::compareDocumentPosition(node_record*, std::uint16_t*)
{
    return NOT_SUPPORTED_ERR;
}

dom_exception node_record::isSameNode(node_record* other, bool* result)
{
    *result = other == this;
    return NO_ERR;
}

// The namespace lookups climb to the nearest ancestor that answers them
// itself (an Element or an Attr): every generic node in between would only
// pass the question on, so the climb is a loop rather than a chain of calls.
namespace {

node_record* namespace_answerer(node_record* node)
{
    for (node_record* ancestor = node_tree_parent(node); ancestor != nullptr; ancestor = ancestor->parent)
        if (ancestor->type == ELEMENT_NODE || ancestor->type == ATTRIBUTE_NODE)
            return ancestor;
    return nullptr;
}

} // namespace

dom_exception node_record::lookupPrefix(DOMString* namespace_name, DOMString** result)
{
    node_record* answerer = namespace_answerer(this);
    if (answerer == nullptr) {
        *result = nullptr;
        return NO_ERR;
    }
    return answerer->lookupPrefix(namespace_name, result);
}

dom_exception node_record::isDefaultNamespace(DOMString* namespace_name, bool* result)
{
    node_record* answerer = namespace_answerer(this);
    if (answerer == nullptr) {
        *result = false;
        return NO_ERR;
    }
    return answerer->isDefaultNamespace(namespace_name, result);
}

dom_exception node_record::lookupNamespaceURI(DOMString* lookup_prefix, DOMString** result)
{
    node_record* answerer = namespace_answerer(this);
    if (answerer == nullptr) {
        *result = nullptr;
        return NO_ERR;
    }
    return answerer->lookupNamespaceURI(lookup_prefix, result);
}

dom_exception node_record::getFeature(DOMString*, DOMString*, void** result)
{
    *result = nullptr;
    return NO_ERR;
}

// --- User data ----------------------------------------------------------------------

dom_exception node_record::setUserData(
    DOMString* key, void* data, dom_user_data_handler handler, void** result)
{
    user_data_entry* entry = user_data;
    while (entry != nullptr && !domstring_isequal(entry->key, key))
        entry = entry->next;

    *result = nullptr;
    if (entry != nullptr) {
        *result = entry->data;
        if (data != nullptr) {
            entry->data = data;
            entry->handler = handler;
            return NO_ERR;
        }
        if (entry->previous != nullptr)
            entry->previous->next = entry->next;
        else
            user_data = entry->next;
        if (entry->next != nullptr)
            entry->next->previous = entry->previous;
        domstring_unref(entry->key);
        delete entry;
        return NO_ERR;
    }
    if (data == nullptr)
        return NO_ERR;

    auto* fresh
        = new (std::nothrow) user_data_entry { domstring_ref(key), data, handler, user_data, nullptr };
    // (The initialiser, and so the key reference, runs only when the allocation succeeded.)
    if (fresh == nullptr)
        return OUT_OF_MEMORY_ERR;
    if (user_data != nullptr)
        user_data->previous = fresh;
    user_data = fresh;
    return NO_ERR;
}

dom_exception node_record::getUserData(DOMString* key, void** result)
{
    *result = nullptr;
    for (user_data_entry* entry = user_data; entry != nullptr; entry = entry->next) {
        if (domstring_isequal(entry->key, key)) {
            *result = entry->data;
            break;
        }
    }
    return NO_ERR;
}

void node_call_user_data_handlers(
    node_record* source, node_record* destination, dom_user_data_operation operation)
{
    for (user_data_entry* entry = source->user_data; entry != nullptr; entry = entry->next)
        if (entry->handler != nullptr)
            entry->handler(operation, entry->key, entry->data, source, destination);
}

// --- Plain strings built in place -------------------------------------------------------

dom_exception domstring_create_sized(std::size_t length, std::size_t capacity, DOMString** result)
{
    if (length > domstring_max_length)
        return OUT_OF_MEMORY_ERR;
    if (capacity < length + 1)
        capacity = length + 1;
    auto* string = static_cast<DOMString*>(memory_alloc(sizeof(DOMString) + capacity));
    if (string == nullptr)
        return OUT_OF_MEMORY_ERR;
    char* bytes = reinterpret_cast<char*>(string + 1);
    bytes[length] = '\0';
    string->refcount = 1;
    string->form = DOMSTRING_PLAIN;
    string->payload.plain.bytes = bytes;
    string->payload.plain.length = static_cast<std::uint32_t>(length);
    *result = string;
    return NO_ERR;
}

// The Element node kind: life cycle, copy, the attribute ring and its
// lookups, the class list, the ID attribute and the namespace lookups.
// The changing attribute operations live in element_attributes.cpp.
#include "dom/element.h"

#include <functional>
#include <new>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "dom/attr.h"
#include "dom/document.h"
#include "dom/names.h"
#include "dom/nodelist.h"
#include "memory/memory.h"

// --- Class list -------------------------------------------------------------------

dom_exception class_list_build(const DOMString* value, interned_string*** names, std::uint32_t* count)
{
    // Only the space character separates: tab and line feed belong to a token.
    const std::string_view text = domstring_view(value);
    // Two passes over the text: the first counts the tokens so that the array is allocated once at
    // its exact size, the second interns them. " a  b" counts 2, and "a a" also counts 2, as
    // duplicates are kept.
    std::uint32_t tokens = 0;
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] == ' ') {
            ++i;
            continue;
        }
        ++tokens;
        while (i < text.size() && text[i] != ' ')
            ++i;
    }
    *names = nullptr;
    *count = 0;
    // An empty value or one of spaces alone is no error: the caller gets a null array and a count
    // of 0.
    if (tokens == 0)
        return NO_ERR;
    auto** array = static_cast<interned_string**>(memory_alloc(tokens * sizeof(interned_string*)));
    if (array == nullptr)
        return OUT_OF_MEMORY_ERR;
    // Counts the entries that already hold a reference, so a failure below releases exactly those
    // and never reads an unfilled slot.
    std::uint32_t made = 0;
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] == ' ') {
            ++i;
            continue;
        }
        const std::size_t start = i;
        while (i < text.size() && text[i] != ' ')
            ++i;
        const intern_result interned = intern_string(text.data() + start, i - start, &array[made]);
        if (interned != INTERN_OK) {
            class_list_free(array, made);
            return OUT_OF_MEMORY_ERR;
        }
        ++made;
    }
    *names = array;
    *count = tokens;
    return NO_ERR;
}

// Gives back one reference per name and then the array itself. `count` must not exceed the filled
// entries; a null array is accepted, which lets callers pass an absent list.
void class_list_free(interned_string** names, std::uint32_t count) noexcept
{
    if (names == nullptr)
        return;
    for (std::uint32_t i = 0; i < count; ++i)
        interned_unref(names[i]);
    memory_free(names);
}

void dom_element::clear_class_list() noexcept
{
    class_list_free(std::exchange(class_names, nullptr), std::exchange(class_count, 0));
}

// Takes over the array and the references in it, so the caller must not free them afterwards. The
// previous list is released first.
void dom_element::install_class_list(interned_string** names, std::uint32_t count) noexcept
{
    clear_class_list();
    class_names = names;
    class_count = count;
}

// True for the one key whose value feeds the class list: the document's class_name, stored without
// a namespace. An element without a document, or whose document has no class_name, has no such
// key.
bool dom_element::is_class_key(const DOMString* namespace_name, const DOMString* key_name) const noexcept
{
    return namespace_name == nullptr && owner != nullptr && owner->class_name != nullptr
        && domstring_isequal(key_name, owner->class_name);
}

// Each name gets a reference for the caller, but the array stays the element's own: the caller
// must not free it, and it is gone once the class list is replaced or cleared.
dom_exception dom_element::listClassNames(interned_string*** names, std::uint32_t* count)
{
    for (std::uint32_t i = 0; i < class_count; ++i)
        interned_ref(class_names[i]);
    *names = class_names;
    *count = class_count;
    return NO_ERR;
}

dom_exception dom_element::containsClassName(interned_string* wanted, bool* result)
{
    *result = false;
    if (class_count == 0 || wanted == nullptr)
        return NO_ERR;
    // Quirks mode ignores case by comparing the caseless twins, so "Foo" matches "foo"; otherwise
    // case counts.
    const bool quirks = owner != nullptr && owner->quirks != DOM_QUIRKS_MODE_NONE;
    for (std::uint32_t i = 0; i < class_count; ++i) {
        interned_string* token = class_names[i];
        if (!quirks) {
            // Interned strings with the same text are the same object, so comparing pointers is
            // enough.
            if (token == wanted) {
                *result = true;
                return NO_ERR;
            }
            continue;
        }
        // A token whose caseless twin cannot be made is skipped.
        if (intern_caseless_twin(token) != INTERN_OK || intern_caseless_twin(wanted) != INTERN_OK)
            continue;
        if (token->caseless_twin == wanted->caseless_twin) {
            *result = true;
            return NO_ERR;
        }
    }
    return NO_ERR;
}

// --- Life cycle ------------------------------------------------------------------------

dom_exception dom_element::create(dom_document* document, DOMString* tag_name, DOMString* namespace_name,
    DOMString* element_prefix, dom_element** result)
{
    // The memory comes from the document's node pool, or is requested with a null pool when there
    // is no document. The nothrow form reports failure as null, hence the check.
    auto* element = new (document != nullptr ? document->node_pool_ : nullptr, std::nothrow) dom_element();
    if (element == nullptr)
        return OUT_OF_MEMORY_ERR;
    const dom_exception code
        = element->element_initialise(document, tag_name, namespace_name, element_prefix);
    if (code != NO_ERR) {
        // Nothing but the base set-up has been tried yet: there are no attributes, class names or
        // ID strings to release, so element_finalise is not needed.
        delete element;
        return code;
    }
    *result = element;
    return NO_ERR;
}

dom_exception dom_element::element_initialise(
    dom_document* document, DOMString* tag_name, DOMString* namespace_name, DOMString* element_prefix)
{
    // The element's own fields are emptied before the base set-up, which can fail, so they are
    // defined whatever it returns.
    attr_ring = nullptr;
    attr_count = 0;
    attr_index = nullptr;
    id_attr_namespace = id_attr_name = nullptr;
    class_names = nullptr;
    class_count = 0;
    return node_initialise(document, ELEMENT_NODE, tag_name, nullptr, namespace_name, element_prefix);
}

void dom_element::element_finalise()
{
    // Dropped first, so that the unlinking below need not erase the attributes from the index one
    // by one.
    drop_attribute_index();
    // Each Attr loses its owner element: unreferenced ones are destroyed
    // (queued while a teardown runs), referenced ones wait on the pending list.
    while (attr_ring != nullptr) {
        dom_attr* attr = attr_ring;
        // Unlinking moves attr_ring on to the next entry, or to null after the last one, which is
        // what ends this loop. It also reports a change to the owner, so it has to come before
        // node_finalise.
        unlink_attribute(attr);
        attr->try_destroy();
    }
    clear_class_list();
    domstring_unref(std::exchange(id_attr_name, nullptr));
    domstring_unref(std::exchange(id_attr_namespace, nullptr));
    node_finalise();
}

void dom_element::destroy()
{
    // As the generic destroy: the owner document stays allocated while the
    // element is finalised; the release afterwards may free it.
    dom_document* document = owner;
    if (document != nullptr)
        ++document->refcount;
    element_finalise();
    delete this;
    // Uses the local pointer, since the element and its owner field no longer exist here.
    node_unref(document);
}

// Copies the base node, then the class list, then the attributes. `result` is written only on
// success.
dom_exception dom_element::copy(node_record** result)
{
    auto* created = new (std::nothrow) dom_element();
    if (created == nullptr)
        return OUT_OF_MEMORY_ERR;
    dom_exception code = created->node_copy_base(*this);
    if (code != NO_ERR) {
        delete created;
        return code;
    }
    // From here the copy is a node of its own: a failure releases it, which
    // destroys it with whatever attributes it received.
    node_handle<dom_element> element = node_handle<dom_element>::adopt(created);
    // The class names are shared by taking another reference to each instead of splitting the
    // attribute value again. link_attribute does not build a class list, so this step is what
    // gives the copy its own.
    if (class_count != 0) {
        auto** names = static_cast<interned_string**>(memory_alloc(class_count * sizeof(interned_string*)));
        if (names == nullptr)
            return OUT_OF_MEMORY_ERR;
        for (std::uint32_t i = 0; i < class_count; ++i)
            names[i] = interned_ref(class_names[i]);
        element->class_names = names;
        element->class_count = class_count;
    }
    if (attr_ring != nullptr) {
        dom_attr* attr = attr_ring;
        do {
            node_record* clone = nullptr;
            // A deep clone, because an attribute keeps its value in child nodes.
            code = attr->cloneNode(true, &clone);
            if (code != NO_ERR)
                return code;
            auto* clone_attr = static_cast<dom_attr*>(clone);
            // Linked under the namespace the source ring stores, which can differ from the Attr's
            // own: setAttributeNode stores an Attr without one even if the Attr has a namespace.
            element->link_attribute(clone_attr, attr->entry.namespace_);
            // The ring keeps the clone alive now.
            node_unref(clone_attr);
            // With an owner element again, the clone no longer belongs on the list of parentless
            // nodes.
            node_pending_unlink(clone_attr);
            attr = attr->entry.next;
        } while (attr != attr_ring);
    }
    *result = element.release();
    return NO_ERR;
}

// Accepts the value unchanged: the same string comes back with a reference for the caller.
dom_exception dom_element::attributeValueHook(DOMString*, DOMString* value, DOMString** result)
{
    *result = domstring_ref(value);
    return NO_ERR;
}

// --- The attribute ring ------------------------------------------------------------------

// --- The index of a long ring -------------------------------------------------------------

namespace {

// Rings at least this long get a hash index on their next lookup.
constexpr std::uint32_t attribute_index_threshold = 24;

// A key as find_attribute compares it: the name, and whether a namespace
// is stored (an empty namespace is still one) with the namespace. The
// strings are the entries' own (alive while linked) or the query's; they are
// hashed and compared by text, never by a pointer to their bytes, which a
// string switching to the interned form in place would leave behind.
struct attribute_key {
    const DOMString* name;
    const DOMString* namespace_name;

    bool operator==(const attribute_key& other) const noexcept
    {
        // A missing namespace equals only another missing one. That test comes first, so the last
        // line compares namespaces only when both are present.
        return (namespace_name == nullptr) == (other.namespace_name == nullptr)
            && domstring_isequal(name, other.name)
            && (namespace_name == nullptr || domstring_isequal(namespace_name, other.namespace_name));
    }
};

struct attribute_key_hash {
    std::size_t operator()(const attribute_key& key) const noexcept
    {
        const std::size_t name_hash = std::hash<std::string_view> {}(domstring_view(key.name));
        // The hash has to follow operator==: keys that compare equal must hash alike, so a key
        // without a namespace is hashed by its name alone.
        if (key.namespace_name == nullptr)
            return name_hash;
        // Without the multiplication, a name and a namespace of the same text would cancel out in
        // the XOR. A collision costs only time, since operator== decides.
        return name_hash
            ^ (std::hash<std::string_view> {}(domstring_view(key.namespace_name)) * 0x9e3779b97f4a7c15ull
                + 1);
    }
};

// domstring_isequal with its common cases first: the same string, or two
// interned strings (names from the builder and from the SVG reader are
// interned), answered without a call.
inline bool same_text(const DOMString* a, const DOMString* b) noexcept
{
    if (a == b)
        return true;
    // The intern table holds one entry per text, so two interned strings are equal exactly when
    // they point to the same entry. Other pairs fall through to the full comparison.
    if (a != nullptr && b != nullptr && a->form == DOMSTRING_INTERNED && b->form == DOMSTRING_INTERNED)
        return a->payload.interned == b->payload.interned;
    return domstring_isequal(a, b);
}

attribute_key key_of(const DOMString* namespace_name, const DOMString* name) noexcept
{
    return { name, namespace_name };
}

} // namespace

// The ring by key (see attribute_key).
class element_attribute_index {
public:
    // Holds plain pointers to attributes and borrows their strings for the keys, without
    // references. An entry therefore has to be erased before its attribute leaves the ring or
    // loses its stored namespace.
    std::unordered_map<attribute_key, dom_attr*, attribute_key_hash> by_key;
};

// The index is only a cache of the ring, which is why const methods may create and drop it. After
// this call, find_attribute walks the ring or builds a new index.
void dom_element::drop_attribute_index() const noexcept
{
    delete std::exchange(attr_index, nullptr);
}

// Does nothing while there is no index; only find_attribute creates one, so short rings never pay
// for it.
void dom_element::index_attribute(dom_attr* attr) const noexcept
{
    if (attr_index == nullptr)
        return;
    // The method is noexcept, so an allocation failure has to end here. The whole index goes,
    // because a partial one would report the attribute it lacks as not found.
    try {
        attr_index->by_key.emplace(key_of(attr->entry.namespace_, attr->name), attr);
    } catch (const std::bad_alloc&) {
        drop_attribute_index(); // the ring alone still answers
    }
}

// Finds the entry by the attribute's current key, so it must run while the name and the stored
// namespace are still those it was indexed under.
void dom_element::unindex_attribute(const dom_attr* attr) const noexcept
{
    if (attr_index != nullptr)
        attr_index->by_key.erase(key_of(attr->entry.namespace_, attr->name));
}

// Looks a key up in the index if there is one, else by walking the ring. The result carries no
// reference, and null means the key is not stored.
dom_attr* dom_element::find_attribute(
    const DOMString* namespace_name, const DOMString* key_name) const noexcept
{
    dom_attr* attr = attr_ring;
    if (attr == nullptr)
        return nullptr;
    // With 23 attributes the ring is walked; with 24 the next lookup builds the index. Once built
    // it stays in use even if the ring shrinks below 24 again.
    if (attr_index == nullptr && attr_count >= attribute_index_threshold) {
        attr_index = new (std::nothrow) element_attribute_index();
        if (attr_index != nullptr) {
            do {
                index_attribute(attr);
                // index_attribute may drop the index when memory runs out; the loop then stops and
                // the ring walk below answers.
                attr = attr->entry.next;
            } while (attr_index != nullptr && attr != attr_ring);
        }
    }
    if (attr_index != nullptr) {
        const auto found = attr_index->by_key.find(key_of(namespace_name, key_name));
        return found != attr_index->by_key.end() ? found->second : nullptr;
    }
    // Starts over, as an abandoned index build may have left `attr` in the middle of the ring.
    attr = attr_ring;
    do {
        const DOMString* stored = attr->entry.namespace_;
        // A query without a namespace matches only entries stored without one; it does not act as
        // a wildcard.
        const bool candidate = namespace_name == nullptr
            ? stored == nullptr
            : stored != nullptr && same_text(stored, namespace_name);
        if (candidate && same_text(attr->name, key_name))
            return attr;
        attr = attr->entry.next;
    } while (attr != attr_ring);
    return nullptr;
}

// Counts from the oldest entry. Coming back to the start means the index is too large: with 3
// attributes, index 2 gives the last one and index 3 gives null.
dom_attr* dom_element::attribute_at(std::uint32_t index) const noexcept
{
    dom_attr* attr = attr_ring;
    if (attr == nullptr)
        return nullptr;
    for (std::uint32_t step = 0; step < index; ++step) {
        attr = attr->entry.next;
        if (attr == attr_ring)
            return nullptr;
    }
    return attr;
}

// Appends an attribute that is in no ring. The key namespace is kept in the entry, apart from the
// Attr's own, and must be set before index_attribute reads it. The class list is left alone: a
// caller storing the class attribute installs it separately.
void dom_element::link_attribute(dom_attr* attr, DOMString* namespace_name) noexcept
{
    attr->entry.namespace_ = domstring_ref(namespace_name);
    attr->parent = this;
    if (attr_ring == nullptr) {
        attr->entry.previous = attr->entry.next = attr;
        attr_ring = attr;
    } else {
        // Before the oldest entry is the end of the ring.
        dom_attr* last = attr_ring->entry.previous;
        attr->entry.previous = last;
        attr->entry.next = attr_ring;
        last->entry.next = attr;
        attr_ring->entry.previous = attr;
    }
    ++attr_count;
    index_attribute(attr);
    document_note_change(owner);
}

// Puts an attribute back at a known position. With the ring A B C and index 1, X is first appended
// (A B C X) and then moved before B (A X B C). An index at or past the end finds no successor, and
// X stays last.
void dom_element::link_attribute_at(dom_attr* attr, DOMString* namespace_name, std::uint32_t index) noexcept
{
    dom_attr* successor = attribute_at(index);
    link_attribute(attr, namespace_name);
    if (successor == nullptr || successor == attr)
        return;
    // Move it from the end to just before `successor`.
    attr->entry.previous->entry.next = attr->entry.next;
    attr->entry.next->entry.previous = attr->entry.previous;
    attr->entry.previous = successor->entry.previous;
    attr->entry.next = successor;
    successor->entry.previous->entry.next = attr;
    successor->entry.previous = attr;
    // Going before the first entry makes it the new start of the ring; otherwise it would still
    // count as the last.
    if (successor == attr_ring)
        attr_ring = attr;
}

// The reverse of attribute_at. `attr` must be in this ring, as the walk ends only when it is
// reached.
std::uint32_t dom_element::attribute_index(const dom_attr* attr) const noexcept
{
    std::uint32_t index = 0;
    for (const dom_attr* at = attr_ring; at != attr; at = at->entry.next)
        ++index;
    return index;
}

// Takes an attribute out of the ring without destroying it; callers follow with try_destroy.
// Anyone who still needs its position or stored namespace has to save them first, as both are lost
// here.
void dom_element::unlink_attribute(dom_attr* attr) noexcept
{
    // The class list mirrors the class attribute, so it goes with it. This test and
    // unindex_attribute both read the stored namespace and therefore come before it is released.
    if (class_names != nullptr && is_class_key(attr->entry.namespace_, attr->name))
        clear_class_list();
    unindex_attribute(attr);
    --attr_count;
    // An entry that is its own neighbour is the last one. The ring must become null then, since an
    // empty ring is recognised by that.
    if (attr->entry.next == attr) {
        attr_ring = nullptr;
    } else {
        attr->entry.previous->entry.next = attr->entry.next;
        attr->entry.next->entry.previous = attr->entry.previous;
        // Removing the oldest entry makes the next one the start, so the order of the rest is
        // kept.
        if (attr_ring == attr)
            attr_ring = attr->entry.next;
    }
    attr->entry.previous = attr->entry.next = nullptr;
    domstring_unref(std::exchange(attr->entry.namespace_, nullptr));
    attr->parent = nullptr;
    document_note_change(owner);
}

// --- Reading attributes ---------------------------------------------------------------------

dom_exception dom_element::tagName(DOMString** result)
{
    return nodeName(result);
}

// Finds only attributes stored without a namespace. A missing one is not an error: the result is
// null with NO_ERR.
dom_exception dom_element::getAttribute(DOMString* attr_name, DOMString** result)
{
    dom_attr* attr = find_attribute(nullptr, attr_name);
    if (attr == nullptr) {
        *result = nullptr;
        return NO_ERR;
    }
    return attr->getValue(result);
}

dom_exception dom_element::getAttributeNS(
    DOMString* namespace_name, DOMString* local_name, DOMString** result)
{
    dom_attr* attr = find_attribute(namespace_name, local_name);
    if (attr == nullptr) {
        *result = nullptr;
        return NO_ERR;
    }
    return attr->getValue(result);
}

// The Attr is handed out with a reference of its own, so it outlives its removal from the element
// for as long as the caller holds it.
dom_exception dom_element::getAttributeNode(DOMString* attr_name, dom_attr** result)
{
    *result = node_ref(find_attribute(nullptr, attr_name));
    return NO_ERR;
}

dom_exception dom_element::getAttributeNodeNS(
    DOMString* namespace_name, DOMString* local_name, dom_attr** result)
{
    *result = node_ref(find_attribute(namespace_name, local_name));
    return NO_ERR;
}

dom_exception dom_element::hasAttribute(DOMString* attr_name, bool* result)
{
    *result = find_attribute(nullptr, attr_name) != nullptr;
    return NO_ERR;
}

dom_exception dom_element::hasAttributeNS(DOMString* namespace_name, DOMString* local_name, bool* result)
{
    *result = find_attribute(namespace_name, local_name) != nullptr;
    return NO_ERR;
}

dom_exception dom_element::hasAttributes(bool* result)
{
    *result = attr_ring != nullptr;
    return NO_ERR;
}

// Clears the result even though it fails, so the caller is not left with an old pointer.
dom_exception dom_element::schemaTypeInfo(void** result)
{
    *result = nullptr;
    return NOT_SUPPORTED_ERR;
}

// The document makes the list, with this element as its root. The namespace and local name are
// null because this kind of list is keyed by the tag name.
dom_exception dom_element::getElementsByTagName(DOMString* tag_name, dom_nodelist** result)
{
    return document_get_node_list(owner, LIST_BY_NAME, this, tag_name, nullptr, nullptr, result);
}

dom_exception dom_element::getElementsByTagNameNS(
    DOMString* namespace_name, DOMString* local_name, dom_nodelist** result)
{
    return document_get_node_list(
        owner, LIST_BY_NAMESPACE, this, nullptr, namespace_name, local_name, result);
}

// --- ID attribute -----------------------------------------------------------------------------

dom_exception dom_element::getIdValue(DOMString** result)
{
    // Three choices in order: the namespaced key set on this element, the plain name set on it,
    // then the document's id_name. Only the first is looked up with a namespace.
    if (id_attr_namespace != nullptr && id_attr_name != nullptr)
        return getAttributeNS(id_attr_namespace, id_attr_name, result);
    DOMString* id_name
        = id_attr_name != nullptr ? id_attr_name : (owner != nullptr ? owner->id_name : nullptr);
    if (id_name == nullptr) {
        *result = nullptr;
        return NO_ERR;
    }
    return getAttribute(id_name, result);
}

void dom_element::set_id_common(dom_attr* found, bool is_id) noexcept
{
    // The attribute that counts as the ID so far is found with the old key, so it has to be
    // unmarked before the key is replaced. It may be `found` itself, which is marked again below.
    if (is_id) {
        dom_attr* current = nullptr;
        if (id_attr_namespace != nullptr && id_attr_name != nullptr)
            current = find_attribute(id_attr_namespace, id_attr_name);
        else if (id_attr_name != nullptr)
            current = find_attribute(nullptr, id_attr_name);
        else if (owner != nullptr && owner->id_name != nullptr)
            current = find_attribute(nullptr, owner->id_name);
        if (current != nullptr)
            current->set_is_id(false);
        // The key the attribute is stored under becomes the ID choice.
        domstring_handle new_name = domstring_handle::ref(found->name);
        // The new strings are referenced before the old ones are released: they may be the same
        // strings, and releasing first could free them.
        domstring_handle new_namespace = domstring_handle::ref(found->entry.namespace_);
        domstring_unref(std::exchange(id_attr_name, new_name.release()));
        domstring_unref(std::exchange(id_attr_namespace, new_namespace.release()));
    }
    found->set_is_id(is_id);
    document_note_change(owner);
}

dom_exception dom_element::setIdAttribute(DOMString* attr_name, bool is_id)
{
    dom_attr* found = find_attribute(nullptr, attr_name);
    if (found == nullptr)
        return NOT_FOUND_ERR;
    set_id_common(found, is_id);
    return NO_ERR;
}

dom_exception dom_element::setIdAttributeNS(DOMString* namespace_name, DOMString* local_name, bool is_id)
{
    dom_attr* found = find_attribute(namespace_name, local_name);
    if (found == nullptr)
        return NOT_FOUND_ERR;
    set_id_common(found, is_id);
    return NO_ERR;
}

dom_exception dom_element::setIdAttributeNode(dom_attr* attr, bool is_id)
{
    // The Attr itself must be one of this element's; it is keyed as it is stored.
    if (attr == nullptr || attr->type != ATTRIBUTE_NODE || attr->parent != this)
        return NOT_FOUND_ERR;
    set_id_common(attr, is_id);
    return NO_ERR;
}

// --- Namespace lookups ---------------------------------------------------------------------------

namespace {

// The text "xmlns" of the namespace table (null when it cannot be filled).
DOMString* xmlns_text()
{
    return dom_namespace_xmlns_prefix();
}

bool is_empty(const DOMString* string)
{
    return domstring_byte_length(string) == 0;
}

} // namespace

dom_exception dom_element::isDefaultNamespace(DOMString* namespace_name, bool* result)
{
    // An element without a prefix is itself in the default namespace, so its own namespace settles
    // the question and its attributes are not read.
    if (prefix_ == nullptr) {
        *result = domstring_isequal(namespace_, namespace_name);
        return NO_ERR;
    }
    DOMString* xmlns = xmlns_text();
    // Looked up without a namespace, which is how setAttribute stores the name "xmlns". A
    // declaration found here is final, even if its value differs from the one asked for.
    if (dom_attr* declaration = xmlns != nullptr ? find_attribute(nullptr, xmlns) : nullptr) {
        domstring_handle declared;
        const dom_exception code = declaration->getValue(declared.out());
        if (code != NO_ERR)
            return code;
        *result = domstring_isequal(declared.get(), namespace_name);
        return NO_ERR;
    }
    if (parent == nullptr) {
        *result = false;
        return NO_ERR;
    }
    // The parent is held by a reference while it answers. Each element passes the question up in
    // this way until one can decide or has no parent.
    node_handle<node_record> up = node_handle<node_record>::ref(parent);
    return up->isDefaultNamespace(namespace_name, result);
}

dom_exception dom_element::lookupNamespaceURI(DOMString* lookup_prefix, DOMString** result)
{
    // The element's own prefix comes before its declarations. An element without a namespace
    // cannot answer this way and goes on to the attributes.
    if (namespace_ != nullptr && domstring_isequal(prefix_, lookup_prefix)) {
        *result = domstring_ref(namespace_);
        return NO_ERR;
    }
    DOMString* xmlns_namespace = dom_namespace(DOM_NAMESPACE_XMLNS);
    // A declaration is stored under its local name: setAttributeNS with "xmlns:svg" leaves the key
    // "svg" in the XMLNS namespace, so the prefix asked for is itself the attribute name.
    if (!is_empty(lookup_prefix) && xmlns_namespace != nullptr) {
        if (dom_attr* declaration = find_attribute(xmlns_namespace, lookup_prefix))
            return declaration->getValue(result);
    }
    // The default declaration answers for the empty prefix only.
    DOMString* xmlns = xmlns_text();
    if (is_empty(lookup_prefix) && xmlns != nullptr) {
        if (dom_attr* declaration = find_attribute(nullptr, xmlns))
            return declaration->getValue(result);
    }
    if (parent == nullptr) {
        *result = nullptr;
        return NO_ERR;
    }
    node_handle<node_record> up = node_handle<node_record>::ref(parent);
    return up->lookupNamespaceURI(lookup_prefix, result);
}

// The namespace-prefix lookup of the DOM standard: this element's own
// prefix when its namespace is the one asked for, else a prefix declared on
// it (an attribute in the XMLNS namespace whose value is the namespace),
// else the parent's answer.
dom_exception dom_element::lookupPrefix(DOMString* namespace_name, DOMString** result)
{
    *result = nullptr;
    if (is_empty(namespace_name))
        return NO_ERR;
    // An element in the wanted namespace but without a prefix has none to offer, so the search
    // goes on to the declarations.
    if (namespace_ != nullptr && domstring_isequal(namespace_, namespace_name) && !is_empty(prefix_)) {
        *result = domstring_ref(prefix_);
        return NO_ERR;
    }
    DOMString* xmlns_namespace = dom_namespace(DOM_NAMESPACE_XMLNS);
    DOMString* xmlns = xmlns_text();
    if (attr_ring != nullptr && xmlns_namespace != nullptr) {
        dom_attr* attr = attr_ring;
        do {
            // The attribute named "xmlns" declares the default namespace and gives no prefix, so
            // it is passed over.
            if (attr->entry.namespace_ != nullptr
                && domstring_isequal(attr->entry.namespace_, xmlns_namespace)
                && !domstring_isequal(attr->name, xmlns)) {
                domstring_handle declared;
                const dom_exception code = attr->getValue(declared.out());
                // A declaration whose value cannot be read as text is skipped, and the walk goes
                // on; other errors end the lookup.
                if (code != NO_ERR && code != NOT_SUPPORTED_ERR)
                    return code;
                // The attribute's name is the prefix: for "xmlns:svg" it is "svg". If several
                // declarations have this value, the first in ring order wins.
                if (code == NO_ERR && domstring_isequal(declared.get(), namespace_name)) {
                    *result = domstring_ref(attr->name);
                    return NO_ERR;
                }
            }
            attr = attr->entry.next;
        } while (attr != attr_ring);
    }
    // At the top of the tree the result is still the null set at the start, so finding no prefix
    // is not an error.
    if (parent == nullptr)
        return NO_ERR;
    node_handle<node_record> up = node_handle<node_record>::ref(parent);
    return up->lookupPrefix(namespace_name, result);
}

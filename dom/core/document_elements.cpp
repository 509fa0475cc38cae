// The Document operations that rest on the Element, Attr and NodeList kinds:
// their factories, getElementsByTagName(NS) and the document's shared
// lists, and getElementById with its index.
#include <exception>
#include <new>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "dom/attr.h"
#include "dom/document.h"
#include "dom/element.h"
#include "dom/names.h"
#include "dom/nodelist.h"

// --- Factories -----------------------------------------------------------------------

dom_exception dom_document::createElement(DOMString* tag_name, dom_element** result)
{
    if (!dom_is_name(tag_name))
        return INVALID_CHARACTER_ERR;
    return dom_element::create(this, tag_name, nullptr, nullptr, result);
}

namespace {

// The checks of the namespaced factories, in order: a valid XML Name, the
// namespace check, then the split into prefix and local part.
dom_exception check_and_split_qname(DOMString* namespace_name, DOMString* qualified_name,
    domstring_handle* prefix, domstring_handle* local_name)
{
    if (!dom_is_name(qualified_name))
        return INVALID_CHARACTER_ERR;
    const dom_exception code = dom_namespace_check(qualified_name, namespace_name);
    if (code != NO_ERR)
        return code;
    return dom_namespace_split_qname(qualified_name, prefix->out(), local_name->out());
}

} // namespace

dom_exception dom_document::createElementNS(
    DOMString* namespace_name, DOMString* qualified_name, dom_element** result)
{
    domstring_handle prefix;
    domstring_handle local_name;
    const dom_exception code = check_and_split_qname(namespace_name, qualified_name, &prefix, &local_name);
    if (code != NO_ERR)
        return code;
    return dom_element::create(this, local_name.get(), namespace_name, prefix.get(), result);
}

dom_exception dom_document::createAttribute(DOMString* name, dom_attr** result)
{
    if (!dom_is_name(name))
        return INVALID_CHARACTER_ERR;
    return dom_attr::create(this, name, nullptr, nullptr, true, result);
}

dom_exception dom_document::createAttributeNS(
    DOMString* namespace_name, DOMString* qualified_name, dom_attr** result)
{
    domstring_handle prefix;
    domstring_handle local_name;
    const dom_exception code = check_and_split_qname(namespace_name, qualified_name, &prefix, &local_name);
    if (code != NO_ERR)
        return code;
    return dom_attr::create(this, local_name.get(), namespace_name, prefix.get(), true, result);
}

bool attr_node_is_readonly(const node_record* attr)
{
    return static_cast<const dom_attr*>(attr)->read_only();
}

void attr_node_mark_specified(node_record* attr)
{
    static_cast<dom_attr*>(attr)->set_specified(true);
}

// --- Node lists -------------------------------------------------------------------------

dom_exception dom_document::getElementsByTagName(DOMString* tag_name, dom_nodelist** result)
{
    return document_get_node_list(this, LIST_BY_NAME, this, tag_name, nullptr, nullptr, result);
}

dom_exception dom_document::getElementsByTagNameNS(
    DOMString* namespace_name, DOMString* local_name, dom_nodelist** result)
{
    return document_get_node_list(this, LIST_BY_NAMESPACE, this, nullptr, namespace_name, local_name, result);
}

dom_exception document_get_node_list(dom_document* document, dom_nodelist_kind kind, node_record* root,
    DOMString* name, DOMString* namespace_name, DOMString* local_name, dom_nodelist** result)
{
    for (document_node_list_entry* entry = document->node_lists; entry != nullptr; entry = entry->next) {
        if (nodelist_matches(entry->list, kind, root, name, namespace_name, local_name)) {
            *result = nodelist_ref(entry->list);
            return NO_ERR;
        }
    }
    auto* entry = new (std::nothrow) document_node_list_entry { nullptr, nullptr, nullptr };
    if (entry == nullptr)
        return OUT_OF_MEMORY_ERR;
    const dom_exception code
        = nodelist_create(document, kind, root, name, namespace_name, local_name, &entry->list);
    if (code != NO_ERR) {
        delete entry;
        return code;
    }
    entry->next = document->node_lists;
    if (entry->next != nullptr)
        entry->next->previous = entry;
    document->node_lists = entry;
    *result = entry->list;
    return NO_ERR;
}

void document_forget_node_list(dom_document* document, dom_nodelist* list)
{
    for (document_node_list_entry* entry = document->node_lists; entry != nullptr; entry = entry->next) {
        if (entry->list != list)
            continue;
        if (entry->previous != nullptr)
            entry->previous->next = entry->next;
        else
            document->node_lists = entry->next;
        if (entry->next != nullptr)
            entry->next->previous = entry->previous;
        delete entry;
        return;
    }
}

// --- getElementById -------------------------------------------------------------------------

// The answers of getElementById for one state of the document: every ID
// value of the document element's subtree mapped to the first element in
// document order that carries it. It is trusted only while the document's
// modification count is the one it was built at. The first lookup after a
// change walks the tree instead (a walk that stops at the match); the
// second builds the index, so a document changed between every lookup
// costs no more than walks, and one looked up many times costs one walk.
class document_id_index {
public:
    document_id_index() = default;
    document_id_index(const document_id_index&) = delete;
    document_id_index& operator=(const document_id_index&) = delete;
    ~document_id_index() { clear(); }

    // Forgets every answer.
    void clear() noexcept
    {
        first_by_id.clear();
        for (DOMString* value : values)
            domstring_unref(value);
        values.clear();
        built = false;
    }

    // An ID text, hashed and compared by its text (its bytes may move when
    // the string switches to the interned form in place).
    struct id_hash {
        std::size_t operator()(const DOMString* id) const noexcept
        {
            return std::hash<std::string_view> {}(domstring_view(id));
        }
    };
    struct id_equal {
        bool operator()(const DOMString* a, const DOMString* b) const noexcept
        {
            return domstring_isequal(a, b);
        }
    };

    std::uint64_t stamp = 0;
    bool built = false;
    bool walked = false; // a lookup walked the tree at this stamp
    // Keys are the ID values, which `values` keeps alive (counted).
    std::unordered_map<const DOMString*, dom_element*, id_hash, id_equal> first_by_id;
    std::vector<DOMString*> values;
};

document_id_index_holder::~document_id_index_holder()
{
    delete index;
}

namespace {

// The first Element child of the document (not counted), or null.
dom_element* document_element_of(const dom_document* document)
{
    for (node_record* child = document->first_child; child != nullptr; child = child->next) {
        if (child->type == ELEMENT_NODE)
            return static_cast<dom_element*>(child);
    }
    return nullptr;
}

// The ID value of `element` (counted) or null when it has none or it cannot
// be read: such an element matches no id.
DOMString* id_value_of(dom_element* element)
{
    DOMString* value = nullptr;
    if (element->getIdValue(&value) != NO_ERR) {
        domstring_unref(value);
        return nullptr;
    }
    return value;
}

// Walks the subtree of `root`, root first, for the first element whose ID
// value equals `id` (not counted), or null.
dom_element* walk_for_id(dom_element* root, const DOMString* id)
{
    for (node_record* node = root; node != nullptr; node = node_next_in_subtree(node, root)) {
        if (node->type != ELEMENT_NODE)
            continue;
        auto* element = static_cast<dom_element*>(node);
        domstring_handle value = domstring_handle::adopt(id_value_of(element));
        if (value && domstring_isequal(value.get(), id))
            return element;
    }
    return nullptr;
}

// Fills the index from the subtree of `root`; false when memory ran out
// (the index is left empty).
bool build_index(document_id_index* index, dom_element* root)
{
    try {
        for (node_record* node = root; node != nullptr; node = node_next_in_subtree(node, root)) {
            if (node->type != ELEMENT_NODE)
                continue;
            auto* element = static_cast<dom_element*>(node);
            domstring_handle value = domstring_handle::adopt(id_value_of(element));
            if (!value)
                continue;
            index->values.push_back(value.get());
            DOMString* kept = value.release();
            // emplace keeps an existing entry: the first in document order wins.
            index->first_by_id.emplace(kept, element);
        }
    } catch (const std::bad_alloc&) {
        index->clear();
        return false;
    }
    index->built = true;
    return true;
}

} // namespace

dom_exception dom_document::getElementById(DOMString* id, dom_element** result)
{
    *result = nullptr;
    dom_element* root = document_element_of(this);
    if (root == nullptr)
        return NO_ERR;
    if (id_index.index == nullptr)
        id_index.index = new (std::nothrow) document_id_index();
    document_id_index* index = id_index.index;
    if (index == nullptr) {
        // Without memory for an index the walk still answers.
        *result = node_ref(walk_for_id(root, id));
        return NO_ERR;
    }
    if (index->stamp != modification_count) {
        index->clear();
        index->stamp = modification_count;
        index->walked = false;
    }
    if (!index->built) {
        if (!index->walked || !build_index(index, root)) {
            index->walked = true;
            *result = node_ref(walk_for_id(root, id));
            return NO_ERR;
        }
    }
    const auto found = index->first_by_id.find(id);
    if (found != index->first_by_id.end())
        *result = node_ref(found->second);
    return NO_ERR;
}

// The generic Document: creation and its interned names, the node
// factories for the small kinds, the simple Document slots, and the
// document's deferred freeing.
#include "dom/document.h"

#include <cstring>
#include <new>
#include <utility>

#include "dom/characterdata.h"
#include "dom/core/node_internal.h"
#include "dom/core/node_pool.h"
#include "dom/element.h"
#include "dom/names.h"

namespace {

// The texts of the interned names, in the order they are interned after "id".
constexpr const char* mutation_texts[MUTATION_NAME_COUNT] = {
    "DOMNodeInserted",
    "DOMNodeRemoved",
    "DOMNodeInsertedIntoDocument",
    "DOMNodeRemovedFromDocument",
    "DOMAttrModified",
    "DOMCharacterDataModified",
    "DOMSubtreeModified",
};

dom_exception intern_text(const char* text, DOMString** result)
{
    return domstring_create_interned(text, std::strlen(text), result);
}

// The shared name string in `*slot`, made on first use.
dom_exception shared_name(DOMString** slot, const char* text, DOMString** result)
{
    if (*slot == nullptr) {
        const dom_exception code = domstring_create(text, std::strlen(text), slot);
        if (code != NO_ERR)
            return code;
    }
    *result = *slot;
    return NO_ERR;
}

} // namespace

// --- Life cycle -----------------------------------------------------------------

dom_exception dom_document::document_create(
    dom_default_action_lookup lookup, void* lookup_context, dom_document** result)
{
    auto* document = new (std::nothrow) dom_document();
    if (document == nullptr)
        return OUT_OF_MEMORY_ERR;
    const dom_exception code = document->document_initialise(lookup, lookup_context);
    if (code != NO_ERR) {
        delete document;
        return code;
    }
    *result = document;
    return NO_ERR;
}

dom_exception dom_document::document_initialise(dom_default_action_lookup lookup, void* lookup_context)
{
    domstring_handle document_name;
    dom_exception code = domstring_create("#document", 9, document_name.out());
    if (code != NO_ERR)
        return code;
    node_lists = nullptr;
    code = node_initialise(this, DOCUMENT_NODE, document_name.get(), nullptr, nullptr, nullptr);
    if (code != NO_ERR)
        return code;

    // Every failure from here on undoes the whole initialisation.
    code = intern_text("id", &id_name);
    quirks = DOM_QUIRKS_MODE_NONE;
    if (code == NO_ERR)
        code = intern_text("class", &class_name);
    if (code == NO_ERR)
        code = intern_text("script", &script_name);
    if (code == NO_ERR)
        code = intern_text("", &empty_name);
    for (std::uint32_t i = 0; code == NO_ERR && i < MUTATION_NAME_COUNT; ++i)
        code = intern_text(mutation_texts[i], &mutation_names[i]);
    if (code == NO_ERR)
        code = event_support_initialise(&events, lookup, lookup_context);
    if (code != NO_ERR) {
        document_release_names();
        node_finalise();
        return code;
    }
    return NO_ERR;
}

void dom_document::document_release_names()
{
    for (DOMString** name : { &id_name, &class_name, &script_name, &empty_name, &text_name, &comment_name,
             &cdata_section_name, &document_fragment_name, &document_uri })
        domstring_unref(std::exchange(*name, nullptr));
    for (DOMString*& name : mutation_names)
        domstring_unref(std::exchange(name, nullptr));
    event_support_finalise(&events);
}

// Finalising tears the tree down: unreferenced children are destroyed (the
// teardown runs through node_reap, so nested nodes are queued rather than
// recursed into), referenced ones join the pending list. The record is freed
// only once that list is empty; until then the last pending node to go asks
// again through document_destroy_if_unreferenced. Nodes finalised during the
// teardown ask too, while it runs: `destroying_` turns those calls away.
// Running the node finalisation again on a later call is harmless (there is
// nothing left to release) and picks up anything a program attached to the
// document meanwhile.
void dom_document::destroy()
{
    if (destroying_)
        return;
    destroying_ = true;
    node_finalise();
    first_child = last_child = nullptr;
    destroying_ = false;
    if (refcount != 0 || parent != nullptr || pending_list.linked())
        return;
    // Node lists hold a reference on the document, so none is left.
    node_lists = nullptr;
    document_release_names();
    // Blocks still live (a node adopted elsewhere) keep the pool until they go.
    node_pool_close(std::exchange(node_pool_, nullptr));
    delete this;
}

dom_exception dom_document::use_node_pool()
{
    if (node_pool_ != nullptr)
        return NO_ERR;
    node_pool_ = node_pool_create();
    return node_pool_ != nullptr ? NO_ERR : OUT_OF_MEMORY_ERR;
}

void dom_document::document_destroy_if_unreferenced()
{
    if (refcount == 0 && parent == nullptr)
        destroy();
}

dom_exception dom_document::copy(node_record**)
{
    return NOT_SUPPORTED_ERR;
}

// --- Node slots replaced -----------------------------------------------------------

dom_exception dom_document::textContent(DOMString** result)
{
    *result = nullptr;
    return NO_ERR;
}

dom_exception dom_document::setTextContent(DOMString*)
{
    return NO_ERR;
}

// --- Document slots -------------------------------------------------------------------

dom_exception dom_document::doctype(dom_document_type** result)
{
    *result = nullptr;
    for (node_record* child = first_child; child != nullptr; child = child->next) {
        if (child->type == DOCUMENT_TYPE_NODE) {
            *result = node_ref(static_cast<dom_document_type*>(child));
            break;
        }
    }
    return NO_ERR;
}

dom_exception dom_document::implementation(const char** result)
{
    *result = "arbolt";
    return NO_ERR;
}

dom_exception dom_document::documentElement(dom_element** result)
{
    *result = nullptr;
    for (node_record* child = first_child; child != nullptr; child = child->next) {
        if (child->type == ELEMENT_NODE) {
            *result = node_ref(static_cast<dom_element*>(child));
            break;
        }
    }
    return NO_ERR;
}

dom_exception dom_document::createDocumentFragment(dom_document_fragment** result)
{
    DOMString* name = nullptr;
    const dom_exception code = shared_name(&document_fragment_name, "#document-fragment", &name);
    if (code != NO_ERR)
        return code;
    return dom_document_fragment::create(this, name, nullptr, result);
}

dom_exception dom_document::createTextNode(DOMString* data, dom_text** result)
{
    DOMString* name = nullptr;
    const dom_exception code = shared_name(&text_name, "#text", &name);
    if (code != NO_ERR)
        return code;
    return dom_text::create(this, name, data, result);
}

dom_exception dom_document::createComment(DOMString* data, dom_comment** result)
{
    DOMString* name = nullptr;
    const dom_exception code = shared_name(&comment_name, "#comment", &name);
    if (code != NO_ERR)
        return code;
    return dom_comment::create(this, name, data, result);
}

dom_exception dom_document::createCDATASection(DOMString* data, dom_cdata_section** result)
{
    DOMString* name = nullptr;
    const dom_exception code = shared_name(&cdata_section_name, "#cdata-section", &name);
    if (code != NO_ERR)
        return code;
    return dom_cdata_section::create(this, name, data, result);
}

dom_exception dom_document::createProcessingInstruction(
    DOMString* target, DOMString* data, dom_processing_instruction** result)
{
    if (!dom_is_name(target))
        return INVALID_CHARACTER_ERR;
    return dom_processing_instruction::create(this, target, data, result);
}

dom_exception dom_document::createEntityReference(DOMString* name, dom_entity_reference** result)
{
    if (!dom_is_name(name))
        return INVALID_CHARACTER_ERR;
    return dom_entity_reference::create(this, name, nullptr, result);
}

dom_exception dom_document::inputEncoding(DOMString**)
{
    return NOT_SUPPORTED_ERR;
}

dom_exception dom_document::xmlEncoding(DOMString**)
{
    return NOT_SUPPORTED_ERR;
}

dom_exception dom_document::xmlStandalone(bool*)
{
    return NOT_SUPPORTED_ERR;
}

dom_exception dom_document::setXmlStandalone(bool)
{
    return NOT_SUPPORTED_ERR;
}

dom_exception dom_document::xmlVersion(DOMString**)
{
    return NOT_SUPPORTED_ERR;
}

dom_exception dom_document::setXmlVersion(DOMString*)
{
    return NOT_SUPPORTED_ERR;
}

dom_exception dom_document::strictErrorChecking(bool*)
{
    return NOT_SUPPORTED_ERR;
}

dom_exception dom_document::setStrictErrorChecking(bool)
{
    return NOT_SUPPORTED_ERR;
}

dom_exception dom_document::documentURI(DOMString** result)
{
    *result = domstring_ref(document_uri);
    return NO_ERR;
}

dom_exception dom_document::setDocumentURI(DOMString* uri)
{
    DOMString* old = document_uri;
    document_uri = domstring_ref(uri);
    domstring_unref(old);
    return NO_ERR;
}

dom_exception dom_document::domConfig(void**)
{
    return NOT_SUPPORTED_ERR;
}

dom_exception dom_document::normalizeDocument()
{
    return NOT_SUPPORTED_ERR;
}

dom_exception dom_document::renameNode(node_record*, DOMString*, DOMString*, node_record**)
{
    return NOT_SUPPORTED_ERR;
}

dom_exception dom_document::getQuirksMode(dom_quirks_mode* result)
{
    *result = static_cast<dom_quirks_mode>(quirks);
    return NO_ERR;
}

dom_exception dom_document::setQuirksMode(dom_quirks_mode mode)
{
    quirks = mode;
    return NO_ERR;
}

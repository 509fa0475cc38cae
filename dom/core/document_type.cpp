// The DocumentType node kind.
#include <new>
#include <utility>

#include "dom/document.h"

// Makes, answers for and destroys the doctype node, which is given no document when it is made and
// holds a reference to each of its two identifier strings from create to destroy. The getters hand
// those strings out with a further reference for the caller. Copying, the entity and notation maps
// and the internal subset answer NOT_SUPPORTED_ERR, while text content reads as null and ignores
// writes.
dom_exception dom_document_type::create(DOMString* local_name, DOMString* prefix,
    DOMString* public_identifier, DOMString* system_identifier, dom_document_type** result)
{
    auto* doctype = new (std::nothrow) dom_document_type();
    if (doctype == nullptr)
        return OUT_OF_MEMORY_ERR;
    const dom_exception code
        = doctype->node_initialise(nullptr, DOCUMENT_TYPE_NODE, local_name, nullptr, nullptr, prefix);
    if (code != NO_ERR) {
        // The identifiers are referenced only after this check, so a failed set-up has none to
        // give back and skips destroy().
        delete doctype;
        return code;
    }
    doctype->public_id = domstring_ref(public_identifier);
    doctype->system_id = domstring_ref(system_identifier);
    *result = doctype;
    return NO_ERR;
}

void dom_document_type::destroy()
{
    domstring_unref(std::exchange(public_id, nullptr));
    domstring_unref(std::exchange(system_id, nullptr));
    node_finalise();
    delete this;
}

dom_exception dom_document_type::copy(node_record**)
{
    return NOT_SUPPORTED_ERR;
}

dom_exception dom_document_type::textContent(DOMString** result)
{
    *result = nullptr;
    return NO_ERR;
}

dom_exception dom_document_type::setTextContent(DOMString*)
{
    return NO_ERR;
}

dom_exception dom_document_type::getName(DOMString** result)
{
    return nodeName(result);
}

dom_exception dom_document_type::entities(dom_namednodemap**)
{
    return NOT_SUPPORTED_ERR;
}

dom_exception dom_document_type::notations(dom_namednodemap**)
{
    return NOT_SUPPORTED_ERR;
}

dom_exception dom_document_type::publicId(DOMString** result)
{
    *result = domstring_ref(public_id);
    return NO_ERR;
}

dom_exception dom_document_type::systemId(DOMString** result)
{
    *result = domstring_ref(system_id);
    return NO_ERR;
}

dom_exception dom_document_type::internalSubset(DOMString**)
{
    return NOT_SUPPORTED_ERR;
}

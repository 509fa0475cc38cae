// The DOMImplementation: createDocument, createDocumentType, hasFeature.
#include <cstring>

#include "dom/document.h"
#include "dom/element.h"
#include "dom/names.h"

namespace {

// A plain string of the zero-terminated `text`; a null text gives no string.
dom_exception optional_string(const char* text, domstring_handle* result)
{
    // Success with an untouched handle: later steps see null, which stands for an absent name,
    // namespace or identifier.
    if (text == nullptr)
        return NO_ERR;
    return domstring_create(text, std::strlen(text), result->out());
}

} // namespace

dom_exception createDocument(std::uint32_t kind, const char* namespace_name, const char* qualified_name,
    dom_document_type* doctype, dom_default_action_lookup lookup, void* lookup_context, dom_document** result)
{
    domstring_handle namespace_string;
    domstring_handle qname;
    dom_exception code = optional_string(namespace_name, &namespace_string);
    if (code == NO_ERR)
        code = optional_string(qualified_name, &qname);
    if (code != NO_ERR)
        return code;
    // Tested ahead of dom_namespace_check, which would report a bad name as NAMESPACE_ERR: 1a
    // stops here with INVALID_CHARACTER_ERR, while a:b:c is a valid Name and fails only in the
    // namespace check.
    if (qname && !dom_is_name(qname.get()))
        return INVALID_CHARACTER_ERR;
    // A null name passes only with a null namespace; the document then gets no root element.
    code = dom_namespace_check(qname.get(), namespace_string.get());
    if (code != NO_ERR)
        return code;
    if (doctype != nullptr && doctype->parent != nullptr)
        return WRONG_DOCUMENT_ERR;
    // The HTML document kind belongs to the HTML element library, which this
    // system does not include.
    if (kind == DOM_IMPLEMENTATION_HTML)
        return NOT_SUPPORTED_ERR;

    node_handle<dom_document> document;
    code = dom_document::document_create(lookup, lookup_context, document.out());
    if (code != NO_ERR)
        return code;
    // The doctype goes in first so that it precedes the root element among the children. On a
    // failure from here on, the handle drops the unfinished document and *result is not written.
    if (doctype != nullptr) {
        node_handle<node_record> appended;
        code = document->appendChild(doctype, appended.out());
        if (code != NO_ERR)
            return code;
    }
    if (qname) {
        node_handle<dom_element> element;
        code = document->createElementNS(namespace_string.get(), qname.get(), element.out());
        if (code != NO_ERR)
            return code;
        node_handle<node_record> appended;
        // Once appended, the element is kept by its parent link: when the handles drop their
        // references, try_destroy returns early for a node with a parent.
        code = document->appendChild(element.get(), appended.out());
        if (code != NO_ERR)
            return code;
    }
    *result = document.release();
    return NO_ERR;
}

dom_exception createDocumentType(
    const char* qualified_name, const char* public_id, const char* system_id, dom_document_type** result)
{
    if (qualified_name == nullptr)
        return INVALID_CHARACTER_ERR;
    domstring_handle qname;
    dom_exception code = domstring_create(qualified_name, std::strlen(qualified_name), qname.out());
    if (code != NO_ERR)
        return code;
    domstring_handle prefix;
    domstring_handle local_name;
    // svg:rect gives prefix svg and local name rect; a name without a colon gives a null prefix
    // and the whole name as local name.
    code = dom_namespace_split_qname(qname.get(), prefix.out(), local_name.out());
    if (code != NO_ERR)
        return code;
    domstring_handle public_string;
    domstring_handle system_string;
    code = optional_string(public_id, &public_string);
    if (code == NO_ERR)
        code = optional_string(system_id, &system_string);
    if (code != NO_ERR)
        return code;
    return dom_document_type::create(
        local_name.get(), prefix.get(), public_string.get(), system_string.get(), result);
}

// Both arguments are ignored: *result is false and the code is an error, unlike
// node_record::isSupported, which answers false with NO_ERR.
dom_exception hasFeature(const char*, const char*, bool* result)
{
    *result = false;
    return NOT_SUPPORTED_ERR;
}

// The Document operations that rest on the Element, Attr and NodeList kinds.
// Placeholder bodies until those kinds arrive.
#include "dom/document.h"

dom_exception dom_document::createElement(DOMString*, dom_element**)
{
    return NOT_SUPPORTED_ERR;
}

dom_exception dom_document::createElementNS(DOMString*, DOMString*, dom_element**)
{
    return NOT_SUPPORTED_ERR;
}

dom_exception dom_document::createAttribute(DOMString*, dom_attr**)
{
    return NOT_SUPPORTED_ERR;
}

dom_exception dom_document::createAttributeNS(DOMString*, DOMString*, dom_attr**)
{
    return NOT_SUPPORTED_ERR;
}

dom_exception dom_document::getElementById(DOMString*, dom_element** result)
{
    *result = nullptr;
    return NOT_SUPPORTED_ERR;
}

dom_exception dom_document::getElementsByTagName(DOMString*, dom_nodelist**)
{
    return NOT_SUPPORTED_ERR;
}

dom_exception dom_document::getElementsByTagNameNS(DOMString*, DOMString*, dom_nodelist**)
{
    return NOT_SUPPORTED_ERR;
}

dom_exception document_get_node_list(dom_document*, dom_nodelist_kind, node_record*, DOMString*, DOMString*,
                                     DOMString*, dom_nodelist**)
{
    return NOT_SUPPORTED_ERR;
}

void document_forget_node_list(dom_document*, dom_nodelist*) {}

bool attr_node_is_readonly(const node_record*)
{
    return false;
}

void attr_node_mark_specified(node_record*) {}

// Placeholder until the index arrives: nothing is ever built.
class document_id_index {};

document_id_index_holder::~document_id_index_holder()
{
    delete index;
}

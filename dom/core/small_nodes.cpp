// The small node kinds: Comment, ProcessingInstruction, DocumentFragment
// and EntityReference, their factories and copies (each a copy of the node
// record through node_copy_base).
#include "dom/characterdata.h"
#include "dom/core/node_factory.h"
#include "dom/document.h"

// Builds and duplicates four kinds of small node by handing the work to node_factory, each create
// function passing its own node type constant. For comments, processing instructions and fragments
// the factory's result goes back unchanged. Entity references add bookkeeping: create and copy
// raise entity_reference_count on the owning document and destroy lowers it, so the two sides must
// stay balanced.
dom_exception dom_comment::create(
    dom_document* document, DOMString* name, DOMString* data, dom_comment** result)
{
    return node_factory::create(nullptr, document, COMMENT_NODE, name, data, nullptr, nullptr, result);
}

dom_exception dom_comment::copy(node_record** result)
{
    return node_factory::copy(*this, result);
}

dom_exception dom_processing_instruction::create(
    dom_document* document, DOMString* target, DOMString* data, dom_processing_instruction** result)
{
    return node_factory::create(
        nullptr, document, PROCESSING_INSTRUCTION_NODE, target, data, nullptr, nullptr, result);
}

dom_exception dom_processing_instruction::copy(node_record** result)
{
    return node_factory::copy(*this, result);
}

dom_exception dom_document_fragment::create(
    dom_document* document, DOMString* name, DOMString* value, dom_document_fragment** result)
{
    return node_factory::create(
        nullptr, document, DOCUMENT_FRAGMENT_NODE, name, value, nullptr, nullptr, result);
}

dom_exception dom_document_fragment::copy(node_record** result)
{
    return node_factory::copy(*this, result);
}

dom_exception dom_entity_reference::create(
    dom_document* document, DOMString* name, DOMString* value, dom_entity_reference** result)
{
    dom_entity_reference* node = nullptr;
    // The node is built into a local first, so on failure neither the count nor the caller's
    // pointer is touched.
    const dom_exception code = node_factory::create(
        nullptr, document, ENTITY_REFERENCE_NODE, name, value, nullptr, nullptr, &node);
    if (code != NO_ERR)
        return code;
    ++document->entity_reference_count;
    *result = node;
    return NO_ERR;
}

dom_exception dom_entity_reference::copy(node_record** result)
{
    dom_entity_reference* node = nullptr;
    const dom_exception code = node_factory::copy(*this, &node);
    if (code != NO_ERR)
        return code;
    // Counted through the copy's own owner, because destroy lowers the count through that field
    // too.
    ++node->owner->entity_reference_count;
    *result = node;
    return NO_ERR;
}

// The document counts its live EntityReferences for the read-only test.
void dom_entity_reference::destroy()
{
    // This comes before node_record::destroy, while the owner field can still be read. A node
    // without an owner has no count to lower.
    if (owner != nullptr)
        --owner->entity_reference_count;
    node_record::destroy();
}

dom_exception dom_entity_reference::get_textual_representation(DOMString**)
{
    return NOT_SUPPORTED_ERR;
}

// The small node kinds: Comment, ProcessingInstruction, DocumentFragment
// and EntityReference, their factories and copies (each a copy of the node
// record through node_copy_base).
#include <new>

#include "dom/characterdata.h"
#include "dom/document.h"

dom_exception dom_comment::create(
    dom_document* document, DOMString* name, DOMString* data, dom_comment** result)
{
    auto* node = new (std::nothrow) dom_comment();
    if (node == nullptr)
        return OUT_OF_MEMORY_ERR;
    const dom_exception code = node->node_initialise(document, COMMENT_NODE, name, data, nullptr, nullptr);
    if (code != NO_ERR) {
        delete node;
        return code;
    }
    *result = node;
    return NO_ERR;
}

dom_exception dom_comment::copy(node_record** result)
{
    auto* node = new (std::nothrow) dom_comment();
    if (node == nullptr)
        return OUT_OF_MEMORY_ERR;
    const dom_exception code = node->node_copy_base(*this);
    if (code != NO_ERR) {
        delete node;
        return code;
    }
    *result = node;
    return NO_ERR;
}

dom_exception dom_processing_instruction::create(
    dom_document* document, DOMString* target, DOMString* data, dom_processing_instruction** result)
{
    auto* node = new (std::nothrow) dom_processing_instruction();
    if (node == nullptr)
        return OUT_OF_MEMORY_ERR;
    const dom_exception code
        = node->node_initialise(document, PROCESSING_INSTRUCTION_NODE, target, data, nullptr, nullptr);
    if (code != NO_ERR) {
        delete node;
        return code;
    }
    *result = node;
    return NO_ERR;
}

dom_exception dom_processing_instruction::copy(node_record** result)
{
    auto* node = new (std::nothrow) dom_processing_instruction();
    if (node == nullptr)
        return OUT_OF_MEMORY_ERR;
    const dom_exception code = node->node_copy_base(*this);
    if (code != NO_ERR) {
        delete node;
        return code;
    }
    *result = node;
    return NO_ERR;
}

dom_exception dom_document_fragment::create(
    dom_document* document, DOMString* name, DOMString* value, dom_document_fragment** result)
{
    auto* node = new (std::nothrow) dom_document_fragment();
    if (node == nullptr)
        return OUT_OF_MEMORY_ERR;
    const dom_exception code
        = node->node_initialise(document, DOCUMENT_FRAGMENT_NODE, name, value, nullptr, nullptr);
    if (code != NO_ERR) {
        delete node;
        return code;
    }
    *result = node;
    return NO_ERR;
}

dom_exception dom_document_fragment::copy(node_record** result)
{
    auto* node = new (std::nothrow) dom_document_fragment();
    if (node == nullptr)
        return OUT_OF_MEMORY_ERR;
    const dom_exception code = node->node_copy_base(*this);
    if (code != NO_ERR) {
        delete node;
        return code;
    }
    *result = node;
    return NO_ERR;
}

dom_exception dom_entity_reference::create(
    dom_document* document, DOMString* name, DOMString* value, dom_entity_reference** result)
{
    auto* node = new (std::nothrow) dom_entity_reference();
    if (node == nullptr)
        return OUT_OF_MEMORY_ERR;
    const dom_exception code
        = node->node_initialise(document, ENTITY_REFERENCE_NODE, name, value, nullptr, nullptr);
    if (code != NO_ERR) {
        delete node;
        return code;
    }
    ++document->entity_reference_count;
    *result = node;
    return NO_ERR;
}

dom_exception dom_entity_reference::copy(node_record** result)
{
    auto* node = new (std::nothrow) dom_entity_reference();
    if (node == nullptr)
        return OUT_OF_MEMORY_ERR;
    const dom_exception code = node->node_copy_base(*this);
    if (code != NO_ERR) {
        delete node;
        return code;
    }
    ++node->owner->entity_reference_count;
    *result = node;
    return NO_ERR;
}

// The document counts its live EntityReferences for the read-only test.
void dom_entity_reference::destroy()
{
    if (owner != nullptr)
        --owner->entity_reference_count;
    node_record::destroy();
}

dom_exception dom_entity_reference::get_textual_representation(DOMString**)
{
    return NOT_SUPPORTED_ERR;
}

// importNode and adoptNode: copies of a node (and its subtree) for this
// document.
#include "dom/core/node_internal.h"
#include "dom/document.h"
#include "dom/namednodemap.h"
#include "dom/node.h"
#include "dom/nodelist.h"

namespace {

// Moves one node of a fresh copy to `to`: its owner, its pending-list
// membership and the document's EntityReference count follow it.
void move_node(node_record* node, dom_document* to)
{
    dom_document* from = node->owner;
    if (from == to || from == nullptr)
        return;
    const bool pending = node->pending.linked();
    node_pending_unlink(node);
    if (node->type == ENTITY_REFERENCE_NODE) {
        --from->entity_reference_count;
        ++to->entity_reference_count;
    }
    node->owner = to;
    if (pending)
        node_pending_link(node);
}

// Moves `root` and everything below it to `to`.
void move_subtree(node_record* root, dom_document* to)
{
    for (node_record* node = root; node != nullptr; node = node_next_in_subtree(node, root))
        move_node(node, to);
}

// Moves a fresh copy (made under the source's document) to `to`: every
// node of the tree, and every element's attributes with their children.
// Only the attribute maps allocate; OUT_OF_MEMORY_ERR when one cannot be made.
dom_exception move_copy(node_record* copy_root, dom_document* to)
{
    if (copy_root->owner == to)
        return NO_ERR;
    dom_document* from = copy_root->owner;
    for (node_record* node = copy_root; node != nullptr; node = node_next_in_subtree(node, copy_root)) {
        if (node->type == ELEMENT_NODE) {
            namednodemap_handle map;
            dom_exception code = node->attributes(map.out());
            std::uint32_t length = 0;
            if (code == NO_ERR && map)
                code = map->length(&length);
            if (code != NO_ERR)
                return code;
            for (std::uint32_t i = 0; i < length; ++i) {
                node_handle<node_record> attr;
                code = map->item(i, attr.out());
                if (code != NO_ERR)
                    return code;
                if (attr)
                    move_subtree(attr.get(), to);
            }
        }
    }
    move_subtree(copy_root, to);
    document_note_change(from);
    document_note_change(to);
    return NO_ERR;
}

} // namespace

// The copy step of importNode and adoptNode. The copy belongs to this
// document: it is built under the source's document (so that every append of
// the walk sees one document) and then moved here, attributes included.
dom_exception dom_document::document_copy_node(
    node_record* node, bool deep, dom_user_data_operation operation, node_record** result)
{
    if (node == nullptr)
        return NOT_SUPPORTED_ERR;
    if (operation == NODE_ADOPTED && node_is_readonly(node))
        return NO_MODIFICATION_ALLOWED_ERR;
    if (node->type == DOCUMENT_NODE || node->type == DOCUMENT_TYPE_NODE)
        return NOT_SUPPORTED_ERR;
    node_handle<node_record> made;
    dom_exception code = node_copy_tree(node, deep, operation, true, made.out());
    if (code != NO_ERR)
        return code;
    code = move_copy(made.get(), this);
    if (code != NO_ERR)
        return code;
    *result = made.release();
    return NO_ERR;
}

dom_exception dom_document::importNode(node_record* node, bool deep, node_record** result)
{
    return document_copy_node(node, deep, NODE_IMPORTED, result);
}

dom_exception dom_document::adoptNode(node_record* node, node_record** result)
{
    *result = nullptr;
    if (node == nullptr)
        return NOT_SUPPORTED_ERR;
    switch (node->type) {
    case TEXT_NODE:
    case CDATA_SECTION_NODE:
    case COMMENT_NODE:
    case PROCESSING_INSTRUCTION_NODE:
    case ENTITY_NODE:
    case NOTATION_NODE:
        return NO_ERR;
    case DOCUMENT_NODE:
    case DOCUMENT_TYPE_NODE:
    case ENTITY_REFERENCE_NODE:
        return NOT_SUPPORTED_ERR;
    default:
        break;
    }
    node_handle<node_record> made;
    dom_exception code = document_copy_node(node, true, NODE_ADOPTED, made.out());
    if (code != NO_ERR)
        return code;
    // The source leaves its parent as parentNode reports it: an Attr has
    // none (its owner element does not hold it as a child).
    if (node_record* parent = node_tree_parent(node)) {
        node_handle<node_record> removed;
        code = parent->removeChild(node, removed.out());
        if (code != NO_ERR)
            return code;
    }
    *result = made.release();
    return NO_ERR;
}

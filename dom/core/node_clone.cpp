// Copying nodes: cloneNode and the copy walk it shares with the document's
// importNode and adoptNode.
#include "dom/core/node_internal.h"
#include "dom/document.h"
#include "dom/node.h"

dom_exception node_record::cloneNode(bool deep, node_record** result)
{
    return node_copy_tree(this, deep, NODE_CLONED, false, result);
}

// The copy is built top-down without recursion: every source node is copied
// by its kind's copy and appended to the copy of its parent through that
// copy's own appendChild, so a new child never has children of its own when
// it is inserted and the insertion checks cost nothing per level. Loop
// invariant: `copy_parent` is the copy of `source_node`'s parent. The copy of
// a node is left behind as its parent's last child, so climbing out of a
// finished subtree climbs the copy tree too. The user-data handlers of a node
// run once its whole subtree has been copied, children before parents.
dom_exception node_copy_tree(
    node_record* source, bool deep, dom_user_data_operation operation, bool import, node_record** result)
{
    node_handle<node_record> root;
    dom_exception code = source->copy(root.out());
    if (code != NO_ERR)
        return code;
    if (import) {
        if (source->type == ATTRIBUTE_NODE) {
            attr_node_mark_specified(root.get());
            deep = true;
        } else if (source->type == ENTITY_REFERENCE_NODE) {
            deep = false;
        }
    }

    if (deep && source->first_child != nullptr) {
        node_record* source_node = source->first_child;
        node_record* copy_parent = root.get();
        for (;;) {
            node_record* node_copy = nullptr;
            {
                node_handle<node_record> made;
                code = source_node->copy(made.out());
                if (code != NO_ERR)
                    return code;
                node_handle<node_record> appended;
                code = copy_parent->appendChild(made.get(), appended.out());
                if (code != NO_ERR)
                    return code;
                // Both references go: the copy lives on as a child (count 0).
                node_copy = made.get();
            }
            const bool descend = source_node->first_child != nullptr
                && !(import && source_node->type == ENTITY_REFERENCE_NODE);
            if (descend) {
                copy_parent = node_copy;
                source_node = source_node->first_child;
                continue;
            }
            node_call_user_data_handlers(source_node, node_copy, operation);
            // Climb out of finished subtrees until a next sibling is found.
            while (source_node->next == nullptr) {
                source_node = source_node->parent;
                if (source_node == source)
                    break;
                node_call_user_data_handlers(source_node, copy_parent, operation);
                copy_parent = copy_parent->parent;
            }
            if (source_node == source)
                break;
            source_node = source_node->next;
        }
    }

    node_call_user_data_handlers(source, root.get(), operation);
    *result = root.release();
    return NO_ERR;
}

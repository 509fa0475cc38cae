// Mutation events: the DOM Level 2 events of every tree, attribute and
// character-data change, built as MutationEvents and dispatched at their
// targets.
//
// Nobody can see an event while no listener is registered on any node of
// the document and the document has no default-action lookup: the
// dispatch would run nothing. The operations then return at once, without
// allocating the event or walking the propagation path, which keeps
// building a document cheap. As soon as one listener exists anywhere, every
// event is built and dispatched in full, in the order the changes happen.
#include "dom/events/mutation_events.h"

#include <new>
#include <vector>

#include "dom/document.h"
#include "dom/events.h"
#include "dom/node.h"

namespace {

// True when an event fired at `target` in `document` could be seen. A
// DocumentType made without a document keeps its registrations out of the
// document's count, hence the look at the target's own ring.
bool observed(const dom_document* document, const node_record* target)
{
    return document != nullptr
        && (mutation_events_observed(document) || (target != nullptr && target->listeners.ring != nullptr));
}

// The interned name of a mutation event, or null once the document has
// released its names (it is finalised and only detached nodes live on).
DOMString* mutation_name(const dom_document* document, dom_mutation_name name)
{
    return document->mutation_names[name];
}

// Builds one MutationEvent, dispatches it at `target` and releases it.
dom_exception fire_mutation(dom_document* document, node_record* target, dom_mutation_name name,
    node_record* related, DOMString* prev_value, DOMString* new_value, DOMString* attr_name,
    dom_mutation_type change, bool* result)
{
    DOMString* type = mutation_name(document, name);
    if (type == nullptr)
        return NO_ERR;
    event_handle<dom_mutation_event> event;
    dom_exception code = dom_mutation_event::create(document, event.out());
    if (code != NO_ERR)
        return code;
    code = event->initMutationEvent(type, true, false, related, prev_value, new_value, attr_name, change);
    if (code != NO_ERR)
        return code;
    // The handle releases the event afterwards rather than destroying it
    // outright, so a listener that kept a reference keeps a valid event.
    return target->dispatchEvent(event.get(), result);
}

// The descendants of `root` in document order (pre-order, `root` left
// out), each held by a reference: listeners of the events fired at them may
// change the subtree, and the walk must neither lose its way nor touch a
// freed node.
class descendant_list {
public:
    descendant_list() = default;
    descendant_list(const descendant_list&) = delete;
    descendant_list& operator=(const descendant_list&) = delete;
    ~descendant_list()
    {
        for (node_record* node : nodes_)
            node_unref(node);
    }

    // Collects the descendants; false when memory ran out (what was
    // collected is released with the list).
    [[nodiscard]] bool collect(node_record* root)
    {
        try {
            node_record* node = root->first_child;
            while (node != nullptr) {
                nodes_.push_back(node);
                node_ref(node);
                if (node->first_child != nullptr) {
                    node = node->first_child;
                    continue;
                }
                while (node != root && node->next == nullptr)
                    node = node->parent;
                node = node == root ? nullptr : node->next;
            }
        } catch (const std::bad_alloc&) {
            return false;
        }
        return true;
    }

    const std::vector<node_record*>& nodes() const { return nodes_; }

private:
    std::vector<node_record*> nodes_;
};

} // namespace

bool mutation_events_observed(const dom_document* document)
{
    return document != nullptr
        && (document->events.listener_count != 0 || document->events.default_action_lookup != nullptr);
}

dom_exception fire_tree_change(
    dom_document* document, node_record* node, node_record* related, dom_mutation_type change, bool* result)
{
    *result = true;
    if (node == nullptr || !observed(document, node))
        return NO_ERR;
    const bool insertion = change == DOM_MUTATION_ADDITION;
    dom_exception code
        = fire_mutation(document, node, insertion ? MUTATION_NODE_INSERTED : MUTATION_NODE_REMOVED, related,
            nullptr, nullptr, nullptr, change, result);
    if (code != NO_ERR)
        return code;

    // The descendants as they are after the listeners of the first event ran.
    descendant_list descendants;
    if (!descendants.collect(node))
        return OUT_OF_MEMORY_ERR;
    const dom_mutation_name name
        = insertion ? MUTATION_NODE_INSERTED_INTO_DOCUMENT : MUTATION_NODE_REMOVED_FROM_DOCUMENT;
    for (node_record* descendant : descendants.nodes()) {
        code = fire_mutation(document, descendant, name, nullptr, nullptr, nullptr, nullptr, change, result);
        if (code != NO_ERR)
            return code;
    }
    return NO_ERR;
}

dom_exception fire_attr_changed(dom_document* document, node_record* element, DOMString* previous_value,
    DOMString* new_value, node_record* related_attr, DOMString* attr_name, dom_mutation_type change,
    bool* result)
{
    *result = true;
    if (element == nullptr || !observed(document, element))
        return NO_ERR;
    return fire_mutation(document, element, MUTATION_ATTR_MODIFIED, related_attr, previous_value, new_value,
        attr_name, change, result);
}

dom_exception fire_text_changed(
    dom_document* document, node_record* node, DOMString* previous_value, DOMString* new_value, bool* result)
{
    *result = true;
    if (node == nullptr || !observed(document, node))
        return NO_ERR;
    return fire_mutation(document, node, MUTATION_CHARACTER_DATA_MODIFIED, node, previous_value, new_value,
        nullptr, DOM_MUTATION_MODIFICATION, result);
}

dom_exception fire_subtree_changed(dom_document* document, node_record* node, bool* result)
{
    *result = true;
    if (node == nullptr || !observed(document, node))
        return NO_ERR;
    return fire_mutation(document, node, MUTATION_SUBTREE_MODIFIED, node, nullptr, nullptr, nullptr,
        DOM_MUTATION_MODIFICATION, result);
}

dom_exception fire_simple_event(
    dom_document* document, node_record* target, DOMString* type, bool bubbles, bool cancelable, bool* result)
{
    *result = true;
    if (target == nullptr || !observed(document, target))
        return NO_ERR;
    event_handle<dom_event> event;
    dom_exception code = dom_event::create(document, event.out());
    if (code != NO_ERR)
        return code;
    code = event->initEvent(type, bubbles, cancelable);
    if (code != NO_ERR)
        return code;
    return target->dispatchEvent(event.get(), result);
}

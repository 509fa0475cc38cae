// Tree mutation: insertBefore, replaceChild, removeChild with their
// hierarchy checks, and the mutation events they fire.
//
// Every check runs before the first link changes. Listeners of the events
// fired part-way may change the tree (move the new child or the reference
// child, put the parent inside the new child, fill the document): the
// operations hold references on the nodes they work on, and after every
// event that comes before the linking they run their checks again, so a
// listener can make an operation fail but never make it link a node it no
// longer may. A node whose removal events are running has already left its
// parent's child list though it still names the parent; it counts as no
// child of it (node_is_linked_child).
#include <cstdint>

#include "dom/core/node_internal.h"
#include "dom/document.h"
#include "dom/events/mutation_events.h"
#include "dom/node.h"

namespace {

// The number of take-outs whose removal events are running. Each has a
// child that names its parent without being in the parent's list.
unsigned removals_in_progress = 0;

// True when `candidate` is `node` or one of its ancestors. A node without
// children is nobody's ancestor, so a fresh node costs no walk; but while a
// take-out's events run, its parent may have no child left in its list and
// still be an ancestor through the child being taken out.
bool is_self_or_ancestor(const node_record* candidate, const node_record* node)
{
    if (candidate == node)
        return true;
    if (candidate->first_child == nullptr && removals_in_progress == 0)
        return false;
    for (const node_record* ancestor = node->parent; ancestor != nullptr; ancestor = ancestor->parent)
        if (ancestor == candidate)
            return true;
    return false;
}

// Takes `child` out of `parent`'s sibling list and clears its sibling links
// (its `parent` field is left to the caller).
void unlink_siblings(node_record* parent, node_record* child)
{
    if (child->previous != nullptr)
        child->previous->next = child->next;
    else
        parent->first_child = child->next;
    if (child->next != nullptr)
        child->next->previous = child->previous;
    else
        parent->last_child = child->previous;
    child->previous = child->next = nullptr;
    document_note_change(parent->owner);
}

// Links the sibling run `first`..`last` into `parent` between `before` and
// `after` (either may be null: the run then starts or ends the list).
void link_run(
    node_record* parent, node_record* first, node_record* last, node_record* before, node_record* after)
{
    first->previous = before;
    last->next = after;
    if (before != nullptr)
        before->next = first;
    else
        parent->first_child = first;
    if (after != nullptr)
        after->previous = last;
    else
        parent->last_child = last;
    document_note_change(parent->owner);
}

// Gives every node of the run its parent; returns the number of nodes.
std::uint32_t adopt_run(node_record* parent, node_record* first, node_record* last)
{
    std::uint32_t count = 0;
    for (node_record* node = first;; node = node->next) {
        node->parent = parent;
        ++count;
        if (node == last)
            break;
    }
    return count;
}

// Fires the insertion events for the `count` nodes of a run starting at
// `first`, then DOMSubtreeModified at the parent; the first error wins.
// The next node is read and held before each node's events, since a
// listener may move or release either; once a listener has taken it out of
// the parent, the rest of the run is no longer known and is not reported.
dom_exception announce_insertion(node_record* parent, node_record* first, std::uint32_t count)
{
    bool ok = true;
    node_handle<node_record> node = node_handle<node_record>::ref(first);
    for (std::uint32_t i = 0; i < count && node; ++i) {
        node_handle<node_record> following
            = node_handle<node_record>::ref(i + 1 < count ? node->next : nullptr);
        const dom_exception code
            = fire_tree_change(parent->owner, node.get(), parent, DOM_MUTATION_ADDITION, &ok);
        if (code != NO_ERR)
            return code;
        if (following && !node_is_linked_child(following.get(), parent))
            break;
        node = std::move(following);
    }
    return fire_subtree_changed(parent->owner, parent, &ok);
}

// True when every child of `fragment` may be placed under `parent`. A
// Document takes at most one Element from a fragment, as it would one by one.
bool fragment_children_permitted(const node_record* parent, const node_record* fragment)
{
    std::uint32_t elements = 0;
    for (const node_record* child = fragment->first_child; child != nullptr; child = child->next) {
        if (!node_child_permitted(parent->type, parent->first_child, child->type))
            return false;
        if (child->type == ELEMENT_NODE)
            ++elements;
    }
    return parent->type != DOCUMENT_NODE || elements <= 1;
}

// Checks 1.-5. of insertBefore, in their order. Run before anything changes
// and again after the new child's removal events.
dom_exception check_insertion(
    const node_record* parent, const node_record* new_child, const node_record* ref_child)
{
    // A DocumentType without owner may go anywhere.
    if (new_child->type == DOCUMENT_TYPE_NODE
            ? (new_child->owner != nullptr && new_child->owner != parent->owner)
            : new_child->owner != parent->owner)
        return WRONG_DOCUMENT_ERR;
    if (node_is_readonly(parent))
        return NO_MODIFICATION_ALLOWED_ERR;
    if (ref_child != nullptr && !node_is_linked_child(ref_child, parent))
        return NOT_FOUND_ERR;
    if (is_self_or_ancestor(new_child, parent))
        return HIERARCHY_REQUEST_ERR;
    if (new_child->type != DOCUMENT_FRAGMENT_NODE
        && !node_child_permitted(parent->type, parent->first_child, new_child->type))
        return HIERARCHY_REQUEST_ERR;
    return NO_ERR;
}

// Checks 1.-6. of replaceChild, in their order. Run before anything changes
// and again after each of the events that come before the exchange.
dom_exception check_replacement(
    const node_record* parent, const node_record* new_child, const node_record* old_child)
{
    if (parent->type == DOCUMENT_NODE
        && (new_child->type == DOCUMENT_TYPE_NODE || new_child->type == ELEMENT_NODE))
        return NOT_SUPPORTED_ERR;
    if (new_child->owner != parent->owner)
        return WRONG_DOCUMENT_ERR;
    if (node_is_readonly(parent))
        return NO_MODIFICATION_ALLOWED_ERR;
    if (!node_is_linked_child(old_child, parent))
        return NOT_FOUND_ERR;
    if (is_self_or_ancestor(new_child, parent))
        return HIERARCHY_REQUEST_ERR;
    if (new_child->type == DOCUMENT_FRAGMENT_NODE
            ? !fragment_children_permitted(parent, new_child)
            : !node_child_permitted(parent->type, parent->first_child, new_child->type))
        return HIERARCHY_REQUEST_ERR;
    return NO_ERR;
}

} // namespace

void node_take_out_of_parent(node_record* child)
{
    node_record* former = child->parent;
    // A listener may release the former parent's last reference.
    const node_handle<node_record> hold_former = node_handle<node_record>::ref(former);
    dom_document* document = former->owner;
    bool ok = true;
    node_pending_link(child);
    unlink_siblings(former, child);
    ++removals_in_progress;
    (void)fire_tree_change(document, child, former, DOM_MUTATION_REMOVAL, &ok);
    --removals_in_progress;
    // Unless a listener has put the child into a tree meanwhile (back into
    // `former` too), it is detached now.
    if (child->parent == former && !node_is_linked_child(child, former))
        child->parent = nullptr;
    (void)fire_subtree_changed(document, former, &ok);
}

dom_exception node_record::insertBefore(node_record* new_child, node_record* ref_child, node_record** result)
{
    if (new_child == nullptr)
        return NOT_FOUND_ERR;
    // 1.-5.
    dom_exception code = check_insertion(this, new_child, ref_child);
    if (code != NO_ERR)
        return code;
    // 6.
    if (new_child == ref_child) {
        *result = node_ref(new_child);
        return NO_ERR;
    }

    // Listeners may release any of the three meanwhile.
    const node_handle<node_record> hold_self = node_handle<node_record>::ref(this);
    node_handle<node_record> hold_new = node_handle<node_record>::ref(new_child);
    const node_handle<node_record> hold_ref = node_handle<node_record>::ref(ref_child);

    // 7. Out of its former parent. Afterwards the new child must still be
    // detached, and the checks must hold for the tree the listeners left.
    if (node_record* former = node_linked_parent(new_child)) {
        if (node_is_readonly(former))
            return NO_MODIFICATION_ALLOWED_ERR;
        node_take_out_of_parent(new_child);
        if (new_child->parent != nullptr)
            return NOT_FOUND_ERR;
        code = check_insertion(this, new_child, ref_child);
        if (code != NO_ERR)
            return code;
    }

    // 8./9. The run to insert.
    node_record* first = new_child;
    node_record* last = new_child;
    if (new_child->type == DOCUMENT_FRAGMENT_NODE) {
        if (new_child->first_child == nullptr) {
            *result = hold_new.release();
            return NO_ERR;
        }
        if (!fragment_children_permitted(this, new_child))
            return HIERARCHY_REQUEST_ERR;
        first = new_child->first_child;
        last = new_child->last_child;
        new_child->first_child = new_child->last_child = nullptr;
    } else {
        node_pending_unlink(new_child);
    }

    // 10. Link, give the run its parent, then announce it. A DocumentType
    // becomes its document's as it is linked (11.).
    link_run(this, first, last, ref_child != nullptr ? ref_child->previous : last_child, ref_child);
    const std::uint32_t count = adopt_run(this, first, last);
    if (type == DOCUMENT_NODE && new_child->type == DOCUMENT_TYPE_NODE)
        new_child->owner = static_cast<dom_document*>(this);
    code = announce_insertion(this, first, count);
    if (code != NO_ERR)
        return code;

    // 12.
    *result = hold_new.release();
    return NO_ERR;
}

dom_exception node_record::removeChild(node_record* old_child, node_record** result)
{
    if (type == DOCUMENT_NODE && old_child != nullptr
        && (old_child->type == DOCUMENT_TYPE_NODE || old_child->type == ELEMENT_NODE))
        return NOT_SUPPORTED_ERR;
    if (old_child == nullptr || !node_is_linked_child(old_child, this))
        return NOT_FOUND_ERR;
    if (node_is_readonly(this))
        return NO_MODIFICATION_ALLOWED_ERR;

    const node_handle<node_record> hold_self = node_handle<node_record>::ref(this);
    node_handle<node_record> hold = node_handle<node_record>::ref(old_child);
    bool ok = true;
    const dom_exception code = fire_tree_change(owner, old_child, this, DOM_MUTATION_REMOVAL, &ok);
    if (code != NO_ERR)
        return code;
    // A listener may have moved it, or be taking it out itself.
    if (!node_is_linked_child(old_child, this))
        return NOT_FOUND_ERR;

    node_pending_link(old_child);
    unlink_siblings(this, old_child);
    old_child->parent = nullptr;
    (void)fire_subtree_changed(owner, this, &ok);

    *result = hold.release();
    old_child->try_destroy();
    return NO_ERR;
}

dom_exception node_record::replaceChild(node_record* new_child, node_record* old_child, node_record** result)
{
    if (new_child == nullptr || old_child == nullptr)
        return NOT_FOUND_ERR;
    // 1.-6.
    dom_exception code = check_replacement(this, new_child, old_child);
    if (code != NO_ERR)
        return code;
    // 7.
    if (new_child == old_child) {
        *result = node_ref(old_child);
        return NO_ERR;
    }

    const node_handle<node_record> hold_self = node_handle<node_record>::ref(this);
    const node_handle<node_record> hold_new = node_handle<node_record>::ref(new_child);
    node_handle<node_record> hold_old = node_handle<node_record>::ref(old_child);

    // 8. The new child leaves its former parent; it must stay detached.
    if (node_record* former = node_linked_parent(new_child)) {
        if (node_is_readonly(former))
            return NO_MODIFICATION_ALLOWED_ERR;
        node_take_out_of_parent(new_child);
        if (new_child->parent != nullptr)
            return NOT_FOUND_ERR;
        code = check_replacement(this, new_child, old_child);
        if (code != NO_ERR)
            return code;
    }

    // 9. The old child is announced as removed (code ignored); the checks
    // must still hold for the tree its listeners left.
    bool ok = true;
    (void)fire_tree_change(owner, old_child, this, DOM_MUTATION_REMOVAL, &ok);
    if (new_child->parent != nullptr)
        return NOT_FOUND_ERR;
    code = check_replacement(this, new_child, old_child);
    if (code != NO_ERR)
        return code;

    node_record* first = new_child;
    node_record* last = new_child;
    if (new_child->type == DOCUMENT_FRAGMENT_NODE) {
        first = new_child->first_child;
        last = new_child->last_child;
        new_child->first_child = new_child->last_child = nullptr;
    } else {
        node_pending_unlink(new_child);
    }

    // 10./11. The run takes the old child's place; the old child is detached
    // before anything is announced, so it never names a parent that no
    // longer holds it.
    node_record* before = old_child->previous;
    node_record* after = old_child->next;
    unlink_siblings(this, old_child);
    old_child->parent = nullptr;
    node_pending_link(old_child);

    if (first != nullptr) {
        link_run(this, first, last, before, after);
        code = announce_insertion(this, first, adopt_run(this, first, last));
    } else {
        code = fire_subtree_changed(owner, this, &ok);
    }
    if (code != NO_ERR)
        return code;
    *result = hold_old.release();
    return NO_ERR;
}

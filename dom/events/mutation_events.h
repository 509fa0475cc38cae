// The narrow interface through which the tree, attribute and character-data
// code reports its changes as DOM Level 2 mutation events.
//
// Each operation takes the document first and the caller's result flag
// (dispatchEvent's "default action not prevented") last, builds its event,
// dispatches it at the target and destroys it, and returns the first error
// met (OUT_OF_MEMORY_ERR when the event cannot be made: nothing is then
// dispatched). A missing target fires nothing and succeeds. Every mutation
// event bubbles and is not cancelable.
#pragma once

#include "dom/event_target.h"
#include "dom/exceptions.h"
#include "dom/string.h"

class node_record;
class dom_document;

// DOMNodeInserted (change ADDITION) or DOMNodeRemoved (change REMOVAL) at
// `node` with relatedNode = `related` (the parent), then
// DOMNodeInsertedIntoDocument / DOMNodeRemovedFromDocument at every
// descendant of `node` in document order. The first error ends the walk.
[[nodiscard]] dom_exception fire_tree_change(dom_document* document, node_record* node, node_record* related,
                                             dom_mutation_type change, bool* result);

// DOMAttrModified at `element` with prevValue, newValue, relatedNode = the
// Attr, attrName and attrChange = `change`.
[[nodiscard]] dom_exception fire_attr_changed(dom_document* document, node_record* element,
                                              DOMString* previous_value, DOMString* new_value,
                                              node_record* related_attr, DOMString* attr_name,
                                              dom_mutation_type change, bool* result);

// DOMCharacterDataModified at `node` (relatedNode = the node) with the
// previous and the new data, attrChange MODIFICATION.
[[nodiscard]] dom_exception fire_text_changed(dom_document* document, node_record* node,
                                              DOMString* previous_value, DOMString* new_value, bool* result);

// DOMSubtreeModified at `node` (relatedNode = the node), attrChange
// MODIFICATION; nothing when `node` is null.
[[nodiscard]] dom_exception fire_subtree_changed(dom_document* document, node_record* node, bool* result);

// A plain Event of `type` initialised with (bubbles, cancelable) and
// dispatched at `target` (used by the HTML element kinds).
[[nodiscard]] dom_exception fire_simple_event(dom_document* document, node_record* target, DOMString* type,
                                              bool bubbles, bool cancelable, bool* result);

// False only when no mutation event fired in `document` can be seen by
// anyone: no listener is registered on any of its nodes and it has no
// default-action lookup. While it answers false every fire_ operation would
// dispatch nothing, so a changing operation may skip one whose event values
// it would first have to build (appendData skips making the new text).
bool mutation_events_observed(const dom_document* document);

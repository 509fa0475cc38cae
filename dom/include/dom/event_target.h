// Event-target data of every node and the document's event support block.
//
// Every node carries an `event_target_data` (its listener registrations);
// every document carries an `event_support` (the default-action lookup given
// to createDocument, its context and the interned event kind names). The
// node and document code only initialise and finalise them; registration,
// dispatch and the event kinds live in dom/events/.
#pragma once

#include <cstdint>

#include "dom/exceptions.h"
#include "dom/string.h"

class node_record;
class dom_event;
class dom_event_listener;
// One entry of a node's listener ring (defined with the registry, dom/events/event_target.cpp).
struct listener_registration;

// The attrChange codes of a MutationEvent; the tree-change events carry
// ADDITION for an insertion and REMOVAL for a removal in the same field.
enum dom_mutation_type : std::uint32_t {
    DOM_MUTATION_MODIFICATION = 1,
    DOM_MUTATION_ADDITION = 2,
    DOM_MUTATION_REMOVAL = 3,
};

// A default action run for an event: called as action(event, context).
using dom_default_action_callback = void (*)(dom_event* event, void* context);

// The document's default-action lookup: called with the event type, the
// phase code and the slot of the action context (preset to the context given
// to createDocument); answers the action to run, or null.
using dom_default_action_lookup
    = dom_default_action_callback (*)(DOMString* type, std::uint32_t phase, void** context);

// Number of event kind names a document interns ("Event" ... "MutationNameEvent").
inline constexpr std::uint32_t DOM_EVENT_KIND_COUNT = 10;

// The listener registrations of one node: the first entry of a circular
// doubly linked ring, or null when nothing is registered.
struct event_target_data {
    listener_registration* ring = nullptr;
};

// The event block of a document.
struct event_support {
    dom_default_action_lookup default_action_lookup = nullptr; // null: no default actions
    void* lookup_context = nullptr; // handed to the lookup
    DOMString* event_kind_names[DOM_EVENT_KIND_COUNT] = {}; // interned, counted
    // Live registrations on the document's nodes. While it is 0 and there is
    // no lookup, no event fired in the document can be seen, and the mutation
    // events are skipped. Registrations made on a DocumentType before it had
    // an owner are not counted (the mutation events look at the target's own
    // ring too).
    std::uint32_t listener_count = 0;
};

// Makes the node's listener ring empty. OUT_OF_MEMORY_ERR leaves nothing to release.
[[nodiscard]] dom_exception event_target_initialise(node_record* node);

// Releases every listener registration of the node.
void event_target_finalise(node_record* node);

// Stores the lookup and its context and interns the event kind names; on
// failure releases what it interned and returns the code.
[[nodiscard]] dom_exception event_support_initialise(
    event_support* support, dom_default_action_lookup lookup, void* lookup_context);

// Releases the interned event kind names.
void event_support_finalise(event_support* support);

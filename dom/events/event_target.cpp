// Event targets: the listener registry of every node and the node slots 0-4.
// Placeholder bodies until the dispatch code arrives: nothing is registered
// and dispatch reports the default action as not prevented.
#include "dom/event_target.h"

#include <utility>

#include "dom/node.h"

dom_exception event_target_initialise(node_record* node)
{
    node->listeners.ring = nullptr;
    return NO_ERR;
}

void event_target_finalise(node_record* node)
{
    node->listeners.ring = nullptr;
}

dom_exception event_support_initialise(event_support* support, dom_default_action_lookup lookup,
                                       void* lookup_context)
{
    support->default_action_lookup = lookup;
    support->lookup_context = lookup_context;
    support->listener_count = 0;
    return NO_ERR;
}

void event_support_finalise(event_support* support)
{
    for (DOMString*& name : support->event_kind_names)
        domstring_unref(std::exchange(name, nullptr));
}

dom_exception node_record::addEventListener(DOMString*, dom_event_listener*, bool)
{
    return NOT_SUPPORTED_ERR;
}

dom_exception node_record::removeEventListener(DOMString*, dom_event_listener*, bool)
{
    return NO_ERR;
}

dom_exception node_record::dispatchEvent(dom_event*, bool* result)
{
    *result = true;
    return NOT_SUPPORTED_ERR;
}

dom_exception node_record::addEventListenerNS(DOMString*, DOMString*, dom_event_listener*, bool)
{
    return NOT_SUPPORTED_ERR;
}

dom_exception node_record::removeEventListenerNS(DOMString*, DOMString*, dom_event_listener*, bool)
{
    return NOT_SUPPORTED_ERR;
}

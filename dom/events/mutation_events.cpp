// Mutation events. Placeholder bodies until the event kinds arrive: nothing
// can listen yet, so every report succeeds without dispatching.
#include "dom/events/mutation_events.h"

dom_exception fire_tree_change(dom_document*, node_record*, node_record*, dom_mutation_type, bool* result)
{
    *result = true;
    return NO_ERR;
}

dom_exception fire_attr_changed(dom_document*, node_record*, DOMString*, DOMString*, node_record*, DOMString*,
                                dom_mutation_type, bool* result)
{
    *result = true;
    return NO_ERR;
}

dom_exception fire_text_changed(dom_document*, node_record*, DOMString*, DOMString*, bool* result)
{
    *result = true;
    return NO_ERR;
}

dom_exception fire_subtree_changed(dom_document*, node_record*, bool* result)
{
    *result = true;
    return NO_ERR;
}

dom_exception fire_simple_event(dom_document*, node_record*, DOMString*, bool, bool, bool* result)
{
    *result = true;
    return NO_ERR;
}

bool mutation_events_observed(const dom_document*)
{
    return false;
}

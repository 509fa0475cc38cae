// Event targets: the listener registry of every node, the node slots 0-4
// and dispatch through the capture, at-target and bubbling phases.
#include "dom/event_target.h"

#include <cstring>
#include <new>
#include <utility>

#include "dom/document.h"
#include "dom/events.h"
#include "dom/node.h"
#include "memory/memory.h"

// One registration of a node's listener ring.
//
// A running listener may remove registrations (its own included) or add
// new ones. The walk over a ring pins the entry it stands on and the entry
// it stops at; a pinned entry that is removed is only marked (its type and
// listener are released at once and the walk skips it) and stays linked
// until the last pin goes, so the walk never steps through freed memory.
// Entries added during a walk are linked after the stop entry and run from
// the next walk on.
struct listener_registration {
    listener_registration* previous = this;
    listener_registration* next = this;
    DOMString* type = nullptr; // counted
    dom_event_listener* listener = nullptr; // counted
    dom_document* counted_in = nullptr; // the document whose listener_count includes this entry
    std::uint32_t pins = 0; // walks standing on this entry
    bool capture = false;
    bool removed = false; // released, waiting for its last pin
};

namespace {

// Unlinks `entry` from the ring of `target` and frees it.
void unlink_and_free(event_target_data& target, listener_registration* entry) noexcept
{
    if (entry->next == entry) {
        target.ring = nullptr;
    } else {
        if (target.ring == entry)
            target.ring = entry->next;
        entry->previous->next = entry->next;
        entry->next->previous = entry->previous;
    }
    delete entry;
}

// Releases what a registration holds and takes it out of its document's
// count; the entry itself is freed now, or by the last walk that pins it.
void remove_registration(event_target_data& target, listener_registration* entry) noexcept
{
    entry->removed = true;
    if (entry->counted_in != nullptr)
        --std::exchange(entry->counted_in, nullptr)->events.listener_count;
    domstring_unref(std::exchange(entry->type, nullptr));
    dom_event_listener_unref(std::exchange(entry->listener, nullptr));
    if (entry->pins == 0)
        unlink_and_free(target, entry);
}

void pin(listener_registration* entry) noexcept
{
    ++entry->pins;
}

void unpin(event_target_data& target, listener_registration* entry) noexcept
{
    if (--entry->pins == 0 && entry->removed)
        unlink_and_free(target, entry);
}

// The live registration equal in type, listener and capture, or null.
listener_registration* find_registration(const event_target_data& target, const DOMString* type,
    const dom_event_listener* listener, bool capture) noexcept
{
    listener_registration* first = target.ring;
    if (first == nullptr)
        return nullptr;
    listener_registration* entry = first;
    do {
        if (!entry->removed && entry->listener == listener && entry->capture == capture
            && domstring_isequal(entry->type, type))
            return entry;
        entry = entry->next;
    } while (entry != first);
    return nullptr;
}

// Runs the listeners of `node` that `phase` selects for the event's type.
// Running listeners never fails.
void run_listeners(node_record* node, dom_event* event, dom_event_phase phase)
{
    event->current_target = node;
    event_target_data& target = node->listeners;
    if (target.ring == nullptr)
        return;

    listener_registration* entry = target.ring;
    listener_registration* last = entry->previous;
    pin(last);
    pin(entry);
    for (;;) {
        if (!entry->removed && domstring_isequal(entry->type, event->type_)
            && (phase == AT_TARGET || entry->capture == (phase == CAPTURING_PHASE))) {
            dom_event_handler handler = entry->listener->handler;
            void* context = entry->listener->context;
            if (handler != nullptr)
                handler(event, context);
        }
        const bool at_end = entry == last || event->stop_immediate_flag;
        listener_registration* next = entry->next;
        if (!at_end)
            pin(next);
        unpin(target, entry);
        if (at_end)
            break;
        entry = next;
    }
    unpin(target, last);
}

// The node the event is dispatched at and its ancestors up to the root,
// each held by a counted reference until the dispatch ends, so listeners may
// change (and release parts of) the tree meanwhile. The first 64 entries
// live inside the object; deeper paths double a heap block.
class propagation_path {
public:
    propagation_path() = default;
    propagation_path(const propagation_path&) = delete;
    propagation_path& operator=(const propagation_path&) = delete;
    ~propagation_path()
    {
        for (std::size_t i = 0; i < size_; ++i)
            node_unref(items_[i]);
        if (items_ != inline_)
            memory_free(items_);
    }

    // Appends `node` with a reference of its own; false when the array
    // cannot grow (nothing is taken then).
    [[nodiscard]] bool push(node_record* node) noexcept
    {
        if (size_ == capacity_) {
            std::size_t grown = capacity_ * 2;
            auto* block = static_cast<node_record**>(memory_alloc(grown * sizeof(node_record*)));
            if (block == nullptr)
                return false;
            std::memcpy(block, items_, size_ * sizeof(node_record*));
            if (items_ != inline_)
                memory_free(items_);
            items_ = block;
            capacity_ = grown;
        }
        items_[size_++] = node_ref(node);
        return true;
    }

    std::size_t size() const noexcept { return size_; }
    node_record* operator[](std::size_t i) const noexcept { return items_[i]; }

private:
    static constexpr std::size_t inline_capacity = 64;
    node_record* inline_[inline_capacity];
    node_record** items_ = inline_;
    std::size_t size_ = 0;
    std::size_t capacity_ = inline_capacity;
};

bool propagation_stopped(const dom_event* event)
{
    return event->stop_propagation_flag || event->stop_immediate_flag;
}

// Asks the document's default-action lookup for the action of `phase` and
// runs it.
void run_default_action(const event_support& support, dom_event* event, std::uint32_t phase)
{
    void* context = support.lookup_context;
    dom_default_action_callback action = support.default_action_lookup(event->type_, phase, &context);
    if (action != nullptr)
        action(event, context);
}

// Capture, at target and bubbling over `path` (path[0] is the target).
// Answers whether a stop flag ended the propagation.
bool propagate(const propagation_path& path, dom_event* event)
{
    const std::size_t count = path.size();
    for (std::size_t i = count; i-- > 1;) {
        run_listeners(path[i], event, CAPTURING_PHASE);
        if (propagation_stopped(event))
            return true;
    }

    event->event_phase = AT_TARGET;
    run_listeners(path[0], event, AT_TARGET);
    if (propagation_stopped(event))
        return true;

    if (event->bubbles_) {
        event->event_phase = BUBBLING_PHASE;
        for (std::size_t i = 1; i < count; ++i) {
            run_listeners(path[i], event, BUBBLING_PHASE);
            if (propagation_stopped(event))
                return true;
        }
    }
    return false;
}

} // namespace

// --- Target data -----------------------------------------------------------------------

dom_exception event_target_initialise(node_record* node)
{
    node->listeners.ring = nullptr;
    return NO_ERR;
}

void event_target_finalise(node_record* node)
{
    event_target_data& target = node->listeners;
    // A node is finalised only when nothing holds it, so no walk can pin an
    // entry here; each removal unlinks and frees its entry at once.
    while (target.ring != nullptr) {
        listener_registration* entry = target.ring;
        entry->pins = 0;
        if (entry->removed)
            unlink_and_free(target, entry);
        else
            remove_registration(target, entry);
    }
}

dom_exception event_support_initialise(
    event_support* support, dom_default_action_lookup lookup, void* lookup_context)
{
    support->default_action_lookup = lookup;
    support->lookup_context = lookup_context;
    support->listener_count = 0;
    for (std::uint32_t i = 0; i < DOM_EVENT_KIND_COUNT; ++i) {
        const std::string_view name = dom_event_kind_names[i];
        dom_exception code
            = domstring_create_interned(name.data(), name.size(), &support->event_kind_names[i]);
        if (code != NO_ERR) {
            support->event_kind_names[i] = nullptr;
            event_support_finalise(support);
            return code;
        }
    }
    return NO_ERR;
}

void event_support_finalise(event_support* support)
{
    for (DOMString*& name : support->event_kind_names)
        domstring_unref(std::exchange(name, nullptr));
}

// --- Node slots 0-4 -------------------------------------------------------------------------

dom_exception node_record::addEventListener(DOMString* type, dom_event_listener* listener, bool use_capture)
{
    // Registering no listener registers nothing (the walk calls through every entry's record).
    if (listener == nullptr)
        return NO_ERR;
    if (find_registration(listeners, type, listener, use_capture) != nullptr)
        return NO_ERR;
    auto* entry = new (std::nothrow) listener_registration();
    if (entry == nullptr)
        return OUT_OF_MEMORY_ERR;
    entry->type = domstring_ref(type);
    entry->listener = dom_event_listener_ref(listener);
    entry->capture = use_capture;
    // A DocumentType made by the DOMImplementation has no owner yet: its
    // entries are counted nowhere, and the mutation events look at the
    // target's own ring as well as the document's count.
    if (owner != nullptr) {
        entry->counted_in = owner;
        ++owner->events.listener_count;
    }
    if (listeners.ring == nullptr) {
        listeners.ring = entry;
    } else {
        listener_registration* first = listeners.ring;
        entry->next = first;
        entry->previous = first->previous;
        first->previous->next = entry;
        first->previous = entry;
    }
    return NO_ERR;
}

dom_exception node_record::removeEventListener(
    DOMString* type, dom_event_listener* listener, bool use_capture)
{
    listener_registration* entry = find_registration(listeners, type, listener, use_capture);
    if (entry != nullptr)
        remove_registration(listeners, entry);
    return NO_ERR;
}

dom_exception node_record::dispatchEvent(dom_event* event, bool* result)
{
    *result = true;
    // Left to this library: dispatching no event at all is an event without a type.
    if (event == nullptr)
        return UNSPECIFIED_EVENT_TYPE_ERR;
    if (event->dispatched)
        return DISPATCH_REQUEST_ERR;
    event->dispatched = true;
    if (domstring_byte_length(event->type_) == 0)
        return UNSPECIFIED_EVENT_TYPE_ERR;
    if (event->document == nullptr)
        return NOT_SUPPORTED_ERR;
    if (owner == nullptr)
        return NO_ERR;

    // The path holds every node until it goes out of scope, after the last
    // listener and default action have run.
    propagation_path path;
    for (node_record* node = this; node != nullptr; node = node->parent) {
        if (!path.push(node))
            return OUT_OF_MEMORY_ERR; // no listener has run; the references taken go with `path`
    }

    // The event keeps its target for as long as it lives, so target() stays
    // valid after the dispatch.
    node_unref(std::exchange(event->target_, node_ref(this)));
    event->event_phase = CAPTURING_PHASE;

    const event_support& support = event->document->events;
    if (support.default_action_lookup != nullptr)
        run_default_action(support, event, 0);

    const bool stopped = propagate(path, event);

    if (!stopped && support.default_action_lookup != nullptr && !event->default_prevented) {
        run_default_action(support, event, 2);
        if (!event->default_prevented)
            run_default_action(support, event, 1);
    }
    if (event->default_prevented)
        *result = false;
    event->current_target = nullptr;
    return NO_ERR;
}

dom_exception node_record::addEventListenerNS(DOMString*, DOMString*, dom_event_listener*, bool)
{
    return NOT_SUPPORTED_ERR;
}

dom_exception node_record::removeEventListenerNS(DOMString*, DOMString*, dom_event_listener*, bool)
{
    return NOT_SUPPORTED_ERR;
}

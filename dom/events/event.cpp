// The listener record, the base Event and the document's createEvent.
#include <ctime>
#include <new>
#include <utility>

#include "dom/document.h"
#include "dom/events.h"
#include "dom/node.h"

// --- Listeners ------------------------------------------------------------------

dom_exception dom_event_listener::create(
    void* owner, dom_event_handler handler, void* context, dom_event_listener** result)
{
    // The nothrow form returns null instead of throwing, so running out of memory becomes an error
    // code and *result is left as it was.
    dom_event_listener* listener = new (std::nothrow) dom_event_listener();
    if (listener == nullptr)
        return OUT_OF_MEMORY_ERR;
    listener->handler = handler;
    listener->context = context;
    listener->owner = owner;
    *result = listener;
    return NO_ERR;
}

dom_event_listener* dom_event_listener_ref(dom_event_listener* listener) noexcept
{
    if (listener != nullptr)
        ++listener->refcount;
    return listener;
}

// Drops one reference: a count of 2 falls to 1 and the record stays, a count of 1 falls to 0 and
// it is deleted.
void dom_event_listener_unref(dom_event_listener* listener) noexcept
{
    if (listener == nullptr)
        return;
    // A count that already is 0 frees too: the record is never kept at 0.
    if (listener->refcount > 0 && --listener->refcount > 0)
        return;
    delete listener;
}

// --- The base Event ----------------------------------------------------------------

dom_event::dom_event(dom_event_kind event_kind, dom_document* event_document) noexcept
    : kind(event_kind)
    , document(node_ref(event_document))
{
}

// The destructor does not give back the counted pointers; finalise does, so an event must be ended
// through destroy or dom_event_unref rather than by a bare delete.
dom_event::~dom_event() = default;

dom_exception dom_event::create(dom_document* document, dom_event** result)
{
    dom_event* event = new (std::nothrow) dom_event(DOM_EVENT_KIND_EVENT, document);
    if (event == nullptr)
        return OUT_OF_MEMORY_ERR;
    *result = event;
    return NO_ERR;
}

// Releases what the event holds and resets its state flags. Each counted pointer is swapped for
// null before its release, so a repeated call finds nothing to release twice. Derived kinds clear
// their own fields first and then call this.
void dom_event::finalise() noexcept
{
    domstring_unref(std::exchange(type_, nullptr));
    domstring_unref(std::exchange(namespace_uri, nullptr));
    // Cleared without a release because the event keeps no reference on the current target;
    // currentTarget takes one for its caller.
    current_target = nullptr;
    // The target may go with its last reference; the document comes last, as
    // the target's destruction may still need it.
    node_unref(std::exchange(target_, nullptr));
    node_unref(std::exchange(document, nullptr));
    event_phase = 0;
    bubbles_ = cancelable_ = false;
    stop_propagation_flag = stop_immediate_flag = default_prevented = custom = false;
}

void dom_event::destroy() noexcept
{
    finalise();
    delete this;
}

void dom_event_unref(dom_event* event) noexcept
{
    if (event == nullptr)
        return;
    if (event->refcount > 0 && --event->refcount > 0)
        return;
    event->destroy();
}

dom_exception dom_event::initEvent(DOMString* type, bool bubbles, bool cancelable)
{
    // The new type is referenced before the old one is released, so passing the string already
    // stored cannot free it midway: a count of 1 goes to 2 and back to 1.
    domstring_ref(type);
    domstring_unref(std::exchange(type_, type));
    bubbles_ = bubbles;
    cancelable_ = cancelable;
    time_stamp = static_cast<std::uint32_t>(std::time(nullptr));
    return NO_ERR;
}

dom_exception dom_event::initEventNS(
    DOMString* namespace_name, DOMString* type, bool bubbles, bool cancelable)
{
    // The reference-then-release order of initEvent applies to both strings here, and a null
    // namespace or type just clears the field.
    domstring_ref(namespace_name);
    domstring_unref(std::exchange(namespace_uri, namespace_name));
    domstring_ref(type);
    domstring_unref(std::exchange(type_, type));
    bubbles_ = bubbles;
    cancelable_ = cancelable;
    return NO_ERR;
}

// Hands out a new reference that the caller must release, or null when the field is null.
dom_exception dom_event::type(DOMString** result)
{
    *result = domstring_ref(type_);
    return NO_ERR;
}

dom_exception dom_event::target(node_record** result)
{
    *result = node_ref(target_);
    return NO_ERR;
}

dom_exception dom_event::currentTarget(node_record** result)
{
    *result = node_ref(current_target);
    return NO_ERR;
}

dom_exception dom_event::eventPhase(std::uint32_t* result)
{
    *result = event_phase;
    return NO_ERR;
}

dom_exception dom_event::bubbles(bool* result)
{
    *result = bubbles_;
    return NO_ERR;
}

dom_exception dom_event::cancelable(bool* result)
{
    *result = cancelable_;
    return NO_ERR;
}

dom_exception dom_event::timeStamp(std::uint32_t* result)
{
    *result = time_stamp;
    return NO_ERR;
}

dom_exception dom_event::namespaceURI(DOMString** result)
{
    *result = domstring_ref(namespace_uri);
    return NO_ERR;
}

dom_exception dom_event::defaultPrevented(bool* result)
{
    *result = default_prevented;
    return NO_ERR;
}

dom_exception dom_event::isCustom(bool* result)
{
    *result = custom;
    return NO_ERR;
}

dom_exception dom_event::stopPropagation()
{
    stop_propagation_flag = true;
    return NO_ERR;
}

dom_exception dom_event::stopImmediatePropagation()
{
    stop_immediate_flag = true;
    return NO_ERR;
}

dom_exception dom_event::preventDefault()
{
    // An event that is not cancelable ignores the request and still reports NO_ERR.
    if (cancelable_)
        default_prevented = true;
    return NO_ERR;
}

// --- createEvent -----------------------------------------------------------------------

namespace {

// Creates an event of `kind` as its own class and hands it out as the base.
template <typename Kind> dom_exception create_as_base(dom_document* document, dom_event** result)
{
    // Kind::create needs a pointer of its exact class, so the result goes through a local and is
    // converted to the base only on success.
    Kind* event = nullptr;
    dom_exception code = Kind::create(document, &event);
    if (code == NO_ERR)
        *result = event;
    return code;
}

} // namespace

// Picks the event class from a name. A name that matches none of the document's known kinds does
// not fail: it yields a plain base Event. A null name is read as empty text.
dom_exception dom_document_create_event(dom_document* document, DOMString* kind_name, dom_event** result)
{
    if (document == nullptr)
        return NOT_SUPPORTED_ERR;
    // Interning finds the record the document already holds for a known
    // name, so only an unknown name can cost an allocation here.
    interned_handle name;
    intern_result interned
        = intern_string(domstring_data(kind_name), domstring_byte_length(kind_name), name.out());
    if (interned != INTERN_OK)
        return domstring_exception_of(interned);

    std::uint32_t kind = DOM_EVENT_KIND_EVENT;
    // The index into event_kind_names is also the dom_event_kind value, so the table and the enum
    // must keep the same order.
    for (std::uint32_t i = 0; i < DOM_EVENT_KIND_COUNT; ++i) {
        const DOMString* known = document->events.event_kind_names[i];
        // Interned strings with equal text share one record, so comparing pointers is enough. The
        // form is tested first because payload.interned has a meaning only for an interned string.
        if (known != nullptr && known->form == DOMSTRING_INTERNED && known->payload.interned == name.get()) {
            kind = i;
            break;
        }
    }

    switch (static_cast<dom_event_kind>(kind)) {
    case DOM_EVENT_KIND_CUSTOM:
        return create_as_base<dom_custom_event>(document, result);
    case DOM_EVENT_KIND_UI:
        return create_as_base<dom_ui_event>(document, result);
    case DOM_EVENT_KIND_TEXT:
        return create_as_base<dom_text_event>(document, result);
    case DOM_EVENT_KIND_KEYBOARD:
        return create_as_base<dom_keyboard_event>(document, result);
    case DOM_EVENT_KIND_MOUSE:
        return create_as_base<dom_mouse_event>(document, result);
    case DOM_EVENT_KIND_MOUSE_MULTI_WHEEL:
        return create_as_base<dom_mouse_multi_wheel_event>(document, result);
    case DOM_EVENT_KIND_MOUSE_WHEEL:
        return create_as_base<dom_mouse_wheel_event>(document, result);
    case DOM_EVENT_KIND_MUTATION:
        return create_as_base<dom_mutation_event>(document, result);
    case DOM_EVENT_KIND_MUTATION_NAME:
        return create_as_base<dom_mutation_name_event>(document, result);
    case DOM_EVENT_KIND_EVENT:
        break;
    }
    return dom_event::create(document, result);
}

// DOM events: listeners, the Event record and its ten kinds, and the
// document's createEvent.
//
// Every node is an event target (node.h slots 0-4: addEventListener,
// removeEventListener, dispatchEvent and the NS forms). A listener is a
// counted `dom_event_listener` record around a handler function; an event is
// a counted `dom_event` (or one of its kinds), created by
// dom_document_create_event or by the library's own mutation events, and
// dispatched at most once.
//
// Ownership: create operations and getters that hand out a node, string,
// event or listener hand out one counted reference, which the receiver
// releases (node_unref, domstring_unref, dom_event_unref,
// dom_event_listener_unref) or keeps in a handle. `view`, `detail` pointers
// and `relatedTarget` are not counted. Every operation returns a
// dom_exception (NO_ERR on success).
#pragma once

#include <cstdint>
#include <string_view>
#include <type_traits>
#include <utility>

#include "dom/event_target.h"
#include "dom/exceptions.h"
#include "dom/string.h"

class node_record;
class dom_document;

// eventPhase values (0 before the first dispatch).
enum dom_event_phase : std::uint32_t {
    CAPTURING_PHASE = 1, // listeners registered for capture, on the ancestors, root first
    AT_TARGET = 2, // every listener of the target
    BUBBLING_PHASE = 3, // listeners registered without capture, on the ancestors, parent first
};

// The event kinds, in the order of the document's event kind names.
enum dom_event_kind : std::uint32_t {
    DOM_EVENT_KIND_EVENT = 0, // "Event"
    DOM_EVENT_KIND_CUSTOM = 1, // "CustomEvent"
    DOM_EVENT_KIND_UI = 2, // "UIEvent"
    DOM_EVENT_KIND_TEXT = 3, // "TextEvent"
    DOM_EVENT_KIND_KEYBOARD = 4, // "KeyboardEvent"
    DOM_EVENT_KIND_MOUSE = 5, // "MouseEvent"
    DOM_EVENT_KIND_MOUSE_MULTI_WHEEL = 6, // "MouseMultiWheelEvent"
    DOM_EVENT_KIND_MOUSE_WHEEL = 7, // "MouseWheelEvent"
    DOM_EVENT_KIND_MUTATION = 8, // "MutationEvent"
    DOM_EVENT_KIND_MUTATION_NAME = 9, // "MutationNameEvent"
};

// The names of the event kinds, indexed by dom_event_kind.
inline constexpr std::string_view dom_event_kind_names[DOM_EVENT_KIND_COUNT] = {
    "Event",
    "CustomEvent",
    "UIEvent",
    "TextEvent",
    "KeyboardEvent",
    "MouseEvent",
    "MouseMultiWheelEvent",
    "MouseWheelEvent",
    "MutationEvent",
    "MutationNameEvent",
};

// The bits of a keyboard or mouse event's `modifier_bits`.
enum dom_modifier_key : std::uint32_t {
    DOM_MODIFIER_CONTROL = 1, // "Control"
    DOM_MODIFIER_META = 2, // "Meta"
    DOM_MODIFIER_SHIFT = 4, // "Shift"
    DOM_MODIFIER_ALT = 8, // "Alt"
    DOM_MODIFIER_ALT_GRAPH = 16, // "AltGraph"
    DOM_MODIFIER_CAPS_LOCK = 32, // "CapsLock"
    DOM_MODIFIER_NUM_LOCK = 64, // "NumLock"
    DOM_MODIFIER_SCROLL = 128, // "Scroll"
};

// A modifier name (case-sensitive) and its bit.
struct dom_modifier_name {
    std::string_view name;
    dom_modifier_key bit;
};

// The eight modifier names, in bit order.
inline constexpr dom_modifier_name dom_modifier_names[8] = {
    { "Control", DOM_MODIFIER_CONTROL },
    { "Meta", DOM_MODIFIER_META },
    { "Shift", DOM_MODIFIER_SHIFT },
    { "Alt", DOM_MODIFIER_ALT },
    { "AltGraph", DOM_MODIFIER_ALT_GRAPH },
    { "CapsLock", DOM_MODIFIER_CAPS_LOCK },
    { "NumLock", DOM_MODIFIER_NUM_LOCK },
    { "Scroll", DOM_MODIFIER_SCROLL },
};

// The bits named by a modifiers list: its bytes split at spaces; each token
// equal, byte for byte, to a modifier name sets that bit; null gives 0.
std::uint32_t dom_modifier_bits_of(const DOMString* list);

// The bit of a modifier name, or 0 for null or an unknown name.
std::uint32_t dom_modifier_bit_of(const DOMString* name);

// --- Listeners ------------------------------------------------------------------

class dom_event;

// A listener's handler, called as handler(event, context).
using dom_event_handler = void (*)(dom_event* event, void* context);

// The listener record: a handler with its context. Registrations hold one
// counted reference each; the library never touches `context` or `owner`.
class dom_event_listener {
public:
    dom_event_handler handler = nullptr;
    void* context = nullptr;
    std::uint32_t refcount = 1;
    void* owner = nullptr; // kept for the creator, never used by the library

    // A new listener (count 1). OUT_OF_MEMORY_ERR leaves `*result` untouched.
    [[nodiscard]] static dom_exception create(
        void* owner, dom_event_handler handler, void* context, dom_event_listener** result);

    dom_event_listener(const dom_event_listener&) = delete;
    dom_event_listener& operator=(const dom_event_listener&) = delete;

private:
    dom_event_listener() = default;
    friend void dom_event_listener_unref(dom_event_listener* listener) noexcept;
};

// Adds one reference and returns `listener` (null is ignored).
dom_event_listener* dom_event_listener_ref(dom_event_listener* listener) noexcept;

// Releases one reference (null is ignored); the record is freed when the
// count reaches 0 (or already was 0).
void dom_event_listener_unref(dom_event_listener* listener) noexcept;

// --- The base Event -------------------------------------------------------------------

// The base Event record. Its virtual finalise plays the one-slot kind table
// (destroy): each kind releases what it holds and then runs its parent's
// finalise; destroy is finalise and free, reached when the count falls to 0.
//
// Fields are public for the library's own dispatch and mutation-event code;
// outside the library use the operations.
class dom_event {
public:
    const dom_event_kind kind;
    DOMString* type_ = nullptr; // counted, or null before initialisation
    node_record* target_ = nullptr; // set by dispatch; counted while set
    node_record* current_target = nullptr; // the node whose listeners are running (null outside dispatch)
    std::uint32_t event_phase = 0; // dom_event_phase, 0 before dispatch
    bool bubbles_ = false;
    bool cancelable_ = false;
    std::uint32_t time_stamp = 0; // calendar time in seconds when initEvent ran
    DOMString* namespace_uri = nullptr; // counted or null; set by initEventNS
    dom_document* document = nullptr; // the document that created the event (counted)
    bool stop_propagation_flag = false;
    bool stop_immediate_flag = false;
    bool default_prevented = false;
    bool custom = false; // always false in this library
    std::uint32_t refcount = 1;
    bool dispatched = false; // set when dispatch starts, never cleared

    dom_event(const dom_event&) = delete;
    dom_event& operator=(const dom_event&) = delete;

    // A new plain Event of `document` (count 1, no type).
    [[nodiscard]] static dom_exception create(dom_document* document, dom_event** result);

    // Stores the type (the old one released) and the flags; timeStamp
    // becomes the current calendar time. Does not clear `dispatched`.
    [[nodiscard]] dom_exception initEvent(DOMString* type, bool bubbles, bool cancelable);
    // As initEvent, also storing the namespace; timeStamp is left unchanged.
    [[nodiscard]] dom_exception initEventNS(
        DOMString* namespace_name, DOMString* type, bool bubbles, bool cancelable);

    // The type (counted) or null.
    [[nodiscard]] dom_exception type(DOMString** result);
    // The node the event was dispatched at (counted) or null.
    [[nodiscard]] dom_exception target(node_record** result);
    // The node whose listeners are running (counted) or null.
    [[nodiscard]] dom_exception currentTarget(node_record** result);
    [[nodiscard]] dom_exception eventPhase(std::uint32_t* result);
    [[nodiscard]] dom_exception bubbles(bool* result);
    [[nodiscard]] dom_exception cancelable(bool* result);
    [[nodiscard]] dom_exception timeStamp(std::uint32_t* result);
    // The namespace given to initEventNS (counted) or null.
    [[nodiscard]] dom_exception namespaceURI(DOMString** result);
    [[nodiscard]] dom_exception defaultPrevented(bool* result);
    // True for an event the library's user made as a custom event (never here).
    [[nodiscard]] dom_exception isCustom(bool* result);

    // No ancestor after the current one runs its listeners.
    [[nodiscard]] dom_exception stopPropagation();
    // As stopPropagation, and the current node's remaining listeners are skipped too.
    [[nodiscard]] dom_exception stopImmediatePropagation();
    // Marks the default action prevented, when the event is cancelable.
    [[nodiscard]] dom_exception preventDefault();

    // Finalises and frees the event (only dom_event_unref reaches it).
    void destroy() noexcept;

protected:
    dom_event(dom_event_kind kind, dom_document* document) noexcept;
    virtual ~dom_event();

    // Releases what the kind holds, then runs the parent kind's finalise;
    // the base releases type, namespace, target and document and clears the flags.
    virtual void finalise() noexcept;
};

// Adds one reference and returns `event` (null is ignored).
template <typename T> inline T* dom_event_ref(T* event) noexcept
{
    if (event != nullptr)
        ++static_cast<dom_event*>(event)->refcount;
    return event;
}

// Releases one reference (null is ignored); at 0 the event is destroyed.
void dom_event_unref(dom_event* event) noexcept;

// --- The event kinds -------------------------------------------------------------------

// CustomEvent: an Event with an uncounted detail pointer.
class dom_custom_event : public dom_event {
public:
    void* detail_ = nullptr;

    [[nodiscard]] static dom_exception create(dom_document* document, dom_custom_event** result);
    [[nodiscard]] dom_exception initCustomEventNS(
        DOMString* namespace_name, DOMString* type, bool bubbles, bool cancelable, void* detail);
    [[nodiscard]] dom_exception detail(void** result);

protected:
    using dom_event::dom_event;
    void finalise() noexcept override;
};

// UIEvent: an Event with an uncounted view and a detail number.
class dom_ui_event : public dom_event {
public:
    void* view_ = nullptr;
    std::int32_t detail_ = 0;

    [[nodiscard]] static dom_exception create(dom_document* document, dom_ui_event** result);
    [[nodiscard]] dom_exception initUIEvent(
        DOMString* type, bool bubbles, bool cancelable, void* view, std::int32_t detail);
    [[nodiscard]] dom_exception initUIEventNS(DOMString* namespace_name, DOMString* type, bool bubbles,
        bool cancelable, void* view, std::int32_t detail);
    [[nodiscard]] dom_exception view(void** result);
    [[nodiscard]] dom_exception detail(std::int32_t* result);

protected:
    using dom_event::dom_event;
    void finalise() noexcept override;
};

// TextEvent: a UIEvent with the text entered.
class dom_text_event : public dom_ui_event {
public:
    DOMString* data_ = nullptr; // counted or null

    [[nodiscard]] static dom_exception create(dom_document* document, dom_text_event** result);
    // UIEvent detail 0.
    [[nodiscard]] dom_exception initTextEvent(
        DOMString* type, bool bubbles, bool cancelable, void* view, DOMString* data);
    [[nodiscard]] dom_exception initTextEventNS(DOMString* namespace_name, DOMString* type, bool bubbles,
        bool cancelable, void* view, DOMString* data);
    // The data (counted) or null.
    [[nodiscard]] dom_exception data(DOMString** result);

protected:
    using dom_ui_event::dom_ui_event;
    void finalise() noexcept override;
};

// KeyboardEvent: a UIEvent with a key identifier, its location and the modifier state.
class dom_keyboard_event : public dom_ui_event {
public:
    DOMString* key_identifier = nullptr; // counted or null
    std::uint32_t key_location = 0;
    std::uint32_t modifier_bits = 0; // dom_modifier_key bits

    [[nodiscard]] static dom_exception create(dom_document* document, dom_keyboard_event** result);
    // UIEvent detail 0; the modifiers list sets `modifier_bits` (dom_modifier_bits_of).
    [[nodiscard]] dom_exception initKeyboardEvent(DOMString* type, bool bubbles, bool cancelable, void* view,
        DOMString* key_identifier, std::uint32_t key_location, DOMString* modifiers_list);
    [[nodiscard]] dom_exception initKeyboardEventNS(DOMString* namespace_name, DOMString* type, bool bubbles,
        bool cancelable, void* view, DOMString* key_identifier, std::uint32_t key_location,
        DOMString* modifiers_list);
    // The key identifier (counted) or null.
    [[nodiscard]] dom_exception keyIdentifier(DOMString** result);
    [[nodiscard]] dom_exception keyLocation(std::uint32_t* result);
    [[nodiscard]] dom_exception ctrlKey(bool* result);
    [[nodiscard]] dom_exception shiftKey(bool* result);
    [[nodiscard]] dom_exception altKey(bool* result);
    [[nodiscard]] dom_exception metaKey(bool* result);
    // Whether the named modifier is set; false for null or an unknown name.
    [[nodiscard]] dom_exception getModifierState(DOMString* name, bool* result);

protected:
    using dom_ui_event::dom_ui_event;
    void finalise() noexcept override;
};

// MouseEvent: a UIEvent with positions, modifier state, button and an
// uncounted related target.
class dom_mouse_event : public dom_ui_event {
public:
    std::int32_t screen_x = 0;
    std::int32_t screen_y = 0;
    std::int32_t client_x = 0;
    std::int32_t client_y = 0;
    std::uint32_t modifier_bits = 0; // dom_modifier_key bits
    std::uint16_t button_ = 0;
    node_record* related_target = nullptr; // not counted

    [[nodiscard]] static dom_exception create(dom_document* document, dom_mouse_event** result);
    // The four keys build `modifier_bits` from nothing (ctrl 1, alt 8, shift 4, meta 2).
    [[nodiscard]] dom_exception initMouseEvent(DOMString* type, bool bubbles, bool cancelable, void* view,
        std::int32_t detail, std::int32_t screen_x, std::int32_t screen_y, std::int32_t client_x,
        std::int32_t client_y, bool ctrl_key, bool alt_key, bool shift_key, bool meta_key,
        std::uint16_t button, node_record* related_target);
    [[nodiscard]] dom_exception initMouseEventNS(DOMString* namespace_name, DOMString* type, bool bubbles,
        bool cancelable, void* view, std::int32_t detail, std::int32_t screen_x, std::int32_t screen_y,
        std::int32_t client_x, std::int32_t client_y, bool ctrl_key, bool alt_key, bool shift_key,
        bool meta_key, std::uint16_t button, node_record* related_target);
    [[nodiscard]] dom_exception screenX(std::int32_t* result);
    [[nodiscard]] dom_exception screenY(std::int32_t* result);
    [[nodiscard]] dom_exception clientX(std::int32_t* result);
    [[nodiscard]] dom_exception clientY(std::int32_t* result);
    [[nodiscard]] dom_exception ctrlKey(bool* result);
    [[nodiscard]] dom_exception shiftKey(bool* result);
    [[nodiscard]] dom_exception altKey(bool* result);
    [[nodiscard]] dom_exception metaKey(bool* result);
    [[nodiscard]] dom_exception button(std::uint16_t* result);
    // The related target (not counted) or null.
    [[nodiscard]] dom_exception relatedTarget(node_record** result);
    // Whether the named modifier is set; false for null or an unknown name.
    [[nodiscard]] dom_exception getModifierState(DOMString* name, bool* result);

protected:
    using dom_ui_event::dom_ui_event;
    void finalise() noexcept override;

    // Stores the mouse fields (not the modifier state) and runs the UIEvent
    // initialiser, NS form when `namespaced`.
    [[nodiscard]] dom_exception init_mouse_fields(bool namespaced, DOMString* namespace_name, DOMString* type,
        bool bubbles, bool cancelable, void* view, std::int32_t detail, std::int32_t screen_x,
        std::int32_t screen_y, std::int32_t client_x, std::int32_t client_y, std::uint16_t button,
        node_record* related_target);
};

// MouseWheelEvent: a MouseEvent with one wheel delta.
class dom_mouse_wheel_event : public dom_mouse_event {
public:
    std::int32_t wheel_delta = 0;

    [[nodiscard]] static dom_exception create(dom_document* document, dom_mouse_wheel_event** result);
    // The modifier state comes from the list alone.
    [[nodiscard]] dom_exception initMouseWheelEventNS(DOMString* namespace_name, DOMString* type,
        bool bubbles, bool cancelable, void* view, std::int32_t detail, std::int32_t screen_x,
        std::int32_t screen_y, std::int32_t client_x, std::int32_t client_y, std::uint16_t button,
        node_record* related_target, DOMString* modifiers_list, std::int32_t wheel_delta);
    [[nodiscard]] dom_exception wheelDelta(std::int32_t* result);

protected:
    using dom_mouse_event::dom_mouse_event;
    void finalise() noexcept override;
};

// MouseMultiWheelEvent: a MouseEvent with three wheel deltas.
class dom_mouse_multi_wheel_event : public dom_mouse_event {
public:
    std::int32_t wheel_delta_x = 0;
    std::int32_t wheel_delta_y = 0;
    std::int32_t wheel_delta_z = 0;

    [[nodiscard]] static dom_exception create(dom_document* document, dom_mouse_multi_wheel_event** result);
    // The modifier state comes from the list alone.
    [[nodiscard]] dom_exception initMouseMultiWheelEventNS(DOMString* namespace_name, DOMString* type,
        bool bubbles, bool cancelable, void* view, std::int32_t detail, std::int32_t screen_x,
        std::int32_t screen_y, std::int32_t client_x, std::int32_t client_y, std::uint16_t button,
        node_record* related_target, DOMString* modifiers_list, std::int32_t wheel_delta_x,
        std::int32_t wheel_delta_y, std::int32_t wheel_delta_z);
    [[nodiscard]] dom_exception wheelDeltaX(std::int32_t* result);
    [[nodiscard]] dom_exception wheelDeltaY(std::int32_t* result);
    [[nodiscard]] dom_exception wheelDeltaZ(std::int32_t* result);

protected:
    using dom_mouse_event::dom_mouse_event;
    void finalise() noexcept override;
};

// MutationEvent: an Event reporting a change of the tree, an attribute or
// character data. relatedNode and the strings are counted.
class dom_mutation_event : public dom_event {
public:
    node_record* related_node = nullptr; // counted or null
    DOMString* prev_value = nullptr; // counted or null
    DOMString* new_value = nullptr; // counted or null
    DOMString* attr_name = nullptr; // counted or null
    dom_mutation_type attr_change = static_cast<dom_mutation_type>(0);

    [[nodiscard]] static dom_exception create(dom_document* document, dom_mutation_event** result);
    [[nodiscard]] dom_exception initMutationEvent(DOMString* type, bool bubbles, bool cancelable,
        node_record* related_node, DOMString* prev_value, DOMString* new_value, DOMString* attr_name,
        dom_mutation_type attr_change);
    [[nodiscard]] dom_exception initMutationEventNS(DOMString* namespace_name, DOMString* type, bool bubbles,
        bool cancelable, node_record* related_node, DOMString* prev_value, DOMString* new_value,
        DOMString* attr_name, dom_mutation_type attr_change);
    // The related node (counted) or null.
    [[nodiscard]] dom_exception relatedNode(node_record** result);
    // The previous value (counted) or null.
    [[nodiscard]] dom_exception prevValue(DOMString** result);
    // The new value (counted) or null.
    [[nodiscard]] dom_exception newValue(DOMString** result);
    // The attribute name (counted) or null.
    [[nodiscard]] dom_exception attrName(DOMString** result);
    [[nodiscard]] dom_exception attrChange(dom_mutation_type* result);

protected:
    using dom_event::dom_event;
    void finalise() noexcept override;

    // Stores the mutation fields, references first, then releases the old ones.
    void store_mutation_fields(node_record* related_node, DOMString* prev_value, DOMString* new_value,
        DOMString* attr_name, dom_mutation_type attr_change) noexcept;
};

// MutationNameEvent: a MutationEvent reporting a rename, with the previous
// namespace and node name.
class dom_mutation_name_event : public dom_mutation_event {
public:
    DOMString* prev_namespace_uri = nullptr; // counted or null
    DOMString* prev_node_name = nullptr; // counted or null

    [[nodiscard]] static dom_exception create(dom_document* document, dom_mutation_name_event** result);
    // Runs initMutationEvent with no values, no attrName and MODIFICATION.
    [[nodiscard]] dom_exception initMutationNameEvent(DOMString* type, bool bubbles, bool cancelable,
        node_record* related_node, DOMString* prev_namespace_uri, DOMString* prev_node_name);
    [[nodiscard]] dom_exception initMutationNameEventNS(DOMString* namespace_name, DOMString* type,
        bool bubbles, bool cancelable, node_record* related_node, DOMString* prev_namespace_uri,
        DOMString* prev_node_name);
    // The previous namespace (counted) or null.
    [[nodiscard]] dom_exception prevNamespaceURI(DOMString** result);
    // The previous node name (counted) or null.
    [[nodiscard]] dom_exception prevNodeName(DOMString** result);

protected:
    using dom_mutation_event::dom_mutation_event;
    void finalise() noexcept override;
};

// --- createEvent ---------------------------------------------------------------------------

// The document's createEvent: an event of the kind named `kind_name` (one of
// dom_event_kind_names, matched exactly by interned identity), or a plain
// Event for any other name. The event records the document (and holds it).
// An interning or allocation failure is returned, with nothing made.
[[nodiscard]] dom_exception dom_document_create_event(
    dom_document* document, DOMString* kind_name, dom_event** result);

// --- Handles ---------------------------------------------------------------------------------

// Holds one counted reference to an event (T is dom_event or a kind) or a
// listener (T = dom_event_listener): copying adds a reference, destruction
// releases it, moving steals it.
template <typename T> class event_handle {
public:
    event_handle() noexcept = default;
    // Takes over the reference the caller holds on `object`.
    static event_handle adopt(T* object) noexcept { return event_handle(object); }
    // Adds a reference of its own to `object`.
    static event_handle ref(T* object) noexcept { return event_handle(add_ref(object)); }

    event_handle(const event_handle& other) noexcept
        : object_(add_ref(other.object_))
    {
    }
    event_handle(event_handle&& other) noexcept
        : object_(other.release())
    {
    }
    event_handle& operator=(event_handle other) noexcept
    {
        swap(other);
        return *this;
    }
    ~event_handle() { reset(); }

    // The held object (no reference added), or null.
    T* get() const noexcept { return object_; }
    T* operator->() const noexcept { return object_; }
    // Hands the reference on to the caller; the handle becomes empty.
    T* release() noexcept { return std::exchange(object_, nullptr); }
    // Releases the held reference and returns the slot for an out-parameter.
    T** out() noexcept
    {
        reset();
        return &object_;
    }
    // Releases the held reference; the handle becomes empty.
    void reset() noexcept
    {
        T* object = std::exchange(object_, nullptr);
        if constexpr (std::is_same_v<T, dom_event_listener>)
            dom_event_listener_unref(object);
        else
            dom_event_unref(object);
    }
    void swap(event_handle& other) noexcept { std::swap(object_, other.object_); }
    explicit operator bool() const noexcept { return object_ != nullptr; }

private:
    explicit event_handle(T* object) noexcept
        : object_(object)
    {
    }
    static T* add_ref(T* object) noexcept
    {
        if constexpr (std::is_same_v<T, dom_event_listener>)
            return dom_event_listener_ref(object);
        else
            return dom_event_ref(object);
    }
    T* object_ = nullptr;
};

using dom_event_listener_handle = event_handle<dom_event_listener>;

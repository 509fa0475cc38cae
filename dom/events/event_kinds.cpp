// The event kinds built on the base Event: CustomEvent, UIEvent, TextEvent,
// KeyboardEvent, MouseEvent, MouseWheelEvent, MouseMultiWheelEvent,
// MutationEvent and MutationNameEvent, and the modifier names.
#include <new>
#include <string_view>
#include <utility>

#include "dom/events.h"
#include "dom/node.h"

namespace {

// Hands out a newly allocated event, or reports that the allocation failed.
template <typename Kind> dom_exception finish_create(Kind* event, Kind** result)
{
    // The create functions allocate with new (std::nothrow), so a failed allocation arrives here
    // as null; *result is then left untouched.
    if (event == nullptr)
        return OUT_OF_MEMORY_ERR;
    *result = event;
    return NO_ERR;
}

// Replaces a counted string field: the new value is referenced before the
// old one is released, so storing the same string again is safe.
void store_string(DOMString*& field, DOMString* value) noexcept
{
    domstring_ref(value);
    domstring_unref(std::exchange(field, value));
}

bool modifier_set(std::uint32_t bits, dom_modifier_key key)
{
    return (bits & key) != 0;
}

} // namespace

// --- Modifiers ---------------------------------------------------------------------

static std::uint32_t modifier_bit_of_text(std::string_view text)
{
    // The comparison is exact, so case and surrounding blanks matter, and the search stops at the
    // first entry with that name. Unknown text gives 0, which adds nothing when OR-ed into a set
    // and never tests as set.
    for (const dom_modifier_name& modifier : dom_modifier_names) {
        if (modifier.name == text)
            return modifier.bit;
    }
    return 0;
}

// Turns a list of names separated by spaces into one bit set. Only the space character separates:
// a tab or comma becomes part of a name. Repeated names have no further effect, unknown ones are
// dropped without an error, and a null or empty list gives 0.
std::uint32_t dom_modifier_bits_of(const DOMString* list)
{
    if (list == nullptr)
        return 0;
    std::string_view text = domstring_view(list);
    std::uint32_t bits = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        // Leading, repeated and trailing spaces are skipped one at a time, so a token never starts
        // empty.
        if (text[at] == ' ') {
            ++at;
            continue;
        }
        // For the text "x yy" the first token ends at the space at 1 and "x" is looked up; the
        // space is skipped, and from 2 no further space is found, so end becomes 4 and "yy" is
        // looked up.
        std::size_t end = text.find(' ', at);
        if (end == std::string_view::npos)
            end = text.size();
        bits |= modifier_bit_of_text(text.substr(at, end - at));
        at = end;
    }
    return bits;
}

// Looks up the whole text as one name without splitting it, so it must equal a table entry as it
// stands; null or unknown text gives 0.
std::uint32_t dom_modifier_bit_of(const DOMString* name)
{
    if (name == nullptr)
        return 0;
    return modifier_bit_of_text(domstring_view(name));
}

// --- CustomEvent ---------------------------------------------------------------------

dom_exception dom_custom_event::create(dom_document* document, dom_custom_event** result)
{
    // The kind tag passed here must fit the class, since the base event keeps it and
    // dom_document_create_event chooses classes by the same values.
    return finish_create(new (std::nothrow) dom_custom_event(DOM_EVENT_KIND_CUSTOM, document), result);
}

dom_exception dom_custom_event::initCustomEventNS(
    DOMString* namespace_name, DOMString* type, bool bubbles, bool cancelable, void* detail)
{
    // The detail is an opaque pointer stored as given: no reference is taken and finalise merely
    // forgets it, so whoever supplied it must keep what it points to alive while the event may be
    // read.
    detail_ = detail;
    return initEventNS(namespace_name, type, bubbles, cancelable);
}

dom_exception dom_custom_event::detail(void** result)
{
    *result = detail_;
    return NO_ERR;
}

void dom_custom_event::finalise() noexcept
{
    detail_ = nullptr;
    dom_event::finalise();
}

// --- UIEvent ---------------------------------------------------------------------------

dom_exception dom_ui_event::create(dom_document* document, dom_ui_event** result)
{
    return finish_create(new (std::nothrow) dom_ui_event(DOM_EVENT_KIND_UI, document), result);
}

// Stores the view and detail, then leaves type, flags and time stamp to initEvent, whose code
// becomes the result. The text, keyboard and mouse kinds call this in turn, so an init call runs
// from the most derived class down to the base.
dom_exception dom_ui_event::initUIEvent(
    DOMString* type, bool bubbles, bool cancelable, void* view, std::int32_t detail)
{
    view_ = view;
    detail_ = detail;
    return initEvent(type, bubbles, cancelable);
}

dom_exception dom_ui_event::initUIEventNS(DOMString* namespace_name, DOMString* type, bool bubbles,
    bool cancelable, void* view, std::int32_t detail)
{
    view_ = view;
    detail_ = detail;
    return initEventNS(namespace_name, type, bubbles, cancelable);
}

dom_exception dom_ui_event::view(void** result)
{
    *result = view_;
    return NO_ERR;
}

dom_exception dom_ui_event::detail(std::int32_t* result)
{
    *result = detail_;
    return NO_ERR;
}

void dom_ui_event::finalise() noexcept
{
    // The view is a borrowed pointer, so it is reset without a release; after that the base drops
    // the references it holds.
    view_ = nullptr;
    detail_ = 0;
    dom_event::finalise();
}

// --- TextEvent -----------------------------------------------------------------------------

dom_exception dom_text_event::create(dom_document* document, dom_text_event** result)
{
    return finish_create(new (std::nothrow) dom_text_event(DOM_EVENT_KIND_TEXT, document), result);
}

dom_exception dom_text_event::initTextEvent(
    DOMString* type, bool bubbles, bool cancelable, void* view, DOMString* data)
{
    store_string(data_, data);
    // A text event takes no detail number, so 0 is stored in the UIEvent field and replaces any
    // value from an earlier init.
    return initUIEvent(type, bubbles, cancelable, view, 0);
}

dom_exception dom_text_event::initTextEventNS(
    DOMString* namespace_name, DOMString* type, bool bubbles, bool cancelable, void* view, DOMString* data)
{
    store_string(data_, data);
    return initUIEventNS(namespace_name, type, bubbles, cancelable, view, 0);
}

dom_exception dom_text_event::data(DOMString** result)
{
    *result = domstring_ref(data_);
    return NO_ERR;
}

// Clears this class's string before the UIEvent part, which ends in the base Event. Leaving out
// the call up the chain would leak the type, target and document references.
void dom_text_event::finalise() noexcept
{
    domstring_unref(std::exchange(data_, nullptr));
    dom_ui_event::finalise();
}

// --- KeyboardEvent ---------------------------------------------------------------------------

dom_exception dom_keyboard_event::create(dom_document* document, dom_keyboard_event** result)
{
    return finish_create(new (std::nothrow) dom_keyboard_event(DOM_EVENT_KIND_KEYBOARD, document), result);
}

dom_exception dom_keyboard_event::initKeyboardEvent(DOMString* type, bool bubbles, bool cancelable,
    void* view, DOMString* key_identifier_value, std::uint32_t key_location_value, DOMString* modifiers_list)
{
    store_string(key_identifier, key_identifier_value);
    key_location = key_location_value;
    // The list is turned into bits at once and is not kept, so later changes to the string do not
    // reach the event. The whole bit set is replaced, so a null list clears the modifiers of an
    // earlier init.
    modifier_bits = dom_modifier_bits_of(modifiers_list);
    return initUIEvent(type, bubbles, cancelable, view, 0);
}

dom_exception dom_keyboard_event::initKeyboardEventNS(DOMString* namespace_name, DOMString* type,
    bool bubbles, bool cancelable, void* view, DOMString* key_identifier_value,
    std::uint32_t key_location_value, DOMString* modifiers_list)
{
    // Same steps as initKeyboardEvent, with the namespace travelling on through initUIEventNS to
    // initEventNS. A change to the fields stored in one form must be made in the other too.
    store_string(key_identifier, key_identifier_value);
    key_location = key_location_value;
    modifier_bits = dom_modifier_bits_of(modifiers_list);
    return initUIEventNS(namespace_name, type, bubbles, cancelable, view, 0);
}

dom_exception dom_keyboard_event::keyIdentifier(DOMString** result)
{
    *result = domstring_ref(key_identifier);
    return NO_ERR;
}

dom_exception dom_keyboard_event::keyLocation(std::uint32_t* result)
{
    *result = key_location;
    return NO_ERR;
}

// The four key getters test the same modifier_bits that getModifierState searches by name, so all
// five answers come from one stored state.
dom_exception dom_keyboard_event::ctrlKey(bool* result)
{
    *result = modifier_set(modifier_bits, DOM_MODIFIER_CONTROL);
    return NO_ERR;
}

dom_exception dom_keyboard_event::shiftKey(bool* result)
{
    *result = modifier_set(modifier_bits, DOM_MODIFIER_SHIFT);
    return NO_ERR;
}

dom_exception dom_keyboard_event::altKey(bool* result)
{
    *result = modifier_set(modifier_bits, DOM_MODIFIER_ALT);
    return NO_ERR;
}

dom_exception dom_keyboard_event::metaKey(bool* result)
{
    *result = modifier_set(modifier_bits, DOM_MODIFIER_META);
    return NO_ERR;
}

// A name that is null or not in the table maps to 0, and masking with 0 gives false, so an unknown
// modifier reads as not pressed rather than as an error.
dom_exception dom_keyboard_event::getModifierState(DOMString* name, bool* result)
{
    *result = (modifier_bits & dom_modifier_bit_of(name)) != 0;
    return NO_ERR;
}

void dom_keyboard_event::finalise() noexcept
{
    domstring_unref(std::exchange(key_identifier, nullptr));
    key_location = 0;
    modifier_bits = 0;
    dom_ui_event::finalise();
}

// --- MouseEvent ---------------------------------------------------------------------------------

dom_exception dom_mouse_event::create(dom_document* document, dom_mouse_event** result)
{
    return finish_create(new (std::nothrow) dom_mouse_event(DOM_EVENT_KIND_MOUSE, document), result);
}

// The shared tail of the mouse and wheel init functions. It leaves modifier_bits alone, so each
// caller must set that field itself, from four booleans or from a list, or the bits of an earlier
// init stay. The namespaced flag, and not a null namespace_name, decides which base init runs,
// because null is an accepted namespace in the NS form.
dom_exception dom_mouse_event::init_mouse_fields(bool namespaced, DOMString* namespace_name, DOMString* type,
    bool bubbles, bool cancelable, void* view, std::int32_t detail, std::int32_t screen_x_value,
    std::int32_t screen_y_value, std::int32_t client_x_value, std::int32_t client_y_value,
    std::uint16_t button_value, node_record* related_target_value)
{
    screen_x = screen_x_value;
    screen_y = screen_y_value;
    client_x = client_x_value;
    client_y = client_y_value;
    button_ = button_value;
    related_target = related_target_value;
    if (namespaced)
        return initUIEventNS(namespace_name, type, bubbles, cancelable, view, detail);
    return initUIEvent(type, bubbles, cancelable, view, detail);
}

// The modifier state of the four mouse keys, built from nothing.
static std::uint32_t mouse_key_bits(bool ctrl_key, bool alt_key, bool shift_key, bool meta_key)
{
    // With ctrl and meta pressed the result is DOM_MODIFIER_CONTROL | DOM_MODIFIER_META, and the
    // other two terms contribute 0. Modifiers beyond these four cannot be expressed through the
    // booleans.
    return (ctrl_key ? DOM_MODIFIER_CONTROL : 0u) | (alt_key ? DOM_MODIFIER_ALT : 0u)
        | (shift_key ? DOM_MODIFIER_SHIFT : 0u) | (meta_key ? DOM_MODIFIER_META : 0u);
}

dom_exception dom_mouse_event::initMouseEvent(DOMString* type, bool bubbles, bool cancelable, void* view,
    std::int32_t detail, std::int32_t screen_x_value, std::int32_t screen_y_value,
    std::int32_t client_x_value, std::int32_t client_y_value, bool ctrl_key, bool alt_key, bool shift_key,
    bool meta_key, std::uint16_t button_value, node_record* related_target_value)
{
    // Assigned rather than OR-ed in, so a reused event loses the modifiers of its previous init.
    modifier_bits = mouse_key_bits(ctrl_key, alt_key, shift_key, meta_key);
    // Passing false picks the plain init path, so namespace_name is not read and the null given
    // for it leaves the stored namespace unchanged.
    return init_mouse_fields(false, nullptr, type, bubbles, cancelable, view, detail, screen_x_value,
        screen_y_value, client_x_value, client_y_value, button_value, related_target_value);
}

dom_exception dom_mouse_event::initMouseEventNS(DOMString* namespace_name, DOMString* type, bool bubbles,
    bool cancelable, void* view, std::int32_t detail, std::int32_t screen_x_value,
    std::int32_t screen_y_value, std::int32_t client_x_value, std::int32_t client_y_value, bool ctrl_key,
    bool alt_key, bool shift_key, bool meta_key, std::uint16_t button_value,
    node_record* related_target_value)
{
    modifier_bits = mouse_key_bits(ctrl_key, alt_key, shift_key, meta_key);
    // Passing true sends the namespace on even when it is null, which then clears the stored one.
    return init_mouse_fields(true, namespace_name, type, bubbles, cancelable, view, detail, screen_x_value,
        screen_y_value, client_x_value, client_y_value, button_value, related_target_value);
}

dom_exception dom_mouse_event::screenX(std::int32_t* result)
{
    *result = screen_x;
    return NO_ERR;
}

dom_exception dom_mouse_event::screenY(std::int32_t* result)
{
    *result = screen_y;
    return NO_ERR;
}

dom_exception dom_mouse_event::clientX(std::int32_t* result)
{
    *result = client_x;
    return NO_ERR;
}

dom_exception dom_mouse_event::clientY(std::int32_t* result)
{
    *result = client_y;
    return NO_ERR;
}

dom_exception dom_mouse_event::ctrlKey(bool* result)
{
    *result = modifier_set(modifier_bits, DOM_MODIFIER_CONTROL);
    return NO_ERR;
}

dom_exception dom_mouse_event::shiftKey(bool* result)
{
    *result = modifier_set(modifier_bits, DOM_MODIFIER_SHIFT);
    return NO_ERR;
}

dom_exception dom_mouse_event::altKey(bool* result)
{
    *result = modifier_set(modifier_bits, DOM_MODIFIER_ALT);
    return NO_ERR;
}

dom_exception dom_mouse_event::metaKey(bool* result)
{
    *result = modifier_set(modifier_bits, DOM_MODIFIER_META);
    return NO_ERR;
}

dom_exception dom_mouse_event::button(std::uint16_t* result)
{
    *result = button_;
    return NO_ERR;
}

dom_exception dom_mouse_event::relatedTarget(node_record** result)
{
    *result = related_target;
    return NO_ERR;
}

// Looks the name up in the same table as the wheel events' modifier list, so a modifier set there
// by name can be read back by that name. After initMouseEvent the state holds nothing but the four
// boolean keys.
dom_exception dom_mouse_event::getModifierState(DOMString* name, bool* result)
{
    *result = (modifier_bits & dom_modifier_bit_of(name)) != 0;
    return NO_ERR;
}

void dom_mouse_event::finalise() noexcept
{
    screen_x = screen_y = client_x = client_y = 0;
    modifier_bits = 0;
    button_ = 0;
    // Reset without a release because init_mouse_fields took no reference on this node, unlike the
    // related node of a mutation event.
    related_target = nullptr;
    dom_ui_event::finalise();
}

// --- MouseWheelEvent -------------------------------------------------------------------------------

dom_exception dom_mouse_wheel_event::create(dom_document* document, dom_mouse_wheel_event** result)
{
    return finish_create(
        new (std::nothrow) dom_mouse_wheel_event(DOM_EVENT_KIND_MOUSE_WHEEL, document), result);
}

dom_exception dom_mouse_wheel_event::initMouseWheelEventNS(DOMString* namespace_name, DOMString* type,
    bool bubbles, bool cancelable, void* view, std::int32_t detail, std::int32_t screen_x_value,
    std::int32_t screen_y_value, std::int32_t client_x_value, std::int32_t client_y_value,
    std::uint16_t button_value, node_record* related_target_value, DOMString* modifiers_list,
    std::int32_t wheel_delta_value)
{
    // The list alone decides the modifier state: the mouse fields are
    // stored without the four boolean keys.
    modifier_bits = dom_modifier_bits_of(modifiers_list);
    wheel_delta = wheel_delta_value;
    return init_mouse_fields(true, namespace_name, type, bubbles, cancelable, view, detail, screen_x_value,
        screen_y_value, client_x_value, client_y_value, button_value, related_target_value);
}

dom_exception dom_mouse_wheel_event::wheelDelta(std::int32_t* result)
{
    *result = wheel_delta;
    return NO_ERR;
}

void dom_mouse_wheel_event::finalise() noexcept
{
    wheel_delta = 0;
    dom_mouse_event::finalise();
}

// --- MouseMultiWheelEvent ------------------------------------------------------------------------------

dom_exception dom_mouse_multi_wheel_event::create(
    dom_document* document, dom_mouse_multi_wheel_event** result)
{
    return finish_create(
        new (std::nothrow) dom_mouse_multi_wheel_event(DOM_EVENT_KIND_MOUSE_MULTI_WHEEL, document), result);
}

// As in the single-wheel init, the modifiers come from the list alone. The difference lies in the
// three independent deltas, stored as given with no range check or sign change. They are written
// before the call to init_mouse_fields, which does not touch them.
dom_exception dom_mouse_multi_wheel_event::initMouseMultiWheelEventNS(DOMString* namespace_name,
    DOMString* type, bool bubbles, bool cancelable, void* view, std::int32_t detail,
    std::int32_t screen_x_value, std::int32_t screen_y_value, std::int32_t client_x_value,
    std::int32_t client_y_value, std::uint16_t button_value, node_record* related_target_value,
    DOMString* modifiers_list, std::int32_t wheel_delta_x_value, std::int32_t wheel_delta_y_value,
    std::int32_t wheel_delta_z_value)
{
    modifier_bits = dom_modifier_bits_of(modifiers_list);
    wheel_delta_x = wheel_delta_x_value;
    wheel_delta_y = wheel_delta_y_value;
    wheel_delta_z = wheel_delta_z_value;
    return init_mouse_fields(true, namespace_name, type, bubbles, cancelable, view, detail, screen_x_value,
        screen_y_value, client_x_value, client_y_value, button_value, related_target_value);
}

dom_exception dom_mouse_multi_wheel_event::wheelDeltaX(std::int32_t* result)
{
    *result = wheel_delta_x;
    return NO_ERR;
}

dom_exception dom_mouse_multi_wheel_event::wheelDeltaY(std::int32_t* result)
{
    *result = wheel_delta_y;
    return NO_ERR;
}

dom_exception dom_mouse_multi_wheel_event::wheelDeltaZ(std::int32_t* result)
{
    *result = wheel_delta_z;
    return NO_ERR;
}

void dom_mouse_multi_wheel_event::finalise() noexcept
{
    wheel_delta_x = wheel_delta_y = wheel_delta_z = 0;
    dom_mouse_event::finalise();
}

// --- MutationEvent ---------------------------------------------------------------------------------------

dom_exception dom_mutation_event::create(dom_document* document, dom_mutation_event** result)
{
    return finish_create(new (std::nothrow) dom_mutation_event(DOM_EVENT_KIND_MUTATION, document), result);
}

// Replaces all five mutation fields at once, so a value that an init passes as null is cleared
// rather than kept from before.
void dom_mutation_event::store_mutation_fields(node_record* related_node_value, DOMString* prev_value_value,
    DOMString* new_value_value, DOMString* attr_name_value, dom_mutation_type attr_change_value) noexcept
{
    // The reference is taken before the swap: when the same node is passed again, a count of 1
    // goes to 2 and back to 1 at the end without touching 0.
    node_ref(related_node_value);
    node_record* old_related = std::exchange(related_node, related_node_value);
    store_string(prev_value, prev_value_value);
    store_string(new_value, new_value_value);
    store_string(attr_name, attr_name_value);
    attr_change = attr_change_value;
    // Released last: the old related node may go with this reference.
    node_unref(old_related);
}

dom_exception dom_mutation_event::initMutationEvent(DOMString* type, bool bubbles, bool cancelable,
    node_record* related_node_value, DOMString* prev_value_value, DOMString* new_value_value,
    DOMString* attr_name_value, dom_mutation_type attr_change_value)
{
    store_mutation_fields(
        related_node_value, prev_value_value, new_value_value, attr_name_value, attr_change_value);
    return initEvent(type, bubbles, cancelable);
}

dom_exception dom_mutation_event::initMutationEventNS(DOMString* namespace_name, DOMString* type,
    bool bubbles, bool cancelable, node_record* related_node_value, DOMString* prev_value_value,
    DOMString* new_value_value, DOMString* attr_name_value, dom_mutation_type attr_change_value)
{
    store_mutation_fields(
        related_node_value, prev_value_value, new_value_value, attr_name_value, attr_change_value);
    return initEventNS(namespace_name, type, bubbles, cancelable);
}

dom_exception dom_mutation_event::relatedNode(node_record** result)
{
    *result = node_ref(related_node);
    return NO_ERR;
}

dom_exception dom_mutation_event::prevValue(DOMString** result)
{
    *result = domstring_ref(prev_value);
    return NO_ERR;
}

dom_exception dom_mutation_event::newValue(DOMString** result)
{
    *result = domstring_ref(new_value);
    return NO_ERR;
}

dom_exception dom_mutation_event::attrName(DOMString** result)
{
    *result = domstring_ref(attr_name);
    return NO_ERR;
}

dom_exception dom_mutation_event::attrChange(dom_mutation_type* result)
{
    *result = attr_change;
    return NO_ERR;
}

void dom_mutation_event::finalise() noexcept
{
    domstring_unref(std::exchange(prev_value, nullptr));
    domstring_unref(std::exchange(new_value, nullptr));
    domstring_unref(std::exchange(attr_name, nullptr));
    attr_change = static_cast<dom_mutation_type>(0);
    // The node is released after this class's strings but before dom_event::finalise drops the
    // document, which the node's destruction may still need.
    node_unref(std::exchange(related_node, nullptr));
    dom_event::finalise();
}

// --- MutationNameEvent
// -----------------------------------------------------------------------------------------

dom_exception dom_mutation_name_event::create(dom_document* document, dom_mutation_name_event** result)
{
    return finish_create(
        new (std::nothrow) dom_mutation_name_event(DOM_EVENT_KIND_MUTATION_NAME, document), result);
}

// This kind adds the previous namespace and previous name. The inherited previous value, new value
// and attribute name are passed as null, which clears them, and the change type is fixed to
// DOM_MUTATION_MODIFICATION.
dom_exception dom_mutation_name_event::initMutationNameEvent(DOMString* type, bool bubbles, bool cancelable,
    node_record* related_node_value, DOMString* prev_namespace_uri_value, DOMString* prev_node_name_value)
{
    store_string(prev_namespace_uri, prev_namespace_uri_value);
    store_string(prev_node_name, prev_node_name_value);
    return initMutationEvent(
        type, bubbles, cancelable, related_node_value, nullptr, nullptr, nullptr, DOM_MUTATION_MODIFICATION);
}

dom_exception dom_mutation_name_event::initMutationNameEventNS(DOMString* namespace_name, DOMString* type,
    bool bubbles, bool cancelable, node_record* related_node_value, DOMString* prev_namespace_uri_value,
    DOMString* prev_node_name_value)
{
    // Null is accepted by store_string, so a missing previous namespace is recorded as null and
    // prevNamespaceURI then returns null for it.
    store_string(prev_namespace_uri, prev_namespace_uri_value);
    store_string(prev_node_name, prev_node_name_value);
    // The namespace_name passed on belongs to the event type and is kept apart from
    // prev_namespace_uri, which is read back through prevNamespaceURI.
    return initMutationEventNS(namespace_name, type, bubbles, cancelable, related_node_value, nullptr,
        nullptr, nullptr, DOM_MUTATION_MODIFICATION);
}

dom_exception dom_mutation_name_event::prevNamespaceURI(DOMString** result)
{
    *result = domstring_ref(prev_namespace_uri);
    return NO_ERR;
}

dom_exception dom_mutation_name_event::prevNodeName(DOMString** result)
{
    *result = domstring_ref(prev_node_name);
    return NO_ERR;
}

// Releases the two strings, then continues through MutationEvent to Event, so the whole chain runs
// and each level gives back the references it took.
void dom_mutation_name_event::finalise() noexcept
{
    domstring_unref(std::exchange(prev_namespace_uri, nullptr));
    domstring_unref(std::exchange(prev_node_name, nullptr));
    dom_mutation_event::finalise();
}

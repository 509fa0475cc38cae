// Event targets, listener registration, dispatch and the event kinds.
#include <ctime>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dom/document.h"
#include "dom/events.h"
#include "dom/node.h"
#include "event_recorder.h"
#include "support/memory_sweep.h"

using lines = std::vector<std::string>;

namespace {

// A detached chain root > middle > leaf with one capture and one bubbling
// listener on every node.
class chain_test : public document_test {
protected:
    void SetUp() override
    {
        document_test::SetUp();
        root = element("root");
        middle = element("middle");
        leaf = element("leaf");
        append(root.get(), middle.get());
        append(middle.get(), leaf.get());
    }

    // Registers "<label>/capture" and "<label>/bubble" recorders for `type`
    // on each of the three nodes; `action` runs in the listener named `who`.
    void listen_everywhere(
        std::string_view type, const std::string& who = "", std::function<void(dom_event*)> action = {})
    {
        for (auto [node, label] : { std::pair { root.get(), "root" }, std::pair { middle.get(), "middle" },
                 std::pair { leaf.get(), "leaf" } }) {
            for (bool capture : { true, false }) {
                std::string tag = std::string(label) + (capture ? "/capture" : "/bubble");
                listeners.push_back(std::make_unique<recording_listener>(log, tag));
                if (tag == who)
                    listeners.back()->set_action(action);
                listen(node, type, *listeners.back(), capture);
            }
        }
    }

    node_handle<node_record> root, middle, leaf;
    std::vector<std::unique_ptr<recording_listener>> listeners;
};

} // namespace

/* Capture, at-target and bubbling order on a three-level chain: ancestors
 * root first with capture listeners, both target listeners in registration
 * order (a capture registration on the target runs once, at target), then
 * the bubbling listeners parent first; a non-bubbling event ends at the leaf. */
TEST_F(chain_test, PhasesRunInOrder)
{
    listen_everywhere("ping");
    struct {
        bool bubbles;
        lines expected;
    } const cases[] = {
        { true,
            { "root/capture ping leaf>root 1", "middle/capture ping leaf>middle 1",
                "leaf/capture ping leaf>leaf 2", "leaf/bubble ping leaf>leaf 2",
                "middle/bubble ping leaf>middle 3", "root/bubble ping leaf>root 3" } },
        { false,
            { "root/capture ping leaf>root 1", "middle/capture ping leaf>middle 1",
                "leaf/capture ping leaf>leaf 2", "leaf/bubble ping leaf>leaf 2" } },
    };
    for (const auto& c : cases) {
        log.lines.clear();
        event_handle<dom_event> event = new_event("ping", c.bubbles, false);
        bool result = false;
        ASSERT_EQ(leaf->dispatchEvent(event.get(), &result), NO_ERR);
        EXPECT_TRUE(result);
        EXPECT_EQ(log.lines, c.expected) << "bubbles " << c.bubbles;
        // After the dispatch the event still names its target, and no current target.
        node_handle<node_record> target, current;
        ASSERT_EQ(event->target(target.out()), NO_ERR);
        ASSERT_EQ(event->currentTarget(current.out()), NO_ERR);
        EXPECT_EQ(target.get(), leaf.get());
        EXPECT_EQ(current.get(), nullptr);
    }
    // Listeners for another type are not called.
    log.lines.clear();
    event_handle<dom_event> other = new_event("pong", true, false);
    bool result = false;
    ASSERT_EQ(leaf->dispatchEvent(other.get(), &result), NO_ERR);
    EXPECT_TRUE(log.lines.empty());
}

/* stopPropagation lets the other listeners of the current node run for that
 * phase and nothing after it; stopImmediatePropagation skips them too. */
TEST_F(chain_test, StopFlags)
{
    struct {
        const char* who;
        bool immediate;
        lines expected;
    } const cases[] = {
        { "middle/capture", false,
            { "root/capture ping leaf>root 1", "middle/capture ping leaf>middle 1",
                "middle/capture-2 ping leaf>middle 1" } },
        { "middle/capture", true, { "root/capture ping leaf>root 1", "middle/capture ping leaf>middle 1" } },
        { "leaf/capture", false,
            { "root/capture ping leaf>root 1", "middle/capture ping leaf>middle 1",
                "middle/capture-2 ping leaf>middle 1", "leaf/capture ping leaf>leaf 2",
                "leaf/bubble ping leaf>leaf 2" } },
        { "leaf/capture", true,
            { "root/capture ping leaf>root 1", "middle/capture ping leaf>middle 1",
                "middle/capture-2 ping leaf>middle 1", "leaf/capture ping leaf>leaf 2" } },
        { "middle/bubble", false,
            { "root/capture ping leaf>root 1", "middle/capture ping leaf>middle 1",
                "middle/capture-2 ping leaf>middle 1", "leaf/capture ping leaf>leaf 2",
                "leaf/bubble ping leaf>leaf 2", "middle/bubble ping leaf>middle 3" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.who) + (c.immediate ? " immediate" : ""));
        SetUp();
        log.lines.clear();
        listeners.clear();
        listen_everywhere("ping", c.who, [&](dom_event* event) {
            EXPECT_EQ(c.immediate ? event->stopImmediatePropagation() : event->stopPropagation(), NO_ERR);
        });
        // A second capture listener on the middle node, registered last.
        listeners.push_back(std::make_unique<recording_listener>(log, "middle/capture-2"));
        listen(middle.get(), "ping", *listeners.back(), true);

        event_handle<dom_event> event = new_event("ping", true, false);
        bool result = false;
        ASSERT_EQ(leaf->dispatchEvent(event.get(), &result), NO_ERR);
        EXPECT_EQ(log.lines, c.expected);
    }
}

/* preventDefault marks a cancelable event and makes dispatchEvent answer
 * false; on a non-cancelable event it changes nothing. */
TEST_F(chain_test, PreventDefault)
{
    for (bool cancelable : { true, false }) {
        listeners.clear();
        listen_everywhere(
            "ping", "middle/bubble", [](dom_event* event) { EXPECT_EQ(event->preventDefault(), NO_ERR); });
        event_handle<dom_event> event = new_event("ping", true, cancelable);
        bool result = true;
        ASSERT_EQ(leaf->dispatchEvent(event.get(), &result), NO_ERR);
        bool prevented = false;
        ASSERT_EQ(event->defaultPrevented(&prevented), NO_ERR);
        EXPECT_EQ(prevented, cancelable);
        EXPECT_EQ(result, !cancelable);
    }
}

/* The checks of dispatchEvent: an event is dispatched at most once (even
 * after its first dispatch ended, and even when that one failed), it needs a
 * type and a document; a node without owner document runs nothing. */
TEST_F(document_test, DispatchChecks)
{
    recording_listener recorder(log, "l");
    node_handle<node_record> node = element("n");
    listen(node.get(), "ping", recorder, false);
    bool result = false;

    event_handle<dom_event> event = new_event("ping", false, false);
    ASSERT_EQ(node->dispatchEvent(event.get(), &result), NO_ERR);
    EXPECT_EQ(node->dispatchEvent(event.get(), &result), DISPATCH_REQUEST_ERR);
    EXPECT_EQ(log.lines.size(), 1u);

    // Re-initialising does not make the event dispatchable again.
    ASSERT_EQ(event->initEvent(text("ping"), false, false), NO_ERR);
    EXPECT_EQ(node->dispatchEvent(event.get(), &result), DISPATCH_REQUEST_ERR);

    for (const char* type : { static_cast<const char*>(nullptr), "" }) {
        event_handle<dom_event> untyped;
        ASSERT_EQ(dom_document_create_event(document.get(), text("Event"), untyped.out()), NO_ERR);
        if (type != nullptr) {
            ASSERT_EQ(untyped->initEvent(text(type), true, true), NO_ERR);
        }
        EXPECT_EQ(node->dispatchEvent(untyped.get(), &result), UNSPECIFIED_EVENT_TYPE_ERR);
        EXPECT_EQ(node->dispatchEvent(untyped.get(), &result), DISPATCH_REQUEST_ERR);
    }

    event_handle<dom_event> orphan;
    ASSERT_EQ(dom_event::create(nullptr, orphan.out()), NO_ERR);
    ASSERT_EQ(orphan->initEvent(text("ping"), false, false), NO_ERR);
    EXPECT_EQ(node->dispatchEvent(orphan.get(), &result), NOT_SUPPORTED_ERR);

    // A DocumentType made without a document has no owner: nothing runs.
    node_handle<dom_document_type> doctype;
    ASSERT_EQ(createDocumentType("svg", nullptr, nullptr, doctype.out()), NO_ERR);
    listen(doctype.get(), "ping", recorder, false);
    event_handle<dom_event> unowned = new_event("ping", false, false);
    result = false;
    EXPECT_EQ(doctype->dispatchEvent(unowned.get(), &result), NO_ERR);
    EXPECT_TRUE(result);
    EXPECT_EQ(log.lines.size(), 1u);

    EXPECT_EQ(node->addEventListenerNS(text("ns"), text("ping"), recorder.get(), false), NOT_SUPPORTED_ERR);
    EXPECT_EQ(
        node->removeEventListenerNS(text("ns"), text("ping"), recorder.get(), false), NOT_SUPPORTED_ERR);
}

/* Registration: an identical (type, listener, capture) registration is not
 * added twice and one removal takes it away; a differing capture flag is a
 * registration of its own; removing the first of three keeps the others in
 * order; removing what is not registered changes nothing. Registrations hold
 * one reference on their listener. */
TEST_F(document_test, RegistrationAndRemoval)
{
    node_handle<node_record> node = element("n");
    recording_listener a(log, "a"), b(log, "b"), c(log, "c");
    auto dispatch = [&] {
        log.lines.clear();
        event_handle<dom_event> event = new_event("ping", false, false);
        bool result = false;
        EXPECT_EQ(node->dispatchEvent(event.get(), &result), NO_ERR);
        std::string order;
        for (const std::string& line : log.lines)
            order += line.substr(0, line.find(' '));
        return order;
    };

    listen(node.get(), "ping", a, false);
    listen(node.get(), "ping", a, false);
    EXPECT_EQ(a.get()->refcount, 2u);
    EXPECT_EQ(dispatch(), "a");
    ASSERT_EQ(node->removeEventListener(text("ping"), a.get(), false), NO_ERR);
    EXPECT_EQ(dispatch(), "");
    EXPECT_EQ(a.get()->refcount, 1u);

    listen(node.get(), "ping", a, true);
    listen(node.get(), "ping", a, false);
    EXPECT_EQ(dispatch(), "aa");
    ASSERT_EQ(node->removeEventListener(text("ping"), a.get(), true), NO_ERR);
    ASSERT_EQ(node->removeEventListener(text("ping"), a.get(), false), NO_ERR);

    listen(node.get(), "ping", a, false);
    listen(node.get(), "ping", b, false);
    listen(node.get(), "ping", c, false);
    EXPECT_EQ(dispatch(), "abc");
    ASSERT_EQ(node->removeEventListener(text("ping"), a.get(), false), NO_ERR);
    EXPECT_EQ(dispatch(), "bc");
    ASSERT_EQ(node->removeEventListener(text("pong"), b.get(), false), NO_ERR);
    ASSERT_EQ(node->removeEventListener(text("ping"), b.get(), true), NO_ERR);
    EXPECT_EQ(dispatch(), "bc");
    listen(node.get(), "ping", a, false);
    EXPECT_EQ(dispatch(), "bca");
    // Registering no listener at all registers nothing.
    ASSERT_EQ(node->addEventListener(text("ping"), nullptr, false), NO_ERR);
    EXPECT_EQ(dispatch(), "bca");
    EXPECT_EQ(document->events.listener_count, 3u);

    // Destroying the node releases its registrations.
    node.reset();
    EXPECT_EQ(a.get()->refcount, 1u);
    EXPECT_EQ(b.get()->refcount, 1u);
    EXPECT_EQ(document->events.listener_count, 0u);
}

/* Listeners that change registrations while they run: a listener removing
 * itself and the next one (the next is not called), a listener adding a new
 * registration (it runs from the next dispatch on), and a listener that
 * releases the last outside reference to its own record. */
TEST_F(document_test, RegistrationsChangedDuringDispatch)
{
    node_handle<node_record> node = element("n");
    recording_listener a(log, "a"), b(log, "b"), c(log, "c"), late(log, "late");
    a.set_action([&](dom_event*) {
        EXPECT_EQ(node->removeEventListener(text("ping"), a.get(), false), NO_ERR);
        EXPECT_EQ(node->removeEventListener(text("ping"), b.get(), false), NO_ERR);
        EXPECT_EQ(node->addEventListener(text("ping"), late.get(), false), NO_ERR);
    });
    listen(node.get(), "ping", a, false);
    listen(node.get(), "ping", b, false);
    listen(node.get(), "ping", c, false);

    auto dispatch = [&] {
        log.lines.clear();
        event_handle<dom_event> event = new_event("ping", false, false);
        bool result = false;
        EXPECT_EQ(node->dispatchEvent(event.get(), &result), NO_ERR);
        return log.lines;
    };
    EXPECT_EQ(dispatch(), (lines { "a ping n>n 2", "c ping n>n 2" }));
    EXPECT_EQ(dispatch(), (lines { "c ping n>n 2", "late ping n>n 2" }));

    // A listener whose record only the registration holds removes itself.
    dom_event_listener* self = nullptr;
    struct context_t {
        node_record* node;
        DOMString* type;
        dom_event_listener** self;
        int calls;
    } context { node.get(), text("solo"), &self, 0 };
    ASSERT_EQ(dom_event_listener::create(
                  nullptr,
                  [](dom_event*, void* raw) {
                      auto* ctx = static_cast<context_t*>(raw);
                      ++ctx->calls;
                      EXPECT_EQ(ctx->node->removeEventListener(ctx->type, *ctx->self, true), NO_ERR);
                  },
                  &context, &self),
        NO_ERR);
    ASSERT_EQ(node->addEventListener(context.type, self, true), NO_ERR);
    dom_event_listener_unref(self); // the registration's reference is the only one now
    for (int i = 0; i < 2; ++i) {
        event_handle<dom_event> event = new_event("solo", false, false);
        bool result = false;
        ASSERT_EQ(node->dispatchEvent(event.get(), &result), NO_ERR);
    }
    EXPECT_EQ(context.calls, 1);
}

/* A listener may take the tree apart: the leaf's listener removes the middle
 * node from the root and the test drops every reference of its own; the
 * propagation path keeps each node alive until the dispatch ends, the
 * bubbling phase still visits the old ancestors, and afterwards everything
 * is freed (the sanitizer run checks no freed node is read). */
TEST_F(chain_test, ListenerTearsTreeApart)
{
    {
        listen_everywhere("ping", "leaf/bubble", [&](dom_event*) {
            node_handle<node_record> removed;
            ASSERT_EQ(root->removeChild(middle.get(), removed.out()), NO_ERR);
            removed.reset();
            middle.reset();
            leaf.reset();
            root.reset();
        });
        event_handle<dom_event> event = new_event("ping", true, false);
        bool result = false;
        node_record* target = leaf.get();
        ASSERT_EQ(target->dispatchEvent(event.get(), &result), NO_ERR);
        EXPECT_EQ(log.lines,
            (lines { "root/capture ping leaf>root 1", "middle/capture ping leaf>middle 1",
                "leaf/capture ping leaf>leaf 2", "leaf/bubble ping leaf>leaf 2",
                "middle/bubble ping leaf>middle 3", "root/bubble ping leaf>root 3" }));
        // The event still holds its target; releasing the event frees it.
        EXPECT_EQ(target->refcount, 1u);
        listeners.clear();
    }
    EXPECT_FALSE(document->pending_list.linked()); // all three nodes are gone
}

namespace {

struct lookup_log {
    std::vector<std::string> calls;
    bool prevent_in_action = false;
};

void record_action(dom_event* event, void* context)
{
    auto* log = static_cast<lookup_log*>(context);
    log->calls.push_back("action");
    if (log->prevent_in_action) {
        EXPECT_EQ(event->preventDefault(), NO_ERR);
    }
}

// Answers an action for every phase and records what it was asked.
dom_default_action_callback recording_lookup(DOMString* type, std::uint32_t phase, void** context)
{
    auto* log = static_cast<lookup_log*>(*context);
    log->calls.push_back(std::string(domstring_view(type)) + "@" + std::to_string(phase));
    return &record_action;
}

} // namespace

/* The default-action hooks: asked with phase 0 before the propagation, with
 * 2 and then 1 after it; preventDefault (in a listener or in the phase-2
 * action) skips what follows and makes the result false; a stop flag skips
 * the hooks after the propagation. */
TEST_F(document_test, DefaultActionHooks)
{
    struct {
        const char* listener_does;
        bool prevent_in_action;
        std::vector<std::string> expected;
        bool result;
    } const cases[] = {
        { "", false, { "ping@0", "action", "listener", "ping@2", "action", "ping@1", "action" }, true },
        { "prevent", false, { "ping@0", "action", "listener" }, false },
        { "stop", false, { "ping@0", "action", "listener" }, true },
        { "", true, { "ping@0", "action", "listener", "ping@2", "action" }, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.listener_does);
        lookup_log calls;
        calls.prevent_in_action = false;
        make_document(&recording_lookup, &calls);
        node_handle<node_record> node = element("n");
        recording_listener listener(log, "l", [&](dom_event* event) {
            calls.calls.push_back("listener");
            if (std::string(c.listener_does) == "prevent") {
                EXPECT_EQ(event->preventDefault(), NO_ERR);
            }
            if (std::string(c.listener_does) == "stop") {
                EXPECT_EQ(event->stopPropagation(), NO_ERR);
            }
            calls.prevent_in_action = c.prevent_in_action;
        });
        listen(node.get(), "ping", listener, false);
        event_handle<dom_event> event = new_event("ping", true, true);
        bool result = !c.result;
        ASSERT_EQ(node->dispatchEvent(event.get(), &result), NO_ERR);
        EXPECT_EQ(calls.calls, c.expected);
        EXPECT_EQ(result, c.result);
        node.reset();
        event.reset();
        document.reset();
    }
}

/* initEvent stamps the calendar time and stores type and flags; initEventNS
 * stores the namespace and leaves the time stamp alone. */
TEST_F(document_test, InitialisersOfTheBaseEvent)
{
    event_handle<dom_event> event;
    ASSERT_EQ(dom_document_create_event(document.get(), text("Event"), event.out()), NO_ERR);
    EXPECT_EQ(event->refcount, 1u);
    std::uint32_t stamp = 1;
    ASSERT_EQ(event->timeStamp(&stamp), NO_ERR);
    EXPECT_EQ(stamp, 0u);

    const auto before = static_cast<std::uint32_t>(std::time(nullptr));
    ASSERT_EQ(event->initEvent(text("a"), true, false), NO_ERR);
    const auto after = static_cast<std::uint32_t>(std::time(nullptr));
    ASSERT_EQ(event->timeStamp(&stamp), NO_ERR);
    EXPECT_GE(stamp, before);
    EXPECT_LE(stamp, after);

    event->time_stamp = 7;
    ASSERT_EQ(event->initEventNS(text("urn:x"), text("b"), false, true), NO_ERR);
    domstring_handle type, ns;
    bool bubbles = true, cancelable = false;
    ASSERT_EQ(event->type(type.out()), NO_ERR);
    ASSERT_EQ(event->namespaceURI(ns.out()), NO_ERR);
    ASSERT_EQ(event->bubbles(&bubbles), NO_ERR);
    ASSERT_EQ(event->cancelable(&cancelable), NO_ERR);
    ASSERT_EQ(event->timeStamp(&stamp), NO_ERR);
    EXPECT_EQ(domstring_view(type.get()), "b");
    EXPECT_EQ(domstring_view(ns.get()), "urn:x");
    EXPECT_FALSE(bubbles);
    EXPECT_TRUE(cancelable);
    EXPECT_EQ(stamp, 7u);
}

/* createEvent picks the kind by exact name and falls back to a plain Event
 * for any other name (another case, an unknown or a missing name). */
TEST_F(document_test, CreateEventByKindName)
{
    struct {
        const char* name;
        dom_event_kind kind;
    } const cases[] = {
        { "Event", DOM_EVENT_KIND_EVENT },
        { "CustomEvent", DOM_EVENT_KIND_CUSTOM },
        { "UIEvent", DOM_EVENT_KIND_UI },
        { "TextEvent", DOM_EVENT_KIND_TEXT },
        { "KeyboardEvent", DOM_EVENT_KIND_KEYBOARD },
        { "MouseEvent", DOM_EVENT_KIND_MOUSE },
        { "MouseMultiWheelEvent", DOM_EVENT_KIND_MOUSE_MULTI_WHEEL },
        { "MouseWheelEvent", DOM_EVENT_KIND_MOUSE_WHEEL },
        { "MutationEvent", DOM_EVENT_KIND_MUTATION },
        { "MutationNameEvent", DOM_EVENT_KIND_MUTATION_NAME },
        { "mouseevent", DOM_EVENT_KIND_EVENT },
        { "MouseEvents", DOM_EVENT_KIND_EVENT },
        { "", DOM_EVENT_KIND_EVENT },
    };
    for (const auto& c : cases) {
        event_handle<dom_event> event;
        ASSERT_EQ(dom_document_create_event(document.get(), text(c.name), event.out()), NO_ERR) << c.name;
        EXPECT_EQ(event->kind, c.kind) << c.name;
        EXPECT_EQ(event->document, document.get());
    }
    event_handle<dom_event> unnamed;
    ASSERT_EQ(dom_document_create_event(document.get(), nullptr, unnamed.out()), NO_ERR);
    EXPECT_EQ(unnamed->kind, DOM_EVENT_KIND_EVENT);
}

/* An event holds its document: releasing the document while an event of it
 * lives keeps the document usable for the event until the event goes. */
TEST_F(document_test, EventHoldsItsDocument)
{
    bool deleted = false;
    void* previous = nullptr;
    ASSERT_EQ(document->setUserData(
                  text("probe"), &deleted,
                  [](dom_user_data_operation operation, DOMString*, void* data, node_record*, node_record*) {
                      if (operation == NODE_DELETED)
                          *static_cast<bool*>(data) = true;
                  },
                  &previous),
        NO_ERR);
    event_handle<dom_event> event = new_event("ping", false, false);
    EXPECT_EQ(document->refcount, 2u);
    document.reset();
    EXPECT_FALSE(deleted);
    EXPECT_EQ(event->document->refcount, 1u);
    event.reset();
    EXPECT_TRUE(deleted);
}

/* Modifier lists: tokens split at spaces, matched byte for byte against the
 * eight names; getModifierState answers by name. */
TEST_F(document_test, KeyboardModifiers)
{
    struct {
        const char* list;
        std::uint32_t bits;
    } const cases[] = {
        { "Shift  Control", DOM_MODIFIER_SHIFT | DOM_MODIFIER_CONTROL },
        { "  Shift", DOM_MODIFIER_SHIFT },
        { "shift", 0 },
        { "AltGraph", DOM_MODIFIER_ALT_GRAPH },
        { "Control Meta Shift Alt AltGraph CapsLock NumLock Scroll", 0xFF },
        { "Alt Bogus Scroll ", DOM_MODIFIER_ALT | DOM_MODIFIER_SCROLL },
        { "", 0 },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(dom_modifier_bits_of(text(c.list)), c.bits) << c.list;
        event_handle<dom_keyboard_event> key;
        ASSERT_EQ(dom_keyboard_event::create(document.get(), key.out()), NO_ERR);
        ASSERT_EQ(
            key->initKeyboardEvent(text("keydown"), true, true, nullptr, text("U+0041"), 1, text(c.list)),
            NO_ERR);
        EXPECT_EQ(key->modifier_bits, c.bits) << c.list;
        bool state = false;
        ASSERT_EQ(key->getModifierState(text("Shift"), &state), NO_ERR);
        EXPECT_EQ(state, (c.bits & DOM_MODIFIER_SHIFT) != 0) << c.list;
        bool ctrl = false, shift = false, alt = false, meta = false;
        ASSERT_EQ(key->ctrlKey(&ctrl), NO_ERR);
        ASSERT_EQ(key->shiftKey(&shift), NO_ERR);
        ASSERT_EQ(key->altKey(&alt), NO_ERR);
        ASSERT_EQ(key->metaKey(&meta), NO_ERR);
        EXPECT_EQ(ctrl, (c.bits & 1) != 0);
        EXPECT_EQ(meta, (c.bits & 2) != 0);
        EXPECT_EQ(shift, (c.bits & 4) != 0);
        EXPECT_EQ(alt, (c.bits & 8) != 0);
    }
    EXPECT_EQ(dom_modifier_bits_of(nullptr), 0u);
    event_handle<dom_keyboard_event> key;
    ASSERT_EQ(dom_keyboard_event::create(document.get(), key.out()), NO_ERR);
    key->modifier_bits = 0xFF;
    bool state = true;
    ASSERT_EQ(key->getModifierState(nullptr, &state), NO_ERR);
    EXPECT_FALSE(state);
    ASSERT_EQ(key->getModifierState(text("control"), &state), NO_ERR);
    EXPECT_FALSE(state);
}

/* The mouse initialiser builds the modifier state from its four keys alone;
 * the wheel initialisers take it from their list alone. */
TEST_F(document_test, MouseAndWheelModifiers)
{
    event_handle<dom_mouse_event> mouse;
    ASSERT_EQ(dom_mouse_event::create(document.get(), mouse.out()), NO_ERR);
    mouse->modifier_bits = DOM_MODIFIER_NUM_LOCK;
    ASSERT_EQ(mouse->initMouseEvent(
                  text("click"), true, true, nullptr, 2, 10, 20, 30, 40, true, true, true, true, 1, nullptr),
        NO_ERR);
    EXPECT_EQ(mouse->modifier_bits, 15u);
    bool state = true;
    ASSERT_EQ(mouse->getModifierState(text("NumLock"), &state), NO_ERR);
    EXPECT_FALSE(state);
    ASSERT_EQ(mouse->getModifierState(text("Control"), &state), NO_ERR);
    EXPECT_TRUE(state);
    std::int32_t x = 0, y = 0, detail = 0;
    std::uint16_t button = 0;
    ASSERT_EQ(mouse->screenX(&x), NO_ERR);
    ASSERT_EQ(mouse->clientY(&y), NO_ERR);
    ASSERT_EQ(mouse->detail(&detail), NO_ERR);
    ASSERT_EQ(mouse->button(&button), NO_ERR);
    EXPECT_EQ(x, 10);
    EXPECT_EQ(y, 40);
    EXPECT_EQ(detail, 2);
    EXPECT_EQ(button, 1);

    event_handle<dom_mouse_wheel_event> wheel;
    ASSERT_EQ(dom_mouse_wheel_event::create(document.get(), wheel.out()), NO_ERR);
    ASSERT_EQ(wheel->initMouseWheelEventNS(text("urn:w"), text("wheel"), true, true, nullptr, 0, 1, 2, 3, 4,
                  0, nullptr, text("Meta"), -120),
        NO_ERR);
    bool meta = false, ctrl = true;
    ASSERT_EQ(wheel->metaKey(&meta), NO_ERR);
    ASSERT_EQ(wheel->ctrlKey(&ctrl), NO_ERR);
    EXPECT_TRUE(meta);
    EXPECT_FALSE(ctrl);
    std::int32_t delta = 0;
    ASSERT_EQ(wheel->wheelDelta(&delta), NO_ERR);
    EXPECT_EQ(delta, -120);

    event_handle<dom_mouse_multi_wheel_event> multi;
    ASSERT_EQ(dom_mouse_multi_wheel_event::create(document.get(), multi.out()), NO_ERR);
    ASSERT_EQ(multi->initMouseMultiWheelEventNS(nullptr, text("wheel"), true, true, nullptr, 0, 0, 0, 0, 0, 0,
                  nullptr, text("Shift Alt"), 1, 2, 3),
        NO_ERR);
    EXPECT_EQ(multi->modifier_bits, DOM_MODIFIER_SHIFT | DOM_MODIFIER_ALT);
    std::int32_t dz = 0;
    ASSERT_EQ(multi->wheelDeltaZ(&dz), NO_ERR);
    EXPECT_EQ(dz, 3);
}

/* The other kinds' initialisers store their fields, take references on the
 * counted ones (releasing what they replace) and run their parent's
 * initialiser; a MutationEvent keeps its related node alive until the event
 * is destroyed, and destruction releases everything. */
TEST_F(document_test, KindInitialisersAndFinalisers)
{
    DOMString* held = text("abc");
    {
        event_handle<dom_text_event> text_event;
        ASSERT_EQ(dom_text_event::create(document.get(), text_event.out()), NO_ERR);
        text_event->detail_ = 9;
        ASSERT_EQ(text_event->initTextEvent(text("textInput"), true, false, this, text("old")), NO_ERR);
        ASSERT_EQ(
            text_event->initTextEventNS(text("urn:t"), text("textInput"), true, false, this, held), NO_ERR);
        domstring_handle data;
        ASSERT_EQ(text_event->data(data.out()), NO_ERR);
        EXPECT_EQ(domstring_view(data.get()), "abc");
        std::int32_t detail = -1;
        void* view = nullptr;
        ASSERT_EQ(text_event->detail(&detail), NO_ERR);
        ASSERT_EQ(text_event->view(&view), NO_ERR);
        EXPECT_EQ(detail, 0);
        EXPECT_EQ(view, this);

        event_handle<dom_custom_event> custom;
        ASSERT_EQ(dom_custom_event::create(document.get(), custom.out()), NO_ERR);
        ASSERT_EQ(custom->initCustomEventNS(nullptr, text("x"), false, false, this), NO_ERR);
        void* detail_pointer = nullptr;
        ASSERT_EQ(custom->detail(&detail_pointer), NO_ERR);
        EXPECT_EQ(detail_pointer, this);
        bool is_custom = true;
        ASSERT_EQ(custom->isCustom(&is_custom), NO_ERR);
        EXPECT_FALSE(is_custom);

        node_record* related = bare_element::make(document.get(), "related");
        ASSERT_NE(related, nullptr);
        event_handle<dom_mutation_event> mutation;
        ASSERT_EQ(dom_mutation_event::create(document.get(), mutation.out()), NO_ERR);
        ASSERT_EQ(mutation->initMutationEvent(text("DOMAttrModified"), true, false, related, text("1"),
                      text("2"), text("width"), DOM_MUTATION_MODIFICATION),
            NO_ERR);
        EXPECT_EQ(related->refcount, 2u);
        node_unref(related); // only the event holds it now
        node_handle<node_record> got;
        ASSERT_EQ(mutation->relatedNode(got.out()), NO_ERR);
        EXPECT_EQ(got.get(), related);
        got.reset();
        domstring_handle prev, attr;
        ASSERT_EQ(mutation->prevValue(prev.out()), NO_ERR);
        ASSERT_EQ(mutation->attrName(attr.out()), NO_ERR);
        EXPECT_EQ(domstring_view(prev.get()), "1");
        EXPECT_EQ(domstring_view(attr.get()), "width");

        event_handle<dom_mutation_name_event> renamed;
        ASSERT_EQ(dom_mutation_name_event::create(document.get(), renamed.out()), NO_ERR);
        ASSERT_EQ(renamed->initMutationNameEventNS(text("urn:m"), text("DOMElementNameChanged"), true, false,
                      related, text("urn:old"), text("old:name")),
            NO_ERR);
        dom_mutation_type change = DOM_MUTATION_ADDITION;
        ASSERT_EQ(renamed->attrChange(&change), NO_ERR);
        EXPECT_EQ(change, DOM_MUTATION_MODIFICATION);
        domstring_handle prev_ns, prev_name, value;
        ASSERT_EQ(renamed->prevNamespaceURI(prev_ns.out()), NO_ERR);
        ASSERT_EQ(renamed->prevNodeName(prev_name.out()), NO_ERR);
        ASSERT_EQ(renamed->newValue(value.out()), NO_ERR);
        EXPECT_EQ(domstring_view(prev_ns.get()), "urn:old");
        EXPECT_EQ(domstring_view(prev_name.get()), "old:name");
        EXPECT_EQ(value.get(), nullptr);
        EXPECT_EQ(related->refcount, 2u);
    }
    EXPECT_EQ(held->refcount, 1u);
    EXPECT_FALSE(document->pending_list.linked()); // the related node went with the events
}

/* Out of memory while creating listeners and events and while registering:
 * the code is OUT_OF_MEMORY_ERR, nothing is registered or made, nothing leaks. */
TEST_F(document_test, OutOfMemoryInRegistrationAndCreation)
{
    node_handle<node_record> node = element("n");
    DOMString* type = text("ping");
    DOMString* kinds[]
        = { text("Event"), text("MouseEvent"), text("MutationNameEvent"), text("NoSuchEvent") };
    EXPECT_EQ(sweep_allocation_failures([&] {
        dom_event_listener_handle listener;
        dom_exception code = dom_event_listener::create(nullptr, nullptr, nullptr, listener.out());
        if (code != NO_ERR) {
            EXPECT_EQ(code, OUT_OF_MEMORY_ERR);
            return;
        }
        code = node->addEventListener(type, listener.get(), false);
        if (code != NO_ERR) {
            EXPECT_EQ(code, OUT_OF_MEMORY_ERR);
            EXPECT_EQ(node->listeners.ring, nullptr);
            EXPECT_EQ(document->events.listener_count, 0u);
            EXPECT_EQ(listener->refcount, 1u);
            return;
        }
        EXPECT_EQ(node->removeEventListener(type, listener.get(), false), NO_ERR);
    }),
        2u);
    for (DOMString* kind : kinds) {
        EXPECT_GT(sweep_allocation_failures([&] {
            event_handle<dom_event> event;
            dom_exception code = dom_document_create_event(document.get(), kind, event.out());
            if (code != NO_ERR) {
                EXPECT_EQ(code, OUT_OF_MEMORY_ERR);
                EXPECT_FALSE(event);
                EXPECT_EQ(document->refcount, 1u);
            }
        }),
            0u);
    }
}

/* A path deeper than the first 64 entries grows; when growing fails the
 * dispatch reports OUT_OF_MEMORY_ERR, no listener has run and every
 * reference taken is given back. */
TEST_F(document_test, OutOfMemoryInThePropagationPath)
{
    node_handle<node_record> root = element("root");
    node_handle<node_record> leaf = root;
    for (int depth = 1; depth < 200; ++depth) {
        node_handle<node_record> child = element("deep");
        append(leaf.get(), child.get());
        leaf = child;
    }
    counting_listener listener;
    listen(root.get(), "ping", listener, true);
    DOMString* type = text("ping");
    const std::uint32_t root_count = root->refcount;
    EXPECT_EQ(sweep_allocation_failures([&] {
        event_handle<dom_event> event;
        if (dom_document_create_event(document.get(), nullptr, event.out()) != NO_ERR)
            return;
        ASSERT_EQ(event->initEvent(type, true, false), NO_ERR);
        listener.calls = 0;
        bool result = false;
        dom_exception code = leaf->dispatchEvent(event.get(), &result);
        if (code != NO_ERR) {
            EXPECT_EQ(code, OUT_OF_MEMORY_ERR);
            EXPECT_EQ(listener.calls, 0);
        } else {
            EXPECT_EQ(listener.calls, 1);
        }
        EXPECT_EQ(root->refcount, root_count);
    }),
        3u);
}

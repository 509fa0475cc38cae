// Test support for the event tests: a document fixture, a stand-in element
// kind, and an event-recording listener whose log reads like a table.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "dom/document.h"
#include "dom/events.h"
#include "dom/node.h"

// A node of type ELEMENT_NODE with only the generic node operations: it
// stands in for the Element kind so that the event tests can build chains of
// any depth without the attribute machinery.
class bare_element : public node_record {
public:
    ~bare_element() override = default;

    // A new detached node named `name` of `document` (count 1), or null when
    // memory runs out.
    static bare_element* make(dom_document* document, std::string_view name)
    {
        domstring_handle text;
        if (domstring_create(name.data(), name.size(), text.out()) != NO_ERR)
            return nullptr;
        auto* node = new (std::nothrow) bare_element();
        if (node == nullptr)
            return nullptr;
        if (node->node_initialise(document, ELEMENT_NODE, text.get(), nullptr, nullptr, nullptr) != NO_ERR) {
            delete node;
            return nullptr;
        }
        return node;
    }

protected:
    bare_element() = default;
};

// The log of a test: every recorded event as one line of text, with nodes
// written by the labels the test gave them.
class event_log {
public:
    // Gives `node` a label for the log.
    void name(const node_record* node, std::string label) { labels_[node] = std::move(label); }

    std::string label(const node_record* node) const
    {
        if (node == nullptr)
            return "-";
        auto found = labels_.find(node);
        return found == labels_.end() ? "?" : found->second;
    }

    // "tag type target>current phase" and, for a MutationEvent,
    // " related prev>new attr change" (missing strings written as -).
    void record(std::string_view tag, dom_event* event)
    {
        std::string line(tag);
        domstring_handle type;
        EXPECT_EQ(event->type(type.out()), NO_ERR);
        line += " " + text_of(type.get());
        node_handle<node_record> target, current;
        EXPECT_EQ(event->target(target.out()), NO_ERR);
        EXPECT_EQ(event->currentTarget(current.out()), NO_ERR);
        std::uint32_t phase = 0;
        EXPECT_EQ(event->eventPhase(&phase), NO_ERR);
        line += " " + label(target.get()) + ">" + label(current.get()) + " " + std::to_string(phase);
        if (event->kind == DOM_EVENT_KIND_MUTATION) {
            auto* mutation = static_cast<dom_mutation_event*>(event);
            node_handle<node_record> related;
            domstring_handle prev, next, attr;
            dom_mutation_type change = DOM_MUTATION_MODIFICATION;
            EXPECT_EQ(mutation->relatedNode(related.out()), NO_ERR);
            EXPECT_EQ(mutation->prevValue(prev.out()), NO_ERR);
            EXPECT_EQ(mutation->newValue(next.out()), NO_ERR);
            EXPECT_EQ(mutation->attrName(attr.out()), NO_ERR);
            EXPECT_EQ(mutation->attrChange(&change), NO_ERR);
            line += " rel=" + label(related.get()) + " " + text_of(prev.get()) + ">" + text_of(next.get())
                + " attr=" + text_of(attr.get()) + " change=" + std::to_string(change);
        }
        lines.push_back(std::move(line));
    }

    std::vector<std::string> lines;

private:
    static std::string text_of(const DOMString* string)
    {
        return string == nullptr ? "-" : std::string(domstring_view(string));
    }

    std::map<const node_record*, std::string> labels_;
};

// A listener that records every event it receives under its tag and then
// runs an optional action (which may stop, prevent, or change the tree).
class recording_listener {
public:
    recording_listener(event_log& log, std::string tag, std::function<void(dom_event*)> action = {})
        : log_(&log)
        , tag_(std::move(tag))
        , action_(std::move(action))
    {
        EXPECT_EQ(dom_event_listener::create(nullptr, &handle_event, this, listener_.out()), NO_ERR);
    }

    // Registrations may outlive this object: they keep the record, which
    // then calls nothing.
    ~recording_listener()
    {
        if (listener_)
            listener_->handler = nullptr;
    }
    recording_listener(const recording_listener&) = delete;
    recording_listener& operator=(const recording_listener&) = delete;

    dom_event_listener* get() const { return listener_.get(); }
    void set_action(std::function<void(dom_event*)> action) { action_ = std::move(action); }

private:
    static void handle_event(dom_event* event, void* context)
    {
        auto* self = static_cast<recording_listener*>(context);
        self->log_->record(self->tag_, event);
        if (self->action_)
            self->action_(event);
    }

    event_log* log_;
    std::string tag_;
    std::function<void(dom_event*)> action_;
    dom_event_listener_handle listener_;
};

// A listener that only counts its calls: it allocates nothing, so it can
// listen during out-of-memory sweeps.
class counting_listener {
public:
    counting_listener()
    {
        EXPECT_EQ(dom_event_listener::create(nullptr, &handle_event, this, listener_.out()), NO_ERR);
    }
    ~counting_listener()
    {
        if (listener_)
            listener_->handler = nullptr;
    }
    counting_listener(const counting_listener&) = delete;
    counting_listener& operator=(const counting_listener&) = delete;

    dom_event_listener* get() const { return listener_.get(); }
    int calls = 0;

private:
    static void handle_event(dom_event*, void* context) { ++static_cast<counting_listener*>(context)->calls; }
    dom_event_listener_handle listener_;
};

// A test with one empty document and a pool of strings released at the end.
class document_test : public ::testing::Test {
protected:
    void SetUp() override { make_document(nullptr, nullptr); }

    // Replaces the document by one created with a default-action lookup.
    void make_document(dom_default_action_lookup lookup, void* context)
    {
        document.reset();
        ASSERT_EQ(createDocument(
                      DOM_IMPLEMENTATION_XML, nullptr, nullptr, nullptr, lookup, context, document.out()),
            NO_ERR);
        log.name(document.get(), "doc");
    }

    // A plain string kept alive until the test ends.
    DOMString* text(std::string_view bytes)
    {
        domstring_handle string;
        EXPECT_EQ(domstring_create(bytes.data(), bytes.size(), string.out()), NO_ERR);
        strings_.push_back(string);
        return string.get();
    }

    // A stand-in element labelled `label` (the test holds one reference).
    node_handle<node_record> element(std::string_view label)
    {
        node_handle<node_record> node
            = node_handle<node_record>::adopt(bare_element::make(document.get(), label));
        EXPECT_TRUE(node);
        log.name(node.get(), std::string(label));
        return node;
    }

    // Appends `child` to `parent`, releasing the returned reference.
    static void append(node_record* parent, node_record* child)
    {
        node_handle<node_record> appended;
        ASSERT_EQ(parent->appendChild(child, appended.out()), NO_ERR);
    }

    // Registers `listener` on `node` for `type`.
    template <typename Listener>
    void listen(node_record* node, std::string_view type, const Listener& listener, bool capture)
    {
        ASSERT_EQ(node->addEventListener(text(type), listener.get(), capture), NO_ERR);
    }

    // Number of nodes on the document's pending list.
    std::size_t pending_count() const
    {
        std::size_t count = 0;
        for (const pending_link* link = document->pending_list.next; link != &document->pending_list;
             link = link->next)
            ++count;
        return count;
    }

    // A new plain Event of the document, initialised with `type`.
    event_handle<dom_event> new_event(std::string_view type, bool bubbles, bool cancelable)
    {
        event_handle<dom_event> event;
        EXPECT_EQ(dom_document_create_event(document.get(), text("Event"), event.out()), NO_ERR);
        EXPECT_EQ(event->initEvent(text(type), bubbles, cancelable), NO_ERR);
        return event;
    }

    event_log log;
    node_handle<dom_document> document;

private:
    std::vector<domstring_handle> strings_;
};

// Test support for the element, attribute and node-list tests: the strings,
// documents and elements of dom_fixture.h, a readable snapshot of an element's
// attributes, and an event recorder whose log reads like a table.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "dom/attr.h"
#include "dom/characterdata.h"
#include "dom/document.h"
#include "dom/element.h"
#include "dom/events.h"
#include "dom/namednodemap.h"
#include "dom/names.h"
#include "dom/node.h"
#include "dom/nodelist.h"
#include "dom/string.h"
#include "dom_fixture.h"

namespace element_fixture {

// Strings, documents, elements and appending as in the other DOM tests.
using dom_fixture::append;
using dom_fixture::interned;
using dom_fixture::new_document;
using dom_fixture::new_element;
using dom_fixture::str;

// The text of `string`, or "-" for a missing string (the snapshots and
// event logs below read better with it than with dom_fixture's "<null>").
inline std::string text_of(const DOMString* string)
{
    return string == nullptr ? "-" : std::string(domstring_view(string));
}

// The namespace table entry (no reference).
inline DOMString* ns(dom_namespace_index index)
{
    EXPECT_EQ(dom_namespace_initialise(), NO_ERR);
    return dom_namespace(index);
}

// Creates an element named `name` and appends it to `parent`; the tree holds
// it (no reference is kept).
inline dom_element* add_child(dom_document* document, node_record* parent, std::string_view name)
{
    node_handle<dom_element> element = new_element(document, name);
    append(parent, element.get());
    return element.get();
}

// setAttribute with texts.
inline dom_exception set(dom_element* element, std::string_view name, std::string_view value)
{
    return element->setAttribute(str(name).get(), str(value).get());
}

// getAttribute as text ("-" when absent).
inline std::string get(dom_element* element, std::string_view name)
{
    domstring_handle value;
    EXPECT_EQ(element->getAttribute(str(name).get(), value.out()), NO_ERR);
    return text_of(value.get());
}

// getAttributeNS as text ("-" when absent).
inline std::string get_ns(dom_element* element, DOMString* namespace_name, std::string_view local_name)
{
    domstring_handle value;
    EXPECT_EQ(element->getAttributeNS(namespace_name, str(local_name).get(), value.out()), NO_ERR);
    return text_of(value.get());
}

// The attributes in ring order as "name=value" ("{ns}name=value" when stored
// with a namespace), then the class tokens as "class:[a,b]" and the ID
// value as "id:..." — the whole visible state of the element's attributes.
inline std::string snapshot(dom_element* element)
{
    std::string out;
    for (std::uint32_t i = 0;; ++i) {
        dom_attr* attr = element->attribute_at(i);
        if (attr == nullptr)
            break;
        domstring_handle value;
        EXPECT_EQ(attr->getValue(value.out()), NO_ERR);
        if (!out.empty())
            out += " ";
        if (attr->entry.namespace_ != nullptr)
            out += "{" + text_of(attr->entry.namespace_) + "}";
        out += text_of(attr->name) + "=" + text_of(value.get());
        EXPECT_EQ(attr->parent, element);
    }
    out += " class:[";
    for (std::uint32_t i = 0; i < element->class_count; ++i)
        out += (i == 0 ? "" : ",") + std::string(interned_view(element->class_names[i]));
    domstring_handle id;
    EXPECT_EQ(element->getIdValue(id.out()), NO_ERR);
    out += "] id:" + text_of(id.get());
    return out;
}

// The class tokens of `element`, through listClassNames (references released).
inline std::vector<std::string> class_tokens(dom_element* element)
{
    interned_string** names = nullptr;
    std::uint32_t count = 0;
    EXPECT_EQ(element->listClassNames(&names, &count), NO_ERR);
    std::vector<std::string> tokens;
    for (std::uint32_t i = 0; i < count; ++i) {
        tokens.emplace_back(interned_view(names[i]));
        interned_unref(names[i]);
    }
    return tokens;
}

// Records every event it receives as one line:
// "type target phase attr=name prev>new change" (the last three for
// mutation events), with nodes written by the labels the test gave them.
class event_recorder {
public:
    event_recorder()
    {
        EXPECT_EQ(dom_event_listener::create(nullptr, &handle, this, listener_.out()), NO_ERR);
    }
    ~event_recorder()
    {
        if (listener_)
            listener_->handler = nullptr;
    }
    event_recorder(const event_recorder&) = delete;
    event_recorder& operator=(const event_recorder&) = delete;

    // Gives `node` a label for the log.
    void name(const node_record* node, std::string label) { labels_[node] = std::move(label); }

    // Registers for every mutation event type on `node` (bubbling phase).
    void listen(node_record* node)
    {
        for (const char* type : { "DOMNodeInserted", "DOMNodeRemoved", "DOMNodeInsertedIntoDocument",
                 "DOMNodeRemovedFromDocument", "DOMAttrModified", "DOMCharacterDataModified",
                 "DOMSubtreeModified" }) {
            types_.push_back(str(type));
            ASSERT_EQ(node->addEventListener(types_.back().get(), listener_.get(), false), NO_ERR);
        }
    }

    std::vector<std::string> lines;

private:
    std::string label(const node_record* node) const
    {
        if (node == nullptr)
            return "-";
        const auto found = labels_.find(node);
        if (found != labels_.end())
            return found->second;
        if (node->type == ATTRIBUTE_NODE)
            return "@" + text_of(node->name);
        if (node->type == TEXT_NODE)
            return "#text";
        return text_of(node->name);
    }

    static void handle(dom_event* event, void* context)
    {
        auto* self = static_cast<event_recorder*>(context);
        std::string line = text_of(event->type_) + " " + self->label(event->target_) + " "
            + std::to_string(event->event_phase);
        if (event->kind == DOM_EVENT_KIND_MUTATION) {
            auto* mutation = static_cast<dom_mutation_event*>(event);
            if (text_of(event->type_) == "DOMAttrModified")
                line += " attr=" + text_of(mutation->attr_name) + " " + text_of(mutation->prev_value) + ">"
                    + text_of(mutation->new_value) + " " + std::to_string(mutation->attr_change);
        }
        self->lines.push_back(std::move(line));
    }

    std::map<const node_record*, std::string> labels_;
    std::vector<domstring_handle> types_;
    dom_event_listener_handle listener_;
};

// A listener for every mutation event type that only counts its calls: it
// allocates nothing, so it can listen during out-of-memory sweeps (the
// events themselves then need memory).
class counting_listener {
public:
    counting_listener()
    {
        EXPECT_EQ(dom_event_listener::create(nullptr, &handle, this, listener_.out()), NO_ERR);
    }
    ~counting_listener()
    {
        if (listener_)
            listener_->handler = nullptr;
    }
    counting_listener(const counting_listener&) = delete;
    counting_listener& operator=(const counting_listener&) = delete;

    // Registers on `node` for every mutation event type; false when memory ran out.
    bool listen(node_record* node)
    {
        for (const char* type : { "DOMNodeInserted", "DOMNodeRemoved", "DOMNodeInsertedIntoDocument",
                 "DOMNodeRemovedFromDocument", "DOMAttrModified", "DOMSubtreeModified" }) {
            domstring_handle name;
            if (domstring_create(type, std::string_view(type).size(), name.out()) != NO_ERR)
                return false;
            if (node->addEventListener(name.get(), listener_.get(), false) != NO_ERR)
                return false;
        }
        return true;
    }

    int calls = 0;

private:
    static void handle(dom_event*, void* context) { ++static_cast<counting_listener*>(context)->calls; }
    dom_event_listener_handle listener_;
};

} // namespace element_fixture

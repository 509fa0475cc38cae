// Test support for the DOM tests: strings from text, a fresh document, node
// creation that fails the test on error, and looks at the pending list.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "dom/characterdata.h"
#include "dom/document.h"
#include "dom/element.h"
#include "dom/node.h"
#include "dom/string.h"

namespace dom_fixture {

// A plain DOMString holding `text`.
inline domstring_handle str(std::string_view text)
{
    domstring_handle result;
    EXPECT_EQ(domstring_create(text.data(), text.size(), result.out()), NO_ERR);
    return result;
}

// An interned DOMString holding `text`.
inline domstring_handle interned(std::string_view text)
{
    domstring_handle result;
    EXPECT_EQ(domstring_create_interned(text.data(), text.size(), result.out()), NO_ERR);
    return result;
}

// The text of `string`, or "<null>" for a missing string.
inline std::string text_of(const DOMString* string)
{
    return string == nullptr ? "<null>" : std::string(domstring_view(string));
}

inline std::string text_of(const domstring_handle& string)
{
    return text_of(string.get());
}

// A new generic document (count 1).
inline node_handle<dom_document> new_document()
{
    node_handle<dom_document> document;
    EXPECT_EQ(
        createDocument(DOM_IMPLEMENTATION_XML, nullptr, nullptr, nullptr, nullptr, nullptr, document.out()),
        NO_ERR);
    return document;
}

// A new Element of `document` named `name` (count 1, detached).
inline node_handle<dom_element> new_element(dom_document* document, std::string_view name)
{
    node_handle<dom_element> element;
    EXPECT_EQ(document->createElement(interned(name).get(), element.out()), NO_ERR);
    return element;
}

// A new Text node of `document` holding `data` (count 1, detached).
inline node_handle<dom_text> new_text(dom_document* document, std::string_view data)
{
    node_handle<dom_text> text;
    EXPECT_EQ(document->createTextNode(str(data).get(), text.out()), NO_ERR);
    return text;
}

// Appends `child` to `parent` and releases the result; the tree then holds
// the child (the caller's own reference is untouched).
inline void append(node_record* parent, node_record* child)
{
    node_handle<node_record> appended;
    ASSERT_EQ(parent->appendChild(child, appended.out()), NO_ERR);
    EXPECT_EQ(appended.get(), child);
}

// Number of nodes on the document's pending list.
inline std::size_t pending_count(const dom_document* document)
{
    std::size_t count = 0;
    for (const pending_link* link = document->pending_list.next; link != &document->pending_list;
         link = link->next)
        ++count;
    return count;
}

// The data of a CharacterData node as text.
inline std::string data_of(dom_characterdata* node)
{
    domstring_handle data;
    EXPECT_EQ(node->data(data.out()), NO_ERR);
    return text_of(data);
}

} // namespace dom_fixture

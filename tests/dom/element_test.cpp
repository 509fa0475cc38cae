// Tests of the Element kind: attribute storage and lookup with and without
// namespaces, name checks, the class list, the ID attribute,
// setAttributeNode, cloning, namespace lookups and the out-of-memory paths
// of every changing operation.
// The header under test comes first: it must compile on its own.
#include "dom/element.h"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "element_fixture.h"
#include "support/memory_sweep.h"

using namespace element_fixture;

namespace {

class element_test : public ::testing::Test {
protected:
    node_handle<dom_document> document = new_document();
    node_handle<dom_element> element = new_element(document.get(), "rect");
};

// An attribute stored with a namespace is found only by the NS forms with
// that namespace and its local name, and one stored without a namespace
// only by the plain forms, however the name is written.
TEST_F(element_test, namespaced_and_plain_attributes_are_separate)
{
    DOMString* xlink = ns(DOM_NAMESPACE_XLINK);
    DOMString* svg = ns(DOM_NAMESPACE_SVG);
    ASSERT_EQ(element->setAttributeNS(xlink, str("xlink:href").get(), str("#g").get()), NO_ERR);
    ASSERT_EQ(set(element.get(), "title", "plain"), NO_ERR);

    struct lookup {
        DOMString* namespace_name; // null: getAttribute
        const char* name;
        const char* expected;
    };
    const lookup table[] = {
        { nullptr, "xlink:href", "-" },
        { nullptr, "href", "-" },
        { xlink, "href", "#g" },
        { xlink, "xlink:href", "-" },
        { svg, "href", "-" },
        { nullptr, "title", "plain" },
        { xlink, "title", "-" },
        { svg, "title", "-" },
    };
    for (const lookup& row : table) {
        SCOPED_TRACE(row.name);
        const std::string value = row.namespace_name == nullptr
            ? get(element.get(), row.name)
            : get_ns(element.get(), row.namespace_name, row.name);
        EXPECT_EQ(value, row.expected);
        bool has = false;
        if (row.namespace_name == nullptr)
            ASSERT_EQ(element->hasAttribute(str(row.name).get(), &has), NO_ERR);
        else
            ASSERT_EQ(element->hasAttributeNS(row.namespace_name, str(row.name).get(), &has), NO_ERR);
        EXPECT_EQ(has, std::string(row.expected) != "-");
    }

    // The Attr of a namespaced attribute is named by its local name, without prefix.
    node_handle<dom_attr> attr;
    ASSERT_EQ(element->getAttributeNodeNS(xlink, str("href").get(), attr.out()), NO_ERR);
    ASSERT_TRUE(attr);
    domstring_handle name;
    ASSERT_EQ(attr->nodeName(name.out()), NO_ERR);
    EXPECT_EQ(text_of(name.get()), "href");
    EXPECT_EQ(attr->prefix_, nullptr);
    // Removing through the wrong form does nothing.
    ASSERT_EQ(element->removeAttribute(str("href").get()), NO_ERR);
    EXPECT_EQ(get_ns(element.get(), xlink, "href"), "#g");
    ASSERT_EQ(element->removeAttributeNS(xlink, str("href").get()), NO_ERR);
    EXPECT_EQ(get_ns(element.get(), xlink, "href"), "-");
}

// setAttribute stores a name holding a colon whole: the same name finds it,
// no NS form does.
TEST_F(element_test, colon_name_is_stored_whole)
{
    ASSERT_EQ(set(element.get(), "svg:fill", "red"), NO_ERR);
    EXPECT_EQ(get(element.get(), "svg:fill"), "red");
    EXPECT_EQ(get(element.get(), "fill"), "-");
    EXPECT_EQ(get_ns(element.get(), ns(DOM_NAMESPACE_SVG), "fill"), "-");
    EXPECT_EQ(get_ns(element.get(), ns(DOM_NAMESPACE_SVG), "svg:fill"), "-");
    EXPECT_EQ(snapshot(element.get()), "svg:fill=red class:[] id:-");
}

// Setting an existing attribute replaces its value in place: the ring keeps
// insertion order and item(0) of the map is the oldest attribute present.
TEST_F(element_test, setting_twice_keeps_the_first_position)
{
    ASSERT_EQ(set(element.get(), "x", "1"), NO_ERR);
    ASSERT_EQ(set(element.get(), "y", "2"), NO_ERR);
    ASSERT_EQ(set(element.get(), "x", "3"), NO_ERR);
    EXPECT_EQ(snapshot(element.get()), "x=3 y=2 class:[] id:-");

    namednodemap_handle map;
    ASSERT_EQ(element->attributes(map.out()), NO_ERR);
    std::uint32_t length = 0;
    ASSERT_EQ(map->length(&length), NO_ERR);
    EXPECT_EQ(length, 2u);
    node_handle<node_record> first;
    ASSERT_EQ(map->item(0, first.out()), NO_ERR);
    ASSERT_TRUE(first);
    EXPECT_EQ(text_of(first->name), "x");
    ASSERT_EQ(element->removeAttribute(str("x").get()), NO_ERR);
    ASSERT_EQ(map->item(0, first.out()), NO_ERR);
    EXPECT_EQ(text_of(first->name), "y");
}

// Names that are not XML Names, and qualified names that do not fit their
// namespace, are refused with nothing added.
TEST_F(element_test, invalid_names_are_refused)
{
    struct row {
        bool with_namespace;
        DOMString* namespace_name;
        const char* name;
        dom_exception expected;
    };
    const row table[] = {
        { false, nullptr, "", INVALID_CHARACTER_ERR },
        { false, nullptr, "a b", INVALID_CHARACTER_ERR },
        { false, nullptr, "1x", INVALID_CHARACTER_ERR },
        { false, nullptr, "-x", INVALID_CHARACTER_ERR },
        { true, ns(DOM_NAMESPACE_SVG), "a b", INVALID_CHARACTER_ERR },
        { true, ns(DOM_NAMESPACE_SVG), "", INVALID_CHARACTER_ERR },
        { true, nullptr, "a:b", NAMESPACE_ERR },
        { true, nullptr, ":x", NAMESPACE_ERR },
        { true, ns(DOM_NAMESPACE_SVG), "a:b:c", NAMESPACE_ERR },
        { true, ns(DOM_NAMESPACE_SVG), "xml:lang", NAMESPACE_ERR },
        { true, ns(DOM_NAMESPACE_SVG), "xmlns", NAMESPACE_ERR },
        { true, ns(DOM_NAMESPACE_XMLNS), "x", NAMESPACE_ERR },
    };
    for (const row& r : table) {
        SCOPED_TRACE(r.name);
        const dom_exception code = r.with_namespace
            ? element->setAttributeNS(r.namespace_name, str(r.name).get(), str("v").get())
            : set(element.get(), r.name, "v");
        EXPECT_EQ(code, r.expected);
        EXPECT_EQ(element->attribute_count(), 0u);
    }
    // Names that do fit are accepted.
    EXPECT_EQ(element->setAttributeNS(ns(DOM_NAMESPACE_XML), str("xml:lang").get(), str("en").get()), NO_ERR);
    EXPECT_EQ(element->setAttributeNS(nullptr, str("plain").get(), str("p").get()), NO_ERR);
    EXPECT_EQ(snapshot(element.get()), "{http://www.w3.org/XML/1998/namespace}lang=en plain=p class:[] id:-");

    // The document factories check the same way.
    node_handle<dom_element> made;
    EXPECT_EQ(document->createElement(str("a b").get(), made.out()), INVALID_CHARACTER_ERR);
    EXPECT_EQ(document->createElementNS(nullptr, str("a:b").get(), made.out()), NAMESPACE_ERR);
    node_handle<dom_attr> attr;
    EXPECT_EQ(document->createAttribute(str("").get(), attr.out()), INVALID_CHARACTER_ERR);
    EXPECT_EQ(document->createAttributeNS(ns(DOM_NAMESPACE_SVG), str("1a:b").get(), attr.out()),
        INVALID_CHARACTER_ERR);
    EXPECT_FALSE(made);
    EXPECT_FALSE(attr);
}

// The class list splits on the space character only: leading, trailing and
// repeated spaces make no empty token, a tab stays inside its token; the
// list follows replacement and removal of the class attribute.
TEST_F(element_test, class_tokens_split_on_spaces_only)
{
    struct row {
        const char* value;
        std::vector<std::string> tokens;
    };
    const row table[] = {
        { "a", { "a" } },
        { "  lead  trail  ", { "lead", "trail" } },
        { "x  y   x", { "x", "y", "x" } },
        { "tab\tinside", { "tab\tinside" } },
        { "line\nfeed", { "line\nfeed" } },
        { "    ", {} },
        { "", {} },
    };
    for (const row& r : table) {
        SCOPED_TRACE(r.value);
        ASSERT_EQ(set(element.get(), "class", r.value), NO_ERR);
        EXPECT_EQ(class_tokens(element.get()), r.tokens);
    }
    ASSERT_EQ(set(element.get(), "class", "one two"), NO_ERR);
    ASSERT_EQ(element->removeAttribute(str("class").get()), NO_ERR);
    EXPECT_TRUE(class_tokens(element.get()).empty());
    EXPECT_EQ(element->class_names, nullptr);

    // A class attribute in a namespace is not the class attribute.
    ASSERT_EQ(element->setAttributeNS(ns(DOM_NAMESPACE_SVG), str("class").get(), str("ns").get()), NO_ERR);
    EXPECT_TRUE(class_tokens(element.get()).empty());
}

// containsClassName compares interned identity in no-quirks mode and
// ignores ASCII case in a quirks mode.
TEST_F(element_test, contains_class_name_by_mode)
{
    ASSERT_EQ(set(element.get(), "class", "Big red"), NO_ERR);
    interned_handle big, lower_big, blue;
    ASSERT_EQ(intern_string("Big", 3, big.out()), INTERN_OK);
    ASSERT_EQ(intern_string("big", 3, lower_big.out()), INTERN_OK);
    ASSERT_EQ(intern_string("blue", 4, blue.out()), INTERN_OK);
    bool found = false;
    ASSERT_EQ(element->containsClassName(big.get(), &found), NO_ERR);
    EXPECT_TRUE(found);
    ASSERT_EQ(element->containsClassName(lower_big.get(), &found), NO_ERR);
    EXPECT_FALSE(found);
    ASSERT_EQ(document->setQuirksMode(DOM_QUIRKS_MODE_FULL), NO_ERR);
    ASSERT_EQ(element->containsClassName(lower_big.get(), &found), NO_ERR);
    EXPECT_TRUE(found);
    ASSERT_EQ(element->containsClassName(blue.get(), &found), NO_ERR);
    EXPECT_FALSE(found);
}

// The attribute "id" serves as ID until setIdAttribute chooses another; each
// later choice clears the flag of the one before; a missing attribute is
// NOT_FOUND_ERR and isId false leaves the choice alone.
TEST_F(element_test, id_rules_after_set_id_attribute)
{
    ASSERT_EQ(set(element.get(), "id", "by-id"), NO_ERR);
    ASSERT_EQ(set(element.get(), "name", "by-name"), NO_ERR);
    ASSERT_EQ(set(element.get(), "key", "by-key"), NO_ERR);
    auto attr = [&](const char* name) { return element->find_attribute(nullptr, str(name).get()); };
    auto is_id = [&](const char* name) {
        bool flag = false;
        EXPECT_EQ(attr(name)->isId(&flag), NO_ERR);
        return flag;
    };
    auto id_value = [&] {
        domstring_handle value;
        EXPECT_EQ(element->getIdValue(value.out()), NO_ERR);
        return text_of(value.get());
    };

    EXPECT_EQ(id_value(), "by-id");
    EXPECT_FALSE(is_id("id"));
    ASSERT_EQ(element->setIdAttribute(str("name").get(), true), NO_ERR);
    EXPECT_EQ(id_value(), "by-name");
    EXPECT_TRUE(is_id("name"));
    ASSERT_EQ(element->setIdAttribute(str("key").get(), true), NO_ERR);
    EXPECT_EQ(id_value(), "by-key");
    EXPECT_FALSE(is_id("name"));
    EXPECT_TRUE(is_id("key"));

    ASSERT_EQ(element->setIdAttribute(str("name").get(), false), NO_ERR);
    EXPECT_EQ(id_value(), "by-key");
    ASSERT_EQ(element->setIdAttribute(str("key").get(), false), NO_ERR);
    EXPECT_FALSE(is_id("key"));
    EXPECT_EQ(id_value(), "by-key"); // the choice stays
    EXPECT_EQ(element->setIdAttribute(str("missing").get(), true), NOT_FOUND_ERR);

    // The NS form and the node form.
    DOMString* svg = ns(DOM_NAMESPACE_SVG);
    ASSERT_EQ(element->setAttributeNS(svg, str("s:ref").get(), str("by-ns").get()), NO_ERR);
    ASSERT_EQ(element->setIdAttributeNS(svg, str("ref").get(), true), NO_ERR);
    EXPECT_EQ(id_value(), "by-ns");
    EXPECT_EQ(element->setIdAttributeNS(nullptr, str("ref").get(), true), NOT_FOUND_ERR);
    ASSERT_EQ(element->setIdAttributeNode(attr("name"), true), NO_ERR);
    EXPECT_EQ(id_value(), "by-name");
    node_handle<dom_element> other = new_element(document.get(), "other");
    ASSERT_EQ(set(other.get(), "name", "theirs"), NO_ERR);
    EXPECT_EQ(
        element->setIdAttributeNode(other->find_attribute(nullptr, str("name").get()), true), NOT_FOUND_ERR);
    // Removing the chosen attribute leaves no ID.
    ASSERT_EQ(element->removeAttribute(str("name").get()), NO_ERR);
    EXPECT_EQ(id_value(), "-");
}

// setAttributeNode with an Attr already on the element removes and re-adds
// it: it moves to the end of the ring and is returned as the replaced node.
// With another Attr of the same name the old one leaves, detached.
TEST_F(element_test, set_attribute_node_cases)
{
    ASSERT_EQ(set(element.get(), "a", "1"), NO_ERR);
    ASSERT_EQ(set(element.get(), "b", "2"), NO_ERR);
    node_handle<dom_attr> a;
    ASSERT_EQ(element->getAttributeNode(str("a").get(), a.out()), NO_ERR);
    node_handle<dom_attr> replaced;
    ASSERT_EQ(element->setAttributeNode(a.get(), replaced.out()), NO_ERR);
    EXPECT_EQ(replaced.get(), a.get());
    EXPECT_EQ(snapshot(element.get()), "b=2 a=1 class:[] id:-");

    node_handle<dom_attr> fresh;
    ASSERT_EQ(document->createAttribute(str("b").get(), fresh.out()), NO_ERR);
    ASSERT_EQ(fresh->setValue(str("new").get()), NO_ERR);
    ASSERT_EQ(element->setAttributeNode(fresh.get(), replaced.out()), NO_ERR);
    ASSERT_TRUE(replaced);
    EXPECT_EQ(get(element.get(), "b"), "new");
    node_handle<dom_element> owner_of_old;
    ASSERT_EQ(replaced->ownerElement(owner_of_old.out()), NO_ERR);
    EXPECT_FALSE(owner_of_old);
    domstring_handle old_value;
    ASSERT_EQ(replaced->getValue(old_value.out()), NO_ERR);
    EXPECT_EQ(text_of(old_value.get()), "2");
    EXPECT_EQ(snapshot(element.get()), "a=1 b=new class:[] id:-");

    // An Attr held by another element, or of another document, is refused.
    node_handle<dom_element> other = new_element(document.get(), "other");
    EXPECT_EQ(other->setAttributeNode(fresh.get(), replaced.out()), INUSE_ATTRIBUTE_ERR);
    node_handle<dom_document> second = new_document();
    node_handle<dom_attr> foreign;
    ASSERT_EQ(second->createAttribute(str("c").get(), foreign.out()), NO_ERR);
    EXPECT_EQ(element->setAttributeNode(foreign.get(), replaced.out()), WRONG_DOCUMENT_ERR);
    EXPECT_EQ(snapshot(element.get()), "a=1 b=new class:[] id:-");

    // setAttributeNodeNS keys by namespace and local name, setAttributeNode by name alone.
    node_handle<dom_attr> namespaced;
    ASSERT_EQ(document->createAttributeNS(ns(DOM_NAMESPACE_SVG), str("s:a").get(), namespaced.out()), NO_ERR);
    ASSERT_EQ(element->setAttributeNodeNS(namespaced.get(), replaced.out()), NO_ERR);
    EXPECT_FALSE(replaced);
    EXPECT_EQ(element->attribute_count(), 3u);

    // removeAttributeNode: only this element's Attrs.
    node_handle<dom_attr> removed;
    EXPECT_EQ(element->removeAttributeNode(foreign.get(), removed.out()), NOT_FOUND_ERR);
    ASSERT_EQ(element->removeAttributeNode(fresh.get(), removed.out()), NO_ERR);
    EXPECT_EQ(removed.get(), fresh.get());
    EXPECT_EQ(fresh->parent, nullptr);
    EXPECT_EQ(element->attribute_count(), 2u);
}

// An element with many attributes answers lookups through its index exactly
// as through the ring: plain and namespaced keys stay apart, replaced values
// keep their place, removals are forgotten, and a stored name switching to
// the interned form in place is still found.
TEST_F(element_test, many_attributes_use_the_index)
{
    DOMString* svg = ns(DOM_NAMESPACE_SVG);
    std::vector<domstring_handle> names;
    for (int i = 0; i < 60; ++i) {
        names.push_back(str("a" + std::to_string(i)));
        ASSERT_EQ(element->setAttribute(names.back().get(), str("plain" + std::to_string(i)).get()), NO_ERR);
        ASSERT_EQ(element->setAttributeNS(
                      svg, str("s:a" + std::to_string(i)).get(), str("ns" + std::to_string(i)).get()),
            NO_ERR);
    }
    EXPECT_EQ(element->attribute_count(), 120u);
    EXPECT_NE(element->attr_index, nullptr);
    ASSERT_EQ(set(element.get(), "a7", "changed"), NO_ERR);
    ASSERT_EQ(element->removeAttribute(str("a8").get()), NO_ERR);
    ASSERT_EQ(element->removeAttributeNS(svg, str("a9").get()), NO_ERR);
    interned_handle interned_name;
    ASSERT_EQ(domstring_intern(names[10].get(), interned_name.out()), NO_ERR); // the stored key itself

    for (int i = 0; i < 60; ++i) {
        SCOPED_TRACE(i);
        const std::string plain = i == 7 ? "changed" : i == 8 ? "-" : "plain" + std::to_string(i);
        const std::string namespaced = i == 9 ? "-" : "ns" + std::to_string(i);
        EXPECT_EQ(get(element.get(), "a" + std::to_string(i)), plain);
        EXPECT_EQ(get_ns(element.get(), svg, "a" + std::to_string(i)), namespaced);
        EXPECT_EQ(get_ns(element.get(), ns(DOM_NAMESPACE_XLINK), "a" + std::to_string(i)), "-");
    }
    EXPECT_EQ(element->attribute_count(), 118u);
    EXPECT_EQ(text_of(element->attribute_at(14)->name), "a7"); // kept its place
    node_handle<node_record> copy;
    ASSERT_EQ(element->cloneNode(false, copy.out()), NO_ERR);
    EXPECT_EQ(snapshot(static_cast<dom_element*>(copy.get())), snapshot(element.get()));
}

// hasAttributes follows the ring; removing an absent attribute succeeds.
TEST_F(element_test, has_attributes_and_absent_removal)
{
    bool has = true;
    ASSERT_EQ(element->hasAttributes(&has), NO_ERR);
    EXPECT_FALSE(has);
    EXPECT_EQ(element->removeAttribute(str("none").get()), NO_ERR);
    EXPECT_EQ(element->removeAttributeNS(ns(DOM_NAMESPACE_SVG), str("none").get()), NO_ERR);
    ASSERT_EQ(set(element.get(), "x", "1"), NO_ERR);
    ASSERT_EQ(element->hasAttributes(&has), NO_ERR);
    EXPECT_TRUE(has);
}

// cloneNode copies every attribute (same keys, order and values, as new
// Attrs) and the class list, but not the ID choice.
TEST_F(element_test, clone_copies_attributes_and_classes)
{
    ASSERT_EQ(set(element.get(), "class", "a b"), NO_ERR);
    ASSERT_EQ(
        element->setAttributeNS(ns(DOM_NAMESPACE_XLINK), str("xlink:href").get(), str("#x").get()), NO_ERR);
    ASSERT_EQ(set(element.get(), "key", "k"), NO_ERR);
    ASSERT_EQ(set(element.get(), "id", "i"), NO_ERR);
    ASSERT_EQ(element->setIdAttribute(str("key").get(), true), NO_ERR);
    node_handle<node_record> copy;
    ASSERT_EQ(element->cloneNode(false, copy.out()), NO_ERR);
    auto* clone = static_cast<dom_element*>(copy.get());
    EXPECT_EQ(snapshot(clone), "class=a b {http://www.w3.org/1999/xlink}href=#x key=k id=i class:[a,b] id:i");
    EXPECT_NE(clone->attr_ring, element->attr_ring);
    EXPECT_EQ(snapshot(element.get()),
        "class=a b {http://www.w3.org/1999/xlink}href=#x key=k id=i class:[a,b] id:k");
}

// The namespace lookups of an element: its own namespace and prefix, then
// declarations stored on it, then its ancestors.
TEST_F(element_test, namespace_lookups)
{
    DOMString* svg = ns(DOM_NAMESPACE_SVG);
    node_handle<dom_element> outer;
    ASSERT_EQ(document->createElementNS(svg, str("s:svg").get(), outer.out()), NO_ERR);
    ASSERT_EQ(
        outer->setAttributeNS(ns(DOM_NAMESPACE_XMLNS), str("xmlns:k").get(), str("urn:k").get()), NO_ERR);
    node_handle<dom_element> inner;
    ASSERT_EQ(document->createElementNS(nullptr, str("plain").get(), inner.out()), NO_ERR);
    append(outer.get(), inner.get());

    auto lookup = [](dom_element* e, const char* prefix) {
        domstring_handle result;
        domstring_handle p = prefix == nullptr ? domstring_handle() : str(prefix);
        EXPECT_EQ(e->lookupNamespaceURI(p.get(), result.out()), NO_ERR);
        return text_of(result.get());
    };
    EXPECT_EQ(lookup(outer.get(), "s"), "http://www.w3.org/2000/svg");
    EXPECT_EQ(lookup(outer.get(), "k"), "urn:k");
    EXPECT_EQ(lookup(inner.get(), "k"), "urn:k");
    EXPECT_EQ(lookup(inner.get(), "s"), "http://www.w3.org/2000/svg");
    EXPECT_EQ(lookup(inner.get(), "none"), "-");

    domstring_handle found;
    ASSERT_EQ(inner->lookupPrefix(str("urn:k").get(), found.out()), NO_ERR);
    EXPECT_EQ(text_of(found.get()), "k");
    ASSERT_EQ(inner->lookupPrefix(svg, found.out()), NO_ERR);
    EXPECT_EQ(text_of(found.get()), "s");

    bool is_default = true;
    ASSERT_EQ(inner->isDefaultNamespace(nullptr, &is_default), NO_ERR);
    EXPECT_TRUE(is_default);
    ASSERT_EQ(outer->isDefaultNamespace(svg, &is_default), NO_ERR); // prefixed, no xmlns: asks its parent
    EXPECT_FALSE(is_default);

    // An Attr answers through its owner element.
    node_handle<dom_attr> declaration;
    ASSERT_EQ(outer->getAttributeNodeNS(ns(DOM_NAMESPACE_XMLNS), str("k").get(), declaration.out()), NO_ERR);
    domstring_handle through_attr;
    ASSERT_EQ(declaration->lookupNamespaceURI(str("s").get(), through_attr.out()), NO_ERR);
    EXPECT_EQ(text_of(through_attr.get()), "http://www.w3.org/2000/svg");
}

// An Attr still referenced when its element is destroyed survives it,
// detached, and is freed with its last reference.
TEST(element_life_test, referenced_attr_outlives_its_element)
{
    live_block_counter blocks;
    {
        node_handle<dom_document> document = new_document();
        node_handle<dom_element> temporary = new_element(document.get(), "g");
        ASSERT_EQ(set(temporary.get(), "fill", "blue"), NO_ERR);
        node_handle<dom_attr> attr;
        ASSERT_EQ(temporary->getAttributeNode(str("fill").get(), attr.out()), NO_ERR);
        temporary.reset();
        ASSERT_TRUE(attr);
        EXPECT_EQ(attr->parent, nullptr);
        domstring_handle value;
        ASSERT_EQ(attr->getValue(value.out()), NO_ERR);
        EXPECT_EQ(text_of(value.get()), "blue");
        document.reset(); // the pending Attr keeps the document allocated
        ASSERT_EQ(attr->getValue(value.out()), NO_ERR);
        EXPECT_EQ(text_of(value.get()), "blue");
    }
    EXPECT_EQ(blocks.leaked(), 0);
}

// --- Out of memory --------------------------------------------------------------------------

// One changing operation on an element prepared by `setup`, swept over
// every allocation it makes (run n fails the operation's n-th allocation;
// the setup runs with the seam disarmed). A failing run reports
// OUT_OF_MEMORY_ERR and leaves the element's attributes exactly as they
// were, or, when `may_complete` (a removal whose later events failed), as
// the complete run leaves them: `after`.
using operation_maker = std::function<std::function<dom_exception()>(dom_document*, dom_element*)>;

std::uint64_t sweep_operation(const std::function<void(dom_document*, dom_element*)>& setup,
    const operation_maker& make, const std::string& after, bool with_listener, bool may_complete)
{
    std::uint64_t run = 0;
    std::uint64_t failures = 0;
    sweep_allocation_failures([&] {
        memory_fail_never();
        {
            node_handle<dom_document> document = new_document();
            node_handle<dom_element> root = new_element(document.get(), "svg");
            append(document.get(), root.get());
            setup(document.get(), root.get());
            counting_listener listener;
            if (with_listener) {
                ASSERT_TRUE(listener.listen(document.get()));
            }
            const std::string before = snapshot(root.get());
            // The arguments are made before the seam is armed.
            const std::function<dom_exception()> operation = make(document.get(), root.get());
            memory_fail_at(run++);
            const dom_exception code = operation();
            const bool fired = memory_fail_fired();
            memory_fail_never();
            if (fired && code == NO_ERR) {
                // Only an optional allocation failed (the attribute index):
                // the operation completed without it.
                ++failures;
                EXPECT_EQ(snapshot(root.get()), after);
            } else if (fired) {
                ++failures;
                EXPECT_EQ(code, OUT_OF_MEMORY_ERR);
                const std::string now = snapshot(root.get());
                if (!(may_complete && now == after)) {
                    EXPECT_EQ(now, before);
                }
            } else {
                EXPECT_EQ(code, NO_ERR);
                EXPECT_EQ(snapshot(root.get()), after);
            }
        }
        // memory_fail_fired() still answers for this run's memory_fail_at.
    });
    return failures;
}

void no_setup(dom_document*, dom_element*)
{
}

// Enough attributes for the element to index them.
void with_many_attributes(dom_document*, dom_element* element)
{
    for (int i = 0; i < 30; ++i)
        ASSERT_EQ(set(element, "k" + std::to_string(i), "v"), NO_ERR);
}

std::string many_attributes_then(const std::string& last)
{
    std::string out;
    for (int i = 0; i < 30; ++i)
        out += "k" + std::to_string(i) + "=" + (i == 29 && !last.empty() ? last : "v") + " ";
    return out + "class:[] id:-";
}

void with_attributes(dom_document*, dom_element* element)
{
    ASSERT_EQ(set(element, "class", "a b"), NO_ERR);
    ASSERT_EQ(set(element, "fill", "red"), NO_ERR);
    ASSERT_EQ(set(element, "id", "first"), NO_ERR);
}

// setAttribute(name, value) with its strings made ahead.
operation_maker set_op(const char* name, const char* value)
{
    return [name, value](dom_document*, dom_element* e) -> std::function<dom_exception()> {
        domstring_handle n = str(name), v = str(value);
        return [e, n, v] { return e->setAttribute(n.get(), v.get()); };
    };
}

// Every set operation out of memory: the element is unchanged and nothing
// leaks, with and without a listener (whose events need memory too).
TEST(element_oom_test, every_set_operation_undoes)
{
    struct row {
        const char* what;
        std::function<void(dom_document*, dom_element*)> setup;
        operation_maker operation;
        std::string after;
        bool may_complete = false;
    };
    const row table[] = {
        { "new attribute", no_setup, set_op("stroke", "blue"), "stroke=blue class:[] id:-" },
        { "new class attribute", no_setup, set_op("class", "x y"), "class=x y class:[x,y] id:-" },
        { "replaced value", with_attributes, set_op("fill", "green"),
            "class=a b fill=green id=first class:[a,b] id:first" },
        { "replaced class", with_attributes, set_op("class", "c d e"),
            "class=c d e fill=red id=first class:[c,d,e] id:first" },
        { "indexed new attribute", with_many_attributes, set_op("extra", "e"),
            many_attributes_then("").substr(0, many_attributes_then("").size() - 13)
                + "extra=e class:[] id:-" },
        { "indexed replaced value", with_many_attributes, set_op("k29", "w"), many_attributes_then("w") },
        { "replaced id", with_attributes, set_op("id", "second"),
            "class=a b fill=red id=second class:[a,b] id:second" },
        { "namespaced attribute", with_attributes,
            [](dom_document*, dom_element* e) -> std::function<dom_exception()> {
                domstring_handle name = str("xlink:href"), value = str("#g");
                return [e, name, value] {
                    return e->setAttributeNS(ns(DOM_NAMESPACE_XLINK), name.get(), value.get());
                };
            },
            "class=a b fill=red id=first {http://www.w3.org/1999/xlink}href=#g class:[a,b] id:first" },
        { "attribute node replacing", with_attributes,
            [](dom_document* d, dom_element* e) -> std::function<dom_exception()> {
                node_handle<dom_attr> attr;
                EXPECT_EQ(d->createAttribute(str("class").get(), attr.out()), NO_ERR);
                EXPECT_EQ(attr->setValue(str("z").get()), NO_ERR);
                return [e, attr] {
                    node_handle<dom_attr> replaced;
                    return e->setAttributeNode(attr.get(), replaced.out());
                };
            },
            "fill=red id=first class=z class:[z] id:first" },
        { "attribute node re-added", with_attributes,
            [](dom_document*, dom_element* e) -> std::function<dom_exception()> {
                node_handle<dom_attr> attr;
                EXPECT_EQ(e->getAttributeNode(str("class").get(), attr.out()), NO_ERR);
                return [e, attr] {
                    node_handle<dom_attr> replaced;
                    return e->setAttributeNode(attr.get(), replaced.out());
                };
            },
            "fill=red id=first class=a b class:[a,b] id:first" },
        { "removal", with_attributes,
            [](dom_document*, dom_element* e) -> std::function<dom_exception()> {
                domstring_handle name = str("class");
                return [e, name] { return e->removeAttribute(name.get()); };
            },
            "fill=red id=first class:[] id:first", true },
        { "attributes map removal", with_attributes,
            [](dom_document*, dom_element* e) -> std::function<dom_exception()> {
                domstring_handle name = str("fill");
                return [e, name] {
                    namednodemap_handle map;
                    dom_exception code = e->attributes(map.out());
                    node_handle<node_record> removed;
                    if (code == NO_ERR)
                        code = map->removeNamedItem(name.get(), removed.out());
                    return code;
                };
            },
            "class=a b id=first class:[a,b] id:first", true },
    };
    for (const row& r : table) {
        SCOPED_TRACE(r.what);
        const std::uint64_t alone = sweep_operation(r.setup, r.operation, r.after, false, r.may_complete);
        const std::uint64_t listened = sweep_operation(r.setup, r.operation, r.after, true, r.may_complete);
        // A plain removal needs no memory of its own; observed events always do,
        // so the listened sweep also fails inside every event.
        if (std::string(r.what) != "removal") {
            EXPECT_GT(alone, 0u);
        }
        EXPECT_GT(listened, alone);
    }
}

// cloneNode out of memory reports the failure instead of a copy that
// silently lost its attributes.
TEST(element_oom_test, clone_fails_whole)
{
    std::uint64_t run = 0;
    std::uint64_t failures = 0;
    sweep_allocation_failures([&] {
        memory_fail_never();
        node_handle<dom_document> document = new_document();
        node_handle<dom_element> element = new_element(document.get(), "g");
        with_attributes(document.get(), element.get());
        memory_fail_at(run++);
        node_handle<node_record> copy;
        const dom_exception code = element->cloneNode(true, copy.out());
        const bool fired = memory_fail_fired();
        memory_fail_never();
        if (fired) {
            ++failures;
            EXPECT_EQ(code, OUT_OF_MEMORY_ERR);
            EXPECT_FALSE(copy);
        } else {
            ASSERT_EQ(code, NO_ERR);
            EXPECT_EQ(snapshot(static_cast<dom_element*>(copy.get())),
                "class=a b fill=red id=first class:[a,b] id:first");
        }
    });
    EXPECT_GT(failures, 0u);
}

} // namespace

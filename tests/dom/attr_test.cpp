// Tests of the Attr kind (values as Text children, typed values, cloning,
// the owner element) and of the element's live attribute map.
// The header under test comes first: it must compile on its own.
#include "dom/attr.h"

#include <string>

#include <gtest/gtest.h>

#include "element_fixture.h"
#include "support/memory_sweep.h"

using namespace element_fixture;

namespace {

class attr_test : public ::testing::Test {
protected:
    node_handle<dom_attr> make_attr(const char* name)
    {
        node_handle<dom_attr> attr;
        EXPECT_EQ(document->createAttribute(str(name).get(), attr.out()), NO_ERR);
        return attr;
    }

    static std::string value_of(dom_attr* attr)
    {
        domstring_handle value;
        EXPECT_EQ(attr->getValue(value.out()), NO_ERR);
        return text_of(value.get());
    }

    static int child_count(const node_record* node)
    {
        int count = 0;
        for (const node_record* child = node->first_child; child != nullptr; child = child->next)
            ++count;
        return count;
    }

    node_handle<dom_document> document = new_document();
};

// A new Attr reads as the empty string with its kind unset; setValue leaves
// exactly one Text child holding the value, also when set twice.
TEST_F(attr_test, value_lives_in_one_text_child)
{
    node_handle<dom_attr> attr = make_attr("fill");
    EXPECT_EQ(value_of(attr.get()), "");
    EXPECT_EQ(attr->getValueKind(), DOM_ATTR_UNSET);
    bool specified = false;
    ASSERT_EQ(attr->specified(&specified), NO_ERR);
    EXPECT_TRUE(specified);

    ASSERT_EQ(attr->setValue(str("red").get()), NO_ERR);
    EXPECT_EQ(value_of(attr.get()), "red");
    EXPECT_EQ(child_count(attr.get()), 1);
    EXPECT_EQ(attr->first_child->type, TEXT_NODE);
    EXPECT_EQ(attr->getValueKind(), DOM_ATTR_STRING);

    ASSERT_EQ(attr->setValue(str("blue").get()), NO_ERR);
    EXPECT_EQ(child_count(attr.get()), 1);
    EXPECT_EQ(value_of(attr.get()), "blue");
    domstring_handle node_value;
    ASSERT_EQ(attr->nodeValue(node_value.out()), NO_ERR);
    EXPECT_EQ(text_of(node_value.get()), "blue");
    // The generic setNodeValue reaches setValue.
    ASSERT_EQ(attr->setNodeValue(str("green").get()), NO_ERR);
    EXPECT_EQ(value_of(attr.get()), "green");
}

// Several children read as their Text data in order (other kinds skipped);
// an EntityReference child makes the value unreadable.
TEST_F(attr_test, value_of_several_children)
{
    node_handle<dom_attr> attr = make_attr("title");
    node_handle<dom_text> a, b;
    ASSERT_EQ(document->createTextNode(str("one ").get(), a.out()), NO_ERR);
    ASSERT_EQ(document->createTextNode(str("two").get(), b.out()), NO_ERR);
    append(attr.get(), a.get());
    append(attr.get(), b.get());
    EXPECT_EQ(value_of(attr.get()), "one two");
    EXPECT_EQ(attr->getValueKind(), DOM_ATTR_STRING);

    node_handle<dom_entity_reference> reference;
    ASSERT_EQ(document->createEntityReference(str("amp").get(), reference.out()), NO_ERR);
    append(attr.get(), reference.get());
    domstring_handle value;
    EXPECT_EQ(attr->getValue(value.out()), NOT_SUPPORTED_ERR);
    EXPECT_FALSE(value);
}

// A typed Attr reads as "", refuses setValue and the other kinds' accessors,
// and setting the value it already holds fires nothing.
TEST_F(attr_test, typed_values)
{
    node_handle<dom_element> element = new_element(document.get(), "g");
    append(document.get(), element.get());
    node_handle<dom_attr> attr = make_attr("count");
    node_handle<dom_attr> replaced;
    ASSERT_EQ(element->setAttributeNode(attr.get(), replaced.out()), NO_ERR);

    ASSERT_EQ(attr->setIntegerValue(7), NO_ERR);
    EXPECT_EQ(attr->getValueKind(), DOM_ATTR_INTEGER);
    std::int32_t number = 0;
    ASSERT_EQ(attr->getIntegerValue(&number), NO_ERR);
    EXPECT_EQ(number, 7);
    EXPECT_EQ(value_of(attr.get()), "");
    EXPECT_EQ(attr->setValue(str("8").get()), VALUE_KIND_MISMATCH_ERR);
    std::uint16_t short_value = 0;
    EXPECT_EQ(attr->getShortValue(&short_value), VALUE_KIND_MISMATCH_ERR);
    EXPECT_EQ(attr->setBooleanValue(true), VALUE_KIND_MISMATCH_ERR);
    EXPECT_EQ(attr->getIntegerValue(&number), NO_ERR);
    EXPECT_EQ(number, 7);

    event_recorder recorder;
    recorder.name(element.get(), "g");
    recorder.listen(document.get());
    ASSERT_EQ(attr->setIntegerValue(7), NO_ERR);
    EXPECT_TRUE(recorder.lines.empty());
    ASSERT_EQ(attr->setIntegerValue(9), NO_ERR);
    const std::vector<std::string> expected = {
        "DOMAttrModified g 3 attr=- ->- 1",
        "DOMSubtreeModified @count 3",
    };
    EXPECT_EQ(recorder.lines, expected);

    // A string Attr refuses the typed setters.
    node_handle<dom_attr> text_attr = make_attr("name");
    ASSERT_EQ(text_attr->setValue(str("x").get()), NO_ERR);
    EXPECT_EQ(text_attr->setIntegerValue(1), VALUE_KIND_MISMATCH_ERR);
    EXPECT_EQ(text_attr->setShortValue(1), VALUE_KIND_MISMATCH_ERR);
}

// A read-only Attr refuses setValue.
TEST_F(attr_test, read_only_refuses_set_value)
{
    node_handle<dom_attr> attr = make_attr("fixed");
    ASSERT_EQ(attr->setValue(str("a").get()), NO_ERR);
    attr->mark_read_only();
    EXPECT_EQ(attr->setValue(str("b").get()), NO_MODIFICATION_ALLOWED_ERR);
    EXPECT_EQ(value_of(attr.get()), "a");
}

// cloneNode(false) still copies the value; the clone is specified, has no
// owner element and keeps the kind.
TEST_F(attr_test, clone_is_always_deep)
{
    node_handle<dom_attr> attr = make_attr("stroke");
    ASSERT_EQ(attr->setValue(str("black").get()), NO_ERR);
    attr->set_specified(false);
    node_handle<node_record> copy;
    ASSERT_EQ(attr->cloneNode(false, copy.out()), NO_ERR);
    auto* clone = static_cast<dom_attr*>(copy.get());
    EXPECT_EQ(value_of(clone), "black");
    EXPECT_NE(clone->first_child, attr->first_child);
    bool specified = false;
    ASSERT_EQ(clone->specified(&specified), NO_ERR);
    EXPECT_TRUE(specified);
    EXPECT_EQ(clone->getValueKind(), DOM_ATTR_STRING);

    node_handle<dom_attr> typed = make_attr("n");
    ASSERT_EQ(typed->setShortValue(5), NO_ERR);
    ASSERT_EQ(typed->cloneNode(true, copy.out()), NO_ERR);
    std::uint16_t value = 0;
    ASSERT_EQ(static_cast<dom_attr*>(copy.get())->getShortValue(&value), NO_ERR);
    EXPECT_EQ(value, 5);
}

// An attached Attr reports no parent or siblings, but its owner element.
TEST_F(attr_test, owner_element_but_no_parent)
{
    node_handle<dom_element> element = new_element(document.get(), "g");
    ASSERT_EQ(set(element.get(), "a", "1"), NO_ERR);
    ASSERT_EQ(set(element.get(), "b", "2"), NO_ERR);
    node_handle<dom_attr> attr;
    ASSERT_EQ(element->getAttributeNode(str("a").get(), attr.out()), NO_ERR);
    node_handle<node_record> node;
    ASSERT_EQ(attr->parentNode(node.out()), NO_ERR);
    EXPECT_FALSE(node);
    ASSERT_EQ(attr->nextSibling(node.out()), NO_ERR);
    EXPECT_FALSE(node);
    node_handle<dom_element> owner;
    ASSERT_EQ(attr->ownerElement(owner.out()), NO_ERR);
    EXPECT_EQ(owner.get(), element.get());
    // The attached Attr lives in the ring with only the references handed out.
    EXPECT_EQ(attr->refcount, 1u);
}

// The attributes map is live: its length and items follow changes made
// after it was created; item at or beyond the length is null; its named
// operations reach the element, with their errors.
TEST_F(attr_test, attribute_map_is_live)
{
    node_handle<dom_element> element = new_element(document.get(), "g");
    namednodemap_handle map;
    ASSERT_EQ(element->attributes(map.out()), NO_ERR);
    std::uint32_t length = 9;
    ASSERT_EQ(map->length(&length), NO_ERR);
    EXPECT_EQ(length, 0u);
    ASSERT_EQ(set(element.get(), "a", "1"), NO_ERR);
    ASSERT_EQ(set(element.get(), "b", "2"), NO_ERR);
    ASSERT_EQ(map->length(&length), NO_ERR);
    EXPECT_EQ(length, 2u);
    node_handle<node_record> node;
    for (std::uint32_t index : { 2u, 3u, 100u }) {
        ASSERT_EQ(map->item(index, node.out()), NO_ERR);
        EXPECT_FALSE(node) << index;
    }
    ASSERT_EQ(map->item(1, node.out()), NO_ERR);
    EXPECT_EQ(text_of(node->name), "b");

    ASSERT_EQ(map->getNamedItem(str("a").get(), node.out()), NO_ERR);
    EXPECT_EQ(text_of(node->name), "a");
    EXPECT_EQ(map->getNamedItemNS(ns(DOM_NAMESPACE_SVG), str("a").get(), node.out()), NO_ERR);
    EXPECT_FALSE(node);

    // setNamedItem takes only Attrs; removeNamedItem of an absent name fails.
    node_handle<dom_element> not_attr = new_element(document.get(), "x");
    EXPECT_EQ(map->setNamedItem(not_attr.get(), node.out()), HIERARCHY_REQUEST_ERR);
    EXPECT_EQ(map->removeNamedItem(str("none").get(), node.out()), NOT_FOUND_ERR);
    EXPECT_EQ(map->removeNamedItemNS(ns(DOM_NAMESPACE_SVG), str("a").get(), node.out()), NOT_FOUND_ERR);
    node_handle<dom_attr> c = make_attr("c");
    ASSERT_EQ(map->setNamedItem(c.get(), node.out()), NO_ERR);
    EXPECT_FALSE(node);
    ASSERT_EQ(map->removeNamedItem(str("a").get(), node.out()), NO_ERR);
    EXPECT_EQ(text_of(node->name), "a");
    EXPECT_EQ(node->parent, nullptr);
    ASSERT_EQ(map->length(&length), NO_ERR);
    EXPECT_EQ(length, 2u);
    EXPECT_EQ(snapshot(element.get()), "b=2 c= class:[] id:-");

    // Two maps of one element are equal; of two elements, not.
    namednodemap_handle again, other;
    ASSERT_EQ(element->attributes(again.out()), NO_ERR);
    ASSERT_EQ(not_attr->attributes(other.out()), NO_ERR);
    EXPECT_NE(map.get(), again.get());
    EXPECT_TRUE(namednodemap_equal(map.get(), again.get()));
    EXPECT_FALSE(namednodemap_equal(map.get(), other.get()));
    EXPECT_FALSE(namednodemap_equal(map.get(), nullptr));
}

// A map keeps its element alive: releasing the element first leaves the
// map usable, and releasing the map frees both.
TEST(attr_map_life_test, map_keeps_its_element)
{
    live_block_counter blocks;
    {
        node_handle<dom_document> document = new_document();
        node_handle<dom_element> element = new_element(document.get(), "g");
        ASSERT_EQ(set(element.get(), "a", "1"), NO_ERR);
        namednodemap_handle map;
        ASSERT_EQ(element->attributes(map.out()), NO_ERR);
        element.reset();
        document.reset();
        std::uint32_t length = 0;
        ASSERT_EQ(map->length(&length), NO_ERR);
        EXPECT_EQ(length, 1u);
    }
    EXPECT_EQ(blocks.leaked(), 0);
}

// setValue out of memory keeps the old value and leaks nothing.
TEST(attr_oom_test, set_value_keeps_the_old_value)
{
    std::uint64_t run = 0;
    std::uint64_t failures = 0;
    sweep_allocation_failures([&] {
        memory_fail_never();
        node_handle<dom_document> document = new_document();
        node_handle<dom_attr> attr;
        ASSERT_EQ(document->createAttribute(str("a").get(), attr.out()), NO_ERR);
        ASSERT_EQ(attr->setValue(str("old").get()), NO_ERR);
        domstring_handle next = str("new");
        memory_fail_at(run++);
        const dom_exception code = attr->setValue(next.get());
        const bool fired = memory_fail_fired();
        memory_fail_never();
        domstring_handle value;
        ASSERT_EQ(attr->getValue(value.out()), NO_ERR);
        if (fired) {
            ++failures;
            EXPECT_EQ(code, OUT_OF_MEMORY_ERR);
            EXPECT_EQ(text_of(value.get()), "old");
        } else {
            EXPECT_EQ(code, NO_ERR);
            EXPECT_EQ(text_of(value.get()), "new");
        }
    });
    EXPECT_GT(failures, 0u);
}

} // namespace

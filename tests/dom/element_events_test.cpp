// Tests of the mutation events the element's attribute operations fire,
// recorded by a listener on the document and compared line by line
// ("type target phase" and, for DOMAttrModified, "attr=name prev>new change";
// phase 2 is at the target, 3 bubbling; change 1 modification, 2 addition,
// 3 removal).
// The header under test comes first: it must compile on its own.
#include "dom/namednodemap.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "element_fixture.h"

using namespace element_fixture;

namespace {

class element_events_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        svg = add_child(document.get(), document.get(), "svg");
        recorder.name(document.get(), "doc");
        recorder.listen(document.get());
    }

    using lines = std::vector<std::string>;

    node_handle<dom_document> document = new_document();
    dom_element* svg = nullptr;
    event_recorder recorder;
};

// A new attribute: DOMAttrModified (addition) at the element, DOMNodeInserted
// at the Attr, DOMNodeInsertedIntoDocument at its Text child, then
// DOMSubtreeModified at the element.
TEST_F(element_events_test, new_attribute)
{
    ASSERT_EQ(set(svg, "fill", "red"), NO_ERR);
    const lines expected = {
        "DOMAttrModified svg 3 attr=fill ->red 2",
        "DOMNodeInserted @fill 3",
        "DOMNodeInsertedIntoDocument #text 3",
        "DOMSubtreeModified svg 3",
    };
    EXPECT_EQ(recorder.lines, expected);
}

// Changing a value: DOMAttrModified (modification) with both values, then
// DOMSubtreeModified; no insertion event.
TEST_F(element_events_test, changed_value)
{
    ASSERT_EQ(set(svg, "fill", "red"), NO_ERR);
    recorder.lines.clear();
    ASSERT_EQ(set(svg, "fill", "blue"), NO_ERR);
    const lines expected = {
        "DOMAttrModified svg 3 attr=fill red>blue 1",
        "DOMSubtreeModified svg 3",
    };
    EXPECT_EQ(recorder.lines, expected);
}

// Removing: DOMNodeRemoved at the Attr, DOMNodeRemovedFromDocument at its
// Text, DOMAttrModified (removal, previous value), DOMSubtreeModified.
// Removing an absent attribute fires nothing.
TEST_F(element_events_test, removal_and_absent_removal)
{
    ASSERT_EQ(set(svg, "fill", "red"), NO_ERR);
    recorder.lines.clear();
    ASSERT_EQ(svg->removeAttribute(str("absent").get()), NO_ERR);
    EXPECT_TRUE(recorder.lines.empty());
    ASSERT_EQ(svg->removeAttribute(str("fill").get()), NO_ERR);
    const lines expected = {
        "DOMNodeRemoved @fill 3",
        "DOMNodeRemovedFromDocument #text 3",
        "DOMAttrModified svg 3 attr=fill red>- 3",
        "DOMSubtreeModified svg 3",
    };
    EXPECT_EQ(recorder.lines, expected);
}

// setAttributeNode replacing an Attr: the old one's removal sequence, then
// the new one's addition sequence.
TEST_F(element_events_test, set_attribute_node_replacing)
{
    ASSERT_EQ(set(svg, "fill", "red"), NO_ERR);
    node_handle<dom_attr> fresh;
    ASSERT_EQ(document->createAttribute(str("fill").get(), fresh.out()), NO_ERR);
    ASSERT_EQ(fresh->setValue(str("blue").get()), NO_ERR);
    recorder.lines.clear();
    node_handle<dom_attr> replaced;
    ASSERT_EQ(svg->setAttributeNode(fresh.get(), replaced.out()), NO_ERR);
    const lines expected = {
        "DOMNodeRemoved @fill 3",
        "DOMNodeRemovedFromDocument #text 3",
        "DOMAttrModified svg 3 attr=fill red>- 3",
        "DOMSubtreeModified svg 3",
        "DOMAttrModified svg 3 attr=fill ->blue 2",
        "DOMNodeInserted @fill 3",
        "DOMNodeInsertedIntoDocument #text 3",
        "DOMSubtreeModified svg 3",
    };
    EXPECT_EQ(recorder.lines, expected);
}

// Appending a subtree fires DOMNodeInserted once, at its root, and
// DOMNodeInsertedIntoDocument at each descendant, all seen by the
// document's listener in its bubbling phase; attributes of the subtree fire
// nothing more.
TEST_F(element_events_test, appended_subtree)
{
    node_handle<dom_element> g = new_element(document.get(), "g");
    dom_element* rect = add_child(document.get(), g.get(), "rect");
    add_child(document.get(), rect, "title");
    ASSERT_EQ(set(rect, "fill", "red"), NO_ERR);
    EXPECT_TRUE(recorder.lines.empty()); // the subtree is not in the document yet
    append(svg, g.get());
    const lines expected = {
        "DOMNodeInserted g 3",
        "DOMNodeInsertedIntoDocument rect 3",
        "DOMNodeInsertedIntoDocument title 3",
        "DOMSubtreeModified svg 3",
    };
    EXPECT_EQ(recorder.lines, expected);
}

// A listener that changes the element while an attribute event runs does
// not break the operation: removing the new attribute during its
// DOMAttrModified leaves it removed, with the removal's events, nothing
// dangling, and no report of an insertion that no longer holds.
TEST_F(element_events_test, listener_removing_the_new_attribute)
{
    struct remover {
        dom_element* element;
        bool armed = true;
        static void handle(dom_event* event, void* context)
        {
            auto* self = static_cast<remover*>(context);
            if (!self->armed || text_of(event->type_) != "DOMAttrModified")
                return;
            self->armed = false;
            EXPECT_EQ(self->element->removeAttribute(str("fill").get()), NO_ERR);
        }
    } action { svg };
    dom_event_listener_handle listener;
    ASSERT_EQ(dom_event_listener::create(nullptr, &remover::handle, &action, listener.out()), NO_ERR);
    domstring_handle type = str("DOMAttrModified");
    ASSERT_EQ(svg->addEventListener(type.get(), listener.get(), false), NO_ERR);

    ASSERT_EQ(set(svg, "fill", "red"), NO_ERR);
    EXPECT_EQ(get(svg, "fill"), "-");
    EXPECT_EQ(svg->attribute_count(), 0u);
    // The removal runs inside the addition's DOMAttrModified (at the
    // target, before the document's listener sees it bubble); the rest of
    // the addition's sequence is then not fired.
    const lines expected = {
        "DOMNodeRemoved @fill 3",
        "DOMNodeRemovedFromDocument #text 3",
        "DOMAttrModified svg 3 attr=fill red>- 3",
        "DOMSubtreeModified svg 3",
        "DOMAttrModified svg 3 attr=fill ->red 2",
    };
    EXPECT_EQ(recorder.lines, expected);
    ASSERT_EQ(svg->removeEventListener(type.get(), listener.get(), false), NO_ERR);
}

} // namespace

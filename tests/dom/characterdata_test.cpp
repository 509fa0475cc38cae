// Tests of the character-data kinds: offsets in characters and their
// checks, the changing operations with their events, splitText, wholeText
// and replaceWholeText over logically adjacent text, appendData growing a
// long text, and the out-of-memory paths of every change.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dom/characterdata.h"
#include "dom/document.h"
#include "dom/element.h"
#include "dom/events.h"
#include "dom/node.h"
#include "dom_fixture.h"
#include "event_recorder.h"
#include "support/memory_sweep.h"

using namespace dom_fixture;

namespace {

// The data of every child of `parent`, joined by "|".
std::string child_data(node_record* parent)
{
    std::string out;
    for (node_record* child = parent->first_child; child != nullptr; child = child->next) {
        if (child != parent->first_child)
            out += '|';
        out += child->type == ELEMENT_NODE ? "<" + text_of(child->name) + ">" : text_of(child->value);
    }
    return out;
}

} // namespace

/* substringData and the offset checks count characters, not bytes: a
   two-byte character followed by "x" has length 2. Offsets beyond the
   length and negative values are INDEX_SIZE_ERR; an offset equal to the
   length is accepted; a count beyond the end is cut at the end. */
TEST(CharacterData, OffsetsCountCharacters)
{
    node_handle<dom_document> document = new_document();
    node_handle<dom_text> text = new_text(document.get(), "\xC3\xA9x"); // "éx"
    std::uint32_t length = 0;
    ASSERT_EQ(text->length(&length), NO_ERR);
    EXPECT_EQ(length, 2u);

    struct substring_case {
        std::int32_t offset;
        std::int32_t count;
        dom_exception code;
        const char* expected;
    };
    const substring_case cases[] = {
        { 1, 1, NO_ERR, "x" },
        { 0, 1, NO_ERR, "\xC3\xA9" },
        { 2, 5, NO_ERR, "" },
        { 0, 1000000, NO_ERR, "\xC3\xA9x" },
        { 3, 0, INDEX_SIZE_ERR, nullptr },
        { -1, 1, INDEX_SIZE_ERR, nullptr },
        { 0, -1, INDEX_SIZE_ERR, nullptr },
        { 0, INT32_MAX, NO_ERR, "\xC3\xA9x" },
    };
    for (const substring_case& c : cases) {
        domstring_handle part;
        EXPECT_EQ(text->substringData(c.offset, c.count, part.out()), c.code) << c.offset << "," << c.count;
        if (c.expected != nullptr) {
            EXPECT_EQ(text_of(part), c.expected) << c.offset << "," << c.count;
        }
    }

    // The changing operations with the same units.
    ASSERT_EQ(text->insertData(1, str("\xE2\x82\xAC").get()), NO_ERR); // "é€x"
    EXPECT_EQ(data_of(text.get()),
        "\xC3\xA9\xE2\x82\xAC"
        "x");
    ASSERT_EQ(text->replaceData(1, 1, str("-").get()), NO_ERR);
    EXPECT_EQ(data_of(text.get()), "\xC3\xA9-x");
    ASSERT_EQ(text->deleteData(0, 2), NO_ERR);
    EXPECT_EQ(data_of(text.get()), "x");
    EXPECT_EQ(text->insertData(2, str("y").get()), INDEX_SIZE_ERR);
    EXPECT_EQ(text->deleteData(-1, 1), INDEX_SIZE_ERR);
    EXPECT_EQ(text->replaceData(0, -1, str("y").get()), INDEX_SIZE_ERR);
    EXPECT_EQ(data_of(text.get()), "x");
}

/* deleteData of the whole text leaves the empty string, not null; setData,
   appendData on null data and the textContent of a Comment behave as the
   data. */
TEST(CharacterData, DeleteAllLeavesEmptyString)
{
    node_handle<dom_document> document = new_document();
    node_handle<dom_text> text = new_text(document.get(), "abc");
    ASSERT_EQ(text->deleteData(0, 3), NO_ERR);
    ASSERT_NE(text->value, nullptr);
    EXPECT_EQ(text_of(text->value), "");

    node_handle<dom_text> empty;
    ASSERT_EQ(document->createTextNode(nullptr, empty.out()), NO_ERR);
    EXPECT_EQ(empty->value, nullptr);
    std::uint32_t length = 7;
    ASSERT_EQ(empty->length(&length), NO_ERR);
    EXPECT_EQ(length, 0u);
    ASSERT_EQ(empty->appendData(str("z").get()), NO_ERR);
    EXPECT_EQ(data_of(empty.get()), "z");

    node_handle<dom_comment> comment;
    ASSERT_EQ(document->createComment(str("note").get(), comment.out()), NO_ERR);
    domstring_handle content;
    ASSERT_EQ(comment->textContent(content.out()), NO_ERR);
    EXPECT_EQ(text_of(content), "note");
    ASSERT_EQ(comment->setTextContent(str("other").get()), NO_ERR);
    EXPECT_EQ(data_of(comment.get()), "other");
    ASSERT_EQ(comment->setNodeValue(str("value").get()), NO_ERR);
    EXPECT_EQ(data_of(comment.get()), "value");
}

/* The changes fire DOMCharacterDataModified at the node with the old and
   new data, then DOMSubtreeModified at the parent; appendData keeps exact
   old and new values for a listener, and a string a program still holds
   never changes under it. Setting a Comment's textContent fires too. */
TEST(CharacterData, ChangesFireTheirEvents)
{
    node_handle<dom_document> document = new_document();
    event_log log;
    recording_listener listener(log, "L");
    ASSERT_EQ(document->addEventListener(
                  document->mutation_names[MUTATION_CHARACTER_DATA_MODIFIED], listener.get(), false),
        NO_ERR);
    ASSERT_EQ(document->addEventListener(
                  document->mutation_names[MUTATION_SUBTREE_MODIFIED], listener.get(), false),
        NO_ERR);
    node_handle<dom_element> parent = new_element(document.get(), "text");
    node_handle<dom_text> text = new_text(document.get(), "ab");
    append(parent.get(), text.get());
    append(document.get(), parent.get());
    log.name(document.get(), "doc");
    log.name(parent.get(), "p");
    log.name(text.get(), "t");
    log.lines.clear();

    domstring_handle held;
    ASSERT_EQ(text->data(held.out()), NO_ERR);
    ASSERT_EQ(text->appendData(str("c").get()), NO_ERR);
    ASSERT_EQ(text->appendData(str("d").get()), NO_ERR);
    EXPECT_EQ(text_of(held), "ab");
    node_handle<dom_comment> comment;
    ASSERT_EQ(document->createComment(str("x").get(), comment.out()), NO_ERR);
    log.name(comment.get(), "c");
    ASSERT_EQ(comment->setTextContent(str("y").get()), NO_ERR);

    const std::vector<std::string> expected = {
        "L DOMCharacterDataModified t>doc 3 rel=t ab>abc attr=- change=1",
        "L DOMSubtreeModified p>doc 3 rel=p ->- attr=- change=1",
        "L DOMCharacterDataModified t>doc 3 rel=t abc>abcd attr=- change=1",
        "L DOMSubtreeModified p>doc 3 rel=p ->- attr=- change=1",
    };
    EXPECT_EQ(log.lines, expected);

    // The Comment has no parent: only its own event, seen by a listener on it.
    recording_listener on_comment(log, "C");
    ASSERT_EQ(comment->addEventListener(
                  document->mutation_names[MUTATION_CHARACTER_DATA_MODIFIED], on_comment.get(), false),
        NO_ERR);
    log.lines.clear();
    ASSERT_EQ(comment->setTextContent(str("z").get()), NO_ERR);
    const std::vector<std::string> on_comment_expected
        = { "C DOMCharacterDataModified c>c 2 rel=c y>z attr=- change=1" };
    EXPECT_EQ(log.lines, on_comment_expected);
}

/* A 10 MB text arriving in 100,000 pieces builds by appending in place;
   a reader that takes the data in between sees a stable string, and the
   text reads back whole. */
TEST(CharacterData, LongTextInManyPieces)
{
    node_handle<dom_document> document = new_document();
    node_handle<dom_text> text = new_text(document.get(), "");
    std::string piece(100, 'a');
    std::string expected;
    expected.reserve(10000000);
    domstring_handle snapshot;
    for (int i = 0; i < 100000; ++i) {
        piece[0] = static_cast<char>('A' + i % 26);
        domstring_handle arg = str(piece);
        ASSERT_EQ(text->appendData(arg.get()), NO_ERR);
        expected += piece;
        if (i == 5000) {
            ASSERT_EQ(text->data(snapshot.out()), NO_ERR);
        }
    }
    EXPECT_EQ(text_of(snapshot), expected.substr(0, 5001 * 100));
    EXPECT_EQ(domstring_byte_length(text->value), expected.size());
    EXPECT_TRUE(text_of(text->value) == expected);
    // A second reference keeps the string fixed: the next append builds a new one.
    domstring_handle whole;
    ASSERT_EQ(text->data(whole.out()), NO_ERR);
    ASSERT_EQ(text->appendData(str("!").get()), NO_ERR);
    EXPECT_EQ(domstring_byte_length(whole.get()), expected.size());
    EXPECT_EQ(domstring_byte_length(text->value), expected.size() + 1);
}

/* splitText: at the length the data stays and an empty node follows it; in
   the middle the tail moves to a new node of the same kind, inserted after
   this one; beyond the length is INDEX_SIZE_ERR. */
TEST(Text, SplitText)
{
    node_handle<dom_document> document = new_document();
    node_handle<dom_element> parent = new_element(document.get(), "text");
    node_handle<dom_text> text = new_text(document.get(), "hello");
    append(parent.get(), text.get());
    append(parent.get(), new_element(document.get(), "br").get());

    node_handle<dom_text> tail;
    EXPECT_EQ(text->splitText(6, tail.out()), INDEX_SIZE_ERR);
    ASSERT_EQ(text->splitText(5, tail.out()), NO_ERR);
    EXPECT_EQ(data_of(tail.get()), "");
    EXPECT_EQ(child_data(parent.get()), "hello||<br>");
    ASSERT_EQ(text->splitText(2, tail.out()), NO_ERR);
    EXPECT_EQ(child_data(parent.get()), "he|llo||<br>");
    EXPECT_EQ(tail->type, TEXT_NODE);
    EXPECT_EQ(tail->refcount, 1u);

    node_handle<dom_cdata_section> cdata;
    ASSERT_EQ(document->createCDATASection(str("abc").get(), cdata.out()), NO_ERR);
    ASSERT_EQ(cdata->splitText(1, tail.out()), NO_ERR);
    EXPECT_EQ(tail->type, CDATA_SECTION_NODE);
    EXPECT_EQ(data_of(tail.get()), "bc");
    EXPECT_EQ(data_of(cdata.get()), "a");
    EXPECT_EQ(tail->parent, nullptr);
}

/* wholeText over logically adjacent text: among the siblings first Text,
   CDATASection, second Text, Element, third Text, the first and the second
   answer "first" + "second" (the CDATASection is passed over) and the third
   answers its own data; a detached Text answers its own data.
   replaceWholeText on the middle one of three adjacent Texts leaves one
   Text holding the content. */
TEST(Text, WholeTextAndReplaceWholeText)
{
    node_handle<dom_document> document = new_document();
    node_handle<dom_element> parent = new_element(document.get(), "text");
    node_handle<dom_text> first = new_text(document.get(), "first");
    node_handle<dom_cdata_section> cdata;
    ASSERT_EQ(document->createCDATASection(str("[cdata]").get(), cdata.out()), NO_ERR);
    node_handle<dom_text> second = new_text(document.get(), "second");
    node_handle<dom_text> third = new_text(document.get(), "third");
    for (node_record* node : { static_cast<node_record*>(first.get()), static_cast<node_record*>(cdata.get()),
             static_cast<node_record*>(second.get()) })
        append(parent.get(), node);
    append(parent.get(), new_element(document.get(), "br").get());
    append(parent.get(), third.get());

    domstring_handle whole;
    ASSERT_EQ(first->wholeText(whole.out()), NO_ERR);
    EXPECT_EQ(text_of(whole), "firstsecond");
    ASSERT_EQ(second->wholeText(whole.out()), NO_ERR);
    EXPECT_EQ(text_of(whole), "firstsecond");
    ASSERT_EQ(cdata->wholeText(whole.out()), NO_ERR);
    EXPECT_EQ(text_of(whole), "first[cdata]second");
    ASSERT_EQ(third->wholeText(whole.out()), NO_ERR);
    EXPECT_EQ(whole.get(), third->value);
    node_handle<dom_text> alone = new_text(document.get(), "alone");
    ASSERT_EQ(alone->wholeText(whole.out()), NO_ERR);
    EXPECT_EQ(text_of(whole), "alone");

    node_handle<dom_element> three = new_element(document.get(), "tspan");
    node_handle<dom_text> middle = new_text(document.get(), "b");
    append(three.get(), new_text(document.get(), "a").get());
    append(three.get(), middle.get());
    append(three.get(), new_text(document.get(), "c").get());
    node_handle<dom_text> result;
    ASSERT_EQ(middle->replaceWholeText(str("all").get(), result.out()), NO_ERR);
    EXPECT_EQ(result.get(), middle.get());
    EXPECT_EQ(child_data(three.get()), "all");
}

/* An EntityReference is read-only: nothing can be inserted below it, its
   value cannot be set, and its textual representation is not provided. */
TEST(CharacterData, EntityReferenceIsReadOnly)
{
    node_handle<dom_document> document = new_document();
    node_handle<dom_entity_reference> reference;
    ASSERT_EQ(document->createEntityReference(str("amp").get(), reference.out()), NO_ERR);
    node_handle<node_record> result;
    EXPECT_EQ(reference->appendChild(new_text(document.get(), "x").get(), result.out()),
        NO_MODIFICATION_ALLOWED_ERR);
    ASSERT_EQ(reference->setNodeValue(str("v").get()), NO_ERR);
    EXPECT_EQ(reference->value, nullptr);
    EXPECT_TRUE(node_is_readonly(reference.get()));
    domstring_handle representation;
    EXPECT_EQ(reference->get_textual_representation(representation.out()), NOT_SUPPORTED_ERR);
}

/* Out of memory in every CharacterData change, in splitText, wholeText and
   substringData: OUT_OF_MEMORY_ERR and nothing leaked. With nobody
   listening (appendData grows in place) the data and the tree are
   unchanged. With a listener every change builds its events: a failure
   before the change leaves everything as it was, and one of the
   DOMSubtreeModified (or insertion) events after it comes with the change
   complete, never half done. */
TEST(CharacterDataMemory, EveryChange)
{
    struct change {
        const char* what;
        dom_exception (*run)(dom_text*, DOMString*);
        const char* done; // the children of the parent after the change
    };
    const change changes[] = {
        { "appendData", [](dom_text* t, DOMString* a) { return t->appendData(a); }, "<|abcdefXY" },
        { "insertData", [](dom_text* t, DOMString* a) { return t->insertData(2, a); }, "<|abXYcdef" },
        { "deleteData", [](dom_text* t, DOMString*) { return t->deleteData(1, 2); }, "<|adef" },
        { "replaceData", [](dom_text* t, DOMString* a) { return t->replaceData(1, 2, a); }, "<|aXYdef" },
        { "setData", [](dom_text* t, DOMString* a) { return t->setData(a); }, "<|XY" },
        { "splitText",
            [](dom_text* t, DOMString*) {
                node_handle<dom_text> tail;
                return t->splitText(3, tail.out());
            },
            "<|abc|def" },
    };
    for (bool listening : { false, true }) {
        node_handle<dom_document> document = new_document();
        counting_listener listener;
        if (listening) {
            ASSERT_EQ(document->addEventListener(
                          document->mutation_names[MUTATION_CHARACTER_DATA_MODIFIED], listener.get(), false),
                NO_ERR);
        }
        node_handle<dom_element> parent = new_element(document.get(), "text");
        node_handle<dom_text> text = new_text(document.get(), "abcdef");
        append(parent.get(), new_text(document.get(), "<").get());
        append(parent.get(), text.get());
        domstring_handle arg = str("XY");

        for (const change& c : changes) {
            sweep_allocation_failures([&] {
                const dom_exception code = c.run(text.get(), arg.get());
                const bool fired = memory_fail_fired();
                memory_fail_never();
                const std::string children = child_data(parent.get());
                if (!fired) {
                    EXPECT_EQ(code, NO_ERR) << c.what;
                    EXPECT_EQ(children, c.done) << c.what;
                } else {
                    EXPECT_EQ(code, OUT_OF_MEMORY_ERR) << c.what;
                    if (listening) {
                        EXPECT_TRUE(children == "<|abcdef" || children == c.done)
                            << c.what << ": " << children;
                    } else {
                        EXPECT_EQ(children, "<|abcdef") << c.what;
                    }
                }
                // Restore the text (a fresh string, so it is never shared).
                while (parent->last_child != text.get()) {
                    node_handle<node_record> removed;
                    ASSERT_EQ(parent->removeChild(parent->last_child, removed.out()), NO_ERR);
                }
                ASSERT_EQ(text->setNodeValue(str("abcdef").get()), NO_ERR);
            });
        }
        sweep_allocation_failures([&] {
            domstring_handle result;
            const dom_exception code = text->wholeText(result.out());
            EXPECT_EQ(code, memory_fail_fired() ? OUT_OF_MEMORY_ERR : NO_ERR);
            if (code == NO_ERR) {
                EXPECT_EQ(text_of(result), "<abcdef");
            }
        });
        sweep_allocation_failures([&] {
            domstring_handle result;
            const dom_exception code = text->substringData(1, 3, result.out());
            EXPECT_EQ(code, memory_fail_fired() ? OUT_OF_MEMORY_ERR : NO_ERR);
        });
    }
}

// Tests of DOMString: creation in both forms, reading, comparison, building
// new strings, conversion to the interned form, and out-of-memory paths.

// The header under test comes first: it must compile on its own.
#include "dom/string.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "memory/memory.h"
#include "support/memory_sweep.h"

namespace {

// Owns the strings a test makes, so failures part-way leak nothing.
domstring_handle plain(const std::string& text)
{
    domstring_handle h;
    EXPECT_EQ(domstring_create(text.data(), text.size(), h.out()), NO_ERR);
    return h;
}

domstring_handle interned(const std::string& text)
{
    domstring_handle h;
    EXPECT_EQ(domstring_create_interned(text.data(), text.size(), h.out()), NO_ERR);
    return h;
}

std::string text_of(const DOMString* s)
{
    return std::string(domstring_data(s), domstring_byte_length(s));
}

DOMString* const untouched = reinterpret_cast<DOMString*>(0x1);

// Makes sure the interning table exists and the empty text is interned, so
// that counting allocations around the code under test counts only its own.
class domstring_test : public ::testing::Test {
protected:
    void SetUp() override { keep_ = interned(""); }
    domstring_handle keep_;
};

/*
 * Creation: a missing pointer or length 0 gives the empty text, zero
 * terminated; the bytes are copied (embedded zero bytes included) and
 * followed by a zero byte; plain form with count 1. domstring_empty is the
 * plain empty text with count 0.
 */
TEST_F(domstring_test, create_copies_bytes)
{
    for (auto [bytes, length] :
        { std::pair<const char*, std::size_t> { nullptr, 0 }, { nullptr, 7 }, { "abc", 0 } }) {
        domstring_handle s;
        ASSERT_EQ(domstring_create(bytes, length, s.out()), NO_ERR);
        EXPECT_EQ(s.get()->form, DOMSTRING_PLAIN);
        EXPECT_EQ(s.get()->refcount, 1u);
        EXPECT_EQ(domstring_byte_length(s.get()), 0u);
        EXPECT_STREQ(domstring_data(s.get()), "");
    }

    char source[] = { 'a', '\0', 'b' };
    domstring_handle s;
    ASSERT_EQ(domstring_create(source, 3, s.out()), NO_ERR);
    source[0] = 'z';
    EXPECT_EQ(text_of(s.get()), std::string("a\0b", 3));
    EXPECT_EQ(domstring_data(s.get())[3], '\0');

    EXPECT_EQ(domstring_empty.form, DOMSTRING_PLAIN);
    EXPECT_EQ(domstring_empty.refcount, 0u);
    EXPECT_STREQ(domstring_data(&domstring_empty), "");
    EXPECT_EQ(domstring_data(nullptr), domstring_data(&domstring_empty));
    EXPECT_EQ(domstring_byte_length(nullptr), 0u);
    domstring_ref(nullptr);
    domstring_unref(nullptr);
}

/*
 * The interned form holds one reference to the interned_string of its text,
 * shared with intern_string of the same bytes; releasing the last reference
 * of the DOMString releases exactly that one reference.
 */
TEST_F(domstring_test, interned_form_holds_one_reference)
{
    interned_handle record;
    ASSERT_EQ(intern_string("domstring/interned", 18, record.out()), INTERN_OK);
    EXPECT_EQ(record.get()->refcount, 1u);
    {
        domstring_handle s = interned("domstring/interned");
        EXPECT_EQ(s.get()->form, DOMSTRING_INTERNED);
        EXPECT_EQ(s.get()->payload.interned, record.get());
        EXPECT_EQ(record.get()->refcount, 2u);
        EXPECT_EQ(domstring_data(s.get()), interned_data(record.get()));
        EXPECT_EQ(domstring_byte_length(s.get()), 18u);
        domstring_handle copy = s;
        EXPECT_EQ(s.get()->refcount, 2u);
        EXPECT_EQ(record.get()->refcount, 2u);
    }
    EXPECT_EQ(record.get()->refcount, 1u);

    domstring_handle empty;
    ASSERT_EQ(domstring_create_interned(nullptr, 5, empty.out()), NO_ERR);
    EXPECT_EQ(domstring_byte_length(empty.get()), 0u);
    EXPECT_STREQ(domstring_data(empty.get()), "");
}

/*
 * domstring_length counts UTF-8 characters (0 for invalid text or null);
 * domstring_index gives the character position of the first occurrence, and
 * -1 when absent, for the empty string, or after a malformed sequence.
 */
TEST_F(domstring_test, length_and_index_count_characters)
{
    const std::string six = "a\xC3\xA9\xE2\x82\xAC"
                            "b\xF0\x9F\x98\x80"
                            ":d:"; // colon is the 6th character
    const struct {
        std::string text;
        std::uint32_t length;
        std::int32_t colon;
    } cases[] = {
        { six, 8, 5 }, { "", 0, -1 }, { ":", 1, 0 }, { "abc", 3, -1 }, { std::string("a\0:", 3), 3, 2 },
        // The length counts by first bytes only, so these count; decoding fails.
        { "a\xC0\x80:", 3, -1 }, // over-long form before the colon
        { "ab\xED\xA0\x80:", 4, -1 }, // surrogate before the colon
        { "\x80:", 0, -1 }, { "ab:\x80", 0, 2 }, // malformed only after the colon
    };
    for (const auto& c : cases) {
        for (const domstring_handle& s : { plain(c.text), interned(c.text) }) {
            EXPECT_EQ(domstring_length(s.get()), c.length) << c.text;
            EXPECT_EQ(domstring_index(s.get(), ':'), c.colon) << c.text;
        }
    }
    domstring_handle s = plain(six);
    EXPECT_EQ(domstring_index(s.get(), 0x1F600), 4);
    EXPECT_EQ(domstring_index(s.get(), 0xE9), 1);
    EXPECT_EQ(domstring_length(nullptr), 0u);
    EXPECT_EQ(domstring_index(nullptr, ':'), -1);
}

enum form { PLAIN, INTERNED, MISSING };

domstring_handle make(form f, const std::string& text)
{
    return f == PLAIN ? plain(text) : f == INTERNED ? interned(text) : domstring_handle();
}

struct compare_case {
    form a_form;
    std::string a;
    form b_form;
    std::string b;
    bool equal;
    bool caseless;
};

/*
 * Exact and caseless equality over every pairing of plain, interned and
 * missing strings: a missing string equals the empty string; caseless
 * comparison folds ASCII 'A'..'Z' only; embedded zero bytes count.
 */
TEST_F(domstring_test, equality_table)
{
    const compare_case cases[] = {
        { MISSING, "", PLAIN, "", true, true },
        { MISSING, "", INTERNED, "", true, true },
        { MISSING, "", MISSING, "", true, true },
        { MISSING, "", PLAIN, "x", false, false },
        { PLAIN, "svg", INTERNED, "svg", true, true },
        { INTERNED, "svg", INTERNED, "svg", true, true },
        { PLAIN, "svg", PLAIN, "svg", true, true },
        { INTERNED, "SVG", INTERNED, "svg", false, true },
        { PLAIN, "SVG", INTERNED, "svg", false, true },
        { PLAIN, "SvG", PLAIN, "sVg", false, true },
        { PLAIN, "svg", PLAIN, "svgx", false, false },
        { INTERNED, "svg", INTERNED, "svgx", false, false },
        { PLAIN, "\xC3\x89", PLAIN, "\xC3\xA9", false, false }, // E-acute is not folded
        { INTERNED, "\xC3\x89", INTERNED, "\xC3\xA9", false, false },
        { PLAIN, "[@", PLAIN, "{`", false, false }, // neighbours of A..Z
        { INTERNED, "[@", INTERNED, "{`", false, false },
        { PLAIN, std::string("a\0B", 3), INTERNED, std::string("a\0b", 3), false, true },
        { PLAIN, std::string("a\0b", 3), PLAIN, "a", false, false },
    };
    for (const compare_case& c : cases) {
        const domstring_handle a = make(c.a_form, c.a);
        const domstring_handle b = make(c.b_form, c.b);
        EXPECT_EQ(domstring_isequal(a.get(), b.get()), c.equal) << c.a << " / " << c.b;
        EXPECT_EQ(domstring_isequal(b.get(), a.get()), c.equal) << c.b << " / " << c.a;
        EXPECT_EQ(domstring_caseless_isequal(a.get(), b.get()), c.caseless) << c.a << " / " << c.b;
        EXPECT_EQ(domstring_caseless_isequal(b.get(), a.get()), c.caseless) << c.b << " / " << c.a;
    }
}

/*
 * Caseless comparison of two interned strings SVG and svg leaves both with
 * caseless twins (the record of svg).
 */
TEST_F(domstring_test, caseless_comparison_makes_twins)
{
    const domstring_handle upper = interned("domstring/TWIN");
    const domstring_handle lower = interned("domstring/twin");
    EXPECT_TRUE(domstring_caseless_isequal(upper.get(), lower.get()));
    interned_string* lower_record = lower.get()->payload.interned;
    EXPECT_EQ(upper.get()->payload.interned->caseless_twin, lower_record);
    EXPECT_EQ(lower_record->caseless_twin, lower_record);
}

/*
 * domstring_caseless_equals_interned: false when either side is missing, even
 * against the interned empty string; plain strings compare folded bytes,
 * interned ones their twins.
 */
TEST_F(domstring_test, caseless_equals_interned)
{
    interned_handle svg;
    ASSERT_EQ(intern_string("svg", 3, svg.out()), INTERN_OK);
    interned_handle empty;
    ASSERT_EQ(intern_string("", 0, empty.out()), INTERN_OK);

    EXPECT_FALSE(domstring_caseless_equals_interned(nullptr, empty.get()));
    EXPECT_FALSE(domstring_caseless_equals_interned(plain("").get(), nullptr));
    EXPECT_TRUE(domstring_caseless_equals_interned(plain("").get(), empty.get()));
    EXPECT_TRUE(domstring_caseless_equals_interned(plain("SVG").get(), svg.get()));
    EXPECT_TRUE(domstring_caseless_equals_interned(interned("sVg").get(), svg.get()));
    EXPECT_TRUE(domstring_caseless_equals_interned(interned("svg").get(), svg.get()));
    EXPECT_FALSE(domstring_caseless_equals_interned(plain("svgs").get(), svg.get()));
    EXPECT_FALSE(domstring_caseless_equals_interned(interned("svgs").get(), svg.get()));
    EXPECT_FALSE(domstring_caseless_equals_interned(plain("sv\xC7").get(), svg.get()));
}

/*
 * domstring_concat joins the bytes (missing strings count as empty); every
 * built string is plain with count 1, whatever the forms of its parts.
 */
TEST_F(domstring_test, concat)
{
    const struct {
        form a_form;
        std::string a;
        form b_form;
        std::string b;
        std::string expected;
    } cases[] = {
        { PLAIN, "ab", PLAIN, "cd", "abcd" },
        { INTERNED, "ab", INTERNED, "\xC3\xA9", "ab\xC3\xA9" },
        { PLAIN, "", INTERNED, "x", "x" },
        { MISSING, "", PLAIN, "x", "x" },
        { PLAIN, "x", MISSING, "", "x" },
        { MISSING, "", MISSING, "", "" },
        { PLAIN, std::string("a\0", 2), PLAIN, std::string("\0b", 2), std::string("a\0\0b", 4) },
    };
    for (const auto& c : cases) {
        const domstring_handle a = make(c.a_form, c.a);
        const domstring_handle b = make(c.b_form, c.b);
        domstring_handle r;
        ASSERT_EQ(domstring_concat(a.get(), b.get(), r.out()), NO_ERR);
        EXPECT_EQ(text_of(r.get()), c.expected);
        EXPECT_EQ(r.get()->form, DOMSTRING_PLAIN);
        EXPECT_EQ(r.get()->refcount, 1u);
        EXPECT_EQ(domstring_data(r.get())[c.expected.size()], '\0');
    }
}

// "a", e-acute (2 bytes), euro (3 bytes), "b": 4 characters, 7 bytes.
const std::string mixed = "a\xC3\xA9\xE2\x82\xAC"
                          "b";

/*
 * domstring_substr takes character positions: first == end is the empty
 * string, an end equal to the character length is reachable, one beyond it
 * (or an end before the first position) is OUT_OF_MEMORY_ERR with the result
 * untouched. A missing string counts as empty.
 */
TEST_F(domstring_test, substr_table)
{
    const struct {
        std::string text;
        std::uint32_t first, end;
        dom_exception code;
        std::string expected;
    } cases[] = {
        { mixed, 0, 4, NO_ERR, mixed },
        { mixed, 1, 3, NO_ERR, "\xC3\xA9\xE2\x82\xAC" },
        { mixed, 3, 4, NO_ERR, "b" },
        { mixed, 2, 2, NO_ERR, "" },
        { mixed, 4, 4, NO_ERR, "" },
        { mixed, 0, 5, OUT_OF_MEMORY_ERR, "" },
        { mixed, 5, 6, OUT_OF_MEMORY_ERR, "" },
        { mixed, 3, 1, OUT_OF_MEMORY_ERR, "" },
        { "", 0, 0, NO_ERR, "" },
        { "", 0, 1, OUT_OF_MEMORY_ERR, "" },
    };
    for (const auto& c : cases) {
        for (const domstring_handle& s : { plain(c.text), interned(c.text) }) {
            DOMString* r = untouched;
            EXPECT_EQ(domstring_substr(s.get(), c.first, c.end, &r), c.code) << c.first << ".." << c.end;
            if (c.code == NO_ERR) {
                EXPECT_EQ(text_of(r), c.expected);
                EXPECT_EQ(r->form, DOMSTRING_PLAIN);
                domstring_unref(r);
            } else {
                EXPECT_EQ(r, untouched);
            }
        }
    }
    domstring_handle r;
    ASSERT_EQ(domstring_substr(nullptr, 0, 0, r.out()), NO_ERR);
    EXPECT_EQ(text_of(r.get()), "");
    EXPECT_EQ(domstring_substr(nullptr, 0, 1, r.out()), OUT_OF_MEMORY_ERR);
}

/*
 * domstring_insert: before a character position; a position equal to the
 * character length appends, one beyond it is INDEX_SIZE_ERR. Missing target
 * or source count as empty.
 */
TEST_F(domstring_test, insert_table)
{
    const struct {
        form target_form;
        std::string target;
        std::string source;
        std::uint32_t position;
        dom_exception code;
        std::string expected;
    } cases[] = {
        { PLAIN, mixed, "XY", 0, NO_ERR, "XY" + mixed },
        { INTERNED, mixed, "XY", 2, NO_ERR,
            "a\xC3\xA9XY\xE2\x82\xAC"
            "b" },
        { PLAIN, mixed, "XY", 4, NO_ERR, mixed + "XY" },
        { PLAIN, mixed, "XY", 5, INDEX_SIZE_ERR, "" },
        { PLAIN, mixed, "", 1, NO_ERR, mixed },
        { MISSING, "", "XY", 0, NO_ERR, "XY" },
        { MISSING, "", "XY", 1, INDEX_SIZE_ERR, "" },
        { PLAIN, "", "XY", 0, NO_ERR, "XY" },
        { PLAIN,
            "\x80"
            "ab",
            "XY", 0, NO_ERR,
            "XY\x80"
            "ab" }, // not UTF-8: character length 0
        { PLAIN,
            "\x80"
            "ab",
            "XY", 1, INDEX_SIZE_ERR, "" },
    };
    for (const auto& c : cases) {
        const domstring_handle target = make(c.target_form, c.target);
        const domstring_handle source = plain(c.source);
        DOMString* r = untouched;
        EXPECT_EQ(domstring_insert(target.get(), source.get(), c.position, &r), c.code) << c.position;
        if (c.code == NO_ERR) {
            EXPECT_EQ(text_of(r), c.expected);
            domstring_unref(r);
        } else {
            EXPECT_EQ(r, untouched);
        }
    }
    domstring_handle r;
    ASSERT_EQ(domstring_insert(plain("ab").get(), nullptr, 1, r.out()), NO_ERR);
    EXPECT_EQ(text_of(r.get()), "ab");
}

/*
 * domstring_replace: the characters first..end give way to the source;
 * first == end inserts; unreachable positions are OUT_OF_MEMORY_ERR.
 */
TEST_F(domstring_test, replace_table)
{
    const struct {
        form target_form;
        std::string target;
        std::uint32_t first, end;
        dom_exception code;
        std::string expected;
    } cases[] = {
        { PLAIN, mixed, 1, 3, NO_ERR, "aXYb" },
        { INTERNED, mixed, 0, 4, NO_ERR, "XY" },
        { PLAIN, mixed, 4, 4, NO_ERR, mixed + "XY" },
        { PLAIN, mixed, 0, 0, NO_ERR, "XY" + mixed },
        { PLAIN, mixed, 3, 5, OUT_OF_MEMORY_ERR, "" },
        { PLAIN, mixed, 5, 5, OUT_OF_MEMORY_ERR, "" },
        { PLAIN, mixed, 2, 1, OUT_OF_MEMORY_ERR, "" },
        { MISSING, "", 0, 0, NO_ERR, "XY" },
        { MISSING, "", 0, 1, OUT_OF_MEMORY_ERR, "" },
    };
    const domstring_handle source = interned("XY");
    for (const auto& c : cases) {
        const domstring_handle target = make(c.target_form, c.target);
        DOMString* r = untouched;
        EXPECT_EQ(domstring_replace(target.get(), source.get(), c.first, c.end, &r), c.code)
            << c.first << ".." << c.end;
        if (c.code == NO_ERR) {
            EXPECT_EQ(text_of(r), c.expected);
            EXPECT_EQ(r->form, DOMSTRING_PLAIN);
            domstring_unref(r);
        } else {
            EXPECT_EQ(r, untouched);
        }
    }
}

/*
 * domstring_intern switches a plain string to the interned form in place:
 * every holder sees it, the data is the interned text, equality with another
 * interned string is identity, and the caller gets one counted reference.
 * An interned string just hands out a further reference.
 */
TEST_F(domstring_test, intern_in_place)
{
    domstring_handle s = plain("domstring/in-place");
    domstring_handle holder = s;
    const domstring_handle other = interned("domstring/in-place");
    interned_string* other_record = other.get()->payload.interned;

    interned_handle record;
    ASSERT_EQ(domstring_intern(s.get(), record.out()), NO_ERR);
    EXPECT_EQ(record.get(), other_record);
    EXPECT_EQ(holder.get()->form, DOMSTRING_INTERNED);
    EXPECT_EQ(domstring_data(holder.get()), interned_data(other_record));
    EXPECT_TRUE(domstring_isequal(holder.get(), other.get()));
    EXPECT_EQ(other_record->refcount, 3u); // other, s, and the caller's

    interned_handle again;
    ASSERT_EQ(domstring_intern(s.get(), again.out()), NO_ERR);
    EXPECT_EQ(again.get(), other_record);
    EXPECT_EQ(other_record->refcount, 4u);
    again.reset();
    s.reset();
    holder.reset();
    EXPECT_EQ(other_record->refcount, 2u);

    interned_handle empty;
    ASSERT_EQ(domstring_intern(nullptr, empty.out()), NO_ERR);
    EXPECT_EQ(empty.get()->length, 0u);
}

/*
 * domstring_exception_of maps the intern results to DOM exceptions.
 */
TEST(domstring, exception_of_intern_results)
{
    EXPECT_EQ(domstring_exception_of(INTERN_OK), NO_ERR);
    EXPECT_EQ(domstring_exception_of(INTERN_NO_MEMORY), OUT_OF_MEMORY_ERR);
    EXPECT_EQ(domstring_exception_of(INTERN_RANGE), INDEX_SIZE_ERR);
    EXPECT_EQ(domstring_exception_of(static_cast<intern_result>(7)), NO_ERR);
}

/*
 * Comparisons and reading allocate nothing once caseless twins exist, and
 * creating an interned-form string of an already-interned text allocates
 * only the DOMString record.
 */
TEST_F(domstring_test, reading_and_comparison_do_not_allocate)
{
    const domstring_handle a = interned("domstring/Alloc");
    const domstring_handle b = interned("domstring/alloc");
    const domstring_handle p = plain("domstring/ALLOC");
    ASSERT_TRUE(domstring_caseless_isequal(a.get(), b.get()));
    const std::uint64_t allocations = memory_allocation_count();
    EXPECT_TRUE(domstring_caseless_isequal(a.get(), b.get()));
    EXPECT_TRUE(domstring_caseless_isequal(a.get(), p.get()));
    EXPECT_TRUE(domstring_caseless_equals_interned(a.get(), b.get()->payload.interned));
    EXPECT_FALSE(domstring_isequal(a.get(), b.get()));
    EXPECT_EQ(domstring_length(p.get()), 15u);
    EXPECT_EQ(domstring_index(p.get(), '/'), 9);
    EXPECT_EQ(memory_allocation_count(), allocations);

    domstring_handle again;
    ASSERT_EQ(domstring_create_interned("domstring/Alloc", 15, again.out()), NO_ERR);
    EXPECT_EQ(memory_allocation_count(), allocations + 1);
}

/*
 * Every creation and building operation under the allocation-failure sweep:
 * each failure is OUT_OF_MEMORY_ERR with the result untouched and nothing
 * leaked; domstring_intern leaves the string plain and usable.
 */
TEST_F(domstring_test, out_of_memory_paths)
{
    const domstring_handle a = plain(mixed);
    const domstring_handle b = interned("XY");

    using operation = dom_exception (*)(const DOMString*, const DOMString*, DOMString**);
    const operation operations[] = {
        [](const DOMString*, const DOMString*, DOMString** r) { return domstring_create("abc", 3, r); },
        [](const DOMString*, const DOMString*, DOMString** r) { return domstring_create(nullptr, 0, r); },
        [](const DOMString*, const DOMString*, DOMString** r) {
            return domstring_create_interned("domstring/oom-new", 17, r);
        },
        [](const DOMString*, const DOMString*, DOMString** r) {
            return domstring_create_interned("XY", 2, r);
        },
        [](const DOMString* x, const DOMString* y, DOMString** r) { return domstring_concat(x, y, r); },
        [](const DOMString* x, const DOMString*, DOMString** r) { return domstring_substr(x, 1, 3, r); },
        [](const DOMString* x, const DOMString*, DOMString** r) { return domstring_substr(x, 2, 2, r); },
        [](const DOMString* x, const DOMString* y, DOMString** r) { return domstring_insert(x, y, 2, r); },
        [](const DOMString* x, const DOMString* y, DOMString** r) {
            return domstring_replace(x, y, 1, 2, r);
        },
    };
    for (std::size_t i = 0; i < std::size(operations); ++i) {
        const std::uint64_t complete = sweep_allocation_failures([&] {
            DOMString* r = untouched;
            const dom_exception code = operations[i](a.get(), b.get(), &r);
            if (memory_fail_fired()) {
                EXPECT_EQ(code, OUT_OF_MEMORY_ERR) << "operation " << i;
                EXPECT_EQ(r, untouched) << "operation " << i;
            } else {
                EXPECT_EQ(code, NO_ERR) << "operation " << i;
                domstring_unref(r);
            }
        });
        EXPECT_GE(complete, 1u) << "operation " << i;
    }

    sweep_allocation_failures([] {
        domstring_handle s;
        if (domstring_create("domstring/oom-intern", 20, s.out()) != NO_ERR)
            return;
        interned_string* record = nullptr;
        const dom_exception code = domstring_intern(s.get(), &record);
        if (memory_fail_fired() && code != NO_ERR) {
            EXPECT_EQ(code, OUT_OF_MEMORY_ERR);
            EXPECT_EQ(s.get()->form, DOMSTRING_PLAIN);
            EXPECT_EQ(text_of(s.get()), "domstring/oom-intern");
        } else {
            ASSERT_EQ(code, NO_ERR);
            EXPECT_EQ(s.get()->form, DOMSTRING_INTERNED);
            interned_unref(record);
        }
    });
}

/*
 * domstring_handle: copying adds a reference, destruction releases it,
 * moving steals it, assignment releases the old value (self-assignment is
 * harmless), out() releases before receiving, release() hands it on.
 */
TEST_F(domstring_test, handle_counts_references)
{
    domstring_handle a = plain("h");
    DOMString* s = a.get();
    {
        domstring_handle b = a;
        EXPECT_EQ(s->refcount, 2u);
        domstring_handle c = std::move(b);
        EXPECT_FALSE(b);
        EXPECT_EQ(s->refcount, 2u);
        domstring_handle& alias = c;
        c = alias;
        EXPECT_EQ(s->refcount, 2u);
        c = domstring_handle();
        EXPECT_EQ(s->refcount, 1u);
        c = domstring_handle::ref(s);
        EXPECT_EQ(s->refcount, 2u);
        ASSERT_EQ(domstring_create("other", 5, c.out()), NO_ERR);
        EXPECT_EQ(s->refcount, 1u);
        EXPECT_NE(c.get(), s);
    }
    domstring_handle d = domstring_handle::adopt(a.release());
    EXPECT_FALSE(a);
    EXPECT_EQ(d.get(), s);
    EXPECT_EQ(s->refcount, 1u);
}

} // namespace

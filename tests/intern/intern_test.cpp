// Tests of the interning table: sharing, chains, caseless twins, substrings,
// allocation behaviour and out-of-memory paths.

// The header under test comes first: it must compile on its own.
#include "intern/intern.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "memory/memory.h"
#include "support/memory_sweep.h"

namespace {

// The table is process-wide and shared with every other test, so texts here
// carry a prefix no other test uses, and tests never assume a bucket is empty.
std::string unique(const std::string& stem)
{
    return "intern_test/" + stem;
}

// Makes sure the table exists, so that counting blocks or allocations around
// the code under test does not count the table's own creation.
class intern_fixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        interned_string* s = nullptr;
        ASSERT_EQ(intern_string("intern_test", 11, &s), INTERN_OK);
        interned_unref(s);
    }
};
using intern_string_test = intern_fixture;
using intern_caseless_twin_test = intern_fixture;
using intern_substring_test = intern_fixture;
using interned_handle_test = intern_fixture;

interned_string* intern_or_die(const std::string& text)
{
    interned_string* s = nullptr;
    EXPECT_EQ(intern_string(text.data(), text.size(), &s), INTERN_OK);
    return s;
}

// Finds `count` fresh texts that fall into the same bucket.
std::vector<std::string> same_bucket_texts(std::size_t count)
{
    std::vector<std::string> texts;
    const std::string first = unique("chain-0");
    const std::uint32_t bucket = intern_hash(first.data(), first.size()) % 4091;
    texts.push_back(first);
    for (int i = 1; texts.size() < count; ++i) {
        const std::string candidate = unique("chain-" + std::to_string(i));
        if (intern_hash(candidate.data(), candidate.size()) % 4091 == bucket)
            texts.push_back(candidate);
    }
    return texts;
}

/*
 * Interning the same bytes twice gives the same record with count 2, and the
 * record is released only by the second unref. Checks the FNV-1 hash values.
 */
TEST_F(intern_string_test, same_text_same_record)
{
    EXPECT_EQ(intern_hash("", 0), 0x811C9DC5u);
    EXPECT_EQ(intern_hash("a", 1), 0x050C5D7Eu); // (0x811C9DC5 * 0x01000193) ^ 'a'

    const std::string text = unique("twice");
    const std::int64_t before = memory_live_blocks();
    interned_string* a = intern_or_die(text);
    interned_string* b = intern_or_die(text);
    ASSERT_EQ(a, b);
    EXPECT_EQ(a->refcount, 2u);
    EXPECT_EQ(a->length, text.size());
    EXPECT_EQ(a->hash, intern_hash(text.data(), text.size()));
    EXPECT_EQ(a->caseless_twin, nullptr);
    EXPECT_STREQ(interned_data(a), text.c_str());
    EXPECT_EQ(memory_live_blocks(), before + 1); // record and text are one block
    interned_unref(a);
    EXPECT_EQ(b->refcount, 1u);
    interned_unref(b);
    EXPECT_EQ(memory_live_blocks(), before);
}

/*
 * The chain of one bucket: a new record goes to the head, `back_link` points
 * at the pointer that points at the record, and destroying a record in the
 * middle or at the head relinks its neighbours.
 */
TEST_F(intern_string_test, chain_links_and_unlinks)
{
    const std::vector<std::string> texts = same_bucket_texts(3);
    interned_string* x = intern_or_die(texts[0]);
    interned_string* y = intern_or_die(texts[1]);
    interned_string* z = intern_or_die(texts[2]);
    interned_string** slot = z->back_link; // the bucket slot

    EXPECT_EQ(*slot, z);
    EXPECT_EQ(z->next, y);
    EXPECT_EQ(y->back_link, &z->next);
    EXPECT_EQ(y->next, x);
    EXPECT_EQ(x->back_link, &y->next);

    interned_unref(y); // middle
    EXPECT_EQ(z->next, x);
    EXPECT_EQ(x->back_link, &z->next);

    interned_unref(z); // head
    EXPECT_EQ(*slot, x);
    EXPECT_EQ(x->back_link, slot);

    // The texts are still found after relinking, and re-interned ones come back.
    interned_string* x2 = intern_or_die(texts[0]);
    EXPECT_EQ(x2, x);
    interned_string* y2 = intern_or_die(texts[1]);
    EXPECT_EQ(*slot, y2);
    EXPECT_EQ(y2->next, x);
    interned_unref(y2);
    interned_unref(x2);
    interned_unref(x);
}

/*
 * The empty text is a valid interned string in bucket 853 (also from a null
 * pointer), and texts with embedded zero bytes are matched by length, not by
 * terminator.
 */
TEST_F(intern_string_test, empty_and_embedded_zero_bytes)
{
    interned_string* empty = nullptr;
    ASSERT_EQ(intern_string("", 0, &empty), INTERN_OK);
    EXPECT_EQ(empty->length, 0u);
    EXPECT_EQ(interned_data(empty)[0], '\0');
    EXPECT_EQ(empty->hash, 0x811C9DC5u);
    EXPECT_EQ(empty->hash % 4091, 853u);
    interned_string* from_null = nullptr;
    ASSERT_EQ(intern_string(nullptr, 0, &from_null), INTERN_OK);
    EXPECT_EQ(from_null, empty);
    interned_unref(from_null);
    interned_unref(empty);

    const std::string stem = unique("zero");
    const std::string a0b = stem + std::string("\0b", 2);
    const std::string a0c = stem + std::string("\0c", 2);
    interned_string* plain = intern_or_die(stem);
    interned_string* first = intern_or_die(a0b);
    interned_string* second = intern_or_die(a0c);
    interned_string* again = intern_or_die(a0b);
    EXPECT_NE(plain, first);
    EXPECT_NE(first, second);
    EXPECT_EQ(first, again);
    EXPECT_EQ(first->length, a0b.size());
    EXPECT_EQ(std::memcmp(interned_data(first), a0b.data(), a0b.size() + 1), 0);
    for (interned_string* s : { plain, first, second, again })
        interned_unref(s);
}

/*
 * Caseless twins: the twin of an all-lower-case text (or one without
 * letters) is the record itself, counting a reference on itself; the twin of
 * ABC is the record of abc, shared with an exact intern of abc. Only ASCII
 * letters are folded. Asking again changes nothing.
 */
TEST_F(intern_caseless_twin_test, twins_and_self_twins)
{
    const std::string lower = unique("twin-abc");
    const std::string upper = unique("TWIN-ABC");
    interned_string* abc = intern_or_die(lower);
    interned_string* ABC = intern_or_die(upper);

    ASSERT_EQ(intern_caseless_twin(abc), INTERN_OK);
    EXPECT_EQ(abc->caseless_twin, abc);
    EXPECT_EQ(abc->refcount, 2u); // the caller's and its own

    ASSERT_EQ(intern_caseless_twin(ABC), INTERN_OK);
    EXPECT_EQ(ABC->caseless_twin, abc);
    EXPECT_EQ(abc->refcount, 3u);
    ASSERT_EQ(intern_caseless_twin(ABC), INTERN_OK);
    EXPECT_EQ(abc->refcount, 3u);
    EXPECT_TRUE(interned_caseless_isequal(abc, ABC));

    interned_string* digits = intern_or_die(unique("12-34"));
    ASSERT_EQ(intern_caseless_twin(digits), INTERN_OK);
    EXPECT_EQ(digits->caseless_twin, digits);
    interned_unref(digits);

    // Bytes above 0x7F are compared exactly: E-acute upper and lower differ.
    interned_string* e_upper = intern_or_die(unique("\xC3\x89"));
    interned_string* e_lower = intern_or_die(unique("\xC3\xA9"));
    EXPECT_FALSE(interned_caseless_isequal(e_upper, e_lower));
    EXPECT_EQ(e_upper->caseless_twin, e_upper);
    interned_unref(e_upper);
    interned_unref(e_lower);

    // Mixed case finds the twin made by the caseless path.
    interned_string* mixed = intern_or_die(unique("Twin-aBc"));
    EXPECT_TRUE(interned_caseless_isequal(mixed, ABC));
    EXPECT_EQ(mixed->caseless_twin, abc);
    EXPECT_FALSE(interned_caseless_isequal(mixed, nullptr));
    interned_unref(mixed);

    interned_unref(ABC);
    interned_unref(abc);
}

/*
 * Twin lifecycles: releasing ABC to zero releases the one reference it held
 * on abc, and an all-lower-case string that is its own twin is destroyed when
 * its count falls back to 1 (nothing leaks either way). A twin created by the
 * caseless path alone goes with the string that holds it.
 */
TEST_F(intern_caseless_twin_test, lifecycles_release_twins)
{
    const std::int64_t before = memory_live_blocks();
    {
        interned_string* abc = intern_or_die(unique("life-abc"));
        interned_string* ABC = intern_or_die(unique("LIFE-ABC"));
        ASSERT_EQ(intern_caseless_twin(ABC), INTERN_OK);
        EXPECT_EQ(abc->refcount, 2u);
        interned_unref(ABC);
        EXPECT_EQ(abc->refcount, 1u);
        EXPECT_EQ(memory_live_blocks(), before + 1);
        interned_unref(abc);
        EXPECT_EQ(memory_live_blocks(), before);
    }
    {
        interned_string* self = intern_or_die(unique("life-self"));
        ASSERT_EQ(intern_caseless_twin(self), INTERN_OK);
        interned_ref(self);
        EXPECT_EQ(self->refcount, 3u);
        interned_unref(self);
        EXPECT_EQ(memory_live_blocks(), before + 1);
        interned_unref(self); // 2 -> 1, the self-reference: destroyed
        EXPECT_EQ(memory_live_blocks(), before);
    }
    {
        // ABC's twin exists only because ABC asked for it: the record of abc
        // (count 1 from ABC, 1 from itself once asked) goes with ABC.
        interned_string* ABC = intern_or_die(unique("LIFE-ONLY"));
        ASSERT_EQ(intern_caseless_twin(ABC), INTERN_OK);
        interned_string* twin = ABC->caseless_twin;
        ASSERT_EQ(intern_caseless_twin(twin), INTERN_OK);
        EXPECT_EQ(twin->caseless_twin, twin);
        EXPECT_EQ(twin->refcount, 2u);
        EXPECT_EQ(memory_live_blocks(), before + 2);
        interned_unref(ABC);
        EXPECT_EQ(memory_live_blocks(), before);
    }
}

/*
 * intern_substring: a part inside the string is the interned part; an offset
 * equal to the length fails with INTERN_RANGE even for zero length, as does a
 * part running past the end. A refused request allocates nothing.
 */
TEST_F(intern_substring_test, range_rule)
{
    interned_string* whole = intern_or_die(unique("sub-hello"));
    const std::size_t n = whole->length;
    const std::size_t stem = unique("").size();
    const struct {
        std::size_t offset;
        std::size_t length;
        intern_result expected;
    } cases[] = {
        { 0, n, INTERN_OK },
        { stem, 3, INTERN_OK },
        { n - 1, 1, INTERN_OK },
        { n - 1, 0, INTERN_OK },
        { n, 0, INTERN_RANGE },
        { n, 1, INTERN_RANGE },
        { n - 1, 2, INTERN_RANGE },
        { 0, n + 1, INTERN_RANGE },
        { n + 10, 0, INTERN_RANGE },
        { 1, SIZE_MAX, INTERN_RANGE },
    };
    for (const auto& c : cases) {
        interned_string* part = reinterpret_cast<interned_string*>(0x1);
        const std::uint64_t allocations = memory_allocation_count();
        EXPECT_EQ(intern_substring(whole, c.offset, c.length, &part), c.expected)
            << c.offset << "+" << c.length;
        if (c.expected == INTERN_OK) {
            interned_string* expected = nullptr;
            ASSERT_EQ(intern_string(interned_data(whole) + c.offset, c.length, &expected), INTERN_OK);
            EXPECT_EQ(part, expected);
            interned_unref(expected);
            interned_unref(part);
        } else {
            EXPECT_EQ(part, reinterpret_cast<interned_string*>(0x1));
            EXPECT_EQ(memory_allocation_count(), allocations);
        }
    }
    EXPECT_EQ(intern_substring(whole, 0, n, &whole), INTERN_OK); // may write over its own argument
    interned_unref(whole);
    interned_unref(whole);
}

/*
 * A lookup of an already-interned text, and a caseless twin that is already
 * set, allocate nothing.
 */
TEST_F(intern_string_test, known_text_allocates_nothing)
{
    const std::string text = unique("Known");
    interned_string* held = intern_or_die(text);
    ASSERT_EQ(intern_caseless_twin(held), INTERN_OK);
    const std::uint64_t allocations = memory_allocation_count();
    for (int i = 0; i < 100; ++i) {
        interned_string* again = intern_or_die(text);
        EXPECT_EQ(again, held);
        EXPECT_EQ(intern_caseless_twin(again), INTERN_OK);
        interned_unref(again);
    }
    EXPECT_EQ(memory_allocation_count(), allocations);
    interned_unref(held);
}

/*
 * Out of memory while creating a record: INTERN_NO_MEMORY, the result set to
 * none, nothing leaked, and the table still works. The same for a caseless
 * twin: the twin stays unset and the string releases cleanly.
 */
TEST_F(intern_string_test, out_of_memory_paths)
{
    const std::string text = unique("oom-record");
    const std::uint64_t complete = sweep_allocation_failures([&] {
        interned_string* s = reinterpret_cast<interned_string*>(0x1);
        const intern_result r = intern_string(text.data(), text.size(), &s);
        if (memory_fail_fired()) {
            EXPECT_EQ(r, INTERN_NO_MEMORY);
            EXPECT_EQ(s, nullptr);
        } else {
            ASSERT_EQ(r, INTERN_OK);
            interned_unref(s);
        }
    });
    EXPECT_EQ(complete, 1u); // one allocation per new text (the table already exists)

    const std::string upper = unique("OOM-TWIN");
    sweep_allocation_failures([&] {
        interned_string* s = nullptr;
        if (intern_string(upper.data(), upper.size(), &s) != INTERN_OK) {
            EXPECT_TRUE(memory_fail_fired());
            return;
        }
        const intern_result r = intern_caseless_twin(s);
        if (memory_fail_fired()) {
            EXPECT_EQ(r, INTERN_NO_MEMORY);
            EXPECT_EQ(s->caseless_twin, nullptr);
        } else {
            EXPECT_EQ(r, INTERN_OK);
            EXPECT_NE(s->caseless_twin, nullptr);
        }
        interned_unref(s);
    });
}

// Runs in a fresh process (see below): the first creation of the table
// fails at its first, then at its second allocation, and is retried by the
// next call. Returns 0 when every check holds.
int check_fresh_table_creation()
{
    auto fail = [](const char* what) {
        std::fprintf(stderr, "check failed: %s\n", what);
        return 1;
    };
    if (intern_table_created())
        return fail("table already exists in the fresh process");
    const std::int64_t before = memory_live_blocks();
    for (std::uint64_t n = 0; n < 2; ++n) {
        interned_string* untouched = reinterpret_cast<interned_string*>(0x1);
        memory_fail_at(n);
        const intern_result r = intern_string("x", 1, &untouched);
        const bool fired = memory_fail_fired();
        memory_fail_never();
        if (!fired || r != INTERN_NO_MEMORY)
            return fail("table allocation failure not reported");
        if (untouched != reinterpret_cast<interned_string*>(0x1))
            return fail("result written on table failure");
        if (intern_table_created() || memory_live_blocks() != before)
            return fail("half-built table kept");
    }
    interned_string* s = nullptr;
    if (intern_string("x", 1, &s) != INTERN_OK || !intern_table_created())
        return fail("retry did not create the table");
    interned_unref(s);
    return 0;
}

/*
 * When the very first allocation of the table fails (header, then bucket
 * array), nothing is kept and the next call creates the table. Needs a
 * process whose table does not exist yet: the "threadsafe" death-test style
 * re-executes the test binary for this one test.
 */
TEST(intern_table, creation_is_retried_after_failure)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(check_fresh_table_creation()), ::testing::ExitedWithCode(0), "");
}

/*
 * interned_handle: copying adds a reference, destruction releases it, moving
 * steals it, assignment releases the old value, out() releases before
 * receiving, release() hands the reference on.
 */
TEST_F(interned_handle_test, counts_references)
{
    interned_handle a;
    ASSERT_EQ(intern_string("intern_test/handle", 18, a.out()), INTERN_OK);
    interned_string* s = a.get();
    EXPECT_EQ(s->refcount, 1u);
    {
        interned_handle b = a;
        EXPECT_EQ(s->refcount, 2u);
        interned_handle c = std::move(b);
        EXPECT_FALSE(b);
        EXPECT_EQ(s->refcount, 2u);
        c = a; // c already held s: one reference added, one released
        EXPECT_EQ(s->refcount, 2u);
        interned_handle& alias = c;
        c = alias; // self-assignment keeps the count
        EXPECT_EQ(s->refcount, 2u);
        c = interned_handle();
        EXPECT_EQ(s->refcount, 1u);
        c = interned_handle::ref(s);
        EXPECT_EQ(s->refcount, 2u);
        ASSERT_EQ(intern_string("intern_test/handle", 18, c.out()), INTERN_OK);
        EXPECT_EQ(s->refcount, 2u);
        c.reset();
        EXPECT_EQ(s->refcount, 1u);
        EXPECT_EQ(c.get(), nullptr);
        c = a;
    }
    EXPECT_EQ(s->refcount, 1u);
    interned_handle d = interned_handle::adopt(a.release());
    EXPECT_FALSE(a);
    EXPECT_EQ(d.get(), s);
    EXPECT_EQ(s->refcount, 1u);
}

} // namespace

// Tests of XML names and namespaces: the character classes, the Name and
// NCName tests, the qualified-name split, the namespace check and the
// namespace table.

// The header under test comes first: it must compile on its own.
#include "dom/names.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "memory/memory.h"
#include "support/memory_sweep.h"

namespace {

domstring_handle plain(const std::string& text)
{
    domstring_handle h;
    EXPECT_EQ(domstring_create(text.data(), text.size(), h.out()), NO_ERR);
    return h;
}

std::string text_of(const DOMString* s)
{
    return std::string(domstring_data(s), domstring_byte_length(s));
}

/*
 * Membership of the first and last code point of a few ranges of each class,
 * and of the code points just outside them (including below the first and
 * above the last range of a table).
 */
TEST(xml_char_classes, range_ends_and_neighbours)
{
    const struct {
        dom_xml_char_class c;
        std::uint32_t code_point;
        bool member;
    } cases[] = {
        { DOM_XML_BASE_CHAR, 0x0040, false },
        { DOM_XML_BASE_CHAR, 0x0041, true },
        { DOM_XML_BASE_CHAR, 0x005A, true },
        { DOM_XML_BASE_CHAR, 0x005B, false },
        { DOM_XML_BASE_CHAR, 0x00D6, true },
        { DOM_XML_BASE_CHAR, 0x00D7, false },
        { DOM_XML_BASE_CHAR, 0x0386, true },
        { DOM_XML_BASE_CHAR, 0x0387, false },
        { DOM_XML_BASE_CHAR, 0xAC00, true },
        { DOM_XML_BASE_CHAR, 0xD7A3, true },
        { DOM_XML_BASE_CHAR, 0xABFF, false },
        { DOM_XML_BASE_CHAR, 0xD7A4, false },
        { DOM_XML_IDEOGRAPHIC, 0x3006, false },
        { DOM_XML_IDEOGRAPHIC, 0x3007, true },
        { DOM_XML_IDEOGRAPHIC, 0x3008, false },
        { DOM_XML_IDEOGRAPHIC, 0x4E00, true },
        { DOM_XML_IDEOGRAPHIC, 0x9FA5, true },
        { DOM_XML_IDEOGRAPHIC, 0x9FA6, false },
        { DOM_XML_COMBINING_CHAR, 0x02FF, false },
        { DOM_XML_COMBINING_CHAR, 0x0300, true },
        { DOM_XML_COMBINING_CHAR, 0x0345, true },
        { DOM_XML_COMBINING_CHAR, 0x0346, false },
        { DOM_XML_COMBINING_CHAR, 0x309A, true },
        { DOM_XML_COMBINING_CHAR, 0x309B, false },
        { DOM_XML_DIGIT, 0x002F, false },
        { DOM_XML_DIGIT, 0x0030, true },
        { DOM_XML_DIGIT, 0x0039, true },
        { DOM_XML_DIGIT, 0x003A, false },
        { DOM_XML_DIGIT, 0x0F29, true },
        { DOM_XML_DIGIT, 0x0F2A, false },
        { DOM_XML_EXTENDER, 0x00B6, false },
        { DOM_XML_EXTENDER, 0x00B7, true },
        { DOM_XML_EXTENDER, 0x00B8, false },
        { DOM_XML_EXTENDER, 0x30FC, true },
        { DOM_XML_EXTENDER, 0x30FE, true },
        { DOM_XML_EXTENDER, 0x30FF, false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(dom_xml_char_class_contains(c.c, c.code_point), c.member)
            << "class " << c.c << " U+" << std::hex << c.code_point;
    EXPECT_FALSE(dom_xml_char_class_contains(static_cast<dom_xml_char_class>(5), 0x41));
}

/*
 * Every range of the shared data file: both ends are members, and the code
 * points just outside are not (unless they belong to a neighbouring range).
 * Skipped when the data file is not beside the repository.
 */
TEST(xml_char_classes, agree_with_data_file)
{
    std::ifstream file(PLOTCAST_SOURCE_DIR "/../shared/xml-char-classes.txt");
    if (!file)
        GTEST_SKIP() << "xml-char-classes.txt not found";
    const std::vector<std::string> names
        = { "BaseChar", "Ideographic", "CombiningChar", "Digit", "Extender" };
    std::vector<std::vector<std::pair<std::uint32_t, std::uint32_t>>> ranges(names.size());
    int current = -1;
    std::string line;
    while (std::getline(file, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        if (line[0] == '[') {
            const std::string name = line.substr(1, line.find(']') - 1);
            current = -1;
            for (std::size_t i = 0; i < names.size(); ++i)
                if (names[i] == name)
                    current = static_cast<int>(i);
            ASSERT_GE(current, 0) << name;
            continue;
        }
        std::istringstream in(line);
        std::uint32_t low = 0, high = 0;
        in >> std::hex >> low >> high;
        ranges[current].push_back({ low, high });
    }
    const std::size_t counts[] = { 202, 3, 95, 15, 11 };
    for (std::size_t c = 0; c < names.size(); ++c) {
        ASSERT_EQ(ranges[c].size(), counts[c]) << names[c];
        const auto cls = static_cast<dom_xml_char_class>(c);
        for (std::size_t i = 0; i < ranges[c].size(); ++i) {
            const auto [low, high] = ranges[c][i];
            EXPECT_TRUE(dom_xml_char_class_contains(cls, low)) << names[c] << " " << std::hex << low;
            EXPECT_TRUE(dom_xml_char_class_contains(cls, high)) << names[c] << " " << std::hex << high;
            if (i == 0 || ranges[c][i - 1].second + 1 < low) {
                EXPECT_FALSE(dom_xml_char_class_contains(cls, low - 1))
                    << names[c] << " " << std::hex << low - 1;
            }
            if (i + 1 == ranges[c].size() || ranges[c][i + 1].first > high + 1) {
                EXPECT_FALSE(dom_xml_char_class_contains(cls, high + 1))
                    << names[c] << " " << std::hex << high + 1;
            }
        }
    }
}

/*
 * The Name and NCName tests over names that are and are not Names and
 * NCNames: ASCII punctuation at the start, the Fifth Edition start ranges
 * (U+037F, U+2070) which make Names but not NCNames, Fourth Edition letters,
 * combining characters and digits after the start, and invalid UTF-8 in any
 * position.
 */
TEST(xml_names, name_and_ncname_table)
{
    const struct {
        std::string text;
        bool name;
        bool ncname;
    } cases[] = {
        { "svg", true, true },
        { "_x", true, true },
        { "_a", true, true },
        { ":x", true, false },
        { "x-1", true, true },
        { "x.y", true, true },
        { "a:b", true, false },
        { "a\xC2\xB7"
          "b",
            true, true }, // U+00B7 middle dot inside
        { "\xC3\xA9t\xC3\xA9", true, true }, // U+00E9 is a letter
        { "a\xCC\x80", true, true }, // combining U+0300 after a letter
        { "a\xD9\xA1", true, true }, // Arabic digit U+0661 after a letter
        { "\xCD\xBFx", true, false }, // U+037F: Fifth Edition start, not a Letter
        { "\xE2\x81\xB0", true, false }, // U+2070: likewise
        { "\xE4\xB8\x80", true, true }, // U+4E00 ideographic
        { "\xCC\x80"
          "a",
            false, false }, // U+0300 cannot start
        { "1x", false, false },
        { "-x", false, false },
        { ".x", false, false },
        { "", false, false },
        { "a b", false, false },
        { "a\xC3\x97"
          "b",
            false, false }, // U+00D7 multiplication sign
        { std::string("a\0b", 3), false, false },
        { "\xC3", false, false }, // truncated at the start
        { "ab\xC3", false, false }, // truncated at the end
        { "a\x80"
          "b",
            false, false }, // stray continuation byte in the middle
        { "a\xC0\x80", false, false }, // over-long form
        { "\xFF"
          "a",
            false, false },
    };
    for (const auto& c : cases) {
        const domstring_handle s = plain(c.text);
        EXPECT_EQ(dom_is_name(s.get()), c.name) << c.text;
        EXPECT_EQ(dom_is_ncname(s.get()), c.ncname) << c.text;
        domstring_handle i;
        ASSERT_EQ(domstring_create_interned(c.text.data(), c.text.size(), i.out()), NO_ERR);
        EXPECT_EQ(dom_is_name(i.get()), c.name) << c.text;
    }
    EXPECT_FALSE(dom_is_name(nullptr));
    EXPECT_FALSE(dom_is_ncname(nullptr));
}

/*
 * The name-character classes at the edges of the Fifth Edition ranges.
 */
TEST(xml_names, name_character_ranges)
{
    const struct {
        std::uint32_t code_point;
        bool start;
        bool name;
    } cases[] = {
        { '0', false, true },
        { '-', false, true },
        { '.', false, true },
        { ':', true, true },
        { '_', true, true },
        { '/', false, false },
        { 0xB7, false, true },
        { 0xBF, false, false },
        { 0xC0, true, true },
        { 0xD7, false, false },
        { 0x2FF, true, true },
        { 0x300, false, true },
        { 0x36F, false, true },
        { 0x37D, true, true },
        { 0x37E, false, false },
        { 0x37F, true, true },
        { 0x200B, false, false },
        { 0x200C, true, true },
        { 0x203F, false, true },
        { 0x2041, false, false },
        { 0x3000, false, false },
        { 0x3001, true, true },
        { 0xD800, false, false },
        { 0xFDD0, false, false },
        { 0xFFFD, true, true },
        { 0xFFFE, false, false },
        { 0x10000, true, true },
        { 0xEFFFF, true, true },
        { 0xF0000, false, false },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(dom_is_name_start_char(c.code_point), c.start) << std::hex << c.code_point;
        EXPECT_EQ(dom_is_name_char(c.code_point), c.name) << std::hex << c.code_point;
    }
}

/*
 * The qualified-name split: no colon gives no prefix and the name itself
 * with one more reference; a leading colon gives the empty prefix; only the
 * first colon splits. Both results carry a reference for the caller.
 */
TEST(xml_names, split_qualified_names)
{
    const struct {
        std::string qname;
        bool has_prefix;
        std::string prefix;
        std::string local;
    } cases[] = {
        { "a:b", true, "a", "b" },
        { ":x", true, "", "x" },
        { "a:", true, "a", "" },
        { "a:b:c", true, "a", "b:c" },
        { "\xC3\xA9:\xE2\x82\xAC", true, "\xC3\xA9", "\xE2\x82\xAC" },
        { "svg", false, "", "svg" },
    };
    for (const auto& c : cases) {
        domstring_handle q = plain(c.qname);
        DOMString* prefix = nullptr;
        DOMString* local = nullptr;
        ASSERT_EQ(dom_namespace_split_qname(q.get(), &prefix, &local), NO_ERR) << c.qname;
        domstring_handle prefix_held = domstring_handle::adopt(prefix);
        domstring_handle local_held = domstring_handle::adopt(local);
        EXPECT_EQ(prefix != nullptr, c.has_prefix) << c.qname;
        if (c.has_prefix) {
            EXPECT_EQ(text_of(prefix), c.prefix);
            EXPECT_EQ(prefix->refcount, 1u);
        }
        EXPECT_EQ(text_of(local), c.local);
        if (!c.has_prefix) {
            EXPECT_EQ(local, q.get());
            EXPECT_EQ(q.get()->refcount, 2u);
        } else {
            EXPECT_EQ(local->refcount, 1u);
        }
    }
    DOMString* prefix = reinterpret_cast<DOMString*>(0x1);
    DOMString* local = reinterpret_cast<DOMString*>(0x1);
    EXPECT_EQ(dom_namespace_split_qname(nullptr, &prefix, &local), NAMESPACE_ERR);
    EXPECT_EQ(prefix, nullptr);
    EXPECT_EQ(local, nullptr);
}

/*
 * The split under the allocation-failure sweep: a failure gives
 * OUT_OF_MEMORY_ERR with both results null and nothing leaked.
 */
TEST(xml_names, split_out_of_memory)
{
    const domstring_handle q = plain("pre:local");
    sweep_allocation_failures([&] {
        DOMString* prefix = reinterpret_cast<DOMString*>(0x1);
        DOMString* local = reinterpret_cast<DOMString*>(0x1);
        const dom_exception code = dom_namespace_split_qname(q.get(), &prefix, &local);
        if (memory_fail_fired()) {
            EXPECT_EQ(code, OUT_OF_MEMORY_ERR);
            EXPECT_EQ(prefix, nullptr);
            EXPECT_EQ(local, nullptr);
        } else {
            ASSERT_EQ(code, NO_ERR);
            domstring_unref(prefix);
            domstring_unref(local);
        }
    });
}

/*
 * The namespace table: the two prefixes and the six namespace names as
 * plain strings in index order, entry 0 and out-of-range indexes null, and
 * the same records on every call (no reference added).
 */
TEST(xml_namespaces, table_entries)
{
    ASSERT_EQ(dom_namespace_initialise(), NO_ERR);
    EXPECT_EQ(text_of(dom_namespace_xml_prefix()), "xml");
    EXPECT_EQ(text_of(dom_namespace_xmlns_prefix()), "xmlns");
    const char* expected[] = {
        nullptr,
        "http://www.w3.org/1999/xhtml",
        "http://www.w3.org/1998/Math/MathML",
        "http://www.w3.org/2000/svg",
        "http://www.w3.org/1999/xlink",
        "http://www.w3.org/XML/1998/namespace",
        "http://www.w3.org/2000/xmlns/",
    };
    for (std::uint32_t i = 0; i < DOM_NAMESPACE_COUNT; ++i) {
        DOMString* entry = dom_namespace(static_cast<dom_namespace_index>(i));
        if (expected[i] == nullptr) {
            EXPECT_EQ(entry, nullptr);
            continue;
        }
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(text_of(entry), expected[i]);
        EXPECT_EQ(entry->form, DOMSTRING_PLAIN);
        const std::uint32_t count = entry->refcount;
        EXPECT_EQ(dom_namespace(static_cast<dom_namespace_index>(i)), entry);
        EXPECT_EQ(entry->refcount, count);
    }
    EXPECT_EQ(dom_namespace(DOM_NAMESPACE_COUNT), nullptr);
    const std::uint64_t allocations = memory_allocation_count();
    EXPECT_EQ(dom_namespace_initialise(), NO_ERR);
    EXPECT_EQ(memory_allocation_count(), allocations);
}

enum ns { NONE, EMPTY, SVG, XML, XMLNS, OTHER };

domstring_handle namespace_string(ns n)
{
    switch (n) {
    case NONE:
        return {};
    case EMPTY:
        return plain("");
    case SVG:
        return plain("http://www.w3.org/2000/svg");
    case XML:
        return plain("http://www.w3.org/XML/1998/namespace");
    case XMLNS:
        return plain("http://www.w3.org/2000/xmlns/");
    case OTHER:
        break;
    }
    return plain("urn:x-other");
}

/*
 * The namespace check of a qualified name (or none) against a namespace (or
 * none; the empty string is not none): every rule with a case on each side.
 * The names are given plain and interned.
 */
TEST(xml_namespaces, check_table)
{
    const struct {
        const char* qname; // null: no qualified name
        ns namespace_name;
        dom_exception expected;
    } cases[] = {
        { nullptr, NONE, NO_ERR },
        { nullptr, SVG, NAMESPACE_ERR },
        { nullptr, EMPTY, NAMESPACE_ERR },
        { "1x", NONE, NAMESPACE_ERR },
        { "", NONE, NAMESPACE_ERR },
        { "a b", SVG, NAMESPACE_ERR },
        { "svg", NONE, NO_ERR },
        { "svg", SVG, NO_ERR },
        { "svg", EMPTY, NO_ERR },
        { "x", XMLNS, NAMESPACE_ERR },
        { "xmlns", XMLNS, NO_ERR },
        { "xmlns", NONE, NO_ERR },
        { "xmlns", SVG, NAMESPACE_ERR },
        { ":x", NONE, NO_ERR },
        { ":x", SVG, NAMESPACE_ERR },
        { ":x", EMPTY, NAMESPACE_ERR },
        { "a:b", NONE, NAMESPACE_ERR },
        { "a:b", SVG, NO_ERR },
        { "a:b", EMPTY, NO_ERR },
        { "a:b:c", SVG, NAMESPACE_ERR },
        { "a:", SVG, NAMESPACE_ERR },
        { "a:1b", SVG, NAMESPACE_ERR },
        { "\xCD\xBF:b", SVG, NAMESPACE_ERR }, // U+037F prefix: a Name, not an NCName
        { "xml:lang", XML, NO_ERR },
        { "xml:lang", SVG, NAMESPACE_ERR },
        { "xml:lang", XMLNS, NAMESPACE_ERR },
        { "xmlns:a", XMLNS, NO_ERR },
        { "xmlns:a", SVG, NAMESPACE_ERR },
        { "a:b", XMLNS, NAMESPACE_ERR },
        { "xlink:href", OTHER, NO_ERR },
        { "a:b", XML, NO_ERR },
    };
    for (const auto& c : cases) {
        const domstring_handle n = namespace_string(c.namespace_name);
        domstring_handle q;
        if (c.qname != nullptr)
            q = plain(c.qname);
        EXPECT_EQ(dom_namespace_check(q.get(), n.get()), c.expected)
            << (c.qname ? c.qname : "(none)") << " in " << c.namespace_name;
        if (c.qname != nullptr) {
            ASSERT_EQ(domstring_create_interned(c.qname, std::strlen(c.qname), q.out()), NO_ERR);
            EXPECT_EQ(dom_namespace_check(q.get(), n.get()), c.expected) << c.qname << " interned";
        }
    }
}

// Runs in a fresh process (see below): every allocation of the first fill
// of the namespace table fails in turn; each failure leaves the table empty,
// leaks nothing, and is reported by the fill, the accessors (null) and the
// check; the next use fills it. Returns 0 when every check holds.
int check_fresh_table_fill()
{
    auto fail = [](const char* what, std::uint64_t n) {
        std::fprintf(stderr, "check failed with allocation %llu failing: %s\n",
            static_cast<unsigned long long>(n), what);
        return 1;
    };
    const domstring_handle name = plain("a:b");
    const domstring_handle svg = plain("http://www.w3.org/2000/svg");
    std::uint64_t n = 0;
    for (;; ++n) {
        const std::int64_t before = memory_live_blocks();
        memory_fail_at(n);
        const dom_exception code = dom_namespace_initialise();
        const bool fired = memory_fail_fired();
        memory_fail_never();
        if (!fired) {
            if (code != NO_ERR)
                return fail("fill failed without a failing allocation", n);
            break;
        }
        if (code != OUT_OF_MEMORY_ERR)
            return fail("fill failure not reported as OUT_OF_MEMORY_ERR", n);
        if (memory_live_blocks() != before)
            return fail("blocks leaked", n);
        // The failed fill left the table empty: the next use tries again
        // and, with allocation 0 failing, fails again the same way.
        memory_fail_at(0);
        const bool accessor_null = dom_namespace_xml_prefix() == nullptr;
        memory_fail_at(0);
        const bool ns_null = dom_namespace(DOM_NAMESPACE_SVG) == nullptr;
        memory_fail_at(0);
        const dom_exception check = dom_namespace_check(name.get(), svg.get());
        memory_fail_never();
        if (!accessor_null || !ns_null || check != OUT_OF_MEMORY_ERR)
            return fail("empty table not reported by accessors or check", n);
        if (memory_live_blocks() != before)
            return fail("blocks leaked by retries", n);
    }
    // "xml", "xmlns" and six namespace names, one block each.
    if (n != 8)
        return fail("unexpected number of allocations for the fill", n);
    if (dom_namespace_check(name.get(), svg.get()) != NO_ERR || dom_namespace(DOM_NAMESPACE_XMLNS) == nullptr)
        return fail("table not usable after the fill", n);
    return 0;
}

/*
 * The first fill of the namespace table under the allocation-failure sweep
 * (nothing leaks, the table stays empty and is refilled on the next use).
 * Needs a process whose table is still empty: the "threadsafe" death-test
 * style re-executes the test binary for this one test.
 */
TEST(xml_namespaces, fill_out_of_memory_is_retried)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(check_fresh_table_fill()), ::testing::ExitedWithCode(0), "");
}

} // namespace

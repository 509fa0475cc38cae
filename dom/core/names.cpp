// XML names and namespaces: the namespace table, the Name / NCName tests, the
// qualified-name split and the namespace check.
#include "dom/names.h"

#include <cstring>
#include <iterator>
#include <string_view>

#include "utf8/utf8.h"

namespace {

struct char_range {
    std::uint32_t low;
    std::uint32_t high;
};

#include "xml_char_classes.inc"

struct range_table {
    const char_range* ranges;
    std::uint32_t count;
};

constexpr range_table class_tables[] = {
    { base_char_ranges, std::size(base_char_ranges) },
    { ideographic_ranges, std::size(ideographic_ranges) },
    { combining_char_ranges, std::size(combining_char_ranges) },
    { digit_ranges, std::size(digit_ranges) },
    { extender_ranges, std::size(extender_ranges) },
};

static_assert(std::size(base_char_ranges) == 202 && std::size(ideographic_ranges) == 3
    && std::size(combining_char_ranges) == 95 && std::size(digit_ranges) == 15
    && std::size(extender_ranges) == 11);

// Bisection over sorted, disjoint inclusive ranges.
bool table_contains(const range_table& table, std::uint32_t c)
{
    if (table.count == 0 || c < table.ranges[0].low || c > table.ranges[table.count - 1].high)
        return false;
    std::int64_t low = 0;
    std::int64_t high = table.count - 1;
    while (low <= high) {
        const std::int64_t middle = (low + high) / 2;
        const char_range& r = table.ranges[middle];
        if (c >= r.low && c <= r.high)
            return true;
        if (c >= r.low)
            low = middle + 1;
        else
            high = middle - 1;
    }
    return false;
}

// The ranges that NameStartChar of XML 1.0 Fifth Edition shares with NameChar,
// beyond the ASCII letters, "_" and ":".
constexpr char_range fifth_edition_start_ranges[] = {
    { 0x00C0, 0x00D6 },
    { 0x00D8, 0x00F6 },
    { 0x00F8, 0x02FF },
    { 0x0370, 0x037D },
    { 0x037F, 0x1FFF },
    { 0x200C, 0x200D },
    { 0x2070, 0x218F },
    { 0x2C00, 0x2FEF },
    { 0x3001, 0xD7FF },
    { 0xF900, 0xFDCF },
    { 0xFDF0, 0xFFFD },
    { 0x10000, 0xEFFFF },
};

// NameChar adds these ranges to the start ranges.
constexpr char_range fifth_edition_name_only_ranges[] = {
    { 0x0300, 0x036F },
    { 0x203F, 0x2040 },
};

bool in_ranges(const char_range* ranges, std::size_t count, std::uint32_t c)
{
    for (std::size_t i = 0; i < count; ++i)
        if (c >= ranges[i].low && c <= ranges[i].high)
            return true;
    return false;
}

inline bool is_ascii_letter(std::uint32_t c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Decodes the characters of `text` one after another, calling `accept(c,
// first)` for each; false on a decoding failure, on an empty text or when
// `accept` refuses a character.
template <typename Accept> bool every_character(std::string_view text, Accept accept)
{
    if (text.empty())
        return false;
    std::size_t offset = 0;
    bool first = true;
    while (offset < text.size()) {
        std::uint32_t c = static_cast<unsigned char>(text[offset]);
        std::size_t length = 1;
        // A byte below 0x80 is a character of its own; only longer
        // sequences need the decoder.
        if (c >= 0x80 && utf8_to_ucs4(text.data() + offset, text.size() - offset, &c, &length) != UTF8_OK)
            return false;
        if (!accept(c, first))
            return false;
        first = false;
        offset += length;
    }
    return true;
}

bool is_name_text(std::string_view text)
{
    return every_character(text,
        [](std::uint32_t c, bool first) { return first ? dom_is_name_start_char(c) : dom_is_name_char(c); });
}

bool is_ncname_text(std::string_view text)
{
    return every_character(text, [](std::uint32_t c, bool first) {
        return first ? (dom_is_letter(c) || c == '_') : (c != ':' && dom_is_name_char(c));
    });
}

// The standard names, in the order of dom_namespace_index (entry 0 is no namespace).
constexpr std::string_view namespace_names[DOM_NAMESPACE_COUNT] = {
    {},
    "http://www.w3.org/1999/xhtml",
    "http://www.w3.org/1998/Math/MathML",
    "http://www.w3.org/2000/svg",
    "http://www.w3.org/1999/xlink",
    "http://www.w3.org/XML/1998/namespace",
    "http://www.w3.org/2000/xmlns/",
};

// The process-wide table; `xml_prefix` is null until a fill has succeeded.
// Never freed.
struct namespace_table {
    DOMString* xml_prefix;
    DOMString* xmlns_prefix;
    DOMString* namespaces[DOM_NAMESPACE_COUNT];
} table;

} // namespace

dom_exception dom_namespace_initialise()
{
    if (table.xml_prefix != nullptr)
        return NO_ERR;

    // Build into handles so that a failure part-way releases everything made
    // so far, and the table stays empty for the next use to try again.
    domstring_handle xml;
    domstring_handle xmlns;
    domstring_handle names[DOM_NAMESPACE_COUNT];
    dom_exception err = domstring_create("xml", 3, xml.out());
    if (err != NO_ERR)
        return err;
    err = domstring_create("xmlns", 5, xmlns.out());
    if (err != NO_ERR)
        return err;
    for (std::uint32_t i = DOM_NAMESPACE_HTML; i < DOM_NAMESPACE_COUNT; ++i) {
        err = domstring_create(namespace_names[i].data(), namespace_names[i].size(), names[i].out());
        if (err != NO_ERR)
            return err;
    }

    table.xmlns_prefix = xmlns.release();
    for (std::uint32_t i = DOM_NAMESPACE_HTML; i < DOM_NAMESPACE_COUNT; ++i)
        table.namespaces[i] = names[i].release();
    table.xml_prefix = xml.release();
    return NO_ERR;
}

DOMString* dom_namespace_xml_prefix()
{
    return dom_namespace_initialise() == NO_ERR ? table.xml_prefix : nullptr;
}

DOMString* dom_namespace_xmlns_prefix()
{
    return dom_namespace_initialise() == NO_ERR ? table.xmlns_prefix : nullptr;
}

DOMString* dom_namespace(dom_namespace_index index)
{
    if (index >= DOM_NAMESPACE_COUNT || dom_namespace_initialise() != NO_ERR)
        return nullptr;
    return table.namespaces[index];
}

bool dom_xml_char_class_contains(dom_xml_char_class char_class, std::uint32_t code_point)
{
    if (char_class >= std::size(class_tables))
        return false;
    return table_contains(class_tables[char_class], code_point);
}

bool dom_is_letter(std::uint32_t code_point)
{
    return table_contains(class_tables[DOM_XML_BASE_CHAR], code_point)
        || table_contains(class_tables[DOM_XML_IDEOGRAPHIC], code_point);
}

bool dom_is_name_start_char(std::uint32_t c)
{
    if (c < 0x80)
        return is_ascii_letter(c) || c == '_' || c == ':';
    return in_ranges(fifth_edition_start_ranges, std::size(fifth_edition_start_ranges), c)
        || dom_is_letter(c);
}

bool dom_is_name_char(std::uint32_t c)
{
    if (c < 0x80)
        return is_ascii_letter(c) || (c >= '0' && c <= '9') || c == '_' || c == ':' || c == '-' || c == '.';
    if (c == 0xB7)
        return true;
    return in_ranges(fifth_edition_start_ranges, std::size(fifth_edition_start_ranges), c)
        || in_ranges(fifth_edition_name_only_ranges, std::size(fifth_edition_name_only_ranges), c)
        || dom_is_letter(c) || table_contains(class_tables[DOM_XML_DIGIT], c)
        || table_contains(class_tables[DOM_XML_COMBINING_CHAR], c)
        || table_contains(class_tables[DOM_XML_EXTENDER], c);
}

bool dom_is_name(const DOMString* name)
{
    return name != nullptr && is_name_text(domstring_view(name));
}

bool dom_is_ncname(const DOMString* name)
{
    return name != nullptr && is_ncname_text(domstring_view(name));
}

dom_exception dom_namespace_split_qname(DOMString* qname, DOMString** prefix, DOMString** localname)
{
    *prefix = nullptr;
    *localname = nullptr;
    if (qname == nullptr)
        return NAMESPACE_ERR;

    // The first ":" byte is the first ":" character: in UTF-8 the byte 0x3A
    // never occurs inside a longer sequence.
    const std::string_view text = domstring_view(qname);
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos) {
        *localname = domstring_ref(qname);
        return NO_ERR;
    }

    domstring_handle before;
    domstring_handle after;
    dom_exception err = domstring_create(text.data(), colon, before.out());
    if (err != NO_ERR)
        return err;
    err = domstring_create(text.data() + colon + 1, text.size() - colon - 1, after.out());
    if (err != NO_ERR)
        return err;
    *prefix = before.release();
    *localname = after.release();
    return NO_ERR;
}

dom_exception dom_namespace_check(const DOMString* qname, const DOMString* namespace_name)
{
    const dom_exception err = dom_namespace_initialise();
    if (err != NO_ERR)
        return err;

    const DOMString* xml_namespace = table.namespaces[DOM_NAMESPACE_XML];
    const DOMString* xmlns_namespace = table.namespaces[DOM_NAMESPACE_XMLNS];
    const bool is_xmlns_namespace
        = namespace_name != nullptr && domstring_isequal(namespace_name, xmlns_namespace);

    if (qname == nullptr)
        return namespace_name != nullptr ? NAMESPACE_ERR : NO_ERR;

    const std::string_view text = domstring_view(qname);
    if (!is_name_text(text))
        return NAMESPACE_ERR;

    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos) {
        if (namespace_name == nullptr)
            return NO_ERR;
        if (text == "xmlns")
            return is_xmlns_namespace ? NO_ERR : NAMESPACE_ERR;
        return is_xmlns_namespace ? NAMESPACE_ERR : NO_ERR;
    }

    if (colon == 0)
        return namespace_name != nullptr ? NAMESPACE_ERR : NO_ERR;

    if (namespace_name == nullptr)
        return NAMESPACE_ERR;
    // The two parts are examined in place: the result is that of splitting
    // the name, without making the two strings.
    const std::string_view prefix = text.substr(0, colon);
    const std::string_view local = text.substr(colon + 1);
    if (!is_ncname_text(prefix) || !is_ncname_text(local))
        return NAMESPACE_ERR;
    if (prefix == "xml" && !domstring_isequal(namespace_name, xml_namespace))
        return NAMESPACE_ERR;
    if (prefix == "xmlns" && !is_xmlns_namespace)
        return NAMESPACE_ERR;
    if (!is_xmlns_namespace)
        return NO_ERR;
    return prefix == "xmlns" ? NO_ERR : NAMESPACE_ERR;
}

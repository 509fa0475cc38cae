// XML names and namespaces: the process-wide namespace table (the reserved
// prefixes "xml" and "xmlns" and the namespace names the library knows), the
// XML Name / NCName tests, the split of a qualified name into prefix and
// local name, and the check of a qualified name against a namespace.
//
// The table is filled on first use by any operation here; a fill that runs
// out of memory leaves it empty so that the next use tries again. Its entries
// are plain DOMStrings owned by the table and never freed; accessors hand
// them out without adding a reference.
#pragma once

#include <cstdint>

#include "dom/exceptions.h"
#include "dom/string.h"

// Index of a namespace table entry. The numbers are fixed: other parts of the
// library index the table with them (HTML element kinds use DOM_NAMESPACE_HTML).
enum dom_namespace_index : std::uint32_t {
    DOM_NAMESPACE_NULL = 0, // no namespace: the entry is null
    DOM_NAMESPACE_HTML = 1, // "http://www.w3.org/1999/xhtml"
    DOM_NAMESPACE_MATHML = 2, // "http://www.w3.org/1998/Math/MathML"
    DOM_NAMESPACE_SVG = 3, // "http://www.w3.org/2000/svg"
    DOM_NAMESPACE_XLINK = 4, // "http://www.w3.org/1999/xlink"
    DOM_NAMESPACE_XML = 5, // "http://www.w3.org/XML/1998/namespace"
    DOM_NAMESPACE_XMLNS = 6, // "http://www.w3.org/2000/xmlns/"
    DOM_NAMESPACE_COUNT = 7,
};

// Fills the namespace table if it is still empty: NO_ERR, or OUT_OF_MEMORY_ERR
// with the table left empty.
[[nodiscard]] dom_exception dom_namespace_initialise();

// The DOMString "xml" of the table (no reference added); null if the table
// cannot be filled.
DOMString* dom_namespace_xml_prefix();

// The DOMString "xmlns" of the table (no reference added); null if the table
// cannot be filled.
DOMString* dom_namespace_xmlns_prefix();

// The namespace name at `index` (no reference added); null for
// DOM_NAMESPACE_NULL, an index out of range, or a table that cannot be filled.
DOMString* dom_namespace(dom_namespace_index index);

// The character classes of XML 1.0 Fourth Edition, Appendix B.
enum dom_xml_char_class : std::uint32_t {
    DOM_XML_BASE_CHAR = 0,
    DOM_XML_IDEOGRAPHIC = 1,
    DOM_XML_COMBINING_CHAR = 2,
    DOM_XML_DIGIT = 3,
    DOM_XML_EXTENDER = 4,
};

// True when `code_point` lies in one of the ranges of `char_class`.
bool dom_xml_char_class_contains(dom_xml_char_class char_class, std::uint32_t code_point);

// True for a Fourth Edition Letter (BaseChar or Ideographic).
bool dom_is_letter(std::uint32_t code_point);

// True for an XML name character (Fifth Edition NameChar, or a Fourth Edition
// Letter, Digit, CombiningChar or Extender).
bool dom_is_name_char(std::uint32_t code_point);

// True for an XML name start character (Fifth Edition NameStartChar, or a
// Fourth Edition Letter).
bool dom_is_name_start_char(std::uint32_t code_point);

// True when `name` is an XML Name; false for null, empty or undecodable text.
bool dom_is_name(const DOMString* name);

// True when `name` is an NCName (starts with a Fourth Edition Letter or "_",
// has no ":"); false for null, empty or undecodable text.
bool dom_is_ncname(const DOMString* name);

// Splits `qname` at its first ":" into `*prefix` (null when there is no ":",
// the empty string when it starts with one) and `*localname`; both carry a
// reference for the caller. Without ":" the local name is `qname` itself.
// OUT_OF_MEMORY_ERR leaves both out-parameters null; a null `qname` is
// NAMESPACE_ERR.
[[nodiscard]] dom_exception dom_namespace_split_qname(
    DOMString* qname, DOMString** prefix, DOMString** localname);

// Checks qualified name `qname` (null allowed) against namespace `namespace_name`
// (null = no namespace; an empty string is not null): NO_ERR, NAMESPACE_ERR
// for a malformed or ill-placed name (including one that is not an XML Name),
// or OUT_OF_MEMORY_ERR when the table cannot be filled or a string not made.
[[nodiscard]] dom_exception dom_namespace_check(const DOMString* qname, const DOMString* namespace_name);

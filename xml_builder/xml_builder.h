// The XML document builder: drives an Expat parser over the bytes of an XML
// document and turns its callbacks into DOM operations on a new Document
// (elements with their attributes, text, CDATA sections, comments and the
// document type). Expat decides well-formedness; a problem while building
// the tree is reported through the message callback and leaves the tree as
// far as it got.
//
// Use: xml_builder_create (delivers the Document), any number of
// xml_builder_parse_chunk calls, xml_builder_complete, xml_builder_destroy.
// The Document outlives the builder.
#pragma once

#include <cstddef>
#include <cstdint>

class dom_document;
struct xml_builder;

// Severity of a builder message.
enum xml_builder_msg_severity : int {
    XML_MSG_ERROR = 4, // a node could not be attached, or the XML is not well-formed
    XML_MSG_CRITICAL = 5, // memory ran out or the DOM refused a node
};

// Message callback: msg(severity, context, printf-style format, arguments...).
typedef void (*xml_builder_msg)(xml_builder_msg_severity severity, void* context, const char* format, ...);

// Result of xml_builder_parse_chunk and xml_builder_complete.
enum xml_builder_code : std::uint32_t {
    XML_BUILDER_OK = 0, // the bytes were accepted
    // The XML is not well-formed (or Expat stopped); the code is this bit
    // combined with the status XML_Parse returned (so 0x10000 for an error).
    XML_BUILDER_PARSE_FAILED = 0x10000,
};

// Creates a builder with a new, empty Document, delivered in `*document` with
// one reference for the caller. `encoding` names the input encoding (null:
// let Expat detect it); `ignored` is not used. Returns null after sending a
// critical message when memory runs out or the document cannot be created
// (`*document` is then left untouched).
[[nodiscard]] xml_builder* xml_builder_create(const char* encoding, const char* ignored, xml_builder_msg msg,
    void* msg_context, dom_document** document);

// Feeds `length` bytes of the document (more may follow). XML_BUILDER_OK, or
// XML_BUILDER_PARSE_FAILED | status when Expat reports an error.
[[nodiscard]] xml_builder_code xml_builder_parse_chunk(
    xml_builder* builder, const char* bytes, std::size_t length);

// Tells the parser that the input has ended. XML_BUILDER_OK, or
// XML_BUILDER_PARSE_FAILED | status when the document is incomplete or not
// well-formed.
[[nodiscard]] xml_builder_code xml_builder_complete(xml_builder* builder);

// True once part of the document was lost because memory ran out: a node, a
// name or a value could not be made (its message was sent), or Expat itself
// ran out of memory. The tree is then incomplete even when every parse call
// returned XML_BUILDER_OK.
[[nodiscard]] bool xml_builder_out_of_memory(const xml_builder* builder);

// Frees the parser and the builder's references; the tree built so far stays
// in the document, whose caller reference is not touched. Null is ignored.
void xml_builder_destroy(xml_builder* builder);

// Test helpers for the XML document builder: a readable dump of a DOM tree
// and a driver that builds a document from bytes fed in chunks of a given
// size, recording the builder's messages.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "dom/attr.h"
#include "dom/document.h"
#include "dom/namednodemap.h"
#include "dom/node.h"
#include "dom/string.h"
#include "memory/memory.h"
#include "xml_builder/xml_builder.h"

// `text` in double quotes, with control characters as \xNN.
inline std::string quoted(const DOMString* text)
{
    std::string out = "\"";
    for (const char c : domstring_view(text)) {
        if (static_cast<unsigned char>(c) < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02x", static_cast<unsigned char>(c));
            out += escape;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// One line per node, children indented by two spaces:
//   ELEMENT <nodeName> [ns=<namespace>] [prefix=<prefix>] [local=<localName> when it differs]
//     @<localName>[{<namespace>}]=<value>   (each attribute, in map order)
//   TEXT "<data>", CDATA "<data>", COMMENT "<data>", PI <target>
//   DOCTYPE <name> public="<id>" system="<id>"
inline void dump_node(node_record* node, int indent, std::string* out)
{
    const std::string pad(static_cast<std::size_t>(indent) * 2, ' ');
    dom_node_type type = ELEMENT_NODE;
    EXPECT_EQ(node->nodeType(&type), NO_ERR);
    domstring_handle name, value, ns, prefix, local;
    EXPECT_EQ(node->nodeName(name.out()), NO_ERR);
    EXPECT_EQ(node->nodeValue(value.out()), NO_ERR);
    EXPECT_EQ(node->namespaceURI(ns.out()), NO_ERR);
    EXPECT_EQ(node->prefix(prefix.out()), NO_ERR);
    EXPECT_EQ(node->localName(local.out()), NO_ERR);
    switch (type) {
    case ELEMENT_NODE: {
        *out += pad + "ELEMENT " + std::string(domstring_view(name.get()));
        if (ns)
            *out += " ns=" + std::string(domstring_view(ns.get()));
        if (prefix)
            *out += " prefix=" + std::string(domstring_view(prefix.get()));
        if (!domstring_isequal(local.get(), name.get()))
            *out += " local=" + std::string(domstring_view(local.get()));
        *out += "\n";
        dom_namednodemap* raw_map = nullptr;
        EXPECT_EQ(node->attributes(&raw_map), NO_ERR);
        namednodemap_handle map = namednodemap_handle::adopt(raw_map);
        std::uint32_t count = 0;
        if (map) {
            EXPECT_EQ(map->length(&count), NO_ERR);
        }
        for (std::uint32_t i = 0; i < count; ++i) {
            node_handle<node_record> attr;
            EXPECT_EQ(map->item(i, attr.out()), NO_ERR);
            domstring_handle attr_local, attr_ns, attr_value;
            EXPECT_EQ(attr->localName(attr_local.out()), NO_ERR);
            EXPECT_EQ(attr->namespaceURI(attr_ns.out()), NO_ERR);
            EXPECT_EQ(static_cast<dom_attr*>(attr.get())->getValue(attr_value.out()), NO_ERR);
            *out += pad + "  @" + std::string(domstring_view(attr_local.get()));
            if (attr_ns)
                *out += "{" + std::string(domstring_view(attr_ns.get())) + "}";
            *out += "=" + quoted(attr_value.get()) + "\n";
        }
        break;
    }
    case TEXT_NODE:
        *out += pad + "TEXT " + quoted(value.get()) + "\n";
        break;
    case CDATA_SECTION_NODE:
        *out += pad + "CDATA " + quoted(value.get()) + "\n";
        break;
    case COMMENT_NODE:
        *out += pad + "COMMENT " + quoted(value.get()) + "\n";
        break;
    case PROCESSING_INSTRUCTION_NODE:
        *out += pad + "PI " + std::string(domstring_view(name.get())) + "\n";
        break;
    case DOCUMENT_TYPE_NODE: {
        dom_document_type* doctype = static_cast<dom_document_type*>(node);
        domstring_handle public_id, system_id;
        EXPECT_EQ(doctype->publicId(public_id.out()), NO_ERR);
        EXPECT_EQ(doctype->systemId(system_id.out()), NO_ERR);
        *out += pad + "DOCTYPE " + std::string(domstring_view(name.get()))
            + " public=" + quoted(public_id.get()) + " system=" + quoted(system_id.get()) + "\n";
        break;
    }
    case DOCUMENT_NODE:
        *out += pad + "DOCUMENT\n";
        break;
    default:
        *out += pad + "NODE type " + std::to_string(type) + "\n";
        break;
    }
    node_handle<node_record> child;
    EXPECT_EQ(node->firstChild(child.out()), NO_ERR);
    while (child) {
        dump_node(child.get(), indent + 1, out);
        node_handle<node_record> next;
        EXPECT_EQ(child->nextSibling(next.out()), NO_ERR);
        child = std::move(next);
    }
}

inline std::string dump_tree(node_record* node)
{
    std::string out;
    dump_node(node, 0, &out);
    return out;
}

// The messages a builder sent, formatted, each prefixed with its severity
// ("critical: ", "error: "). Recording allocates nothing, so that it can run
// inside allocation-failure sweeps; `messages()` makes strings afterwards.
struct message_log {
    static constexpr int capacity = 64;
    char texts[capacity][200] = {};
    int count = 0;
    int lost = 0; // messages beyond the capacity

    std::vector<std::string> messages() const
    {
        std::vector<std::string> out(texts, texts + count);
        if (lost != 0)
            out.push_back(std::to_string(lost) + " more");
        return out;
    }
};

inline void record_message(xml_builder_msg_severity severity, void* context, const char* format, ...)
{
    message_log* log = static_cast<message_log*>(context);
    if (log->count == message_log::capacity) {
        ++log->lost;
        return;
    }
    char* text = log->texts[log->count++];
    const int prefix = std::snprintf(text, sizeof log->texts[0], "%s",
        severity == XML_MSG_CRITICAL    ? "critical: "
            : severity == XML_MSG_ERROR ? "error: "
                                        : "?: ");
    va_list args;
    va_start(args, format);
    std::vsnprintf(text + prefix, sizeof log->texts[0] - static_cast<std::size_t>(prefix), format, args);
    va_end(args);
}

// The outcome of building one document.
struct build_result {
    bool created = false; // a builder was made
    xml_builder_code code = XML_BUILDER_OK; // first non-OK code of the parse calls, else OK
    bool out_of_memory = false; // xml_builder_out_of_memory before the destroy
    std::string tree; // dump of the document (empty without a builder)
    message_log log;
};

// Builds `bytes` fed in chunks of `chunk` bytes (0: all in one chunk), then
// completes and destroys the builder; dumps the document it delivered.
inline build_result build(std::string_view bytes, std::size_t chunk = 0)
{
    build_result result;
    dom_document* raw = nullptr;
    xml_builder* builder = xml_builder_create(nullptr, nullptr, record_message, &result.log, &raw);
    if (builder == nullptr)
        return result;
    result.created = true;
    node_handle<dom_document> document = node_handle<dom_document>::adopt(raw);
    if (chunk == 0)
        chunk = bytes.size() == 0 ? 1 : bytes.size();
    for (std::size_t at = 0; at < bytes.size() && result.code == XML_BUILDER_OK; at += chunk)
        result.code = xml_builder_parse_chunk(builder, bytes.data() + at, std::min(chunk, bytes.size() - at));
    if (result.code == XML_BUILDER_OK)
        result.code = xml_builder_complete(builder);
    result.out_of_memory = xml_builder_out_of_memory(builder);
    xml_builder_destroy(builder);
    // Inside an allocation-failure sweep: a build that did not reach the
    // failing allocation is complete, and the dump must not meet it.
    if (!memory_fail_fired())
        memory_fail_never();
    result.tree = dump_tree(document.get());
    return result;
}

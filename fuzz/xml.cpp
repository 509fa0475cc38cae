// Fuzz target: the XML document builder on arbitrary bytes, fed whole and
// fed in chunks whose sizes come from the input; both trees are then
// released.
//
// Input: a byte count n, then n chunk-size bytes, then the document. When
// both builds accept the document and neither ran out of memory, the two
// trees must be the same (compared by an iterative dump, and by the DOM's own
// isEqualNode). Every block either build made must be freed with the trees.
#include <cstdarg>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dom/attr.h"
#include "dom/document.h"
#include "dom/namednodemap.h"
#include "dom/node.h"
#include "dom/string.h"
#include "fuzz/fuzz_support.h"
#include "xml_builder/xml_builder.h"

namespace {

void ignore_message(xml_builder_msg_severity, void*, const char*, ...)
{
}

void append_string(std::string* out, const DOMString* text)
{
    out->push_back('"');
    out->append(domstring_view(text));
    out->push_back('"');
}

// One line per node in document order, depth first, without recursion: the
// walk goes down through firstChild and back up through parentNode.
std::string dump_tree(node_record* root)
{
    std::string out;
    node_handle<node_record> node = node_handle<node_record>::ref(root);
    std::size_t depth = 0;
    while (node) {
        dom_node_type type = ELEMENT_NODE;
        FUZZ_CHECK(node->nodeType(&type) == NO_ERR);
        domstring_handle name, value, ns;
        FUZZ_CHECK(node->nodeName(name.out()) == NO_ERR);
        FUZZ_CHECK(node->nodeValue(value.out()) == NO_ERR);
        FUZZ_CHECK(node->namespaceURI(ns.out()) == NO_ERR);
        out += std::to_string(depth) + " " + std::to_string(type) + " ";
        append_string(&out, name.get());
        append_string(&out, ns.get());
        append_string(&out, value.get());
        if (type == ELEMENT_NODE) {
            dom_namednodemap* raw_map = nullptr;
            FUZZ_CHECK(node->attributes(&raw_map) == NO_ERR);
            namednodemap_handle map = namednodemap_handle::adopt(raw_map);
            std::uint32_t count = 0;
            FUZZ_CHECK(map->length(&count) == NO_ERR);
            for (std::uint32_t i = 0; i < count; ++i) {
                node_handle<node_record> attr;
                FUZZ_CHECK(map->item(i, attr.out()) == NO_ERR);
                FUZZ_CHECK(attr);
                domstring_handle attr_name, attr_ns, attr_value;
                FUZZ_CHECK(attr->nodeName(attr_name.out()) == NO_ERR);
                FUZZ_CHECK(attr->namespaceURI(attr_ns.out()) == NO_ERR);
                FUZZ_CHECK(static_cast<dom_attr*>(attr.get())->getValue(attr_value.out()) == NO_ERR);
                out += " @";
                append_string(&out, attr_name.get());
                append_string(&out, attr_ns.get());
                append_string(&out, attr_value.get());
            }
        }
        out += "\n";

        node_handle<node_record> next;
        FUZZ_CHECK(node->firstChild(next.out()) == NO_ERR);
        if (next) {
            ++depth;
            node = std::move(next);
            continue;
        }
        // No children: the next sibling of this node or of the nearest
        // ancestor that has one, never climbing above the root.
        while (node && node.get() != root) {
            FUZZ_CHECK(node->nextSibling(next.out()) == NO_ERR);
            if (next)
                break;
            node_handle<node_record> parent;
            FUZZ_CHECK(node->parentNode(parent.out()) == NO_ERR);
            FUZZ_CHECK(parent);
            node = std::move(parent);
            --depth;
        }
        if (!node || node.get() == root)
            break;
        node = std::move(next);
    }
    return out;
}

struct built {
    bool accepted = false; // every parse call and the completion returned OK
    bool out_of_memory = false;
    std::string tree;
    node_handle<dom_document> document;
};

// Builds `bytes` in the chunks listed in `sizes` (repeated; 0 reads as 1),
// or in one chunk when `sizes` is empty.
built build(std::string_view bytes, std::string_view sizes)
{
    built result;
    dom_document* raw = nullptr;
    xml_builder* builder = xml_builder_create(nullptr, nullptr, ignore_message, nullptr, &raw);
    FUZZ_CHECK(builder != nullptr);
    result.document = node_handle<dom_document>::adopt(raw);

    xml_builder_code code = XML_BUILDER_OK;
    std::size_t at = 0;
    for (std::size_t turn = 0; at < bytes.size() && code == XML_BUILDER_OK; ++turn) {
        std::size_t chunk = bytes.size() - at;
        if (!sizes.empty()) {
            const auto size = static_cast<unsigned char>(sizes[turn % sizes.size()]);
            chunk = std::min<std::size_t>(chunk, size == 0 ? 1 : size);
        }
        code = xml_builder_parse_chunk(builder, bytes.data() + at, chunk);
        at += chunk;
    }
    if (code == XML_BUILDER_OK)
        code = xml_builder_complete(builder);
    result.accepted = code == XML_BUILDER_OK;
    result.out_of_memory = xml_builder_out_of_memory(builder);
    xml_builder_destroy(builder);
    result.tree = dump_tree(result.document.get());
    return result;
}

void warm_up()
{
    // The first document creates the process-wide tables (interning,
    // namespaces); their blocks stay for the life of the process.
    (void)build("<a xmlns='urn:x' xmlns:p='urn:p' p:b='c'/>", "");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool warmed = (warm_up(), true);
    (void)warmed;
    fuzz_leak_guard guard;

    fuzz_input input(data, size);
    const std::string_view sizes = input.take(input.byte() % 16);
    const std::string_view document = input.rest();

    built whole = build(document, "");
    built chunked = build(document, sizes.empty() ? std::string_view("\x01", 1) : sizes);
    if (whole.accepted && chunked.accepted && !whole.out_of_memory && !chunked.out_of_memory) {
        if (whole.tree != chunked.tree) {
            std::fprintf(stderr, "whole:\n%s\nchunked:\n%s\n", whole.tree.c_str(), chunked.tree.c_str());
            FUZZ_CHECK(whole.tree == chunked.tree);
        }
        bool equal = false;
        FUZZ_CHECK(whole.document->isEqualNode(chunked.document.get(), &equal) == NO_ERR);
        FUZZ_CHECK(equal);
    }
    // Well-formedness does not depend on where the chunks end.
    if (!whole.out_of_memory && !chunked.out_of_memory)
        FUZZ_CHECK(whole.accepted == chunked.accepted);
    return 0;
}

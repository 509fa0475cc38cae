// The XML document builder: Expat's callbacks turned into DOM operations.
//
// The parser is namespace-aware with a newline separator, so every name
// arrives as "namespace\nlocal" or as a bare local name; the prefix written in
// the document is not passed on. Names are interned, values and text stay
// plain. Expat's memory goes through the allocation layer (and its test seam).
#include "xml_builder/xml_builder.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <new>
#include <string_view>
#include <vector>

#include <expat.h>
#include <unistd.h>

#include "dom/characterdata.h"
#include "dom/document.h"
#include "dom/element.h"
#include "dom/node.h"
#include "dom/string.h"
#include "memory/memory.h"
#include "xml_builder/entity_file.h"
#include "xml_builder/messages.h"

namespace {

// External entities may include further external entities; each level is a
// nested parse on the machine stack, so the nesting is limited. An entity
// that is already being read is refused too (it would include itself forever).
constexpr unsigned max_entity_nesting = 16;

// Bytes read from an external entity file per XML_Parse call.
constexpr std::size_t entity_block_size = 1024;

// Input is fed to XML_Parse in slices of this size. Expat copies what it is
// given into a buffer of its own before parsing it; a small slice keeps that
// buffer small (and reused) instead of a second copy of the whole input.
// Expat keeps a token cut at a slice end for the next call, and the builder
// joins character data that arrives in pieces, so the tree is the same.
// (XML_Parse takes an int length, far above this.)
constexpr std::size_t max_parse_slice = std::size_t(64) << 10;

const XML_Memory_Handling_Suite memory_suite = { memory_alloc, memory_realloc, memory_free };

// Identity of an external entity file being read.
struct open_entity {
    dev_t device;
    ino_t inode;
};

// The interned names of one build, one DOMString per distinct text: every
// element and attribute of a name shares its record (names are immutable),
// so a start tag makes no string of its own for names seen before. Open
// addressing with linear probing, at most half full; the table holds one
// reference to each string.
class name_cache {
public:
    name_cache() = default;
    name_cache(const name_cache&) = delete;
    name_cache& operator=(const name_cache&) = delete;
    ~name_cache()
    {
        for (std::size_t i = 0; i < capacity_; ++i)
            domstring_unref(slots_[i]);
        memory_free(slots_);
    }

    // Stores a counted reference to the interned string of `text` in
    // `*result`; false when memory runs out (nothing is stored then).
    bool get(std::string_view text, domstring_handle* result)
    {
        const std::size_t hash = hash_of(text);
        if (capacity_ != 0) {
            for (std::size_t i = hash & (capacity_ - 1);; i = (i + 1) & (capacity_ - 1)) {
                DOMString* held = slots_[i];
                if (held == nullptr)
                    break;
                if (domstring_view(held) == text) {
                    *result = domstring_handle::ref(held);
                    return true;
                }
            }
        }
        if ((count_ + 1) * 2 > capacity_ && !grow())
            return false;
        domstring_handle made;
        if (domstring_create_interned(text.data(), text.size(), made.out()) != NO_ERR)
            return false;
        std::size_t i = hash & (capacity_ - 1);
        while (slots_[i] != nullptr)
            i = (i + 1) & (capacity_ - 1);
        slots_[i] = domstring_ref(made.get());
        ++count_;
        *result = std::move(made);
        return true;
    }

private:
    static std::size_t hash_of(std::string_view text)
    {
        std::size_t h = 14695981039346656037ull; // FNV-1a
        for (unsigned char c : text)
            h = (h ^ c) * 1099511628211ull;
        return h ^ (h >> 29);
    }

    bool grow()
    {
        const std::size_t capacity = capacity_ == 0 ? 64 : capacity_ * 2;
        auto** slots = static_cast<DOMString**>(memory_calloc(capacity, sizeof(DOMString*)));
        if (slots == nullptr)
            return false;
        for (std::size_t i = 0; i < capacity_; ++i) {
            if (DOMString* held = slots_[i]) {
                std::size_t j = hash_of(domstring_view(held)) & (capacity - 1);
                while (slots[j] != nullptr)
                    j = (j + 1) & (capacity - 1);
                slots[j] = held;
            }
        }
        memory_free(slots_);
        slots_ = slots;
        capacity_ = capacity;
        return true;
    }

    DOMString** slots_ = nullptr;
    std::size_t capacity_ = 0; // a power of two, or 0
    std::size_t count_ = 0;
};

} // namespace

struct xml_builder {
    xml_builder_msg msg = nullptr;
    void* msg_context = nullptr;
    XML_Parser parser = nullptr;
    node_handle<dom_document> document;
    // The node that receives new children: the document or the innermost
    // open element.
    node_handle<node_record> current;
    bool in_cdata = false;
    // Set once the current CDATA section has its node: later pieces of the
    // same section are appended to it.
    bool cdata_has_node = false;

    // Keeping `current` in step when a start tag builds nothing: `depth`
    // counts the open elements, `dropped` holds the depths whose start tag
    // was dropped (their end tag leaves `current` alone, their content goes
    // to `current`). When `dropped` cannot grow, `skipping` counts the open
    // elements of a dropped subtree whose content is left out.
    std::uint64_t depth = 0;
    std::vector<std::uint64_t> dropped;
    std::uint64_t skipping = 0;

    // Set when part of the document was lost because memory ran out.
    bool out_of_memory = false;

    // The external entity files being read, outermost first.
    open_entity entities[max_entity_nesting] = {};
    unsigned entity_count = 0;

    // Element, attribute and namespace names of this build.
    name_cache names;
};

namespace {

// Sends a message through the builder's callback (when it has one).
template <typename... Args>
void report(xml_builder* builder, xml_builder_msg_severity severity, const char* format, Args... args)
{
    if (builder->msg != nullptr)
        builder->msg(severity, builder->msg_context, format, args...);
}

// Notes a failed DOM operation: one that ran out of memory lost part of the
// document.
void note_failure(xml_builder* builder, dom_exception code)
{
    if (code == OUT_OF_MEMORY_ERR)
        builder->out_of_memory = true;
}

// A name from the parser: "namespace\nlocal" or a bare local name.
struct split_name {
    std::string_view namespace_name; // empty with has_namespace false: none
    std::string_view local_name;
    bool has_namespace;
};

split_name split(const XML_Char* name)
{
    const std::string_view text(name);
    const std::size_t separator = text.find('\n');
    if (separator == std::string_view::npos)
        return { {}, text, false };
    return { text.substr(0, separator), text.substr(separator + 1), true };
}

// The interned DOMString of the name `text` into `*result`; false when
// memory runs out.
bool make_interned(xml_builder* builder, std::string_view text, domstring_handle* result)
{
    return builder->names.get(text, result);
}

// Makes a plain DOMString of `text` into `*result`; false when memory runs out.
bool make_plain(std::string_view text, domstring_handle* result)
{
    return domstring_create(text.data(), text.size(), result->out()) == NO_ERR;
}

// Creates the element of a start tag with its attributes; null (after the
// message) when that fails.
node_handle<dom_element> build_element(
    xml_builder* builder, const XML_Char* name, const XML_Char** attributes)
{
    const split_name tag = split(name);
    domstring_handle namespace_name;
    if (tag.has_namespace && !make_interned(builder, tag.namespace_name, &namespace_name)) {
        builder->out_of_memory = true;
        report(builder, XML_MSG_CRITICAL, xml_builder_msg_no_memory_namespace);
        return {};
    }
    domstring_handle local_name;
    if (!make_interned(builder, tag.local_name, &local_name)) {
        builder->out_of_memory = true;
        report(builder, XML_MSG_CRITICAL, xml_builder_msg_no_memory_tag_name);
        return {};
    }

    node_handle<dom_element> element;
    const dom_exception created = tag.has_namespace
        ? builder->document->createElementNS(namespace_name.get(), local_name.get(), element.out())
        : builder->document->createElement(local_name.get(), element.out());
    if (created != NO_ERR) {
        note_failure(builder, created);
        report(builder, XML_MSG_CRITICAL, xml_builder_msg_create_element_failed,
            domstring_data(local_name.get()));
        return {};
    }
    namespace_name.reset();
    local_name.reset();

    for (const XML_Char** pair = attributes; pair[0] != nullptr; pair += 2) {
        const split_name attribute = split(pair[0]);
        domstring_handle attribute_namespace;
        if (attribute.has_namespace
            && !make_interned(builder, attribute.namespace_name, &attribute_namespace)) {
            builder->out_of_memory = true;
            report(builder, XML_MSG_CRITICAL, xml_builder_msg_no_memory_attr_namespace);
            return {};
        }
        domstring_handle attribute_name;
        if (!make_interned(builder, attribute.local_name, &attribute_name)) {
            builder->out_of_memory = true;
            report(builder, XML_MSG_CRITICAL, xml_builder_msg_no_memory_attribute_name);
            return {};
        }
        domstring_handle value;
        if (!make_plain(pair[1], &value)) {
            builder->out_of_memory = true;
            report(builder, XML_MSG_CRITICAL, xml_builder_msg_no_memory_attribute_value);
            return {};
        }
        const dom_exception set = attribute.has_namespace
            ? element->setAttributeNS(attribute_namespace.get(), attribute_name.get(), value.get())
            : element->setAttribute(attribute_name.get(), value.get());
        if (set != NO_ERR) {
            note_failure(builder, set);
            report(builder, XML_MSG_CRITICAL, xml_builder_msg_no_memory_setting_attribute);
            return {};
        }
    }
    return element;
}

// Records that the start tag at the current depth built nothing.
void drop_start_tag(xml_builder* builder)
{
    try {
        builder->dropped.push_back(builder->depth);
    } catch (const std::bad_alloc&) {
        builder->out_of_memory = true;
        // Cannot remember the depth: leave the element's content out instead,
        // which needs no memory (the end tag ends the skipping).
        --builder->depth;
        builder->skipping = 1;
    }
}

void XMLCALL start_element(void* user_data, const XML_Char* name, const XML_Char** attributes)
{
    xml_builder* builder = static_cast<xml_builder*>(user_data);
    if (builder->skipping != 0) {
        ++builder->skipping;
        return;
    }
    ++builder->depth;
    node_handle<dom_element> element = build_element(builder, name, attributes);
    if (!element) {
        drop_start_tag(builder);
        return;
    }
    node_handle<node_record> appended;
    if (const dom_exception code = builder->current->appendChild(element.get(), appended.out());
        code != NO_ERR) {
        note_failure(builder, code);
        element.reset();
        report(builder, XML_MSG_CRITICAL, xml_builder_msg_no_memory_appending_child);
        drop_start_tag(builder);
        return;
    }
    // The element's creation reference becomes the builder's reference.
    builder->current = node_handle<node_record>::adopt(element.release());
}

void XMLCALL end_element(void* user_data, const XML_Char* name)
{
    (void)name;
    xml_builder* builder = static_cast<xml_builder*>(user_data);
    if (builder->skipping != 0) {
        --builder->skipping;
        return;
    }
    if (!builder->dropped.empty() && builder->dropped.back() == builder->depth) {
        builder->dropped.pop_back();
        --builder->depth;
        return;
    }
    --builder->depth;
    node_handle<node_record> parent;
    if (const dom_exception code = builder->current->parentNode(parent.out()); code != NO_ERR) {
        note_failure(builder, code);
        report(builder, XML_MSG_CRITICAL, xml_builder_msg_no_parent);
        return;
    }
    // Only the document has no parent, and it is never closed by an end tag.
    if (parent)
        builder->current = std::move(parent);
}

void XMLCALL start_cdata(void* user_data)
{
    xml_builder* builder = static_cast<xml_builder*>(user_data);
    builder->in_cdata = true;
    builder->cdata_has_node = false;
}

void XMLCALL end_cdata(void* user_data)
{
    xml_builder* builder = static_cast<xml_builder*>(user_data);
    builder->in_cdata = false;
    builder->cdata_has_node = false;
}

void XMLCALL character_data(void* user_data, const XML_Char* bytes, int length)
{
    xml_builder* builder = static_cast<xml_builder*>(user_data);
    if (builder->skipping != 0)
        return;
    domstring_handle data;
    if (domstring_create(bytes, static_cast<std::size_t>(length), data.out()) != NO_ERR) {
        builder->out_of_memory = true;
        report(builder, XML_MSG_CRITICAL, xml_builder_msg_no_memory_cdata_contents);
        return;
    }

    node_handle<node_record> last;
    dom_node_type type = ELEMENT_NODE;
    dom_exception code = builder->current->lastChild(last.out());
    if (code == NO_ERR && last)
        code = last->nodeType(&type);
    if (code != NO_ERR) {
        note_failure(builder, code);
        report(builder, XML_MSG_CRITICAL, xml_builder_msg_no_memory_cdata);
        return;
    }
    // Consecutive character data grows one Text node; the pieces of one CDATA
    // section (Expat splits it at line ends and buffer boundaries) grow its
    // one CDATASection node, so the tree does not depend on how the bytes
    // were chunked.
    const bool continues
        = builder->in_cdata ? builder->cdata_has_node && type == CDATA_SECTION_NODE : type == TEXT_NODE;
    if (last && continues) {
        if ((code = static_cast<dom_text*>(last.get())->appendData(data.get())) != NO_ERR) {
            note_failure(builder, code);
            report(builder, XML_MSG_CRITICAL, xml_builder_msg_no_memory_cdata);
        }
        return;
    }
    last.reset();

    node_handle<node_record> node;
    dom_exception created;
    if (builder->in_cdata) {
        dom_cdata_section* section = nullptr;
        created = builder->document->createCDATASection(data.get(), &section);
        node = node_handle<node_record>::adopt(section);
    } else {
        dom_text* text = nullptr;
        created = builder->document->createTextNode(data.get(), &text);
        node = node_handle<node_record>::adopt(text);
    }
    if (created != NO_ERR) {
        note_failure(builder, created);
        report(builder, XML_MSG_CRITICAL, xml_builder_msg_no_memory_cdata);
        return;
    }
    data.reset();
    node_handle<node_record> appended;
    if ((code = builder->current->appendChild(node.get(), appended.out())) != NO_ERR) {
        note_failure(builder, code);
        report(builder, XML_MSG_ERROR, xml_builder_msg_attach_cdata_failed);
        return;
    }
    if (builder->in_cdata)
        builder->cdata_has_node = true;
}

void XMLCALL comment(void* user_data, const XML_Char* text)
{
    xml_builder* builder = static_cast<xml_builder*>(user_data);
    if (builder->skipping != 0)
        return;
    domstring_handle data;
    if (!make_plain(text, &data)) {
        builder->out_of_memory = true;
        report(builder, XML_MSG_CRITICAL, xml_builder_msg_no_memory_comment_data);
        return;
    }
    dom_comment* created = nullptr;
    if (const dom_exception code = builder->document->createComment(data.get(), &created); code != NO_ERR) {
        note_failure(builder, code);
        report(builder, XML_MSG_CRITICAL, xml_builder_msg_no_memory_comment_node);
        return;
    }
    node_handle<node_record> node = node_handle<node_record>::adopt(created);
    data.reset();
    node_handle<node_record> appended;
    if (const dom_exception code = builder->current->appendChild(node.get(), appended.out());
        code != NO_ERR) {
        note_failure(builder, code);
        report(builder, XML_MSG_CRITICAL, xml_builder_msg_attach_comment_failed);
    }
}

void XMLCALL start_doctype(void* user_data, const XML_Char* name, const XML_Char* system_id,
    const XML_Char* public_id, int has_internal_subset)
{
    (void)has_internal_subset;
    xml_builder* builder = static_cast<xml_builder*>(user_data);
    dom_document_type* created = nullptr;
    if (const dom_exception code = createDocumentType(
            name, public_id != nullptr ? public_id : "", system_id != nullptr ? system_id : "", &created);
        code != NO_ERR) {
        note_failure(builder, code);
        report(builder, XML_MSG_CRITICAL, xml_builder_msg_create_doctype_failed);
        return;
    }
    node_handle<node_record> doctype = node_handle<node_record>::adopt(created);
    // The document type goes to the document itself, wherever `current` is.
    node_handle<node_record> appended;
    if (const dom_exception code = builder->document->appendChild(doctype.get(), appended.out());
        code != NO_ERR) {
        note_failure(builder, code);
        report(builder, XML_MSG_CRITICAL, xml_builder_msg_attach_doctype_failed);
    }
}

// Drops what has no handler of its own (processing instructions, the XML
// declaration, markup declarations); internal entities still expand.
void XMLCALL default_handler(void* user_data, const XML_Char* text, int length)
{
    (void)user_data;
    (void)text;
    (void)length;
}

// Where the tree stood when an external entity began: the entity's content
// is restored to balance afterwards even when its parse stopped half-way.
struct tree_position {
    node_handle<node_record> current;
    std::uint64_t depth;
    std::size_t dropped;
    std::uint64_t skipping;
    bool in_cdata;
};

// Parses the open entity file `fd` with a child parser of `parser`; returns
// the child's final status and error.
XML_Status parse_entity_file(XML_Parser parser, const XML_Char* context, int fd, XML_Error* error)
{
    XML_Parser child = XML_ExternalEntityParserCreate(parser, context, nullptr);
    if (child == nullptr) {
        *error = XML_ERROR_NO_MEMORY;
        return XML_STATUS_ERROR;
    }
    XML_Status status = XML_STATUS_OK;
    char block[entity_block_size];
    for (;;) {
        const ssize_t got = read(fd, block, sizeof block);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        status = XML_Parse(child, block, static_cast<int>(got), XML_FALSE);
        if (status != XML_STATUS_OK)
            break;
    }
    if (status == XML_STATUS_OK)
        status = XML_Parse(child, block, 0, XML_TRUE);
    *error = status == XML_STATUS_OK ? XML_ERROR_NONE : XML_GetErrorCode(child);
    XML_ParserFree(child);
    return status;
}

int XMLCALL external_entity_ref(XML_Parser parser, const XML_Char* context, const XML_Char* base,
    const XML_Char* system_id, const XML_Char* public_id)
{
    (void)base;
    (void)public_id;
    xml_builder* builder = static_cast<xml_builder*>(XML_GetUserData(parser));
    if (system_id == nullptr || builder->entity_count == max_entity_nesting)
        return XML_STATUS_OK;
    const xml_builder_entity_file file = xml_builder_open_entity_file(system_id);
    if (file.fd < 0)
        return XML_STATUS_OK;
    for (unsigned i = 0; i < builder->entity_count; ++i) {
        if (builder->entities[i].device == file.device && builder->entities[i].inode == file.inode) {
            close(file.fd);
            return XML_STATUS_OK;
        }
    }
    builder->entities[builder->entity_count++] = { file.device, file.inode };

    tree_position saved { builder->current, builder->depth, builder->dropped.size(), builder->skipping,
        builder->in_cdata };
    XML_Error error = XML_ERROR_NONE;
    parse_entity_file(parser, context, file.fd, &error);
    close(file.fd);
    --builder->entity_count;

    // A well-formed entity leaves the position as it found it; one whose parse
    // stopped part-way must not leave its open elements open.
    builder->current = std::move(saved.current);
    builder->depth = saved.depth;
    builder->dropped.resize(saved.dropped);
    builder->skipping = saved.skipping;
    builder->in_cdata = saved.in_cdata;

    // Errors inside an external entity are ignored, except the amplification
    // limit (a document that trips it fails as a whole); content lost for
    // lack of memory is remembered.
    if (error == XML_ERROR_NO_MEMORY)
        builder->out_of_memory = true;
    return error == XML_ERROR_AMPLIFICATION_LIMIT_BREACH ? XML_STATUS_ERROR : XML_STATUS_OK;
}

// Feeds `length` bytes to the parser in slices that fit its int length.
xml_builder_code parse(xml_builder* builder, const char* bytes, std::size_t length, bool final)
{
    XML_Status status = XML_STATUS_OK;
    do {
        const std::size_t slice = length < max_parse_slice ? length : max_parse_slice;
        const bool last = slice == length;
        status = XML_Parse(
            builder->parser, bytes, static_cast<int>(slice), last && final ? XML_TRUE : XML_FALSE);
        bytes += slice;
        length -= slice;
    } while (status == XML_STATUS_OK && length != 0);
    if (status != XML_STATUS_OK) {
        if (XML_GetErrorCode(builder->parser) == XML_ERROR_NO_MEMORY)
            builder->out_of_memory = true;
        report(builder, XML_MSG_ERROR, xml_builder_msg_parse_failed, static_cast<int>(status));
        return static_cast<xml_builder_code>(XML_BUILDER_PARSE_FAILED | static_cast<std::uint32_t>(status));
    }
    return XML_BUILDER_OK;
}

} // namespace

xml_builder* xml_builder_create(const char* encoding, const char* ignored, xml_builder_msg msg,
    void* msg_context, dom_document** document)
{
    (void)ignored;
    xml_builder* builder = new (std::nothrow) xml_builder;
    if (builder == nullptr) {
        if (msg != nullptr)
            msg(XML_MSG_CRITICAL, msg_context, xml_builder_msg_no_memory_parser);
        return nullptr;
    }
    builder->msg = msg;
    builder->msg_context = msg_context;
    builder->parser = XML_ParserCreate_MM(encoding, &memory_suite, "\n");
    if (builder->parser == nullptr) {
        delete builder;
        if (msg != nullptr)
            msg(XML_MSG_CRITICAL, msg_context, xml_builder_msg_no_memory_parser);
        return nullptr;
    }

    dom_document* created = nullptr;
    if (createDocument(DOM_IMPLEMENTATION_XML, nullptr, nullptr, nullptr, nullptr, nullptr, &created)
        != NO_ERR) {
        report(builder, XML_MSG_CRITICAL, xml_builder_msg_create_document_failed);
        XML_ParserFree(builder->parser);
        delete builder;
        return nullptr;
    }
    *document = created;
    builder->document = node_handle<dom_document>::ref(created);
    // A parsed tree is many small nodes made in one go: they come from the
    // document's node pool. Without one (no memory for it) each node is
    // allocated on its own, which builds the same tree.
    (void)created->use_node_pool();

    XML_SetUserData(builder->parser, builder);
    XML_SetElementHandler(builder->parser, start_element, end_element);
    XML_SetCdataSectionHandler(builder->parser, start_cdata, end_cdata);
    XML_SetCharacterDataHandler(builder->parser, character_data);
    XML_SetParamEntityParsing(builder->parser, XML_PARAM_ENTITY_PARSING_ALWAYS);
    XML_SetExternalEntityRefHandler(builder->parser, external_entity_ref);
    XML_SetCommentHandler(builder->parser, comment);
    XML_SetStartDoctypeDeclHandler(builder->parser, start_doctype);
    XML_SetDefaultHandlerExpand(builder->parser, default_handler);

    builder->current = node_handle<node_record>::ref(created);
    builder->in_cdata = false;
    return builder;
}

xml_builder_code xml_builder_parse_chunk(xml_builder* builder, const char* bytes, std::size_t length)
{
    return parse(builder, bytes, length, false);
}

xml_builder_code xml_builder_complete(xml_builder* builder)
{
    return parse(builder, "", 0, true);
}

void xml_builder_destroy(xml_builder* builder)
{
    if (builder == nullptr)
        return;
    XML_ParserFree(builder->parser);
    builder->current.reset();
    builder->document.reset();
    delete builder;
}

bool xml_builder_out_of_memory(const xml_builder* builder)
{
    return builder->out_of_memory;
}

// Text and CDATASection: splitText, wholeText and replaceWholeText over
// logically adjacent text, and the two kinds' factories and copies.
#include <cstring>
#include <utility>

#include "dom/characterdata.h"
#include "dom/core/node_factory.h"
#include "dom/core/node_internal.h"
#include "dom/document.h"

namespace {

// Nodes that end a walk over logically adjacent text.
bool ends_walk(const node_record* node)
{
    return node->type == ELEMENT_NODE || node->type == COMMENT_NODE
        || node->type == PROCESSING_INSTRUCTION_NODE;
}

// The node after `node` in document order below `boundary`, entering its
// children when `enter` is set; null when the walk would leave `boundary`.
node_record* step_forward(const node_record* boundary, node_record* node, bool enter)
{
    if (enter && node->first_child != nullptr)
        return node->first_child;
    while (node != boundary) {
        if (node->next != nullptr)
            return node->next;
        node = node->parent;
    }
    return nullptr;
}

// The mirror of step_forward, in reverse document order.
node_record* step_backward(const node_record* boundary, node_record* node, bool enter)
{
    if (enter && node->last_child != nullptr)
        return node->last_child;
    while (node != boundary) {
        if (node->previous != nullptr)
            return node->previous;
        node = node->parent;
    }
    return nullptr;
}

// The walk over the logically adjacent nodes of a Text node in one
// direction, starting next to `origin` (never leaving `origin`'s parent):
// Elements, Comments and ProcessingInstructions end it, Text nodes are
// reported, other nodes (CDATASection, EntityReference) are entered when
// they have children and passed over otherwise. `next()` yields the next
// Text node, or null at the end.
class adjacent_text {
public:
    adjacent_text(node_record* origin, bool forward)
        : boundary_(origin->parent)
        , forward_(forward)
        , node_(step(origin, false))
    {
    }

    node_record* next()
    {
        while (node_ != nullptr && !ends_walk(node_)) {
            node_record* here = node_;
            const bool text = here->type == TEXT_NODE;
            node_ = step(here, !text);
            if (text)
                return here;
        }
        node_ = nullptr;
        return nullptr;
    }

private:
    node_record* step(node_record* node, bool enter) const
    {
        return forward_ ? step_forward(boundary_, node, enter) : step_backward(boundary_, node, enter);
    }

    const node_record* boundary_;
    bool forward_;
    node_record* node_;
};

} // namespace

// wholeText joins the backward parts (in document order), this node's own
// data and the forward parts. A single part is handed out as it is; several
// are joined in one allocation: the backward walk meets its parts in reverse
// order, so they are written from their end of the buffer towards its start.
dom_exception dom_text::wholeText(DOMString** result)
{
    *result = nullptr;
    if (parent == nullptr) {
        *result = domstring_ref(value);
        return NO_ERR;
    }
    if (parent->type == ENTITY_NODE)
        return NOT_SUPPORTED_ERR;

    std::size_t before_total = 0;
    std::size_t after_total = 0;
    std::size_t parts = 0;
    DOMString* single = nullptr;
    auto count = [&](DOMString* data, std::size_t* total) {
        if (data == nullptr)
            return;
        *total += domstring_byte_length(data);
        ++parts;
        single = data;
    };
    {
        adjacent_text backward(this, false);
        while (node_record* text = backward.next())
            count(text->value, &before_total);
        adjacent_text forward(this, true);
        while (node_record* text = forward.next())
            count(text->value, &after_total);
    }
    std::size_t own_total = 0;
    count(value, &own_total);
    if (parts <= 1) {
        *result = domstring_ref(single);
        return NO_ERR;
    }
    if (before_total > domstring_max_length || after_total > domstring_max_length - before_total
        || own_total > domstring_max_length - before_total - after_total)
        return OUT_OF_MEMORY_ERR;

    const std::size_t total = before_total + own_total + after_total;
    DOMString* joined = nullptr;
    const dom_exception code = domstring_create_sized(total, total + 1, &joined);
    if (code != NO_ERR)
        return code;
    char* bytes = domstring_plain_bytes(joined);
    auto put = [](char* at, const DOMString* data) {
        const std::size_t length = domstring_byte_length(data);
        if (length != 0)
            std::memcpy(at, domstring_data(data), length);
        return length;
    };
    std::size_t end = before_total;
    adjacent_text backward(this, false);
    while (node_record* text = backward.next()) {
        if (text->value != nullptr) {
            end -= domstring_byte_length(text->value);
            put(bytes + end, text->value);
        }
    }
    std::size_t at = before_total;
    if (value != nullptr)
        at += put(bytes + at, value);
    adjacent_text forward(this, true);
    while (node_record* text = forward.next())
        if (text->value != nullptr)
            at += put(bytes + at, text->value);
    *result = joined;
    return NO_ERR;
}

// Removes every logically adjacent Text node (through its parent's
// removeChild, with its events), then sets this node's data. The walk
// reads the next node before each removal and holds it meanwhile.
dom_exception dom_text::replaceWholeText(DOMString* content, dom_text** result)
{
    if (parent != nullptr) {
        if (parent->type == ENTITY_NODE)
            return NOT_SUPPORTED_ERR;
        for (bool forward : { false, true }) {
            adjacent_text walk(this, forward);
            node_handle<node_record> text = node_handle<node_record>::ref(walk.next());
            while (text) {
                node_handle<node_record> following = node_handle<node_record>::ref(walk.next());
                if (text->parent != nullptr) {
                    node_handle<node_record> removed;
                    const dom_exception code = text->parent->removeChild(text.get(), removed.out());
                    if (code != NO_ERR)
                        return code;
                }
                text = std::move(following);
            }
        }
    }
    const dom_exception code = setData(content);
    if (code != NO_ERR)
        return code;
    *result = node_ref(this);
    return NO_ERR;
}

dom_exception dom_text::splitText(std::int32_t offset, dom_text** result)
{
    if (node_is_readonly(this))
        return NO_MODIFICATION_ALLOWED_ERR;
    std::uint32_t data_length = 0;
    dom_exception code = length(&data_length);
    if (code != NO_ERR)
        return code;
    if (offset < 0 || static_cast<std::uint32_t>(offset) > data_length)
        return INDEX_SIZE_ERR;
    const auto tail_count = static_cast<std::int32_t>(data_length - static_cast<std::uint32_t>(offset));

    domstring_handle tail;
    code = substringData(offset, tail_count, tail.out());
    if (code != NO_ERR)
        return code;
    node_handle<dom_text> fresh;
    code = create_same_kind(name, tail.get(), fresh.out());
    if (code != NO_ERR)
        return code;
    code = deleteData(offset, tail_count);
    if (code != NO_ERR && tail_count != 0) {
        // DOMCharacterDataModified failed: nothing changed. A failure of the
        // DOMSubtreeModified after it comes with the tail already cut off;
        // the new node still takes its place, so no text is lost.
        std::uint32_t now = 0;
        if (length(&now) != NO_ERR || now == data_length)
            return code;
    }
    if (parent != nullptr) {
        node_handle<node_record> inserted;
        const dom_exception inserting = parent->insertBefore(fresh.get(), next, inserted.out());
        if (code == NO_ERR)
            code = inserting;
    }
    if (code != NO_ERR)
        return code;
    *result = fresh.release();
    return NO_ERR;
}

dom_exception dom_text::isElementContentWhitespace(bool* result)
{
    *result = content_whitespace_flag;
    return NO_ERR;
}

// --- Factories and copies -------------------------------------------------------

dom_exception dom_text::create(
    dom_document* document, DOMString* node_name, DOMString* data, dom_text** result)
{
    return node_factory::create(document != nullptr ? document->node_pool_ : nullptr, document, TEXT_NODE,
        node_name, data, nullptr, nullptr, result);
}

dom_exception dom_text::create_same_kind(DOMString* node_name, DOMString* data, dom_text** result)
{
    return dom_text::create(owner, node_name, data, result);
}

dom_exception dom_text::copy(node_record** result)
{
    dom_text* node = nullptr;
    const dom_exception code = node_factory::copy(*this, &node);
    if (code != NO_ERR)
        return code;
    node->content_whitespace_flag = content_whitespace_flag;
    *result = node;
    return NO_ERR;
}

dom_exception dom_cdata_section::create(
    dom_document* document, DOMString* node_name, DOMString* data, dom_cdata_section** result)
{
    return node_factory::create(document != nullptr ? document->node_pool_ : nullptr, document,
        CDATA_SECTION_NODE, node_name, data, nullptr, nullptr, result);
}

dom_exception dom_cdata_section::create_same_kind(DOMString* node_name, DOMString* data, dom_text** result)
{
    dom_cdata_section* node = nullptr;
    const dom_exception code = dom_cdata_section::create(owner, node_name, data, &node);
    if (code == NO_ERR)
        *result = node;
    return code;
}

dom_exception dom_cdata_section::copy(node_record** result)
{
    dom_cdata_section* node = nullptr;
    const dom_exception code = node_factory::copy(*this, &node);
    if (code != NO_ERR)
        return code;
    node->content_whitespace_flag = content_whitespace_flag;
    *result = node;
    return NO_ERR;
}

// CharacterData: the data operations shared by Text, CDATASection and
// Comment, with offsets and counts in characters.
#include "dom/characterdata.h"

#include <cstring>
#include <utility>

#include "dom/core/node_internal.h"
#include "dom/document.h"
#include "dom/events/mutation_events.h"
#include "memory/memory.h"

namespace {

inline const DOMString* or_empty(const DOMString* string)
{
    return string != nullptr ? string : &domstring_empty;
}

// Checks an offset (and a count, when one is taken) against `length` and
// yields the end of the range: INDEX_SIZE_ERR for a negative offset or
// count, or an offset beyond the length.
dom_exception check_range(std::int32_t offset, std::int32_t count, std::uint32_t length, std::uint32_t* end)
{
    if (offset < 0 || count < 0)
        return INDEX_SIZE_ERR;
    if (static_cast<std::uint32_t>(offset) > length)
        return INDEX_SIZE_ERR;
    const std::uint64_t limit = static_cast<std::uint64_t>(offset) + static_cast<std::uint64_t>(count);
    *end = limit < length ? static_cast<std::uint32_t>(limit) : length;
    return NO_ERR;
}

} // namespace

void dom_characterdata::store_data(DOMString* new_data) noexcept
{
    DOMString* old = value;
    value = new_data;
    grown_value_ = nullptr;
    grown_capacity_ = 0;
    domstring_unref(old);
    document_note_change(owner);
}

dom_exception dom_characterdata::change_data(DOMString* new_data)
{
    domstring_handle fresh = domstring_handle::adopt(new_data);
    // A listener of the change may take this node out of its tree and drop
    // it; the reference keeps it alive until the change is stored.
    node_handle<node_record> hold = node_handle<node_record>::ref(this);
    bool ok = true;
    dom_exception code = fire_text_changed(owner, this, value, fresh.get(), &ok);
    if (code != NO_ERR)
        return code;
    store_data(fresh.release());
    return fire_subtree_changed(owner, parent, &ok);
}

dom_exception dom_characterdata::data(DOMString** result)
{
    *result = domstring_ref(value);
    return NO_ERR;
}

dom_exception dom_characterdata::setData(DOMString* new_data)
{
    if (node_is_readonly(this))
        return NO_MODIFICATION_ALLOWED_ERR;
    return change_data(domstring_ref(new_data));
}

dom_exception dom_characterdata::length(std::uint32_t* result)
{
    *result = value != nullptr ? domstring_length(value) : 0;
    return NO_ERR;
}

dom_exception dom_characterdata::substringData(std::int32_t offset, std::int32_t count, DOMString** result)
{
    std::uint32_t end = 0;
    const dom_exception code
        = check_range(offset, count, value != nullptr ? domstring_length(value) : 0, &end);
    if (code != NO_ERR)
        return code;
    return domstring_substr(value, static_cast<std::uint32_t>(offset), end, result);
}

// appendData is called once per piece of character data the XML builder
// receives, so a long text arrives in many pieces. Copying the whole data
// each time would make building it quadratic. While nobody can observe the
// change (no listener, no default-action lookup) and this node holds the
// only reference to a plain string, the data grows in place inside a byte
// block with spare capacity, doubling as needed: nothing outside this node
// can see the string change. Otherwise the new data is built as a new
// string and the change goes through the events as usual.
bool dom_characterdata::append_in_place(const DOMString* arg, dom_exception* code)
{
    DOMString* data_string = value;
    if (data_string == nullptr || data_string->refcount != 1 || data_string->form != DOMSTRING_PLAIN
        || data_string == arg)
        return false;
    const std::size_t old_length = data_string->payload.plain.length;
    const std::size_t add_length = domstring_byte_length(arg);
    if (add_length > domstring_max_length - old_length) {
        *code = OUT_OF_MEMORY_ERR;
        return true;
    }
    const std::size_t new_length = old_length + add_length;
    // A plain string this node did not grow holds exactly length + 1 bytes.
    std::size_t capacity = data_string == grown_value_ ? grown_capacity_ : old_length + 1;
    char* bytes = data_string->payload.plain.bytes;
    if (new_length + 1 > capacity) {
        std::size_t wanted = capacity * 2;
        if (wanted < new_length + 1)
            wanted = new_length + 1;
        if (wanted < 64)
            wanted = 64;
        if (wanted > domstring_max_length + 1)
            wanted = domstring_max_length + 1;
        // Bytes behind the record move to a block of their own; the record's
        // block keeps its (now unused) room until the string goes.
        const bool inline_bytes = domstring_bytes_inline(data_string);
        auto* grown = static_cast<char*>(inline_bytes ? memory_alloc(wanted) : memory_realloc(bytes, wanted));
        if (grown == nullptr) {
            *code = OUT_OF_MEMORY_ERR;
            return true;
        }
        if (inline_bytes)
            std::memcpy(grown, bytes, old_length);
        bytes = grown;
        capacity = wanted;
        data_string->payload.plain.bytes = bytes;
    }
    if (add_length != 0)
        std::memcpy(bytes + old_length, domstring_data(arg), add_length);
    bytes[new_length] = '\0';
    data_string->payload.plain.length = static_cast<std::uint32_t>(new_length);
    grown_value_ = data_string;
    grown_capacity_ = static_cast<std::uint32_t>(capacity);
    document_note_change(owner);
    *code = NO_ERR;
    return true;
}

dom_exception dom_characterdata::appendData(DOMString* arg)
{
    if (node_is_readonly(this))
        return NO_MODIFICATION_ALLOWED_ERR;
    if (!mutation_events_observed(owner) && listeners.ring == nullptr) {
        dom_exception code = NO_ERR;
        if (append_in_place(or_empty(arg), &code)) {
            if (code != NO_ERR)
                return code;
            bool ok = true;
            return fire_subtree_changed(owner, parent, &ok);
        }
    }
    DOMString* joined = nullptr;
    const dom_exception code = domstring_concat(or_empty(value), or_empty(arg), &joined);
    if (code != NO_ERR)
        return code;
    return change_data(joined);
}

dom_exception dom_characterdata::insertData(std::int32_t offset, DOMString* arg)
{
    if (node_is_readonly(this))
        return NO_MODIFICATION_ALLOWED_ERR;
    std::uint32_t end = 0;
    dom_exception code = check_range(offset, 0, value != nullptr ? domstring_length(value) : 0, &end);
    if (code != NO_ERR)
        return code;
    DOMString* inserted = nullptr;
    code = domstring_insert(value, arg, static_cast<std::uint32_t>(offset), &inserted);
    if (code != NO_ERR)
        return code;
    return change_data(inserted);
}

dom_exception dom_characterdata::deleteData(std::int32_t offset, std::int32_t count)
{
    if (node_is_readonly(this))
        return NO_MODIFICATION_ALLOWED_ERR;
    std::uint32_t end = 0;
    dom_exception code = check_range(offset, count, value != nullptr ? domstring_length(value) : 0, &end);
    if (code != NO_ERR)
        return code;
    const DOMString* empty = owner != nullptr ? owner->empty_name : nullptr;
    DOMString* shortened = nullptr;
    code = domstring_replace(value, or_empty(empty), static_cast<std::uint32_t>(offset), end, &shortened);
    if (code != NO_ERR)
        return code;
    return change_data(shortened);
}

dom_exception dom_characterdata::replaceData(std::int32_t offset, std::int32_t count, DOMString* arg)
{
    if (node_is_readonly(this))
        return NO_MODIFICATION_ALLOWED_ERR;
    std::uint32_t end = 0;
    dom_exception code = check_range(offset, count, value != nullptr ? domstring_length(value) : 0, &end);
    if (code != NO_ERR)
        return code;
    DOMString* replaced = nullptr;
    code = domstring_replace(value, or_empty(arg), static_cast<std::uint32_t>(offset), end, &replaced);
    if (code != NO_ERR)
        return code;
    return change_data(replaced);
}

// The generic setNodeValue (no events), storing through store_data so that
// the in-place capacity is forgotten with the old string.
dom_exception dom_characterdata::setNodeValue(DOMString* new_value)
{
    if (node_is_readonly(this))
        return NO_MODIFICATION_ALLOWED_ERR;
    store_data(domstring_ref(new_value));
    return NO_ERR;
}

dom_exception dom_characterdata::textContent(DOMString** result)
{
    return data(result);
}

dom_exception dom_characterdata::setTextContent(DOMString* content)
{
    return setData(content);
}

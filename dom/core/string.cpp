// DOMString: reference-counted UTF-8 text in a plain or an interned form.
#include "dom/string.h"

#include <cstring>
#include <initializer_list>
#include <limits>

#include "dom/core/node_internal.h"
#include "memory/memory.h"
#include "utf8/utf8.h"

namespace {

char empty_text[1] = "";

// The largest text a DOMString can hold: its length is stored in 32 bits.
constexpr std::size_t max_length = std::numeric_limits<std::uint32_t>::max() - 1;

inline unsigned char ascii_lower(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
}

// True when the `length` bytes at `a` and `b` are equal after folding ASCII
// 'A'..'Z' to 'a'..'z' on both sides; no other byte is folded.
bool ascii_caseless_equal(const char* a, const char* b, std::size_t length)
{
    for (std::size_t i = 0; i < length; ++i)
        if (ascii_lower(static_cast<unsigned char>(a[i])) != ascii_lower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

inline const DOMString* or_empty(const DOMString* string)
{
    return string != nullptr ? string : &domstring_empty;
}

// One piece of text of a string under construction.
struct piece {
    const char* bytes;
    std::size_t length;
};

// Creates a plain string of the pieces joined, in one allocation: the record
// with the text and its zero byte right behind it.
dom_exception make_plain(std::initializer_list<piece> pieces, DOMString** result)
{
    std::size_t total = 0;
    for (const piece& p : pieces) {
        if (p.length > max_length - total)
            return OUT_OF_MEMORY_ERR;
        total += p.length;
    }

    DOMString* string = nullptr;
    if (const dom_exception code = domstring_create_sized(total, total + 1, &string); code != NO_ERR)
        return code;
    char* bytes = string->payload.plain.bytes;
    std::size_t at = 0;
    for (const piece& p : pieces) {
        if (p.length != 0)
            std::memcpy(bytes + at, p.bytes, p.length);
        at += p.length;
    }
    *result = string;
    return NO_ERR;
}

// Steps `count` characters forward from byte offset `from` with utf8_next and
// stores the byte offset reached. False when a step would start at or beyond
// the end: the position cannot be reached. Stepping from the last character
// lands exactly on `length`, so the position just after it is reachable.
bool step_characters(
    const char* bytes, std::size_t length, std::size_t from, std::uint32_t count, std::size_t* reached)
{
    std::size_t offset = from;
    for (std::uint32_t i = 0; i < count; ++i) {
        if (utf8_next(bytes, length, offset, &offset) != UTF8_OK)
            return false;
    }
    *reached = offset;
    return true;
}

// Byte offsets of character positions `first` and `end` (end not before
// first); false when either cannot be reached.
bool byte_range(const DOMString* string, std::uint32_t first, std::uint32_t end, std::size_t* first_offset,
    std::size_t* end_offset)
{
    // An end before the first position lies in no direction the stepping
    // goes; it counts as unreachable.
    if (end < first)
        return false;
    const char* bytes = domstring_data(string);
    const std::size_t length = domstring_byte_length(string);
    return step_characters(bytes, length, 0, first, first_offset)
        && step_characters(bytes, length, *first_offset, end - first, end_offset);
}

// A plain string's bytes either follow its record in the same block (as
// created) or live in a block of their own (grown in place by the text code,
// node_internal.h); only the latter is freed separately.
void domstring_destroy(DOMString* string)
{
    if (string->form == DOMSTRING_INTERNED)
        interned_unref(string->payload.interned);
    else if (!domstring_bytes_inline(string))
        memory_free(string->payload.plain.bytes);
    memory_free(string);
}

} // namespace

const DOMString domstring_empty = { 0, DOMSTRING_PLAIN, { { empty_text, 0 } } };

dom_exception domstring_create(const char* bytes, std::size_t length, DOMString** result)
{
    if (bytes == nullptr)
        length = 0;
    return make_plain({ { bytes, length } }, result);
}

dom_exception domstring_create_interned(const char* bytes, std::size_t length, DOMString** result)
{
    if (bytes == nullptr)
        length = 0;
    if (length > max_length)
        return OUT_OF_MEMORY_ERR;

    auto* string = static_cast<DOMString*>(memory_alloc(sizeof(DOMString)));
    if (string == nullptr)
        return OUT_OF_MEMORY_ERR;
    interned_string* interned = nullptr;
    if (intern_string(bytes, length, &interned) != INTERN_OK) {
        memory_free(string);
        return OUT_OF_MEMORY_ERR;
    }
    string->refcount = 1;
    string->form = DOMSTRING_INTERNED;
    string->payload.interned = interned;
    *result = string;
    return NO_ERR;
}

DOMString* domstring_ref(DOMString* string)
{
    // domstring_empty keeps its count of 0 for ever.
    if (string != nullptr && string != &domstring_empty)
        ++string->refcount;
    return string;
}

void domstring_unref(DOMString* string)
{
    if (string == nullptr || string == &domstring_empty)
        return;
    if (--string->refcount == 0)
        domstring_destroy(string);
}

dom_exception domstring_intern(DOMString* string, interned_string** result)
{
    if (string == nullptr || string == &domstring_empty) {
        // Nothing to convert in place: hand out the interned empty text.
        return domstring_exception_of(intern_string(empty_text, 0, result));
    }
    if (string->form == DOMSTRING_PLAIN) {
        interned_string* interned = nullptr;
        const intern_result r
            = intern_string(string->payload.plain.bytes, string->payload.plain.length, &interned);
        if (r != INTERN_OK)
            return domstring_exception_of(r);
        // Bytes inside the record's block go with the record.
        if (!domstring_bytes_inline(string))
            memory_free(string->payload.plain.bytes);
        string->form = DOMSTRING_INTERNED;
        string->payload.interned = interned;
    }
    *result = interned_ref(string->payload.interned);
    return NO_ERR;
}

dom_exception domstring_exception_of(intern_result result)
{
    switch (result) {
    case INTERN_NO_MEMORY:
        return OUT_OF_MEMORY_ERR;
    case INTERN_RANGE:
        return INDEX_SIZE_ERR;
    default:
        return NO_ERR;
    }
}

const char* domstring_data(const DOMString* string)
{
    string = or_empty(string);
    return string->form == DOMSTRING_INTERNED ? interned_data(string->payload.interned)
                                              : string->payload.plain.bytes;
}

std::uint32_t domstring_byte_length(const DOMString* string)
{
    string = or_empty(string);
    return string->form == DOMSTRING_INTERNED ? string->payload.interned->length
                                              : string->payload.plain.length;
}

std::uint32_t domstring_length(const DOMString* string)
{
    std::size_t count = 0;
    if (utf8_length(domstring_data(string), domstring_byte_length(string), &count) != UTF8_OK)
        return 0;
    return static_cast<std::uint32_t>(count);
}

std::int32_t domstring_index(const DOMString* string, std::uint32_t code_point)
{
    const char* bytes = domstring_data(string);
    const std::size_t length = domstring_byte_length(string);
    std::size_t offset = 0;
    for (std::int32_t position = 0; offset < length; ++position) {
        std::uint32_t c = 0;
        std::size_t char_length = 0;
        if (utf8_to_ucs4(bytes + offset, length - offset, &c, &char_length) != UTF8_OK)
            return -1;
        if (c == code_point)
            return position;
        offset += char_length;
    }
    return -1;
}

bool domstring_isequal(const DOMString* a, const DOMString* b)
{
    a = or_empty(a);
    b = or_empty(b);
    if (a->form == DOMSTRING_INTERNED && b->form == DOMSTRING_INTERNED)
        return a->payload.interned == b->payload.interned;
    const std::uint32_t length = domstring_byte_length(a);
    return length == domstring_byte_length(b)
        && std::memcmp(domstring_data(a), domstring_data(b), length) == 0;
}

bool domstring_caseless_isequal(const DOMString* a, const DOMString* b)
{
    a = or_empty(a);
    b = or_empty(b);
    if (a->form == DOMSTRING_INTERNED && b->form == DOMSTRING_INTERNED)
        return interned_caseless_isequal(a->payload.interned, b->payload.interned);
    const std::uint32_t length = domstring_byte_length(a);
    return length == domstring_byte_length(b)
        && ascii_caseless_equal(domstring_data(a), domstring_data(b), length);
}

bool domstring_caseless_equals_interned(const DOMString* string, interned_string* interned)
{
    if (string == nullptr || interned == nullptr)
        return false;
    if (string->form == DOMSTRING_INTERNED)
        return interned_caseless_isequal(string->payload.interned, interned);
    const std::uint32_t length = string->payload.plain.length;
    return length == interned->length
        && ascii_caseless_equal(string->payload.plain.bytes, interned_data(interned), length);
}

dom_exception domstring_concat(const DOMString* a, const DOMString* b, DOMString** result)
{
    return make_plain(
        { { domstring_data(a), domstring_byte_length(a) }, { domstring_data(b), domstring_byte_length(b) } },
        result);
}

dom_exception domstring_substr(
    const DOMString* string, std::uint32_t first, std::uint32_t end, DOMString** result)
{
    if (first == end)
        return make_plain({ { empty_text, 0 } }, result);
    std::size_t from = 0;
    std::size_t to = 0;
    if (!byte_range(string, first, end, &from, &to))
        return OUT_OF_MEMORY_ERR;
    return make_plain({ { domstring_data(string) + from, to - from } }, result);
}

dom_exception domstring_insert(
    const DOMString* target, const DOMString* source, std::uint32_t position, DOMString** result)
{
    // The position is checked against the character length (0 for text that
    // is not valid UTF-8), then turned into a byte offset by stepping.
    if (position > domstring_length(target))
        return INDEX_SIZE_ERR;
    const char* bytes = domstring_data(target);
    const std::size_t length = domstring_byte_length(target);
    std::size_t at = 0;
    if (!step_characters(bytes, length, 0, position, &at))
        return INDEX_SIZE_ERR;
    return make_plain({ { bytes, at }, { domstring_data(source), domstring_byte_length(source) },
                          { bytes + at, length - at } },
        result);
}

dom_exception domstring_replace(const DOMString* target, const DOMString* source, std::uint32_t first,
    std::uint32_t end, DOMString** result)
{
    std::size_t from = 0;
    std::size_t to = 0;
    if (!byte_range(target, first, end, &from, &to))
        return OUT_OF_MEMORY_ERR;
    const char* bytes = domstring_data(target);
    const std::size_t length = domstring_byte_length(target);
    return make_plain({ { bytes, from }, { domstring_data(source), domstring_byte_length(source) },
                          { bytes + to, length - to } },
        result);
}

// UTF-8 decoding, counting and stepping (RFC 2279 sequences of up to six bytes).
#include "utf8/utf8.h"

#include <array>

namespace {

// Number of bytes that follow a first byte, indexed by the first byte. No
// validation is encoded here: continuation bytes map to 0, 0xFE/0xFF to 5.
constexpr std::array<std::uint8_t, 256> following_bytes = [] {
    std::array<std::uint8_t, 256> table {};
    for (unsigned b = 0; b < 256; ++b)
        table[b] = b < 0xC0 ? 0 : b < 0xE0 ? 1 : b < 0xF0 ? 2 : b < 0xF8 ? 3 : b < 0xFC ? 4 : 5;
    return table;
}();

// One class of first byte: sequence length, mask of its payload bits and the
// smallest value that may be written with that many bytes.
struct sequence_class {
    std::size_t length;
    std::uint32_t payload_mask;
    std::uint32_t minimum;
};

// Classifies a first byte; false for a continuation byte, 0xFE or 0xFF.
bool classify(std::uint8_t first, sequence_class& out)
{
    if (first < 0x80)
        out = { 1, 0x7F, 0 };
    else if (first < 0xC0)
        return false;
    else if (first < 0xE0)
        out = { 2, 0x1F, 0x80 };
    else if (first < 0xF0)
        out = { 3, 0x0F, 0x800 };
    else if (first < 0xF8)
        out = { 4, 0x07, 0x10000 };
    else if (first < 0xFC)
        out = { 5, 0x03, 0x200000 };
    else if (first < 0xFE)
        out = { 6, 0x01, 0x4000000 };
    else
        return false;
    return true;
}

inline bool is_continuation(std::uint8_t b)
{
    return (b & 0xC0) == 0x80;
}

inline std::uint8_t byte_at(const char* bytes, std::size_t i)
{
    return static_cast<std::uint8_t>(bytes[i]);
}

} // namespace

utf8_result utf8_to_ucs4(const char* bytes, std::size_t length, std::uint32_t* ucs4, std::size_t* char_length)
{
    if (bytes == nullptr || ucs4 == nullptr || char_length == nullptr)
        return UTF8_BAD_PARAMETER;
    if (length == 0)
        return UTF8_NEED_DATA;

    sequence_class cls;
    if (!classify(byte_at(bytes, 0), cls))
        return UTF8_INVALID;
    if (cls.length > length)
        return UTF8_NEED_DATA;

    std::uint32_t value = byte_at(bytes, 0) & cls.payload_mask;
    for (std::size_t i = 1; i < cls.length; ++i) {
        const std::uint8_t b = byte_at(bytes, i);
        if (!is_continuation(b))
            return UTF8_INVALID;
        value = (value << 6) | (b & 0x3F);
    }

    if (value < cls.minimum || (value >= 0xD800 && value <= 0xDFFF) || value == 0xFFFE || value == 0xFFFF)
        return UTF8_INVALID;

    *ucs4 = value;
    *char_length = cls.length;
    return UTF8_OK;
}

utf8_result utf8_length(const char* bytes, std::size_t length, std::size_t* count)
{
    if (bytes == nullptr || count == nullptr)
        return UTF8_BAD_PARAMETER;

    std::size_t characters = 0;
    std::size_t position = 0;
    while (position < length) {
        sequence_class cls;
        if (!classify(byte_at(bytes, position), cls))
            return UTF8_INVALID;
        // The following bytes are not inspected; a final sequence may run
        // past the end and still counts as one character.
        position += cls.length;
        ++characters;
    }
    *count = characters;
    return UTF8_OK;
}

utf8_result utf8_char_byte_length(const char* bytes, std::size_t* char_length)
{
    if (bytes == nullptr || char_length == nullptr)
        return UTF8_BAD_PARAMETER;
    *char_length = following_bytes[byte_at(bytes, 0)] + 1u;
    return UTF8_OK;
}

utf8_result utf8_prev(const char* bytes, std::size_t offset, std::size_t* previous)
{
    if (bytes == nullptr || previous == nullptr)
        return UTF8_BAD_PARAMETER;
    if (offset == 0) {
        *previous = 0;
        return UTF8_OK;
    }
    std::size_t position = offset - 1;
    while (position > 0 && is_continuation(byte_at(bytes, position)))
        --position;
    *previous = position;
    return UTF8_OK;
}

utf8_result utf8_next(const char* bytes, std::size_t length, std::size_t offset, std::size_t* next)
{
    if (bytes == nullptr || next == nullptr || offset >= length)
        return UTF8_BAD_PARAMETER;
    std::size_t position = offset;
    // A first byte (or ASCII) is stepped over; a continuation byte at the
    // offset is not, so stepping from inside a sequence reaches the next start.
    if (!is_continuation(byte_at(bytes, position)))
        ++position;
    while (position < length && is_continuation(byte_at(bytes, position)))
        ++position;
    *next = position;
    return UTF8_OK;
}

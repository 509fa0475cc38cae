// UTF-8 utilities: decode one character, count characters, and step over
// characters of a byte string. Sequences of up to six bytes are accepted
// (the original RFC 2279 form). Nothing here allocates; every operation works
// on a byte pointer and a length supplied by the caller, and writes its
// out-parameters only when it succeeds.
#pragma once

#include <cstddef>
#include <cstdint>

// Result of every UTF-8 operation.
enum utf8_result : std::uint32_t {
    UTF8_OK = 0, // success
    UTF8_BAD_PARAMETER = 2, // a required pointer is missing, or an offset lies outside the string
    UTF8_INVALID = 3, // the bytes are not a valid sequence
    UTF8_NEED_DATA = 5, // the string ends before the character does (or is empty)
};

// Decodes the character at the start of `bytes` (`length` bytes available):
// its code point goes to `ucs4` and its sequence length to `char_length`.
// Over-long forms, surrogates, U+FFFE and U+FFFF are UTF8_INVALID.
[[nodiscard]] utf8_result utf8_to_ucs4(
    const char* bytes, std::size_t length, std::uint32_t* ucs4, std::size_t* char_length);

// Counts the characters of `length` bytes into `count` by their first bytes
// only; a final sequence that runs past the end counts as one character. A
// continuation byte, 0xFE or 0xFF where a character starts is UTF8_INVALID.
[[nodiscard]] utf8_result utf8_length(const char* bytes, std::size_t length, std::size_t* count);

// Byte length (1 to 6) of the character whose first byte is `*bytes`, from the
// first byte alone (no validation: a continuation byte gives 1, 0xFE/0xFF 6).
[[nodiscard]] utf8_result utf8_char_byte_length(const char* bytes, std::size_t* char_length);

// Offset of the character before byte `offset` (0 stays 0).
[[nodiscard]] utf8_result utf8_prev(const char* bytes, std::size_t offset, std::size_t* previous);

// Offset of the character after the one at byte `offset` (at most `length`);
// UTF8_BAD_PARAMETER when `offset` is not below `length`.
[[nodiscard]] utf8_result utf8_next(
    const char* bytes, std::size_t length, std::size_t offset, std::size_t* next);

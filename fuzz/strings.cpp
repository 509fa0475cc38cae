// Fuzz target: the UTF-8 utilities, the interning table and the DOMString
// operations on arbitrary bytes.
//
// Input: one selector byte, four position bytes, then the text; the text is
// split at a point chosen by the first position byte into a target and a
// source for the building operations. Every operation must stay inside its
// bytes, keep its documented invariants, and release everything it made.
#include <cstdint>
#include <cstring>
#include <string>

#include "dom/string.h"
#include "fuzz/fuzz_support.h"
#include "intern/intern.h"
#include "utf8/utf8.h"

namespace {

// Lower-cases ASCII letters only, as the caseless comparisons do.
std::string ascii_lower(std::string_view text)
{
    std::string lower(text);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

// Every step of the UTF-8 utilities over `text`.
void walk_utf8(std::string_view text)
{
    const char* bytes = text.data();
    const std::size_t length = text.size();

    std::size_t count = 0;
    const utf8_result counted = utf8_length(bytes, length, &count);
    FUZZ_CHECK(counted == UTF8_OK || counted == UTF8_INVALID);
    if (counted == UTF8_OK)
        FUZZ_CHECK(count <= length);

    std::size_t steps = 0;
    for (std::size_t offset = 0; offset < length; ++steps) {
        std::size_t next = 0;
        FUZZ_CHECK(utf8_next(bytes, length, offset, &next) == UTF8_OK);
        FUZZ_CHECK(next > offset && next <= length);

        std::size_t previous = 0;
        FUZZ_CHECK(utf8_prev(bytes, next, &previous) == UTF8_OK);
        FUZZ_CHECK(previous < next);

        std::uint32_t ucs4 = 0;
        std::size_t char_length = 0;
        const utf8_result decoded = utf8_to_ucs4(bytes + offset, length - offset, &ucs4, &char_length);
        if (decoded == UTF8_OK) {
            FUZZ_CHECK(char_length >= 1 && char_length <= 6 && char_length <= length - offset);
            FUZZ_CHECK(!(ucs4 >= 0xD800 && ucs4 <= 0xDFFF) && ucs4 != 0xFFFE && ucs4 != 0xFFFF);
            std::size_t first_length = 0;
            FUZZ_CHECK(utf8_char_byte_length(bytes + offset, &first_length) == UTF8_OK);
            FUZZ_CHECK(first_length == char_length);
        } else {
            FUZZ_CHECK(decoded == UTF8_INVALID || decoded == UTF8_NEED_DATA);
        }
        offset = next;
    }
    // Stepping never lands inside a sequence it skipped over, so the steps
    // can only outnumber the characters utf8_length counts.
    if (counted == UTF8_OK)
        FUZZ_CHECK(count <= steps);

    std::size_t past = 0;
    FUZZ_CHECK(utf8_next(bytes, length, length, &past) == UTF8_BAD_PARAMETER);
}

// Interning: equal texts give the same record, substrings and twins agree
// with the bytes they were made from.
void exercise_intern(std::string_view text, std::uint8_t offset_byte, std::uint8_t length_byte)
{
    interned_handle first;
    interned_handle second;
    FUZZ_CHECK(intern_string(text.data(), text.size(), first.out()) == INTERN_OK);
    FUZZ_CHECK(intern_string(text.data(), text.size(), second.out()) == INTERN_OK);
    FUZZ_CHECK(first.get() == second.get());
    FUZZ_CHECK(interned_view(first.get()) == text);
    FUZZ_CHECK(interned_data(first.get())[text.size()] == '\0');
    FUZZ_CHECK(first.get()->hash == intern_hash(text.data(), text.size()));

    const std::size_t offset = offset_byte;
    const std::size_t length = length_byte;
    interned_handle part;
    const intern_result sliced = intern_substring(first.get(), offset, length, part.out());
    if (offset < text.size() && length <= text.size() - offset) {
        FUZZ_CHECK(sliced == INTERN_OK);
        FUZZ_CHECK(interned_view(part.get()) == text.substr(offset, length));
    } else {
        FUZZ_CHECK(sliced == INTERN_RANGE);
    }

    const std::string lower = ascii_lower(text);
    interned_handle lowered;
    FUZZ_CHECK(intern_string(lower.data(), lower.size(), lowered.out()) == INTERN_OK);
    FUZZ_CHECK(interned_caseless_isequal(first.get(), lowered.get()));
    FUZZ_CHECK(first.get()->caseless_twin != nullptr);
    FUZZ_CHECK(interned_view(first.get()->caseless_twin) == lower);
    FUZZ_CHECK(interned_caseless_isequal(lowered.get(), first.get()));
    if (part)
        FUZZ_CHECK(interned_caseless_isequal(part.get(), first.get())
            == (ascii_lower(interned_view(part.get())) == lower));
}

// Makes a string of either form and checks it holds the bytes.
domstring_handle make_string(std::string_view text, bool interned)
{
    domstring_handle string;
    const dom_exception made = interned ? domstring_create_interned(text.data(), text.size(), string.out())
                                        : domstring_create(text.data(), text.size(), string.out());
    FUZZ_CHECK(made == NO_ERR);
    FUZZ_CHECK(domstring_view(string.get()) == text);
    FUZZ_CHECK(domstring_data(string.get())[text.size()] == '\0');
    return string;
}

// Number of characters a building operation can reach by stepping with
// utf8_next from the start (the positions 0..steps are reachable).
std::uint32_t reachable_positions(std::string_view text)
{
    std::uint32_t steps = 0;
    for (std::size_t offset = 0; offset < text.size(); ++steps) {
        std::size_t next = 0;
        FUZZ_CHECK(utf8_next(text.data(), text.size(), offset, &next) == UTF8_OK);
        offset = next;
    }
    return steps;
}

// The DOMString reading, comparing and building operations.
void exercise_domstring(std::string_view target_text, std::string_view source_text, std::uint8_t selector,
    std::uint8_t first_byte, std::uint8_t end_byte)
{
    domstring_handle target = make_string(target_text, selector & 1);
    domstring_handle source = make_string(source_text, selector & 2);
    domstring_handle target_twin = make_string(target_text, !(selector & 1));

    FUZZ_CHECK(domstring_isequal(target.get(), target_twin.get()));
    FUZZ_CHECK(domstring_caseless_isequal(target.get(), target_twin.get()));
    FUZZ_CHECK(domstring_isequal(target.get(), source.get()) == (target_text == source_text));

    const std::string lower = ascii_lower(target_text);
    domstring_handle lowered = make_string(lower, selector & 4);
    FUZZ_CHECK(domstring_caseless_isequal(target.get(), lowered.get()));
    FUZZ_CHECK(domstring_caseless_isequal(target.get(), source.get()) == (lower == ascii_lower(source_text)));
    {
        interned_handle name;
        FUZZ_CHECK(intern_string(source_text.data(), source_text.size(), name.out()) == INTERN_OK);
        FUZZ_CHECK(domstring_caseless_equals_interned(target.get(), name.get())
            == (lower == ascii_lower(source_text)));
    }

    const std::uint32_t length = domstring_length(target.get());
    const std::uint32_t reachable = reachable_positions(target_text);
    std::size_t counted = 0;
    if (utf8_length(target_text.data(), target_text.size(), &counted) == UTF8_OK)
        FUZZ_CHECK(length == counted);
    else
        FUZZ_CHECK(length == 0);

    const std::int32_t index = domstring_index(target.get(), static_cast<std::uint32_t>(end_byte));
    FUZZ_CHECK(index >= -1 && (index == -1 || static_cast<std::uint32_t>(index) < reachable));

    domstring_handle joined;
    FUZZ_CHECK(domstring_concat(target.get(), source.get(), joined.out()) == NO_ERR);
    FUZZ_CHECK(domstring_view(joined.get()) == std::string(target_text) + std::string(source_text));

    const std::uint32_t first = first_byte % (reachable + 2);
    const std::uint32_t end = first + end_byte % (reachable + 2);

    domstring_handle part;
    const dom_exception sliced = domstring_substr(target.get(), first, end, part.out());
    // An empty range is the empty string wherever it lies.
    if (end <= reachable || first == end) {
        FUZZ_CHECK(sliced == NO_ERR);
        FUZZ_CHECK(domstring_byte_length(part.get()) <= target_text.size());
        FUZZ_CHECK(domstring_data(part.get())[domstring_byte_length(part.get())] == '\0');
    } else {
        FUZZ_CHECK(sliced != NO_ERR);
    }

    domstring_handle inserted;
    const dom_exception insertion = domstring_insert(target.get(), source.get(), first, inserted.out());
    if (first <= length) {
        FUZZ_CHECK(insertion == NO_ERR);
        FUZZ_CHECK(domstring_byte_length(inserted.get()) == target_text.size() + source_text.size());
    } else {
        FUZZ_CHECK(insertion != NO_ERR);
    }

    domstring_handle replaced;
    const dom_exception replacement
        = domstring_replace(target.get(), source.get(), first, end, replaced.out());
    if (end <= reachable) {
        FUZZ_CHECK(replacement == NO_ERR);
        FUZZ_CHECK(domstring_byte_length(replaced.get()) <= target_text.size() + source_text.size());
    } else {
        FUZZ_CHECK(replacement != NO_ERR);
    }

    // In-place interning: every holder sees the same text, now interned.
    domstring_handle holder = target;
    interned_handle interned;
    FUZZ_CHECK(domstring_intern(target.get(), interned.out()) == NO_ERR);
    FUZZ_CHECK(holder.get()->form == DOMSTRING_INTERNED);
    FUZZ_CHECK(domstring_view(holder.get()) == target_text);
    FUZZ_CHECK(interned_view(interned.get()) == target_text);
    FUZZ_CHECK(domstring_isequal(holder.get(), target_twin.get()));
}

void warm_up()
{
    interned_handle warm;
    (void)intern_string("warm", 4, warm.out());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool warmed = (warm_up(), true);
    (void)warmed;
    fuzz_leak_guard guard;

    fuzz_input input(data, size);
    const std::uint8_t selector = input.byte();
    const std::uint8_t split = input.byte();
    const std::uint8_t first = input.byte();
    const std::uint8_t end = input.byte();
    const std::string_view text = input.rest();

    walk_utf8(text);
    exercise_intern(text, first, end);
    const std::size_t at = text.empty() ? 0 : split % (text.size() + 1);
    exercise_domstring(text.substr(0, at), text.substr(at), selector, first, end);
    return 0;
}

// DOMString: the one string type of the DOM library. An immutable,
// reference-counted value holding UTF-8 text in a plain form (a private copy
// of the bytes) or an interned form (a counted reference to an
// interned_string). Both forms answer the same operations; the interned form
// makes equality a pointer comparison. The text is always followed by a zero
// byte. Operations that build new text always produce the plain form.
//
// Ownership: a string received from a create operation or as an out-result
// carries one reference for the receiver, released with domstring_unref. A
// missing (null) string counts as the empty string wherever an operation
// accepts one. Character positions count UTF-8 characters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>

#include "dom/exceptions.h"
#include "intern/intern.h"

// Which payload of a DOMString is in use.
enum domstring_form : std::uint32_t {
    DOMSTRING_PLAIN = 0, // payload.plain: private bytes
    DOMSTRING_INTERNED = 1, // payload.interned: a counted interned_string reference
};

struct DOMString {
    std::uint32_t refcount; // references held; 1 on creation (0 and never changed for domstring_empty)
    domstring_form form; // selects the payload
    union {
        struct {
            char* bytes; // private copy of the text, followed by a zero byte
            std::uint32_t length; // bytes without the zero byte
        } plain;
        interned_string* interned; // one counted reference
    } payload;
};

// The statically allocated empty plain string: stands in for a missing string
// inside operations; never handed out as a result, never referenced or released.
extern const DOMString domstring_empty;

// --- Lifetime --------------------------------------------------------------

// Creates a plain string holding a copy of `length` bytes at `bytes` (null or
// 0 gives the empty text). OUT_OF_MEMORY_ERR leaves `*result` untouched.
[[nodiscard]] dom_exception domstring_create(const char* bytes, std::size_t length, DOMString** result);

// Creates an interned-form string of `length` bytes at `bytes` (null or 0 gives
// the empty text). Any interning failure is OUT_OF_MEMORY_ERR.
[[nodiscard]] dom_exception domstring_create_interned(
    const char* bytes, std::size_t length, DOMString** result);

// Adds one reference and returns `string` (null is ignored).
DOMString* domstring_ref(DOMString* string);

// Releases one reference (null is ignored); the last one destroys the string
// and, for the interned form, releases its interned_string reference.
void domstring_unref(DOMString* string);

// Switches a plain string to the interned form in place (every holder sees
// it; the text is unchanged) and stores one further counted reference to the
// interned_string in `*result`, to be released with interned_unref. On
// failure the string is unchanged and the mapped intern result is returned.
// A null string yields the interned empty text.
[[nodiscard]] dom_exception domstring_intern(DOMString* string, interned_string** result);

// Maps an intern result to a DOM exception: INTERN_OK -> NO_ERR,
// INTERN_NO_MEMORY -> OUT_OF_MEMORY_ERR, INTERN_RANGE -> INDEX_SIZE_ERR,
// anything else -> NO_ERR.
[[nodiscard]] dom_exception domstring_exception_of(intern_result result);

// --- Reading -----------------------------------------------------------------

// The zero-terminated text (private bytes or the interned text); "" for null.
const char* domstring_data(const DOMString* string);

// Length of the text in bytes; 0 for null.
std::uint32_t domstring_byte_length(const DOMString* string);

// Length of the text in characters; 0 when the text is not valid UTF-8 (or null).
std::uint32_t domstring_length(const DOMString* string);

// Character position of the first occurrence of `code_point`; -1 when it does
// not occur, the string is empty, or a character before it cannot be decoded.
std::int32_t domstring_index(const DOMString* string, std::uint32_t code_point);

// The text as a view (may contain zero bytes); empty for null.
inline std::string_view domstring_view(const DOMString* string)
{
    return { domstring_data(string), domstring_byte_length(string) };
}

// --- Comparison (none allocates, except to create caseless twins) -------------

// True when the texts are equal (a missing string is the empty string); two
// interned strings compare by identity of their interned records.
bool domstring_isequal(const DOMString* a, const DOMString* b);

// True when the texts are equal with ASCII 'A'..'Z' folded to 'a'..'z' (no
// other byte is folded). Two interned strings compare their caseless twins; a
// failure to make a twin answers false.
bool domstring_caseless_isequal(const DOMString* a, const DOMString* b);

// True when `string` equals `interned` ignoring ASCII case; false when either
// is missing (even against the interned empty string).
bool domstring_caseless_equals_interned(const DOMString* string, interned_string* interned);

// --- Building (results are plain, refcount 1) ----------------------------------

// The bytes of `a` followed by those of `b`.
[[nodiscard]] dom_exception domstring_concat(const DOMString* a, const DOMString* b, DOMString** result);

// The characters from position `first` up to, not including, `end`. A position
// beyond the character length cannot be reached: OUT_OF_MEMORY_ERR.
[[nodiscard]] dom_exception domstring_substr(
    const DOMString* string, std::uint32_t first, std::uint32_t end, DOMString** result);

// The target's characters before `position`, then `source`, then the rest of
// the target. INDEX_SIZE_ERR when `position` exceeds the target's character length.
[[nodiscard]] dom_exception domstring_insert(
    const DOMString* target, const DOMString* source, std::uint32_t position, DOMString** result);

// The target with its characters from `first` up to `end` replaced by
// `source`. Unreachable positions give OUT_OF_MEMORY_ERR.
[[nodiscard]] dom_exception domstring_replace(const DOMString* target, const DOMString* source,
    std::uint32_t first, std::uint32_t end, DOMString** result);

// Holds one counted reference to a DOMString (or none): copying adds a
// reference, destruction releases it, moving steals it.
class domstring_handle {
public:
    domstring_handle() noexcept = default;
    // Takes over the reference the caller holds on `string`.
    static domstring_handle adopt(DOMString* string) noexcept { return domstring_handle(string); }
    // Adds a reference of its own to `string`.
    static domstring_handle ref(DOMString* string) noexcept
    {
        return domstring_handle(domstring_ref(string));
    }

    domstring_handle(const domstring_handle& other) noexcept
        : string_(domstring_ref(other.string_))
    {
    }
    domstring_handle(domstring_handle&& other) noexcept
        : string_(other.release())
    {
    }
    domstring_handle& operator=(domstring_handle other) noexcept
    {
        swap(other);
        return *this;
    }
    ~domstring_handle() { domstring_unref(string_); }

    // The held string (no reference added), or null.
    DOMString* get() const noexcept { return string_; }
    // Hands the reference on to the caller; the handle becomes empty.
    DOMString* release() noexcept { return std::exchange(string_, nullptr); }
    // Releases the held reference (if any) and returns the slot for an
    // out-parameter, e.g. `domstring_create(text, n, handle.out())`.
    DOMString** out() noexcept
    {
        reset();
        return &string_;
    }
    // Releases the held reference; the handle becomes empty.
    void reset() noexcept { domstring_unref(std::exchange(string_, nullptr)); }
    void swap(domstring_handle& other) noexcept { std::swap(string_, other.string_); }
    explicit operator bool() const noexcept { return string_ != nullptr; }

private:
    explicit domstring_handle(DOMString* string) noexcept
        : string_(string)
    {
    }
    DOMString* string_ = nullptr;
};

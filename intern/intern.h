// String interning: one shared, reference-counted record for every distinct
// byte string, so that equal interned texts are the same record and comparing
// them is comparing pointers. Every record can also be given a caseless twin,
// the interned string of its ASCII-lower-cased text: two records are equal
// ignoring ASCII case exactly when their twins are the same record.
//
// The table is process-wide (4091 buckets, FNV-1 hash), created on first use,
// never freed, and used from one thread without locks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>

// Result of the interning operations.
enum intern_result : std::uint32_t {
    INTERN_OK = 0, // success
    INTERN_NO_MEMORY = 1, // an allocation failed
    INTERN_RANGE = 2, // a substring request lies outside the string
};

// One interned text. The record and its text are one allocation: the
// `length` text bytes and a terminating zero byte follow the record directly
// (read them with interned_data). The text may contain zero bytes; `length`
// is authoritative.
struct interned_string {
    interned_string** back_link; // the pointer that points at this record (bucket slot or previous `next`)
    interned_string* next; // next record of the same bucket chain
    std::uint32_t length; // text length in bytes, terminator not counted
    std::uint32_t hash; // FNV-1 hash of the text as stored
    std::uint32_t refcount; // references held; 1 on creation
    interned_string* caseless_twin; // interned lower-cased text, null until asked for; may be this record
};

// Finds or creates the record for `length` bytes at `text` (null gives the
// empty text) and stores one counted reference in `*result`.
// Allocates nothing when the text is already interned. INTERN_NO_MEMORY when
// the table or the record cannot be allocated.
[[nodiscard]] intern_result intern_string(const char* text, std::size_t length, interned_string** result);

// intern_string of `length` bytes of `string` starting at `offset`;
// INTERN_RANGE when `offset` is not below the string's length or the part runs
// past its end (nothing is allocated then).
[[nodiscard]] intern_result intern_substring(
    interned_string* string, std::size_t offset, std::size_t length, interned_string** result);

// Makes sure `string->caseless_twin` is set; the twin's reference is owned by
// `string`. INTERN_NO_MEMORY when the twin cannot be created.
[[nodiscard]] intern_result intern_caseless_twin(interned_string* string);

// Adds one reference and returns `string` (null is ignored).
interned_string* interned_ref(interned_string* string);

// Releases one reference (null is ignored); the record is destroyed when its
// count reaches 0, or 1 while it is its own caseless twin.
void interned_unref(interned_string* string);

// The zero-terminated text of the record.
inline const char* interned_data(const interned_string* string)
{
    return reinterpret_cast<const char*>(string + 1);
}

// Length of the text in bytes.
inline std::uint32_t interned_length(const interned_string* string)
{
    return string->length;
}

// The text as a view (it may contain zero bytes).
inline std::string_view interned_view(const interned_string* string)
{
    return { interned_data(string), string->length };
}

// True when `a` and `b` are equal ignoring ASCII case (both twins are made on
// demand; a failure to make one answers false).
bool interned_caseless_isequal(interned_string* a, interned_string* b);

// The FNV-1 hash the table uses for `length` bytes at `text` (its bucket is
// the hash modulo 4091); for diagnostics and tests.
std::uint32_t intern_hash(const char* text, std::size_t length);

// True once the process-wide table exists (it is created by the first
// interning call that can allocate it); for diagnostics and tests.
bool intern_table_created();

// Holds one counted reference to an interned_string (or none): copying adds
// a reference, destruction releases it, moving steals it.
class interned_handle {
public:
    interned_handle() noexcept = default;
    // Takes over the reference the caller holds on `string`.
    static interned_handle adopt(interned_string* string) noexcept { return interned_handle(string); }
    // Adds a reference of its own to `string`.
    static interned_handle ref(interned_string* string) noexcept
    {
        return interned_handle(interned_ref(string));
    }

    interned_handle(const interned_handle& other) noexcept
        : string_(interned_ref(other.string_))
    {
    }
    interned_handle(interned_handle&& other) noexcept
        : string_(other.release())
    {
    }
    interned_handle& operator=(interned_handle other) noexcept
    {
        swap(other);
        return *this;
    }
    ~interned_handle() { interned_unref(string_); }

    // The held record (no reference added), or null.
    interned_string* get() const noexcept { return string_; }
    // Hands the reference on to the caller; the handle becomes empty.
    interned_string* release() noexcept { return std::exchange(string_, nullptr); }
    // Releases the held reference (if any) and returns the slot for an
    // out-parameter, e.g. `intern_string(text, n, handle.out())`.
    interned_string** out() noexcept
    {
        reset();
        return &string_;
    }
    // Releases the held reference; the handle becomes empty.
    void reset() noexcept { interned_unref(std::exchange(string_, nullptr)); }
    void swap(interned_handle& other) noexcept { std::swap(string_, other.string_); }
    explicit operator bool() const noexcept { return string_ != nullptr; }

private:
    explicit interned_handle(interned_string* string) noexcept
        : string_(string)
    {
    }
    interned_string* string_ = nullptr;
};

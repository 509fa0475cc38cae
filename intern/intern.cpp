// The process-wide interning table: 4091 chains of records, each record
// allocated in one block together with its text.
#include "intern/intern.h"

#include <cstring>
#include <limits>

#include "memory/memory.h"

namespace {

// 4091 (a prime, not 4096): the bucket of a text is its hash modulo this.
constexpr std::uint32_t bucket_count = 4091;

struct intern_table {
    interned_string** buckets; // bucket_count chain heads
    std::uint32_t count;
};

// Created on first use and never freed.
intern_table* table = nullptr;

constexpr std::uint32_t fnv_offset_basis = 0x811C9DC5u;
constexpr std::uint32_t fnv_prime = 0x01000193u;

inline unsigned char ascii_lower(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
}

inline char* record_text(interned_string* record)
{
    return reinterpret_cast<char*>(record + 1);
}

// Find-or-create strategies: how the input is hashed, compared against a
// stored text of the same length, and copied into a new record.
struct exact_strategy {
    static std::uint32_t hash(const unsigned char* text, std::size_t length)
    {
        std::uint32_t h = fnv_offset_basis;
        for (std::size_t i = 0; i < length; ++i) {
            h *= fnv_prime;
            h ^= text[i];
        }
        return h;
    }
    static bool equal(const char* stored, const unsigned char* input, std::size_t length)
    {
        return length == 0 || std::memcmp(stored, input, length) == 0;
    }
    static void copy(char* to, const unsigned char* input, std::size_t length)
    {
        if (length != 0)
            std::memcpy(to, input, length);
    }
};

// The caseless twin's text is the input with ASCII 'A'..'Z' lowered; no other
// byte is changed. The stored text is compared as it is (it is already lower case).
struct caseless_strategy {
    static std::uint32_t hash(const unsigned char* text, std::size_t length)
    {
        std::uint32_t h = fnv_offset_basis;
        for (std::size_t i = 0; i < length; ++i) {
            h *= fnv_prime;
            h ^= ascii_lower(text[i]);
        }
        return h;
    }
    static bool equal(const char* stored, const unsigned char* input, std::size_t length)
    {
        for (std::size_t i = 0; i < length; ++i)
            if (static_cast<unsigned char>(stored[i]) != ascii_lower(input[i]))
                return false;
        return true;
    }
    static void copy(char* to, const unsigned char* input, std::size_t length)
    {
        for (std::size_t i = 0; i < length; ++i)
            to[i] = static_cast<char>(ascii_lower(input[i]));
    }
};

// Creates the table if it does not exist yet. On failure nothing is kept, so
// a later call tries again.
bool ensure_table()
{
    if (table != nullptr)
        return true;
    auto* header = static_cast<intern_table*>(memory_alloc(sizeof(intern_table)));
    if (header == nullptr)
        return false;
    auto* buckets = static_cast<interned_string**>(memory_calloc(bucket_count, sizeof(interned_string*)));
    if (buckets == nullptr) {
        memory_free(header);
        return false;
    }
    header->buckets = buckets;
    header->count = bucket_count;
    table = header;
    return true;
}

template <typename Strategy>
intern_result find_or_create(const char* text, std::size_t length, interned_string** result)
{
    if (!ensure_table())
        return INTERN_NO_MEMORY;
    // The record stores the length in 32 bits and the block holds the text
    // plus a zero byte; a longer text cannot be represented.
    if (length > std::numeric_limits<std::uint32_t>::max() - sizeof(interned_string) - 1) {
        *result = nullptr;
        return INTERN_NO_MEMORY;
    }

    const auto* input = reinterpret_cast<const unsigned char*>(text);
    const std::uint32_t hash = Strategy::hash(input, length);
    interned_string** slot = &table->buckets[hash % table->count];

    for (interned_string* record = *slot; record != nullptr; record = record->next) {
        if (record->hash == hash && record->length == length
            && Strategy::equal(record_text(record), input, length)) {
            ++record->refcount;
            *result = record;
            return INTERN_OK;
        }
    }

    auto* record = static_cast<interned_string*>(memory_alloc(sizeof(interned_string) + length + 1));
    *result = record;
    if (record == nullptr)
        return INTERN_NO_MEMORY;

    record->back_link = slot;
    record->next = *slot;
    if (record->next != nullptr)
        record->next->back_link = &record->next;
    *slot = record;

    record->length = static_cast<std::uint32_t>(length);
    record->hash = hash;
    record->refcount = 1;
    record->caseless_twin = nullptr;
    Strategy::copy(record_text(record), input, length);
    record_text(record)[length] = '\0';
    return INTERN_OK;
}

// Drops one count of a record and reports whether it is now to be destroyed:
// at 0, or at 1 when the remaining count is its reference on itself as twin.
inline bool drop_reference(interned_string* record)
{
    --record->refcount;
    return record->refcount == 0 || (record->refcount == 1 && record->caseless_twin == record);
}

// Unlinks and frees `record`; a record released to 0 also releases the one
// reference it holds on its twin. A twin is all lower case, so its own twin is
// itself (or none): the loop runs at most twice.
void interned_destroy(interned_string* record)
{
    while (record != nullptr) {
        *record->back_link = record->next;
        if (record->next != nullptr)
            record->next->back_link = record->back_link;

        interned_string* twin_to_destroy = nullptr;
        interned_string* twin = record->caseless_twin;
        if (twin != nullptr && twin != record && record->refcount == 0 && drop_reference(twin))
            twin_to_destroy = twin;

        memory_free(record);
        record = twin_to_destroy;
    }
}

} // namespace

intern_result intern_string(const char* text, std::size_t length, interned_string** result)
{
    if (text == nullptr)
        length = 0;
    return find_or_create<exact_strategy>(text, length, result);
}

intern_result intern_substring(
    interned_string* string, std::size_t offset, std::size_t length, interned_string** result)
{
    if (string == nullptr || offset >= string->length || length > string->length - offset)
        return INTERN_RANGE;
    return find_or_create<exact_strategy>(interned_data(string) + offset, length, result);
}

intern_result intern_caseless_twin(interned_string* string)
{
    if (string->caseless_twin != nullptr)
        return INTERN_OK;
    return find_or_create<caseless_strategy>(interned_data(string), string->length, &string->caseless_twin);
}

interned_string* interned_ref(interned_string* string)
{
    if (string != nullptr)
        ++string->refcount;
    return string;
}

void interned_unref(interned_string* string)
{
    if (string != nullptr && drop_reference(string))
        interned_destroy(string);
}

bool interned_caseless_isequal(interned_string* a, interned_string* b)
{
    if (a == nullptr || b == nullptr)
        return false;
    if (intern_caseless_twin(a) != INTERN_OK || intern_caseless_twin(b) != INTERN_OK)
        return false;
    return a->caseless_twin == b->caseless_twin;
}

std::uint32_t intern_hash(const char* text, std::size_t length)
{
    return exact_strategy::hash(reinterpret_cast<const unsigned char*>(text), text == nullptr ? 0 : length);
}

bool intern_table_created()
{
    return table != nullptr;
}

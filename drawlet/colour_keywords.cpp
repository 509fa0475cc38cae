// Lookup of the colour keywords: a perfect hash built at compile time from
// the length and four characters of the text (the first, the third and the
// last two, which tell all 147 keywords apart), then one exact comparison.
#include <cstdint>
#include <cstring>
#include <string_view>

#include "drawlet/colour_keywords.h"
#include "drawlet/handlers.h"

namespace {

constexpr std::size_t shortest_keyword = 3; // "red", "tan"
constexpr std::size_t longest_keyword = 20; // "lightgoldenrodyellow"
constexpr unsigned slot_bits = 10;
constexpr std::uint8_t empty_slot = 0xff;

// Mixes the length and four characters into 32 bits and keeps the top
// `slot_bits` bits of a multiplicative hash. The multiplier was chosen by
// search so that the 147 keywords land in distinct slots (checked below).
constexpr std::uint32_t slot_of(const char* text, std::size_t length)
{
    auto byte
        = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(text[i])); };
    std::uint32_t key = byte(0) | byte(2) << 8 | byte(length - 1) << 16 | byte(length - 2) << 24;
    key ^= static_cast<std::uint32_t>(length) * 0x9e3779b1u;
    return (key * 0x7428b9a9u) >> (32 - slot_bits);
}

struct slot_table {
    std::uint8_t entry[1u << slot_bits]; // index into drawlet_named_colours, or empty_slot
    bool collision_free;
};

constexpr slot_table build_slots()
{
    slot_table table {};
    for (std::uint8_t& e : table.entry)
        e = empty_slot;
    table.collision_free = true;
    for (unsigned i = 0; i < drawlet_NAMED_COLOUR_COUNT; ++i) {
        std::string_view name = drawlet_named_colours[i].name;
        std::uint32_t slot = slot_of(name.data(), name.size());
        if (table.entry[slot] != empty_slot)
            table.collision_free = false;
        table.entry[slot] = static_cast<std::uint8_t>(i);
    }
    return table;
}

constexpr bool keywords_sorted_and_sized()
{
    for (unsigned i = 0; i < drawlet_NAMED_COLOUR_COUNT; ++i) {
        std::string_view name = drawlet_named_colours[i].name;
        if (name.size() < shortest_keyword || name.size() > longest_keyword)
            return false;
        if (i > 0 && !(std::string_view(drawlet_named_colours[i - 1].name) < name))
            return false;
    }
    return true;
}

static_assert(keywords_sorted_and_sized(), "colour keywords must be sorted, unique and 3 to 20 long");

constexpr slot_table slots = build_slots();
static_assert(slots.collision_free, "the keyword hash must give every keyword its own slot");

} // namespace

const drawlet_named_colour* drawlet_lookup_named_colour(const char* text, std::size_t length)
{
    if (length < shortest_keyword || length > longest_keyword)
        return nullptr;
    std::uint8_t index = slots.entry[slot_of(text, length)];
    if (index == empty_slot)
        return nullptr;
    const drawlet_named_colour* entry = &drawlet_named_colours[index];
    if (std::strlen(entry->name) != length || std::memcmp(entry->name, text, length) != 0)
        return nullptr;
    return entry;
}

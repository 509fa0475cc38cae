/*
 * Numbers distinct 24-bit colours in insertion order and maps a colour back to its number through
 * a hash table kept beside the list. The two free functions at the end are the way in: they drop
 * the top byte, and the adding one also rules out duplicates and a full map before calling the
 * insertion, which checks neither itself. Lookups stay exact until the map is full; the first miss
 * after that builds a coarse grid, which answers this and later misses.
 */
#include "command/colour_map.h"

#include <array>
#include <new>

namespace {

constexpr int grid_bits = 5;
constexpr int grid_side = 1 << grid_bits;
constexpr int grid_cells = grid_side * grid_side * grid_side;
constexpr std::uint16_t no_entry = 0xFFFF;

std::uint32_t hash_rgb(std::uint32_t rgb)
{
    // Multiplicative hash with the high bits folded down, as the table index
    // takes the low bits of a power-of-two size.
    std::uint32_t h = rgb * 0x9E3779B1u;
    return h ^ (h >> 15);
}

// Keeps the top 5 bits of each channel and packs them with red most significant. For 0xFF8040 the
// channels become 31, 16 and 8, giving cell (31 * 32 + 16) * 32 + 8 = 32264.
int grid_cell(std::uint32_t rgb)
{
    const int r = int((rgb >> 16) & 0xFF) >> (8 - grid_bits);
    const int g = int((rgb >> 8) & 0xFF) >> (8 - grid_bits);
    const int b = int(rgb & 0xFF) >> (8 - grid_bits);
    return (r * grid_side + g) * grid_side + b;
}

} // namespace

std::int32_t plotcast_colour_map::find_exact(std::uint32_t rgb) const
{
    if (slot_keys_.empty())
        return -1;
    const std::size_t mask = slot_keys_.size() - 1;
    // Ends even for an absent colour, because at least half of the slots are free and a free slot
    // stops the probe.
    for (std::size_t slot = hash_rgb(rgb) & mask;; slot = (slot + 1) & mask) {
        if (slot_keys_[slot] == 0)
            return -1;
        if (slot_keys_[slot] == rgb + 1)
            return slot_index_[slot];
    }
}

// Stores a new entry; the table is kept at most half full.
bool plotcast_colour_map::insert(std::uint32_t rgb)
{
    try {
        // Doubling room, so that push_back below cannot throw and adding n
        // colours copies O(n) entries.
        if (colours_.size() == colours_.capacity())
            colours_.reserve(colours_.empty() ? 64 : colours_.capacity() * 2);
        // Counts the entry about to be added: with 64 slots, the 33rd colour doubles the table to
        // 128.
        if ((colours_.size() + 1) * 2 > slot_keys_.size()) {
            const std::size_t size = slot_keys_.empty() ? 64 : slot_keys_.size() * 2;
            std::vector<std::uint32_t> keys(size, 0);
            std::vector<std::uint16_t> index(size, 0);
            // Slots depend on the table size, so every colour is hashed again. The list holds no
            // duplicates, so looking for a free slot is enough.
            for (std::size_t i = 0; i < colours_.size(); ++i) {
                std::size_t slot = hash_rgb(colours_[i]) & (size - 1);
                while (keys[slot] != 0)
                    slot = (slot + 1) & (size - 1);
                keys[slot] = colours_[i] + 1;
                index[slot] = static_cast<std::uint16_t>(i);
            }
            // Swapped only once both new vectors are complete, so running out of memory earlier
            // leaves the old table valid.
            slot_keys_.swap(keys);
            slot_index_.swap(index);
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    const std::size_t mask = slot_keys_.size() - 1;
    std::size_t slot = hash_rgb(rgb) & mask;
    while (slot_keys_[slot] != 0)
        slot = (slot + 1) & mask;
    // The key is never 0, the free mark, because rgb has at most 24 bits; black is stored as 1.
    slot_keys_[slot] = rgb + 1;
    slot_index_[slot] = static_cast<std::uint16_t>(colours_.size());
    colours_.push_back(rgb);
    return true;
}

// Breadth-first flood of the grid from every cell that holds an entry: each
// empty cell takes the entry of the first occupied cell to reach it, which is
// one of the nearest in steps along the axes.
bool plotcast_colour_map::build_fallback()
{
    try {
        std::vector<std::uint16_t> grid(grid_cells, no_entry);
        std::vector<int> queue;
        queue.reserve(grid_cells);
        for (std::size_t i = 0; i < colours_.size(); ++i) {
            const int cell = grid_cell(colours_[i]);
            // Among colours sharing a cell, the one added first represents it.
            if (grid[cell] == no_entry) {
                grid[cell] = static_cast<std::uint16_t>(i);
                queue.push_back(cell);
            }
        }
        for (std::size_t head = 0; head < queue.size(); ++head) {
            const int cell = queue[head];
            const int r = cell / (grid_side * grid_side);
            const int g = (cell / grid_side) % grid_side;
            const int b = cell % grid_side;
            const std::array<std::array<int, 3>, 6> steps { { { -1, 0, 0 }, { 1, 0, 0 }, { 0, -1, 0 },
                { 0, 1, 0 }, { 0, 0, -1 }, { 0, 0, 1 } } };
            for (const auto& step : steps) {
                const int nr = r + step[0], ng = g + step[1], nb = b + step[2];
                if (nr < 0 || ng < 0 || nb < 0 || nr >= grid_side || ng >= grid_side || nb >= grid_side)
                    continue;
                const int next = (nr * grid_side + ng) * grid_side + nb;
                if (grid[next] == no_entry) {
                    grid[next] = grid[cell];
                    queue.push_back(next);
                }
            }
        }
        fallback_.swap(grid);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool plotcast_add_colour(plotcast_colour_map& map, drawlet_colour colour)
{
    const std::uint32_t rgb = colour & 0xFFFFFF;
    if (map.find_exact(rgb) >= 0)
        return true;
    // Tested after the lookup, so a colour already present still succeeds in a full map.
    if (map.colours_.size() >= plotcast_colour_map::capacity)
        return false;
    return map.insert(rgb);
}

std::int32_t plotcast_find_colour(plotcast_colour_map& map, drawlet_colour colour)
{
    const std::uint32_t rgb = colour & 0xFFFFFF;
    const std::int32_t exact = map.find_exact(rgb);
    if (exact >= 0 || map.colours_.size() < plotcast_colour_map::capacity)
        return exact;
    // The grid cannot go stale, since a full map takes no more entries. If building it fails it
    // stays empty, and the next miss tries again.
    if (map.fallback_.empty() && !map.build_fallback())
        return -1;
    return map.fallback_[grid_cell(rgb)];
}

// The colour map of one conversion: the distinct fill and stroke colours in
// order of first appearance, each addressed by its UWORD index.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "drawlet/drawlet.h"

// Holds up to plotcast_colour_map::capacity colours (all that a UWORD index
// can address). Adding and finding are constant time: a hash table maps each
// colour to its index.
//
// Fallback when the map is full: a colour that has no entry of its own is
// given the index of a close colour. The colours of the full map are sorted
// into a 32 x 32 x 32 grid (5 bits per channel); a colour finds the entry of
// its own cell, or of the nearest cell that holds one. That table is built
// once, in time linear in the grid, the first time it is needed.
class plotcast_colour_map {
public:
    // Number of entries a full map holds.
    static constexpr std::size_t capacity = 65536;

    // Number of entries.
    [[nodiscard]] std::size_t count() const { return colours_.size(); }
    // The entries as 0xRRGGBB values, in index order.
    [[nodiscard]] const std::vector<std::uint32_t>& colours() const { return colours_; }

private:
    friend bool plotcast_add_colour(plotcast_colour_map& map, drawlet_colour colour);
    friend std::int32_t plotcast_find_colour(plotcast_colour_map& map, drawlet_colour colour);

    std::int32_t find_exact(std::uint32_t rgb) const;
    bool insert(std::uint32_t rgb);
    bool build_fallback();

    std::vector<std::uint32_t> colours_;
    // Open addressing, linear probing: rgb + 1 (0 marks a free slot) and its index.
    std::vector<std::uint32_t> slot_keys_;
    std::vector<std::uint16_t> slot_index_;
    // Fallback grid of a full map: per cell, the index of a colour near it.
    std::vector<std::uint16_t> fallback_;
};

// Adds the colour's three bytes (its low 24 bits) unless an entry has them
// already. Returns false when the colour has no entry of its own afterwards
// (the map is full, or memory ran out).
bool plotcast_add_colour(plotcast_colour_map& map, drawlet_colour colour);

// Index of the entry with the colour's three bytes; when the map is full and
// has no such entry, the index of a close colour (see above); otherwise -1.
[[nodiscard]] std::int32_t plotcast_find_colour(plotcast_colour_map& map, drawlet_colour colour);

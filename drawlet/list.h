// A growable array of fixed-size items (the gradient fill keeps its ring of
// sampled outline points in one). Storage is a C-style block of the
// allocation layer; the list record is one too.
#pragma once

#include <cstddef>
#include <cstdint>

struct drawlet_list {
    std::uint32_t size; // items in use
    std::uint32_t allocated; // items that fit in the storage
    std::size_t item_size; // bytes per item
    void* items; // the storage, null while nothing is allocated
};

// A new empty list of `item_size`-byte items (no storage yet); null when the
// record cannot be allocated.
[[nodiscard]] drawlet_list* drawlet_list_create(std::size_t item_size);

// Number of items in use.
std::uint32_t drawlet_list_size(const drawlet_list* list);

// Sets the number of items in use to `new_size`. Within the capacity only
// `size` changes; otherwise the storage grows to new_size + new_size / 8 + 3
// (below 9 items) or + 6 items. False, with the list unchanged, when the
// storage cannot grow (memory, or a capacity beyond 32 bits).
[[nodiscard]] bool drawlet_list_resize(drawlet_list* list, std::uint32_t new_size);

// Appends one uninitialised item and returns its address; null, with the
// list unchanged, when the list cannot grow.
[[nodiscard]] void* drawlet_list_push(drawlet_list* list);

// Address of the item at `index`, which must be below the size.
void* drawlet_list_get(drawlet_list* list, std::uint32_t index);
const void* drawlet_list_get(const drawlet_list* list, std::uint32_t index);

// Frees the storage and the record; null is ignored.
void drawlet_list_free(drawlet_list* list);

// The growable item array of drawlet/list.h.
#include "drawlet/list.h"

#include <limits>

#include "memory/memory.h"

drawlet_list* drawlet_list_create(std::size_t item_size)
{
    auto* list = static_cast<drawlet_list*>(memory_alloc(sizeof(drawlet_list)));
    if (list == nullptr)
        return nullptr;
    list->size = 0;
    list->allocated = 0;
    list->item_size = item_size;
    list->items = nullptr;
    return list;
}

std::uint32_t drawlet_list_size(const drawlet_list* list)
{
    return list->size;
}

bool drawlet_list_resize(drawlet_list* list, std::uint32_t new_size)
{
    if (new_size <= list->allocated) {
        list->size = new_size;
        return true;
    }
    // About one eighth extra, so that pushing one item at a time costs
    // amortised constant time. Computed in 64 bits: a capacity that does not
    // fit the 32-bit field, or a byte count that does not fit size_t, is a
    // failure like any other allocation failure.
    std::uint64_t capacity = std::uint64_t { new_size } + new_size / 8 + (new_size < 9 ? 3 : 6);
    if (capacity > std::numeric_limits<std::uint32_t>::max())
        return false;
    if (list->item_size != 0 && capacity > std::numeric_limits<std::size_t>::max() / list->item_size)
        return false;
    std::size_t bytes = static_cast<std::size_t>(capacity) * list->item_size;
    void* items = memory_realloc(list->items, bytes == 0 ? 1 : bytes);
    if (items == nullptr)
        return false;
    list->items = items;
    list->allocated = static_cast<std::uint32_t>(capacity);
    list->size = new_size;
    return true;
}

void* drawlet_list_push(drawlet_list* list)
{
    if (list->size == std::numeric_limits<std::uint32_t>::max())
        return nullptr;
    if (!drawlet_list_resize(list, list->size + 1))
        return nullptr;
    return drawlet_list_get(list, list->size - 1);
}

void* drawlet_list_get(drawlet_list* list, std::uint32_t index)
{
    return static_cast<char*>(list->items) + std::size_t { index } * list->item_size;
}

const void* drawlet_list_get(const drawlet_list* list, std::uint32_t index)
{
    return static_cast<const char*>(list->items) + std::size_t { index } * list->item_size;
}

void drawlet_list_free(drawlet_list* list)
{
    if (list == nullptr)
        return;
    memory_free(list->items);
    memory_free(list);
}

// Tests of the growable item list (drawlet/list.h).
#include <cstdint>

#include <gtest/gtest.h>

#include "drawlet/list.h"
#include "support/memory_sweep.h"

namespace {

/*
 * The growth rule: a resize beyond the capacity allocates new size + new
 * size / 8 + 3 (below 9) or + 6 items; a resize within it changes only the
 * size; shrinking keeps the storage.
 */
TEST(DrawletList, ResizeFollowsTheGrowthRule)
{
    struct step {
        std::uint32_t new_size;
        std::uint32_t allocated;
    };
    const step steps[] = {
        { 1, 4 },
        { 4, 4 },
        { 5, 8 },
        { 8, 8 },
        { 9, 16 },
        { 16, 16 },
        { 17, 25 },
        { 100, 118 },
        { 3, 118 },
        { 118, 118 },
        { 119, 119 + 14 + 6 },
    };
    drawlet_list* list = drawlet_list_create(sizeof(int));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(drawlet_list_size(list), 0u);
    EXPECT_EQ(list->allocated, 0u);
    EXPECT_EQ(list->items, nullptr);
    EXPECT_EQ(list->item_size, sizeof(int));
    for (const step& s : steps) {
        ASSERT_TRUE(drawlet_list_resize(list, s.new_size)) << s.new_size;
        EXPECT_EQ(drawlet_list_size(list), s.new_size);
        EXPECT_EQ(list->allocated, s.allocated) << s.new_size;
    }
    drawlet_list_free(list);
}

/*
 * Pushed items keep their values across reallocations and are found again
 * by index; the address returned by push is the last item.
 */
TEST(DrawletList, PushedItemsSurviveGrowth)
{
    drawlet_list* list = drawlet_list_create(sizeof(std::uint64_t));
    ASSERT_NE(list, nullptr);
    for (std::uint64_t i = 0; i < 1000; ++i) {
        auto* item = static_cast<std::uint64_t*>(drawlet_list_push(list));
        ASSERT_NE(item, nullptr);
        *item = i * 7919;
        EXPECT_EQ(item, drawlet_list_get(list, static_cast<std::uint32_t>(i)));
    }
    ASSERT_EQ(drawlet_list_size(list), 1000u);
    const drawlet_list* read_only = list;
    for (std::uint32_t i = 0; i < 1000; ++i)
        EXPECT_EQ(*static_cast<const std::uint64_t*>(drawlet_list_get(read_only, i)), i * 7919u);
    drawlet_list_free(list);
}

/*
 * Failures leave the list as it was: a failed reallocation (every
 * allocation of create and two pushes failing in turn), and a capacity that
 * would not fit 32 bits. Freeing a null list is allowed.
 */
TEST(DrawletList, FailedGrowthLeavesTheListUnchanged)
{
    sweep_allocation_failures([] {
        drawlet_list* list = drawlet_list_create(sizeof(int));
        if (list == nullptr) {
            EXPECT_TRUE(memory_fail_fired());
            return;
        }
        for (int i = 0; i < 5; ++i) {
            std::uint32_t size = list->size, allocated = list->allocated;
            void* items = list->items;
            auto* item = static_cast<int*>(drawlet_list_push(list));
            if (item == nullptr) {
                EXPECT_EQ(list->size, size);
                EXPECT_EQ(list->allocated, allocated);
                EXPECT_EQ(list->items, items);
                break;
            }
            *item = i;
        }
        for (std::uint32_t i = 0; i < list->size; ++i)
            EXPECT_EQ(*static_cast<int*>(drawlet_list_get(list, i)), static_cast<int>(i));
        drawlet_list_free(list);
    });

    drawlet_list* list = drawlet_list_create(16);
    ASSERT_NE(list, nullptr);
    ASSERT_NE(drawlet_list_push(list), nullptr);
    EXPECT_FALSE(drawlet_list_resize(list, 0xFFFFFFFFu));
    EXPECT_FALSE(drawlet_list_resize(list, 0xF0000000u));
    EXPECT_EQ(list->size, 1u);
    EXPECT_EQ(list->allocated, 4u);
    drawlet_list_free(list);
    drawlet_list_free(nullptr);
}

} // namespace

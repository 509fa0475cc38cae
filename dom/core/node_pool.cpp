// Blocks for node records: one header pointer before each record, and the
// per-document pool of node_pool.h.
#include "dom/core/node_pool.h"

#include <cstdint>
#include <new>

#include "memory/memory.h"

#if defined(__SANITIZE_ADDRESS__)
#define NODE_POOL_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define NODE_POOL_ASAN 1
#endif
#endif

#ifdef NODE_POOL_ASAN
#include <sanitizer/asan_interface.h>
// A block on a free list is poisoned, so that a use after destroy is still
// reported by the sanitizer build although the memory stays allocated.
#define NODE_POOL_POISON(address, size) ASAN_POISON_MEMORY_REGION(address, size)
#define NODE_POOL_UNPOISON(address, size) ASAN_UNPOISON_MEMORY_REGION(address, size)
#else
#define NODE_POOL_POISON(address, size) ((void)(address), (void)(size))
#define NODE_POOL_UNPOISON(address, size) ((void)(address), (void)(size))
#endif

namespace {

// The header before every record: its pool while the block is live (null
// for a block of its own), the next free block while it is on a free list.
union block_header {
    node_pool* pool;
    block_header* next_free;
};
static_assert(sizeof(block_header) == 8);

constexpr std::size_t block_alignment = 8;
// Records of up to this many bytes (header included) come from a pool.
constexpr std::size_t max_pooled_block = 512;
constexpr std::size_t size_classes = max_pooled_block / block_alignment + 1;
// Blocks per chunk: the first chunk of a size holds one, each further chunk
// twice as many as the one before, up to this number. A small document
// wastes little, a large one makes few chunk allocations.
constexpr std::uint32_t max_chunk_blocks = 256;

// Bytes of one block for a record of `size` bytes: header, record, rounded.
constexpr std::size_t block_bytes(std::size_t size)
{
    return (sizeof(block_header) + size + block_alignment - 1) & ~(block_alignment - 1);
}

struct chunk_header {
    chunk_header* next;
    std::uint64_t padding; // keeps the blocks 16-byte aligned, as malloc's are
};

} // namespace

class node_pool {
public:
    chunk_header* chunks = nullptr;
    block_header* free_lists[size_classes] = {};
    char* unused[size_classes] = {}; // next never-used block of the newest chunk of a size
    char* unused_end[size_classes] = {};
    std::uint32_t next_chunk_blocks[size_classes] = {};
    std::size_t live = 0; // blocks handed out and not yet released
    bool closed = false;

    void free_all() noexcept
    {
        while (chunks != nullptr) {
            chunk_header* chunk = chunks;
            chunks = chunk->next;
            memory_free(chunk);
        }
    }
};

node_pool* node_pool_create() noexcept
{
    void* block = memory_alloc(sizeof(node_pool));
    return block != nullptr ? new (block) node_pool() : nullptr;
}

void node_pool_close(node_pool* pool) noexcept
{
    if (pool == nullptr)
        return;
    pool->closed = true;
    if (pool->live == 0) {
        pool->free_all();
        pool->~node_pool();
        memory_free(pool);
    }
}

void* node_block_alloc(node_pool* pool, std::size_t size) noexcept
{
    const std::size_t bytes = block_bytes(size);
    if (pool == nullptr || bytes > max_pooled_block) {
        auto* header = static_cast<block_header*>(memory_alloc(bytes));
        if (header == nullptr)
            return nullptr;
        header->pool = nullptr;
        return header + 1;
    }
    const std::size_t k = bytes / block_alignment;
    block_header* header = pool->free_lists[k];
    if (header != nullptr) {
        NODE_POOL_UNPOISON(header, bytes);
        pool->free_lists[k] = header->next_free;
    } else {
        if (pool->unused[k] == pool->unused_end[k]) {
            std::uint32_t count = pool->next_chunk_blocks[k];
            if (count == 0)
                count = 1;
            auto* chunk = static_cast<chunk_header*>(memory_alloc(sizeof(chunk_header) + count * bytes));
            if (chunk == nullptr)
                return nullptr;
            chunk->next = pool->chunks;
            pool->chunks = chunk;
            pool->unused[k] = reinterpret_cast<char*>(chunk + 1);
            pool->unused_end[k] = pool->unused[k] + count * bytes;
            pool->next_chunk_blocks[k] = count < max_chunk_blocks ? count * 2 : max_chunk_blocks;
        }
        header = reinterpret_cast<block_header*>(pool->unused[k]);
        pool->unused[k] += bytes;
    }
    header->pool = pool;
    ++pool->live;
    return header + 1;
}

void node_block_free(void* record, std::size_t size) noexcept
{
    if (record == nullptr)
        return;
    block_header* header = static_cast<block_header*>(record) - 1;
    node_pool* pool = header->pool;
    if (pool == nullptr) {
        memory_free(header);
        return;
    }
    // A size of 0 is unknown: the block stays unused until the pool goes.
    if (size != 0) {
        const std::size_t bytes = block_bytes(size);
        const std::size_t k = bytes / block_alignment;
        header->next_free = pool->free_lists[k];
        pool->free_lists[k] = header;
        NODE_POOL_POISON(header, bytes);
    }
    if (--pool->live == 0 && pool->closed) {
        pool->free_all();
        pool->~node_pool();
        memory_free(pool);
    }
}

// Blocks for node records.
//
// Every node record is preceded by a one-pointer header naming the pool it
// came from, or null for a block of its own from memory_alloc. A document
// may own a pool (dom_document::use_node_pool): its Elements, Attrs, Texts
// and CDATA sections are then carved out of chunks instead of being
// allocated one by one, and a record that is destroyed goes back to the
// pool's free list for its size, to be reused by the next record of that
// size. Destroying a node still finalises and frees it at once; only the
// memory stays with the pool. The pool's chunks are freed when its document
// is gone and the last of its blocks has been released (a node adopted by
// another document keeps its block, and so the pool, alive).
#pragma once

#include <cstddef>

class node_pool;

// A new, empty pool; null when memory runs out.
node_pool* node_pool_create() noexcept;

// Marks the pool's document as gone; the pool frees itself now or when its
// last live block is released.
void node_pool_close(node_pool* pool) noexcept;

// A block for a record of `size` bytes from `pool`, or a block of its own
// when `pool` is null; null when memory runs out.
void* node_block_alloc(node_pool* pool, std::size_t size) noexcept;

// Releases the block of the record at `record` (of `size` bytes, as
// allocated; 0 when unknown, and a pooled block is then not reused); null
// is ignored.
void node_block_free(void* record, std::size_t size) noexcept;

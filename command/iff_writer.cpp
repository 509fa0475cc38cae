#include "command/iff_writer.h"

#include <limits>
#include <new>

namespace {

// Largest data length a chunk may reach: the length field is 32 bits and
// room is left for a pad byte in the enclosing chunk.
constexpr std::uint64_t maximum_length = std::numeric_limits<std::uint32_t>::max() - 1;

bool is_group(std::uint32_t id)
{
    return id == iff_id("FORM") || id == iff_id("LIST") || id == iff_id("CAT ") || id == iff_id("PROP");
}

// IFF identifiers are four printable ASCII characters.
bool valid_id(std::uint32_t id)
{
    for (int shift = 0; shift < 32; shift += 8) {
        const unsigned c = (id >> shift) & 0xFF;
        if (c < 0x20 || c > 0x7E)
            return false;
    }
    return true;
}

void put_u32(unsigned char* out, std::uint32_t value)
{
    out[0] = static_cast<unsigned char>(value >> 24);
    out[1] = static_cast<unsigned char>(value >> 16);
    out[2] = static_cast<unsigned char>(value >> 8);
    out[3] = static_cast<unsigned char>(value);
}

} // namespace

bool iff_writer::put(const void* data, std::size_t count)
{
    if (!sink_.write(data, count)) {
        failed_ = true;
        return false;
    }
    return true;
}

// Adds `count` data bytes to every open chunk (they all contain them).
void iff_writer::count_bytes(std::uint64_t count)
{
    for (open_chunk& chunk : open_)
        chunk.written += count;
}

bool iff_writer::reserve_level()
{
    if (open_.size() < open_.capacity())
        return true;
    try {
        open_.reserve(open_.empty() ? 8 : open_.capacity() * 2);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool iff_writer::reserve(std::uint64_t count)
{
    if (count > std::numeric_limits<std::size_t>::max())
        return false;
    return reserve_level() && sink_.reserve(std::size_t(count));
}

int iff_writer::push_chunk(std::uint32_t type, std::uint32_t id, std::int32_t size)
{
    if (failed_)
        return iff_ERR_WRITE;
    if (!valid_id(id) || size < iff_UNKNOWN_SIZE)
        return iff_ERR_SYNTAX;
    const bool group = is_group(id);
    if (group && !valid_id(type))
        return iff_ERR_SYNTAX;
    const std::uint64_t header = group ? 12 : 8;
    if (!open_.empty()) {
        // The new chunk's header and its type bytes must fit the parent.
        const open_chunk& parent = open_.back();
        if (parent.declared >= 0 && parent.written + header > std::uint64_t(parent.declared))
            return iff_ERR_SYNTAX;
        if (open_.front().written + header + 1 > maximum_length)
            return iff_ERR_WRITE;
    }
    // The stack grows before anything is written, so a chunk is either
    // opened whole or not at all.
    if (!reserve_level())
        return iff_ERR_NOMEM;

    unsigned char bytes[12];
    put_u32(bytes, id);
    put_u32(bytes + 4, size == iff_UNKNOWN_SIZE ? 0 : std::uint32_t(size));
    put_u32(bytes + 8, type);
    const std::uint64_t length_offset = sink_.size() + 4;
    if (!put(bytes, header))
        return iff_ERR_WRITE;
    count_bytes(header);
    open_.push_back(open_chunk { length_offset, group ? 4u : 0u, size });
    return iff_OK;
}

std::int32_t iff_writer::write_chunk_bytes(const void* data, std::int32_t count)
{
    if (failed_)
        return iff_ERR_WRITE;
    if (open_.empty())
        return iff_ERR_NOSCOPE;
    if (count < 0)
        return iff_ERR_SYNTAX;
    const open_chunk& chunk = open_.back();
    if (chunk.declared >= 0 && chunk.written + std::uint64_t(count) > std::uint64_t(chunk.declared))
        return iff_ERR_SYNTAX;
    // The outermost chunk is the largest; it bounds every inner one.
    if (open_.front().written + std::uint64_t(count) > maximum_length)
        return iff_ERR_WRITE;
    if (!put(data, std::size_t(count)))
        return iff_ERR_WRITE;
    count_bytes(std::uint64_t(count));
    return count;
}

int iff_writer::pop_chunk()
{
    if (open_.empty())
        return iff_ERR_NOSCOPE;
    const open_chunk chunk = open_.back();
    open_.pop_back();
    if (failed_)
        return iff_ERR_WRITE;
    // The length field always tells the bytes that follow it, also when a
    // chunk opened with a known size received fewer bytes.
    if (chunk.declared != std::int64_t(chunk.written)) {
        unsigned char length[4];
        put_u32(length, std::uint32_t(chunk.written));
        if (!sink_.overwrite(chunk.length_offset, length, 4)) {
            failed_ = true;
            return iff_ERR_WRITE;
        }
    }
    if (chunk.written % 2 != 0) {
        const unsigned char pad = 0;
        if (!put(&pad, 1))
            return iff_ERR_WRITE;
        count_bytes(1);
    }
    return iff_OK;
}

bool iff_writer::close()
{
    while (!open_.empty())
        (void)pop_chunk();
    return !failed_;
}

// A small IFF 85 writer with the semantics of the platform's iffparse
// writing calls: chunks are opened with push_chunk (PushChunk), filled with
// write_chunk_bytes (WriteChunkBytes) and closed with pop_chunk (PopChunk).
// A length given as iff_UNKNOWN_SIZE is filled in when the chunk closes; an
// odd length is followed by a zero pad byte that counts in the enclosing
// chunk. Bytes go to a byte_sink.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "command/byte_sink.h"

// Result codes of the writer (the iffparse error numbers).
enum iff_code : int {
    iff_OK = 0, // success
    iff_ERR_NOSCOPE = -3, // no chunk is open
    iff_ERR_NOMEM = -4, // out of memory
    iff_ERR_WRITE = -6, // the sink refused bytes, or a chunk would outgrow its length field
    iff_ERR_SYNTAX = -9, // bad identifier or size, or bytes beyond a chunk's declared length
};

// Length to give push_chunk when it is filled in on closing.
inline constexpr std::int32_t iff_UNKNOWN_SIZE = -1;

// Packs a four-character chunk identifier, first character in the high byte.
constexpr std::uint32_t iff_id(const char (&text)[5])
{
    return std::uint32_t(std::uint8_t(text[0])) << 24 | std::uint32_t(std::uint8_t(text[1])) << 16
        | std::uint32_t(std::uint8_t(text[2])) << 8 | std::uint32_t(std::uint8_t(text[3]));
}

class iff_writer {
public:
    // Writes to `sink`, which outlives the writer.
    explicit iff_writer(byte_sink& sink)
        : sink_(sink)
    {
    }
    virtual ~iff_writer() = default;
    iff_writer(const iff_writer&) = delete;
    iff_writer& operator=(const iff_writer&) = delete;

    // Opens chunk `id` inside the innermost open chunk. For FORM, LIST, CAT
    // and PROP, `type` is written as the first four data bytes; otherwise it
    // is ignored. `size` is the data length, or iff_UNKNOWN_SIZE.
    [[nodiscard]] virtual int push_chunk(std::uint32_t type, std::uint32_t id, std::int32_t size);
    // Appends `count` bytes to the innermost open chunk; returns `count`, or a
    // negative iff_code when nothing was written.
    virtual std::int32_t write_chunk_bytes(const void* data, std::int32_t count);
    // Closes the innermost open chunk: fills in its length and pads an odd one.
    virtual int pop_chunk();
    // Makes sure that the next `count` bytes put out (chunk headers, data and
    // pad bytes), in chunks nested one level deeper than those open now,
    // cannot fail for lack of memory; false when that room cannot be had
    // (nothing is written then). A writer that reserves a chunk's bytes
    // before it opens the chunk never leaves it half written for memory.
    [[nodiscard]] bool reserve(std::uint64_t count);
    // Closes every chunk still open (CloseIFF); true when every byte reached the sink.
    [[nodiscard]] bool close();
    // True once a write to the sink failed; the writer then refuses further work.
    [[nodiscard]] bool failed() const { return failed_; }
    // Number of chunks open.
    [[nodiscard]] std::size_t depth() const { return open_.size(); }

private:
    struct open_chunk {
        std::uint64_t length_offset; // sink offset of the length field
        std::uint64_t written; // data bytes written so far, type and pads of children included
        std::int64_t declared; // declared data length, or -1 when unknown
    };

    bool put(const void* data, std::size_t count);
    bool reserve_level();
    void count_bytes(std::uint64_t count);

    byte_sink& sink_;
    std::vector<open_chunk> open_;
    bool failed_ = false;
};

// Byte sinks: where the IFF writer puts its bytes. A sink appends bytes and
// can overwrite bytes it already holds, which is how chunk lengths that were
// unknown when a chunk opened get filled in when it closes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class byte_sink {
public:
    virtual ~byte_sink() = default;
    // Appends `count` bytes; false when they cannot be stored.
    [[nodiscard]] virtual bool write(const void* data, std::size_t count) = 0;
    // Replaces `count` bytes at `offset`, all of which were written before; false on failure.
    [[nodiscard]] virtual bool overwrite(std::uint64_t offset, const void* data, std::size_t count) = 0;
    // Number of bytes appended so far.
    [[nodiscard]] virtual std::uint64_t size() const = 0;
    // Makes sure that the next `count` bytes appended cannot be refused for
    // lack of memory; false when that room cannot be had (the sink is
    // unchanged and still takes writes). The default suits sinks that take
    // bytes without allocating.
    [[nodiscard]] virtual bool reserve(std::size_t count)
    {
        (void)count;
        return true;
    }
};

// Keeps the bytes in memory (tests read them back).
class memory_sink final : public byte_sink {
public:
    [[nodiscard]] bool write(const void* data, std::size_t count) override;
    [[nodiscard]] bool overwrite(std::uint64_t offset, const void* data, std::size_t count) override;
    [[nodiscard]] std::uint64_t size() const override { return bytes_.size(); }
    [[nodiscard]] bool reserve(std::size_t count) override;
    // The bytes written so far.
    const std::vector<unsigned char>& bytes() const { return bytes_; }

private:
    std::vector<unsigned char> bytes_;
};

// Writes to a file. Bytes are gathered in a buffer and written in large
// blocks; an overwrite of bytes still in the buffer costs nothing, one of
// bytes already in the file is a positioned write. The buffer of a
// positionable file is taken once, when the file opens, and never grows:
// writes that do not fit go straight to the file, and without the buffer
// every write does, so such a file never needs memory for its bytes. An
// output that cannot be positioned (a pipe, a terminal) is kept whole in
// memory and written when the sink is finished, so its lengths can still be
// filled in; reserve() takes the room for it ahead.
class file_sink final : public byte_sink {
public:
    file_sink() = default;
    ~file_sink() override;
    file_sink(const file_sink&) = delete;
    file_sink& operator=(const file_sink&) = delete;

    // Creates the file `name`, or empties an existing one; false when it cannot be opened.
    [[nodiscard]] bool open(const char* name);
    // Writes what is buffered and closes the file; false when any write or the close failed.
    [[nodiscard]] bool finish();

    [[nodiscard]] bool write(const void* data, std::size_t count) override;
    [[nodiscard]] bool overwrite(std::uint64_t offset, const void* data, std::size_t count) override;
    [[nodiscard]] std::uint64_t size() const override { return flushed_ + pending_.size(); }
    [[nodiscard]] bool reserve(std::size_t count) override;

private:
    bool flush_pending();

    int fd_ = -1;
    bool positionable_ = false;
    bool failed_ = false;
    std::uint64_t flushed_ = 0; // bytes already in the file
    std::vector<unsigned char> pending_; // bytes after `flushed_`, not yet in the file
};

#include "command/byte_sink.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Size of the buffer of a positionable file.
constexpr std::size_t buffer_size = 1 << 16;

// Smallest room a growing buffer takes.
constexpr std::size_t minimum_room = 4096;

// Grows `bytes` so that `count` more fit without a reallocation: to twice its
// capacity (so that appending n bytes in pieces copies O(n) bytes), or, when
// that much cannot be had, to just what is asked. False when neither can be
// had; `bytes` is unchanged then.
bool make_room(std::vector<unsigned char>& bytes, std::size_t count)
{
    const std::size_t size = bytes.size();
    if (bytes.capacity() - size >= count)
        return true;
    if (count > bytes.max_size() - size)
        return false;
    const std::size_t needed = size + count;
    std::size_t doubled = needed;
    if (bytes.capacity() <= bytes.max_size() / 2)
        doubled = std::max({ needed, 2 * bytes.capacity(), minimum_room });
    try {
        bytes.reserve(doubled);
        return true;
    } catch (const std::bad_alloc&) {
    }
    if (doubled == needed)
        return false;
    try {
        bytes.reserve(needed);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// Writes all `count` bytes at the file's current position (or at `offset`
// when `positioned`), retrying after interruptions and short writes.
bool write_all(int fd, const unsigned char* data, std::size_t count, bool positioned, std::uint64_t offset)
{
    while (count > 0) {
        const ssize_t done
            = positioned ? ::pwrite(fd, data, count, static_cast<off_t>(offset)) : ::write(fd, data, count);
        if (done < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (done == 0)
            return false;
        data += done;
        count -= static_cast<std::size_t>(done);
        offset += static_cast<std::uint64_t>(done);
    }
    return true;
}

} // namespace

bool memory_sink::write(const void* data, std::size_t count)
{
    if (!make_room(bytes_, count))
        return false;
    // Within the capacity: the insertion cannot reallocate.
    const auto* bytes = static_cast<const unsigned char*>(data);
    bytes_.insert(bytes_.end(), bytes, bytes + count);
    return true;
}

bool memory_sink::reserve(std::size_t count)
{
    return make_room(bytes_, count);
}

bool memory_sink::overwrite(std::uint64_t offset, const void* data, std::size_t count)
{
    if (offset > bytes_.size() || count > bytes_.size() - offset)
        return false;
    std::memcpy(bytes_.data() + offset, data, count);
    return true;
}

file_sink::~file_sink()
{
    if (fd_ >= 0)
        ::close(fd_);
}

bool file_sink::open(const char* name)
{
    fd_ = ::open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd_ < 0)
        return false;
    struct stat info { };
    positionable_ = ::fstat(fd_, &info) == 0 && S_ISREG(info.st_mode);
    // Without memory for the buffer the file is still written, unbuffered
    // (positionable) or with the room taken as the bytes come (not).
    try {
        pending_.reserve(buffer_size);
    } catch (const std::bad_alloc&) {
    }
    return true;
}

bool file_sink::flush_pending()
{
    if (pending_.empty())
        return true;
    if (!write_all(fd_, pending_.data(), pending_.size(), false, 0)) {
        failed_ = true;
        pending_.clear();
        return false;
    }
    flushed_ += pending_.size();
    pending_.clear();
    return true;
}

bool file_sink::write(const void* data, std::size_t count)
{
    if (fd_ < 0 || failed_)
        return false;
    const auto* bytes = static_cast<const unsigned char*>(data);
    if (!positionable_) {
        if (!make_room(pending_, count)) {
            failed_ = true;
            return false;
        }
    } else if (count > pending_.capacity() - pending_.size()) {
        if (!flush_pending())
            return false;
        if (count >= pending_.capacity()) {
            // Larger than the whole buffer (or there is none): straight to the file.
            if (!write_all(fd_, bytes, count, false, 0)) {
                failed_ = true;
                return false;
            }
            flushed_ += count;
            return true;
        }
    }
    // Within the capacity: the insertion cannot reallocate.
    pending_.insert(pending_.end(), bytes, bytes + count);
    return true;
}

bool file_sink::reserve(std::size_t count)
{
    if (positionable_)
        return true;
    return make_room(pending_, count);
}

bool file_sink::overwrite(std::uint64_t offset, const void* data, std::size_t count)
{
    if (fd_ < 0 || failed_)
        return false;
    if (offset > size() || count > size() - offset)
        return false;
    const auto* bytes = static_cast<const unsigned char*>(data);
    // The part that lies in the file already (only a positionable file has one).
    if (offset < flushed_) {
        const std::size_t in_file
            = static_cast<std::size_t>(std::min<std::uint64_t>(count, flushed_ - offset));
        if (!write_all(fd_, bytes, in_file, true, offset)) {
            failed_ = true;
            return false;
        }
        bytes += in_file;
        offset += in_file;
        count -= in_file;
    }
    if (count > 0)
        std::memcpy(pending_.data() + (offset - flushed_), bytes, count);
    return true;
}

bool file_sink::finish()
{
    if (fd_ < 0)
        return false;
    bool ok = !failed_ && flush_pending();
    if (::close(fd_) != 0)
        ok = false;
    fd_ = -1;
    return ok;
}

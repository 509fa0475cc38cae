#include "command/byte_sink.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Buffered bytes of a positionable file are written once they reach this size.
constexpr std::size_t flush_threshold = 1 << 16;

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
    try {
        const auto* bytes = static_cast<const unsigned char*>(data);
        bytes_.insert(bytes_.end(), bytes, bytes + count);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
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
    try {
        const auto* bytes = static_cast<const unsigned char*>(data);
        pending_.insert(pending_.end(), bytes, bytes + count);
    } catch (const std::bad_alloc&) {
        failed_ = true;
        return false;
    }
    if (positionable_ && pending_.size() >= flush_threshold)
        return flush_pending();
    return true;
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

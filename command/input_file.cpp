#include "command/input_file.h"

#include <cerrno>
#include <cstdint>
#include <limits>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "memory/memory.h"

namespace {

// Closes a file descriptor when the read ends, however it ends.
class descriptor {
public:
    explicit descriptor(int fd)
        : fd_(fd)
    {
    }
    ~descriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    descriptor(const descriptor&) = delete;
    descriptor& operator=(const descriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// Reads up to `count` bytes, retrying after interruptions; -1 on error.
ssize_t read_some(int fd, char* into, std::size_t count)
{
    while (true) {
        const ssize_t done = ::read(fd, into, count);
        if (done >= 0 || errno != EINTR)
            return done;
    }
}

} // namespace

plotcast_input::~plotcast_input()
{
    release();
}

void plotcast_input::release()
{
    memory_free(data_);
    data_ = nullptr;
    size_ = 0;
}

plotcast_read_code plotcast_read_file(const char* name, plotcast_input& input)
{
    input.release();
    descriptor file(::open(name, O_RDONLY | O_CLOEXEC));
    if (file.get() < 0)
        return plotcast_READ_CANNOT_OPEN;

    // The size of a regular file is the first guess; the reading goes on to
    // the end of the file whatever that says.
    std::size_t capacity = 0;
    struct stat info { };
    if (::fstat(file.get(), &info) == 0) {
        if (S_ISDIR(info.st_mode))
            return plotcast_READ_FAILED;
        if (S_ISREG(info.st_mode) && info.st_size > 0) {
            if (std::uint64_t(info.st_size) > std::numeric_limits<std::size_t>::max() / 2)
                return plotcast_READ_NO_MEMORY;
            capacity = std::size_t(info.st_size);
        }
    }

    char* data = nullptr;
    std::size_t size = 0;
    auto fail = [&data](plotcast_read_code code) {
        memory_free(data);
        return code;
    };
    if (capacity > 0) {
        data = static_cast<char*>(memory_alloc(capacity));
        if (data == nullptr)
            return plotcast_READ_NO_MEMORY;
    }
    while (true) {
        if (size == capacity) {
            // Full: look for more before growing, so a file whose size was
            // known is read without a reallocation.
            char probe[4096];
            const ssize_t more = read_some(file.get(), probe, sizeof probe);
            if (more < 0)
                return fail(plotcast_READ_FAILED);
            if (more == 0)
                break;
            const std::size_t grown = capacity < 65536 ? 65536 : capacity * 2;
            if (grown < capacity)
                return fail(plotcast_READ_NO_MEMORY);
            char* bigger = static_cast<char*>(memory_realloc(data, grown));
            if (bigger == nullptr)
                return fail(plotcast_READ_NO_MEMORY);
            data = bigger;
            capacity = grown;
            for (ssize_t i = 0; i < more; ++i)
                data[size + std::size_t(i)] = probe[i];
            size += std::size_t(more);
            continue;
        }
        const ssize_t done = read_some(file.get(), data + size, capacity - size);
        if (done < 0)
            return fail(plotcast_READ_FAILED);
        if (done == 0)
            break;
        size += std::size_t(done);
    }
    input.data_ = data;
    input.size_ = size;
    return plotcast_READ_OK;
}

// External entities may name any path. Reading one is allowed only inside the
// current directory, so that a document cannot make the converter read
// /etc/passwd, a device that blocks or never ends, or a file reached through
// a symbolic link that leaves the directory.
#include "xml_builder/entity_file.h"

#include <cstdlib>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr xml_builder_entity_file skipped { -1, 0, 0 };

bool is_ascii_alpha(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool is_ascii_digit(char c)
{
    return c >= '0' && c <= '9';
}

// True when `id` starts with a URL scheme: a letter, then letters, digits,
// "+", "-" or ".", then ":".
bool has_url_scheme(std::string_view id)
{
    if (id.empty() || !is_ascii_alpha(id[0]))
        return false;
    for (std::size_t i = 1; i < id.size(); ++i) {
        const char c = id[i];
        if (c == ':')
            return true;
        if (!is_ascii_alpha(c) && !is_ascii_digit(c) && c != '+' && c != '-' && c != '.')
            return false;
    }
    return false;
}

// True when one of the "/"-separated components of `id` is "..".
bool has_parent_component(std::string_view id)
{
    std::size_t start = 0;
    while (start <= id.size()) {
        std::size_t end = id.find('/', start);
        if (end == std::string_view::npos)
            end = id.size();
        if (id.substr(start, end - start) == "..")
            return true;
        start = end + 1;
    }
    return false;
}

// True when the canonical path `path` lies below the canonical directory `dir`.
bool is_inside(std::string_view path, std::string_view dir)
{
    if (dir == "/")
        return path.size() > 1 && path[0] == '/';
    return path.size() > dir.size() + 1 && path.substr(0, dir.size()) == dir && path[dir.size()] == '/';
}

} // namespace

xml_builder_entity_file xml_builder_open_entity_file(const char* system_id)
{
    if (system_id == nullptr)
        return skipped;
    const std::string_view id(system_id);
    if (id.empty() || id[0] == '/' || has_url_scheme(id) || has_parent_component(id))
        return skipped;

    // Resolve symbolic links and compare canonical paths.
    char* directory = realpath(".", nullptr);
    char* resolved = realpath(system_id, nullptr);
    const bool inside = directory != nullptr && resolved != nullptr && is_inside(resolved, directory);
    std::free(directory);
    if (!inside) {
        std::free(resolved);
        return skipped;
    }

    // Look before opening: opening a device or a FIFO may block or act.
    struct stat before;
    if (stat(resolved, &before) != 0 || !S_ISREG(before.st_mode)) {
        std::free(resolved);
        return skipped;
    }
    const int fd = open(resolved, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    std::free(resolved);
    if (fd < 0)
        return skipped;

    // The file opened must be the one looked at (nothing swapped in between).
    struct stat opened;
    if (fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_dev != before.st_dev
        || opened.st_ino != before.st_ino) {
        close(fd);
        return skipped;
    }
    return { fd, opened.st_dev, opened.st_ino };
}

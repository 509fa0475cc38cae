// Reading the whole input file into one block.
#pragma once

#include <cstddef>

// Result of plotcast_read_file.
enum plotcast_read_code : int {
    plotcast_READ_OK = 0, // the whole file is in the buffer
    plotcast_READ_CANNOT_OPEN = 1, // the file cannot be opened
    plotcast_READ_FAILED = 2, // it opened but cannot be read (a directory, a read error)
    plotcast_READ_NO_MEMORY = 3, // no block large enough could be allocated
};

// The bytes of the input, in a block of the allocation layer; not NUL-terminated.
class plotcast_input {
public:
    plotcast_input() = default;
    ~plotcast_input();
    plotcast_input(const plotcast_input&) = delete;
    plotcast_input& operator=(const plotcast_input&) = delete;

    // The bytes (null while empty).
    [[nodiscard]] const char* data() const { return data_; }
    // Number of bytes.
    [[nodiscard]] std::size_t size() const { return size_; }
    // Frees the block.
    void release();

private:
    friend plotcast_read_code plotcast_read_file(const char* name, plotcast_input& input);
    char* data_ = nullptr;
    std::size_t size_ = 0;
};

// Reads the file `name` into `input` until its end, so that pipes and other
// files whose size is not known in advance are read whole too.
[[nodiscard]] plotcast_read_code plotcast_read_file(const char* name, plotcast_input& input);

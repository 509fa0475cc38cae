// Tests of reading the input whole: regular and empty files, a pipe read to
// its end, a directory and a missing file, and running out of memory.
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "command/input_file.h"
#include "helpers.h"
#include "memory/memory.h"
#include "support/memory_sweep.h"

/*
 * Regular files are read exactly, an empty one as zero bytes.
 */
TEST(InputFile, RegularFiles)
{
    temp_dir dir;
    std::string content;
    for (int i = 0; i < 100000; ++i)
        content += char('a' + i % 26);
    dir.write("in.svg", content);
    dir.write("empty.svg", "");
    plotcast_input input;
    ASSERT_EQ(plotcast_read_file(dir.file("in.svg").c_str(), input), plotcast_READ_OK);
    EXPECT_EQ(std::string(input.data(), input.size()), content);
    ASSERT_EQ(plotcast_read_file(dir.file("empty.svg").c_str(), input), plotcast_READ_OK);
    EXPECT_EQ(input.size(), 0u);
}

/*
 * A named pipe has no size to ask for: it is read until its end.
 */
TEST(InputFile, PipeIsReadToItsEnd)
{
    temp_dir dir;
    const std::string fifo = dir.file("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string content(300000, 'x');
    content[299999] = 'y';
    std::thread writer([&] {
        const int fd = ::open(fifo.c_str(), O_WRONLY);
        std::size_t done = 0;
        while (done < content.size()) {
            const ssize_t n
                = ::write(fd, content.data() + done, std::min<std::size_t>(1000, content.size() - done));
            if (n <= 0)
                break;
            done += std::size_t(n);
        }
        ::close(fd);
    });
    plotcast_input input;
    const plotcast_read_code code = plotcast_read_file(fifo.c_str(), input);
    writer.join();
    ASSERT_EQ(code, plotcast_READ_OK);
    EXPECT_EQ(std::string(input.data(), input.size()), content);
}

/*
 * A directory opens but cannot be read; a missing file cannot be opened.
 */
TEST(InputFile, UnreadableInputs)
{
    temp_dir dir;
    plotcast_input input;
    EXPECT_EQ(plotcast_read_file(dir.path().c_str(), input), plotcast_READ_FAILED);
    EXPECT_EQ(plotcast_read_file(dir.file("missing.svg").c_str(), input), plotcast_READ_CANNOT_OPEN);
    EXPECT_EQ(input.size(), 0u);
}

/*
 * No memory for the buffer is reported, and nothing is left allocated.
 */
TEST(InputFile, OutOfMemory)
{
    temp_dir dir;
    dir.write("in.svg", std::string(5000, 's'));
    const std::string name = dir.file("in.svg");
    sweep_allocation_failures([&] {
        plotcast_input input;
        const plotcast_read_code code = plotcast_read_file(name.c_str(), input);
        if (memory_fail_fired()) {
            EXPECT_EQ(code, plotcast_READ_NO_MEMORY);
        } else {
            EXPECT_EQ(code, plotcast_READ_OK);
            EXPECT_EQ(input.size(), 5000u);
        }
    });
}

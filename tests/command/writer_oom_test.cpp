// Out-of-memory behaviour of the output side: the DR2D writer on a drawing
// that needs every kind of chunk, the IFF writer's reservations and the file
// sink without memory for its buffer.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "command/byte_sink.h"
#include "command/dr2d_writer.h"
#include "command/iff_writer.h"
#include "helpers.h"
#include "memory/memory.h"
#include "support/dr2d_decoder.h"

namespace {

constexpr float M = drawlet_PATH_MOVE;
constexpr float L = drawlet_PATH_LINE;
constexpr float Z = drawlet_PATH_CLOSE;

constexpr char writer_message[] = "plotcast: out of memory while writing the drawing\n";

// Sends standard error to a file while alive (no allocation of the
// allocation layer, so it may wrap an armed run).
class stderr_to_file {
public:
    explicit stderr_to_file(const std::string& file)
    {
        std::fflush(stderr);
        saved_ = ::dup(STDERR_FILENO);
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(fd, STDERR_FILENO);
        ::close(fd);
    }
    ~stderr_to_file()
    {
        std::fflush(stderr);
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
    }
    stderr_to_file(const stderr_to_file&) = delete;
    stderr_to_file& operator=(const stderr_to_file&) = delete;

private:
    int saved_;
};

// A sink that takes only bytes reserved ahead: a write beyond the room of
// the last reservation is refused (and the IFF writer then fails), so a
// writer that opens a chunk before it has reserved the chunk's bytes is
// caught even when memory does not run out. Its growth is one allocation
// that fails when the seam says so.
class reserved_only_sink final : public byte_sink {
public:
    bool write(const void* data, std::size_t count) override
    {
        if (count > room_)
            return false;
        room_ -= count;
        const auto* bytes = static_cast<const unsigned char*>(data);
        bytes_.insert(bytes_.end(), bytes, bytes + count); // within the capacity
        return true;
    }
    bool overwrite(std::uint64_t offset, const void* data, std::size_t count) override
    {
        if (offset > bytes_.size() || count > bytes_.size() - offset)
            return false;
        std::memcpy(bytes_.data() + offset, data, count);
        return true;
    }
    std::uint64_t size() const override { return bytes_.size(); }
    bool reserve(std::size_t count) override
    {
        if (count <= room_)
            return true;
        try {
            if (bytes_.capacity() - bytes_.size() < count)
                bytes_.reserve(std::max(bytes_.size() + count, 2 * bytes_.capacity()));
        } catch (const std::bad_alloc&) {
            return false;
        }
        room_ = count;
        return true;
    }
    const std::vector<unsigned char>& bytes() const { return bytes_; }

private:
    std::vector<unsigned char> bytes_;
    std::size_t room_ = 0;
};

// The decoding split into its header (up to CMAP) and one group of lines per
// shape, each starting at its ATTR line. FONS goes with whichever text is
// written first, so it is left out of the groups (and counted).
struct drawing_parts {
    std::vector<std::string> header;
    std::vector<std::string> shapes;
    int fons = 0;
    bool fons_first = true; // no STXT before the FONS
};

drawing_parts parts_of(const std::string& text)
{
    drawing_parts parts;
    std::istringstream in(text);
    bool text_seen = false;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("FONS", 0) == 0) {
            ++parts.fons;
            parts.fons_first = parts.fons_first && !text_seen;
            continue;
        }
        if (line.rfind("STXT", 0) == 0)
            text_seen = true;
        if (line.rfind("ATTR", 0) == 0)
            parts.shapes.push_back(line + "\n");
        else if (!parts.shapes.empty())
            parts.shapes.back() += line + "\n";
        else
            parts.header.push_back(line);
    }
    return parts;
}

// True when every colour index the ATTR lines use lies inside the CMAP
// (or there is no CMAP, when every index is 65535 by rule).
bool indices_inside_colour_map(const std::string& text)
{
    std::istringstream in(text);
    long colours = -1;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("CMAP ", 0) == 0)
            colours = std::stol(line.substr(5)) / 3;
        if (line.rfind("ATTR ", 0) != 0)
            continue;
        unsigned filltype = 0, dash = 0, fill = 0, edge = 0;
        if (std::sscanf(line.c_str(), "ATTR 14 filltype=%u join=%*u dash=%u arrow=%*u fill=%u edge=%u",
                &filltype, &dash, &fill, &edge)
            != 4)
            return false;
        const long limit = colours < 0 ? 65536 : colours;
        if ((filltype == 1 && (colours < 0 ? fill != 65535 : long(fill) >= limit))
            || (dash == 1 && (colours < 0 ? edge != 65535 : long(edge) >= limit)))
            return false;
    }
    return true;
}

// True when every group of `part` appears in `whole`, in the same order.
bool is_subsequence(const std::vector<std::string>& part, const std::vector<std::string>& whole)
{
    std::size_t at = 0;
    for (const std::string& group : part) {
        while (at < whole.size() && whole[at] != group)
            ++at;
        if (at == whole.size())
            return false;
        ++at;
    }
    return true;
}

/*
 * Every byte the writer puts out was reserved before its chunk opened (the
 * sink refuses any other). For every N, the N-th allocation of writing a
 * drawing failing (the colour map, the chunk stack, the gathered points of a
 * shape too large for one chunk, the growth of the output): the result is a
 * well-formed FORM DR2D, or nothing at all when the FORM cannot be begun
 * (and the writer says false). Any change from the undisturbed drawing comes
 * with the writer's one message; every colour index lies inside the colour
 * map; with the colour map intact, the shapes written are the undisturbed
 * ones with some left out whole (an ATTR never loses its polygon or text).
 * No block leaks.
 */
TEST(WriterOutOfMemory, EveryAllocationFailureLeavesAWellFormedDrawing)
{
    test_diagram diagram(640, 480);
    for (std::uint32_t i = 0; i < 70; ++i) // more colours than the map's first room
        diagram.add_path({ M, float(i), 0, L, float(i), 5, Z }, 0x010203 * i, 0x000001);
    diagram.add_text("first", 1, 2, 0x123456);
    diagram.add_empty(drawlet_TRANSPARENT, drawlet_TRANSPARENT);
    std::vector<float> long_path { M, 0, 0 };
    for (int i = 1; i < 70000; ++i) // split into two polygon chunks
        long_path.insert(long_path.end(), { L, float(i), 1 });
    diagram.add_path(long_path, drawlet_TRANSPARENT, 0xABCDEF);
    diagram.add_text("second", 3, 4, 0x123456);

    temp_dir dir;
    const std::string err_file = dir.file("stderr.txt");
    struct outcome {
        bool written = false;
        bool closed = false;
        bool fired = false;
        std::int64_t leaked = 0;
        std::string drawing;
        std::string messages;
    };
    auto run = [&](std::uint64_t n) {
        outcome r;
        // Room for the bytes taken before counting, so keeping them is no leak.
        std::vector<std::uint8_t> bytes;
        bytes.reserve(std::size_t(1) << 21);
        const std::int64_t before = memory_live_blocks();
        {
            reserved_only_sink sink;
            iff_writer iff(sink);
            {
                stderr_to_file capture(err_file);
                if (n != UINT64_MAX)
                    memory_fail_at(n);
                r.written = plotcast_write_diagram(iff, diagram.get(), "t.svg");
                r.closed = iff.close();
                r.fired = memory_fail_fired();
                memory_fail_never();
            }
            bytes.assign(sink.bytes().begin(), sink.bytes().end());
        }
        r.leaked = memory_live_blocks() - before;
        r.drawing = bytes.empty() ? "" : dr2d_text(bytes, { false });
        r.messages = read_file(err_file);
        return r;
    };

    const outcome clean = run(UINT64_MAX);
    ASSERT_TRUE(clean.written && clean.closed);
    ASSERT_EQ(clean.messages, "");
    ASSERT_EQ(clean.drawing, dr2d_text(write_to_memory(diagram), { false }));
    const drawing_parts reference = parts_of(clean.drawing);
    ASSERT_EQ(reference.shapes.size(), 70u + 2 + 1 + 2); // the long path: two ATTR + polygon pairs
    ASSERT_NE(clean.drawing.find("FONS"), std::string::npos);

    std::uint64_t n = 0;
    int changed = 0;
    for (;; ++n) {
        const outcome r = run(n);
        if (!r.fired)
            break;
        SCOPED_TRACE("allocation " + std::to_string(n));
        EXPECT_EQ(r.leaked, 0);
        EXPECT_TRUE(r.closed);
        if (!r.written) {
            EXPECT_EQ(r.drawing, "");
            EXPECT_EQ(r.messages, writer_message);
            continue;
        }
        ASSERT_EQ(r.drawing.rfind("ERROR", 0), std::string::npos) << r.drawing;
        EXPECT_TRUE(indices_inside_colour_map(r.drawing)) << r.drawing;
        EXPECT_TRUE(r.messages == "" || r.messages == writer_message) << r.messages;
        if (r.drawing == clean.drawing)
            continue;
        ++changed;
        EXPECT_EQ(r.messages, writer_message);
        const drawing_parts parts = parts_of(r.drawing);
        if (r.drawing.find("STXT") != std::string::npos) {
            EXPECT_EQ(parts.fons, 1);
            EXPECT_TRUE(parts.fons_first);
        }
        if (parts.header == reference.header) {
            EXPECT_TRUE(is_subsequence(parts.shapes, reference.shapes)) << r.drawing;
        }
    }
    EXPECT_GT(n, 5u);
    EXPECT_GT(changed, 0);
    std::printf("%llu allocations in writing the drawing; failing %d of them changed it\n",
        static_cast<unsigned long long>(n), changed);
}

/*
 * Once the IFF writer has reserved a chunk's bytes, opening it, filling it
 * and closing it take no allocation, also on a sink that keeps everything in
 * memory; a reservation that cannot be had is refused before anything is
 * written.
 */
TEST(WriterOutOfMemory, ReservedChunksNeedNoMemory)
{
    memory_sink sink;
    iff_writer iff(sink);
    const std::string data(1001, 'd');
    ASSERT_TRUE(iff.reserve(12));
    std::uint64_t before = memory_allocation_count();
    ASSERT_EQ(iff.push_chunk(iff_id("DR2D"), iff_id("FORM"), iff_UNKNOWN_SIZE), iff_OK);
    EXPECT_EQ(memory_allocation_count(), before);

    ASSERT_TRUE(iff.reserve(8 + data.size() + 1));
    before = memory_allocation_count();
    ASSERT_EQ(iff.push_chunk(0, iff_id("TEXT"), iff_UNKNOWN_SIZE), iff_OK);
    EXPECT_EQ(iff.write_chunk_bytes(data.data(), std::int32_t(data.size())), 1001);
    EXPECT_EQ(iff.pop_chunk(), iff_OK);
    EXPECT_EQ(memory_allocation_count(), before);

    const std::uint64_t size = sink.size();
    memory_fail_at(0);
    EXPECT_FALSE(iff.reserve(std::uint64_t(1) << 20)); // beyond the room held: must grow, and cannot
    memory_fail_never();
    EXPECT_EQ(sink.size(), size);
    EXPECT_TRUE(iff.close());
    EXPECT_EQ(dr2d_decode(sink.bytes()).error, "");
}

/*
 * A regular file whose buffer cannot be allocated is written unbuffered:
 * the bytes, and a length filled in after they reached the file, are the
 * same as with the buffer.
 */
TEST(WriterOutOfMemory, FileWithoutItsBufferIsWrittenDirectly)
{
    temp_dir dir;
    const std::string name = dir.file("out.iff");
    {
        file_sink sink;
        memory_fail_at(0);
        ASSERT_TRUE(sink.open(name.c_str()));
        EXPECT_TRUE(memory_fail_fired());
        memory_fail_never();
        const std::uint64_t before = memory_allocation_count();
        iff_writer iff(sink);
        ASSERT_TRUE(iff.reserve(12));
        ASSERT_EQ(iff.push_chunk(iff_id("TEST"), iff_id("FORM"), iff_UNKNOWN_SIZE), iff_OK);
        ASSERT_EQ(iff.push_chunk(0, iff_id("ODD "), iff_UNKNOWN_SIZE), iff_OK);
        EXPECT_EQ(iff.write_chunk_bytes("abc", 3), 3);
        EXPECT_EQ(iff.pop_chunk(), iff_OK);
        EXPECT_TRUE(iff.close());
        EXPECT_TRUE(sink.finish());
        EXPECT_EQ(memory_allocation_count(), before + 1); // the chunk stack only
    }
    EXPECT_EQ(read_file(name),
        std::string("FORM\0\0\0\x10TESTODD \0\0\0\x03"
                    "abc\0",
            24));
}

} // namespace

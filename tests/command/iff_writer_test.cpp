// Tests of the IFF writing layer and its byte sinks: lengths filled in on
// closing, pad bytes counted by the enclosing chunk, refused operations, and
// files that can and cannot be positioned.
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include "command/byte_sink.h"
#include "command/iff_writer.h"
#include "helpers.h"

namespace {

std::string as_text(const std::vector<unsigned char>& bytes)
{
    std::string text;
    for (unsigned char c : bytes) {
        if (c >= 0x20 && c < 0x7F) {
            text += char(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "<%02x>", c);
            text += hex;
        }
    }
    return text;
}

// A sink that refuses every write after the first `room` bytes.
class full_sink : public byte_sink {
public:
    explicit full_sink(std::size_t room)
        : room_(room)
    {
    }
    bool write(const void* data, std::size_t count) override
    {
        if (count > room_)
            return false;
        room_ -= count;
        return inner_.write(data, count);
    }
    bool overwrite(std::uint64_t offset, const void* data, std::size_t count) override
    {
        return inner_.overwrite(offset, data, count);
    }
    std::uint64_t size() const override { return inner_.size(); }

private:
    std::size_t room_;
    memory_sink inner_;
};

} // namespace

/*
 * A FORM with a chunk of unknown length (odd: padded), one of known length,
 * and an empty one: the lengths are filled in on closing and the FORM's
 * length counts its type, the children's headers and the pad byte.
 */
TEST(IffWriter, LengthsAndPadding)
{
    memory_sink sink;
    iff_writer iff(sink);
    ASSERT_EQ(iff.push_chunk(iff_id("TEST"), iff_id("FORM"), iff_UNKNOWN_SIZE), iff_OK);
    ASSERT_EQ(iff.push_chunk(0, iff_id("ODD "), iff_UNKNOWN_SIZE), iff_OK);
    EXPECT_EQ(iff.write_chunk_bytes("abc", 3), 3);
    EXPECT_EQ(iff.pop_chunk(), iff_OK);
    ASSERT_EQ(iff.push_chunk(0, iff_id("KNWN"), 2), iff_OK);
    EXPECT_EQ(iff.write_chunk_bytes("xy", 2), 2);
    EXPECT_EQ(iff.write_chunk_bytes("z", 1), iff_ERR_SYNTAX); // beyond the declared length
    EXPECT_EQ(iff.pop_chunk(), iff_OK);
    ASSERT_EQ(iff.push_chunk(0, iff_id("NONE"), iff_UNKNOWN_SIZE), iff_OK);
    EXPECT_EQ(iff.pop_chunk(), iff_OK);
    EXPECT_EQ(iff.pop_chunk(), iff_OK);
    EXPECT_TRUE(iff.close());
    EXPECT_EQ(as_text(sink.bytes()),
        "FORM<00><00><00>\"TEST"
        "ODD <00><00><00><03>abc<00>"
        "KNWN<00><00><00><02>xy"
        "NONE<00><00><00><00>");
}

/*
 * A chunk opened with a known length that receives fewer bytes still gets a
 * length that tells the bytes that follow; close() ends chunks left open.
 */
TEST(IffWriter, ShortChunksAndUnclosedChunks)
{
    memory_sink sink;
    iff_writer iff(sink);
    ASSERT_EQ(iff.push_chunk(iff_id("TEST"), iff_id("FORM"), iff_UNKNOWN_SIZE), iff_OK);
    ASSERT_EQ(iff.push_chunk(0, iff_id("SHRT"), 10), iff_OK);
    EXPECT_EQ(iff.write_chunk_bytes("a", 1), 1);
    EXPECT_EQ(iff.depth(), 2u);
    EXPECT_TRUE(iff.close());
    EXPECT_EQ(iff.depth(), 0u);
    EXPECT_EQ(as_text(sink.bytes()), "FORM<00><00><00><0e>TESTSHRT<00><00><00><01>a<00>");
}

/*
 * Refused operations: bad identifiers or sizes, writing or closing with no
 * chunk open, a FORM without a valid type; a sink that stops taking bytes
 * makes every later operation fail and close() report it.
 */
TEST(IffWriter, RefusedOperations)
{
    memory_sink sink;
    iff_writer iff(sink);
    EXPECT_EQ(iff.write_chunk_bytes("a", 1), iff_ERR_NOSCOPE);
    EXPECT_EQ(iff.pop_chunk(), iff_ERR_NOSCOPE);
    EXPECT_EQ(iff.push_chunk(0, 0x01020304, iff_UNKNOWN_SIZE), iff_ERR_SYNTAX);
    EXPECT_EQ(iff.push_chunk(0, iff_id("NAME"), -2), iff_ERR_SYNTAX);
    EXPECT_EQ(iff.push_chunk(0, iff_id("FORM"), iff_UNKNOWN_SIZE), iff_ERR_SYNTAX);
    EXPECT_TRUE(sink.bytes().empty());

    full_sink full(20);
    iff_writer limited(full);
    ASSERT_EQ(limited.push_chunk(iff_id("TEST"), iff_id("FORM"), iff_UNKNOWN_SIZE), iff_OK);
    ASSERT_EQ(limited.push_chunk(0, iff_id("DATA"), iff_UNKNOWN_SIZE), iff_OK);
    EXPECT_EQ(limited.write_chunk_bytes("0123456789", 10), iff_ERR_WRITE);
    EXPECT_TRUE(limited.failed());
    EXPECT_EQ(limited.push_chunk(0, iff_id("MORE"), iff_UNKNOWN_SIZE), iff_ERR_WRITE);
    EXPECT_FALSE(limited.close());
}

/*
 * A file sink writes more than its buffer holds and fills in a length that
 * already reached the file; /dev/full reports the failed write on finish.
 */
TEST(FileSink, PositionableFileAndFailedWrite)
{
    temp_dir dir;
    const std::string name = dir.file("out.iff");
    std::string payload(200000, 'p');
    {
        file_sink sink;
        ASSERT_TRUE(sink.open(name.c_str()));
        iff_writer iff(sink);
        ASSERT_EQ(iff.push_chunk(iff_id("TEST"), iff_id("FORM"), iff_UNKNOWN_SIZE), iff_OK);
        ASSERT_EQ(iff.push_chunk(0, iff_id("BIG "), iff_UNKNOWN_SIZE), iff_OK);
        EXPECT_EQ(iff.write_chunk_bytes(payload.data(), std::int32_t(payload.size())), 200000);
        EXPECT_EQ(iff.pop_chunk(), iff_OK);
        EXPECT_TRUE(iff.close());
        EXPECT_TRUE(sink.finish());
    }
    const std::string bytes = read_file(name);
    ASSERT_EQ(bytes.size(), 12u + 8u + 200000u);
    EXPECT_EQ(bytes.substr(0, 20), std::string("FORM\x00\x03\x0d\x4cTESTBIG \x00\x03\x0d\x40", 20));

    file_sink full;
    ASSERT_TRUE(full.open("/dev/full"));
    EXPECT_TRUE(full.write(payload.data(), 10));
    EXPECT_FALSE(full.finish());

    file_sink missing;
    EXPECT_FALSE(missing.open(dir.file("no/such/dir/out.iff").c_str()));
}

/*
 * An output that cannot be positioned (a pipe) still gets its lengths
 * filled in: the sink keeps the bytes until it is finished.
 */
TEST(FileSink, PipeOutputGetsItsLengths)
{
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    std::string received;
    std::thread reader([&] {
        char buffer[4096];
        ssize_t n;
        while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0)
            received.append(buffer, std::size_t(n));
        ::close(fds[0]);
    });
    {
        file_sink sink;
        const std::string name = "/dev/fd/" + std::to_string(fds[1]);
        ASSERT_TRUE(sink.open(name.c_str()));
        ::close(fds[1]);
        iff_writer iff(sink);
        ASSERT_EQ(iff.push_chunk(iff_id("TEST"), iff_id("FORM"), iff_UNKNOWN_SIZE), iff_OK);
        std::string payload(100000, 'q');
        EXPECT_EQ(iff.write_chunk_bytes(payload.data(), std::int32_t(payload.size())), 100000);
        EXPECT_TRUE(iff.close());
        EXPECT_TRUE(sink.finish());
    }
    reader.join();
    ASSERT_EQ(received.size(), 100012u);
    EXPECT_EQ(received.substr(0, 12), std::string("FORM\x00\x01\x86\xa4TEST", 12));
}

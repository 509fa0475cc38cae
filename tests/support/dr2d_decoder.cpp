/*
 * Turns the bytes of an IFF FORM into indented text, one line per chunk, and stops at the first
 * malformed byte range. The public functions all end in one decoder object, whose run() walks the
 * chunk framing with a stack of open groups and hands each non-group chunk to a formatter chosen
 * by its name. The walk proves that a chunk lies inside its container before the formatter reads
 * it; the formatter then checks the length against the record's own layout. Text and error build
 * up in the object, so a failed decode still returns the lines finished before it.
 */
#include "dr2d_decoder.h"

#include <bit>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

std::uint32_t be32(const std::uint8_t* p)
{
    // The casts come before the shifts because a byte promotes to signed int, where a top byte of
    // 0x80 or more shifted by 24 would reach the sign bit. The caller guarantees four readable
    // bytes.
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

std::uint16_t be16(const std::uint8_t* p)
{
    return std::uint16_t(p[0] << 8 | p[1]);
}

std::string float_text(std::uint32_t bits)
{
    // Reinterprets the bits rather than converting the number: 0x3F000000 gives "0.5" and
    // 0x80000000 gives "-0". Without a precision argument, to_chars writes the shortest text that
    // reads back to the same float.
    const float value = std::bit_cast<float>(bits);
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

std::string id_text(std::uint32_t id)
{
    // Takes the high byte first, so the text has file order. Trailing spaces stay: 0x43415420
    // becomes "CAT " with its space, and the name comparisons in chunk() rely on all four
    // characters.
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8)
        text += char((id >> shift) & 0xFF);
    return text;
}

bool valid_id(const std::uint8_t* p)
{
    for (int i = 0; i < 4; ++i) {
        if (p[i] < 0x20 || p[i] > 0x7E)
            return false;
    }
    return true;
}

std::string quoted(const std::uint8_t* p, std::size_t n)
{
    std::string text = "\"";
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t c = p[i];
        // Escaping the backslash as well as the quote keeps the output unambiguous: a newline byte
        // prints as \x0a, while the four literal characters \x0a print with a doubled backslash.
        if (c == '"' || c == '\\') {
            text += '\\';
            text += char(c);
        } else if (c >= 0x20 && c <= 0x7E) {
            text += char(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            text += hex;
        }
    }
    return text + "\"";
}

bool is_group(std::uint32_t id)
{
    return id == 0x464F524D /* FORM */ || id == 0x4C495354 /* LIST */ || id == 0x43415420 /* CAT  */
        || id == 0x50524F50 /* PROP */;
}

// Decodes one buffer once. It only views the bytes, so they must outlive run(), while the result
// owns its strings.
class decoder {
public:
    decoder(std::span<const std::uint8_t> bytes, dr2d_decode_options options)
        : bytes_(bytes)
        , options_(options)
    {
    }

    dr2d_decoding run()
    {
        dr2d_decoding result;
        result.ok = decode();
        // Moved out after decode() has filled them, on failure too, which leaves the object spent.
        result.text = std::move(text_);
        result.error = std::move(error_);
        return result;
    }

private:
    // The two offsets differ only for an odd length: a group with data at 20 and length 5 has end
    // 25 and after 26.
    struct group {
        std::size_t end; // end of the group's data
        std::size_t after; // offset after the group and its pad
        std::string indent; // indentation of the group's chunks
    };

    // Always returns false, so a caller can record the error and leave in one statement. Text
    // already produced is kept.
    bool fail(std::size_t offset, const std::string& what)
    {
        error_ = "at offset " + std::to_string(offset) + ": " + what;
        return false;
    }

    bool decode()
    {
        const std::uint8_t* b = bytes_.data();
        const std::size_t size = bytes_.size();
        // Twelve bytes are the smallest FORM: identifier, length and group type, four bytes each.
        if (size < 12 || be32(b) != 0x464F524D)
            return fail(0, "not an IFF FORM");
        std::vector<group> open;
        std::size_t pos = 0;
        bool top_done = false;
        while (true) {
            // A loop, because an inner group may finish exactly where its parent does, and both
            // must close before the next header is read. An empty group closes here too: a 12-byte
            // FORM of length 4 pushes end 12 and sets pos to 12.
            while (!open.empty() && pos == open.back().end) {
                pos = open.back().after;
                open.pop_back();
                if (open.empty())
                    top_done = true;
            }
            if (top_done) {
                if (pos != size)
                    return fail(pos, std::to_string(size - pos) + " bytes after the FORM");
                return true;
            }
            const std::size_t end = open.empty() ? size : open.back().end;
            const std::string indent = open.empty() ? "" : open.back().indent;
            // pos never exceeds end here, so the unsigned subtraction cannot wrap. Each chunk and
            // its pad are checked to fit the container before pos moves past them.
            if (end - pos < 8)
                return fail(pos, "chunk header overruns its container");
            if (!valid_id(b + pos))
                return fail(pos, "bad chunk identifier");
            const std::uint32_t id = be32(b + pos);
            const std::uint32_t length = be32(b + pos + 4);
            const std::string name = id_text(id);
            // Compares with the room left instead of adding length to pos, so a huge length cannot
            // overflow the sum.
            if (length > end - pos - 8)
                return fail(pos,
                    name + " length " + std::to_string(length) + " overruns its container ("
                        + std::to_string(end - pos - 8) + " bytes left)");
            const std::size_t data = pos + 8;
            std::size_t after = data + length;
            // The length field excludes the pad. A chunk at 12 with length 3 has data at 20 and
            // its pad at 23, so the next header is at 24. The pad must itself lie inside the
            // container.
            if (length % 2 != 0) {
                if (after >= end)
                    return fail(after, name + " missing pad byte");
                if (b[after] != 0)
                    return fail(after, name + " non-zero pad byte");
                ++after;
            }
            if (is_group(id)) {
                if (length < 4)
                    return fail(pos, name + " without a type");
                if (!valid_id(b + data))
                    return fail(data, "bad group type");
                text_ += indent + name + " " + std::to_string(length) + " " + id_text(be32(b + data)) + "\n";
                // The top group's chunks get no indent; each deeper level adds two spaces. Setting
                // pos just past the type makes the next pass read the group's first chunk, with no
                // recursion.
                open.push_back(group { data + length, after, open.empty() ? "" : indent + "  " });
                pos = data + 4;
                continue;
            }
            if (open.empty())
                return fail(pos, "not an IFF FORM");
            if (!chunk(indent, name, b + data, length, pos))
                return false;
            pos = after;
        }
    }

    // The wanted length is 64-bit, as callers compute it from a count read from the file. The
    // error points at the chunk's header, not at the count field.
    bool expect_length(
        std::size_t offset, const std::string& name, std::uint32_t length, std::uint64_t wanted)
    {
        if (length != wanted) {
            fail(offset,
                name + " length " + std::to_string(length) + " does not match its count ("
                    + std::to_string(wanted) + " expected)");
            return false;
        }
        return true;
    }

    bool chunk(const std::string& indent, const std::string& name, const std::uint8_t* d,
        std::uint32_t length, std::size_t offset)
    {
        std::string line = indent + name + " " + std::to_string(length);
        if (name == "NAME" || name == "ANNO") {
            line += " " + quoted(d, length);
        } else if (name == "DRHD") {
            if (!expect_length(offset, name, length, 16))
                return false;
            for (int i = 0; i < 4; ++i)
                line += " " + float_text(be32(d + 4 * i));
        } else if (name == "DASH") {
            // Too short to hold the count, so it must not be read yet; expect_length always fails
            // here because length is below 4. OPLY, CPLY and STXT guard their counts the same way.
            if (length < 4)
                return expect_length(offset, name, length, 4);
            const std::uint16_t count = be16(d + 2);
            // Four header bytes plus one float per dash: a count of 3 needs a length of 16.
            if (!expect_length(offset, name, length, 4 + 4ull * count))
                return false;
            line += " id=" + std::to_string(be16(d)) + " dashes=" + std::to_string(count);
            for (std::uint16_t i = 0; i < count; ++i)
                line += " " + float_text(be32(d + 4 + 4 * i));
        } else if (name == "CMAP") {
            if (length % 3 != 0)
                return fail(offset, "CMAP length " + std::to_string(length) + " is not a multiple of 3");
            for (std::uint32_t i = 0; i < length; i += 3) {
                char hex[8];
                // A space, six digits and the terminator fill the eight bytes exactly.
                std::snprintf(hex, sizeof hex, " %02x%02x%02x", d[i], d[i + 1], d[i + 2]);
                line += hex;
            }
        } else if (name == "ATTR") {
            // Four single bytes, three 16-bit values and one float: 4 + 6 + 4 = 14.
            if (!expect_length(offset, name, length, 14))
                return false;
            line += " filltype=" + std::to_string(d[0]) + " join=" + std::to_string(d[1])
                + " dash=" + std::to_string(d[2]) + " arrow=" + std::to_string(d[3])
                + " fill=" + std::to_string(be16(d + 4)) + " edge=" + std::to_string(be16(d + 6))
                + " layer=" + std::to_string(be16(d + 8)) + " thick=" + float_text(be32(d + 10));
        } else if (name == "OPLY" || name == "CPLY") {
            if (length < 2)
                return expect_length(offset, name, length, 2);
            const std::uint16_t count = be16(d);
            // Two bytes of count plus two 32-bit values per point, so 3 points need 26. This runs
            // whatever show_points says.
            if (!expect_length(offset, name, length, 2 + 8ull * count))
                return false;
            line += " points=" + std::to_string(count);
            if (options_.show_points) {
                for (std::uint32_t i = 0; i < count; ++i) {
                    const std::uint32_t x = be32(d + 2 + 8 * i);
                    const std::uint32_t y = be32(d + 6 + 8 * i);
                    line += "\n" + indent + "  ";
                    // The marker is compared as raw bits because 0xFFFFFFFF read as a float is a
                    // NaN, which equals nothing. In such a pair y is an integer flag, not a
                    // coordinate.
                    if (x == 0xFFFFFFFF && y == 1)
                        line += "bezier";
                    else if (x == 0xFFFFFFFF && y == 2)
                        line += "move";
                    else if (x == 0xFFFFFFFF)
                        line += "indicator " + std::to_string(y);
                    else
                        line += float_text(x) + " " + float_text(y);
                }
            }
        } else if (name == "FONS") {
            // No count is stored: the name takes whatever follows the four header bytes, and a
            // length of 4 gives "".
            if (length < 4)
                return fail(offset, "FONS length " + std::to_string(length) + " shorter than its header");
            line += " id=" + std::to_string(d[0]) + " pad=" + std::to_string(d[1]) + " prop="
                + std::to_string(d[2]) + " serif=" + std::to_string(d[3]) + " " + quoted(d + 4, length - 4);
        } else if (name == "STXT") {
            // Two bytes, five floats and the 16-bit count make the 24-byte header. With 5
            // characters the length must be 29, and the pad byte that follows is not part of it.
            if (length < 24)
                return expect_length(offset, name, length, 24);
            const std::uint16_t count = be16(d + 22);
            if (!expect_length(offset, name, length, 24ull + count))
                return false;
            line += " pad=" + std::to_string(d[0]) + " font=" + std::to_string(d[1]) + " w="
                + float_text(be32(d + 2)) + " h=" + float_text(be32(d + 6)) + " x=" + float_text(be32(d + 10))
                + " y=" + float_text(be32(d + 14)) + " rot=" + float_text(be32(d + 18))
                + " chars=" + std::to_string(count) + " " + quoted(d + 24, count);
        }
        // Reached only when every check passed, so a rejected chunk leaves no partial line. An
        // unknown name matches no branch and prints just its name and length.
        text_ += line + "\n";
        return true;
    }

    std::span<const std::uint8_t> bytes_;
    dr2d_decode_options options_;
    std::string text_;
    std::string error_;
};

std::vector<std::uint8_t> read_file(const std::string& path, bool& ok)
{
    std::ifstream in(path, std::ios::binary);
    // Lets the caller tell a file that would not open from an empty one, since both yield an empty
    // vector. An empty file goes on to the decoder and fails there as not a FORM.
    ok = static_cast<bool>(in);
    if (!ok)
        return {};
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

dr2d_decoding dr2d_decode(std::span<const std::uint8_t> bytes, dr2d_decode_options options)
{
    return decoder(bytes, options).run();
}

dr2d_decoding dr2d_decode_file(const std::string& path, dr2d_decode_options options)
{
    bool ok = false;
    // This vector owns the bytes the decoder views, so it has to live until dr2d_decode returns.
    const std::vector<std::uint8_t> bytes = read_file(path, ok);
    if (!ok) {
        dr2d_decoding result;
        result.error = "cannot read " + path;
        return result;
    }
    return dr2d_decode(bytes, options);
}

std::string dr2d_text(std::span<const std::uint8_t> bytes, dr2d_decode_options options)
{
    const dr2d_decoding d = dr2d_decode(bytes, options);
    // The error comes first, then the lines decoded before it, so one string comparison covers
    // both the failure and how far decoding got.
    return d.ok ? d.text : "ERROR: " + d.error + "\n" + d.text;
}

std::string dr2d_text_of_file(const std::string& path, dr2d_decode_options options)
{
    const dr2d_decoding d = dr2d_decode_file(path, options);
    return d.ok ? d.text : "ERROR: " + d.error + "\n" + d.text;
}

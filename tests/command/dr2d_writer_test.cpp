// Tests of the DR2D writer on diagrams built by the test: the chunk sequence,
// the records, the colour map, polygon points and indicators, text, the
// oversized shapes and texts, failed chunks, and the converter's messages.
#include <bit>
#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "command/colour_map.h"
#include "command/dr2d_writer.h"
#include "helpers.h"
#include "memory/memory.h"
#include "support/dr2d_decoder.h"

namespace {

constexpr float M = drawlet_PATH_MOVE;
constexpr float Z = drawlet_PATH_CLOSE;
constexpr float L = drawlet_PATH_LINE;
constexpr float C = drawlet_PATH_BEZIER;

const std::string header_lines = "ANNO 18 \"Created by Quorval\"\n"
                                 "DRHD 16 0 0 0 0\n"
                                 "DASH 4 id=1 dashes=0\n";

std::string text_of(test_diagram& diagram, const char* name = "t.svg", bool show_points = true)
{
    return dr2d_text(write_to_memory(diagram, name), { show_points });
}

std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// An IFF writer whose PushChunk refuses one chunk identifier.
class refusing_iff_writer : public iff_writer {
public:
    refusing_iff_writer(byte_sink& sink, std::uint32_t refused)
        : iff_writer(sink)
        , refused_(refused)
    {
    }
    int push_chunk(std::uint32_t type, std::uint32_t id, std::int32_t size) override
    {
        if (id == refused_)
            return iff_ERR_NOMEM;
        return iff_writer::push_chunk(type, id, size);
    }

private:
    std::uint32_t refused_;
};

// Appends big-endian values to a byte vector.
struct bytes_builder {
    std::vector<std::uint8_t> bytes;
    bytes_builder& text(const std::string& s)
    {
        bytes.insert(bytes.end(), s.begin(), s.end());
        return *this;
    }
    bytes_builder& u8(std::uint8_t v)
    {
        bytes.push_back(v);
        return *this;
    }
    bytes_builder& u16(std::uint16_t v) { return u8(std::uint8_t(v >> 8)).u8(std::uint8_t(v)); }
    bytes_builder& u32(std::uint32_t v) { return u16(std::uint16_t(v >> 16)).u16(std::uint16_t(v)); }
    bytes_builder& ieee(float v) { return u32(std::bit_cast<std::uint32_t>(v)); }
};

} // namespace

/*
 * A diagram without shapes gives the FORM with NAME (odd length, padded),
 * ANNO, DRHD, DASH and an empty CMAP.
 */
TEST(Dr2dWriter, EmptyDiagram)
{
    test_diagram diagram;
    EXPECT_EQ(text_of(diagram),
        "FORM 88 DR2D\n"
        "NAME 5 \"t.svg\"\n"
            + header_lines + "CMAP 0\n");
}

/*
 * The 100 x 50 drawing with one red 20 x 20 rectangle at (10, 10) without
 * stroke, byte for byte.
 */
TEST(Dr2dWriter, RedRectangleByteForByte)
{
    test_diagram diagram(100, 50);
    diagram.add_path({ M, 10, 10, L, 30, 10, L, 30, 30, L, 10, 30, Z }, 0xFF0000);
    bytes_builder body;
    body.text("DR2D");
    body.text("NAME").u32(8).text("rect.svg");
    body.text("ANNO").u32(18).text("Created by Quorval");
    body.text("DRHD").u32(16).ieee(0).ieee(0).ieee(100).ieee(50);
    body.text("DASH").u32(4).u16(1).u16(0);
    body.text("CMAP").u32(3).u8(0xFF).u8(0).u8(0).u8(0);
    body.text("ATTR").u32(14).u8(1).u8(1).u8(0).u8(0).u16(0).u16(0).u16(0).u32(0x3F800000);
    body.text("CPLY").u32(34).u16(4);
    for (float v : { 10, 10, 30, 10, 30, 30, 10, 30 })
        body.ieee(v);
    bytes_builder file;
    file.text("FORM").u32(std::uint32_t(body.bytes.size())).text("");
    file.bytes.insert(file.bytes.end(), body.bytes.begin(), body.bytes.end());

    const std::vector<std::uint8_t> written = write_to_memory(diagram, "rect.svg");
    EXPECT_EQ(written, file.bytes);
    EXPECT_EQ(dr2d_text(written),
        "FORM 158 DR2D\n"
        "NAME 8 \"rect.svg\"\n"
        "ANNO 18 \"Created by Quorval\"\n"
        "DRHD 16 0 0 100 50\n"
        "DASH 4 id=1 dashes=0\n"
        "CMAP 3 ff0000\n"
        "ATTR 14 filltype=1 join=1 dash=0 arrow=0 fill=0 edge=0 layer=0 thick=1\n"
        "CPLY 34 points=4\n"
        "  10 10\n"
        "  30 10\n"
        "  30 30\n"
        "  10 30\n");
}

/*
 * Path to points: a circle of four Beziers gives 21 points (each group its
 * indicator, its start and three points); a second subpath starts after the
 * move indicator; without CLOSE the chunk is OPLY; an unknown code prints
 * "error" and is skipped as one float; a shape with neither path nor text
 * has its ATTR alone; a path that starts with a line has no indicator.
 */
TEST(Dr2dWriter, PathsBecomePointsWithIndicators)
{
    test_diagram diagram;
    diagram.add_path({ M, 0, 1, C, 1, 2, 3, 4, 5, 6, C, 7, 8, 9, 10, 11, 12, C, 13, 14, 15, 16, 17, 18, C, 19,
                         20, 21, 22, 23, 24, Z },
        drawlet_TRANSPARENT, 0x000000);
    diagram.add_path({ M, 0, 0, L, 10, 0, M, 5, 5, L, 6, 6 }, drawlet_TRANSPARENT);
    diagram.add_path({ L, 1, 2, 7, C, 3, 4, 5, 6, 7, 8 }, drawlet_TRANSPARENT);
    diagram.add_empty(drawlet_TRANSPARENT, drawlet_TRANSPARENT);

    testing::internal::CaptureStdout();
    const std::string text = text_of(diagram);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "error\n");
    const std::string attr_none = "ATTR 14 filltype=0 join=1 dash=0 arrow=0 fill=0 edge=0 layer=0 thick=1\n";
    EXPECT_EQ(text,
        "FORM 466 DR2D\n"
        "NAME 5 \"t.svg\"\n"
            + header_lines + "CMAP 3 000000\n"
            + "ATTR 14 filltype=0 join=1 dash=1 arrow=0 fill=0 edge=0 layer=0 thick=1\n"
              "CPLY 170 points=21\n"
              "  0 1\n"
              "  bezier\n  0 1\n  1 2\n  3 4\n  5 6\n"
              "  bezier\n  5 6\n  7 8\n  9 10\n  11 12\n"
              "  bezier\n  11 12\n  13 14\n  15 16\n  17 18\n"
              "  bezier\n  17 18\n  19 20\n  21 22\n  23 24\n"
            + attr_none
            + "OPLY 42 points=5\n"
              "  0 0\n  10 0\n  move\n  5 5\n  6 6\n"
            + attr_none
            + "OPLY 50 points=6\n"
              "  1 2\n  bezier\n  1 2\n  3 4\n  5 6\n  7 8\n"
            + attr_none);
}

/*
 * Coordinates are copied bit for bit: negative zero, a NaN payload and the
 * smallest subnormal arrive unchanged.
 */
TEST(Dr2dWriter, CoordinatesAreCopiedBitForBit)
{
    const float nan_payload = std::bit_cast<float>(std::uint32_t(0x7FC01234));
    const float subnormal = std::bit_cast<float>(std::uint32_t(1));
    test_diagram diagram;
    diagram.add_path({ M, -0.0f, nan_payload, L, subnormal, 1e30f }, drawlet_TRANSPARENT);
    const std::vector<std::uint8_t> bytes = write_to_memory(diagram, "t.svg");
    bytes_builder points;
    points.u16(2).ieee(-0.0f).u32(0x7FC01234).u32(1).ieee(1e30f);
    ASSERT_GE(bytes.size(), points.bytes.size());
    EXPECT_TRUE(std::equal(
        points.bytes.begin(), points.bytes.end(), bytes.end() - std::ptrdiff_t(points.bytes.size())));
}

/*
 * Colours are numbered in order of first appearance, fill before stroke, and
 * shared between fills and strokes; a transparent paint adds nothing and has
 * FillType / DashPattern 0; a stroke still holding the gradient marker is
 * black with DashPattern 1; only the low 24 bits of a colour count.
 */
TEST(Dr2dWriter, ColourMapIsSharedBetweenFillsAndStrokes)
{
    test_diagram diagram;
    diagram.add_empty(0xFF0000, 0x0000FF);
    diagram.add_empty(0x0000FF, 0xFF0000);
    diagram.add_empty(drawlet_TRANSPARENT, 0x00FF00);
    diagram.add_empty(0x00FF00, drawlet_LINEAR_GRADIENT);
    diagram.add_empty(0x3FF0000, drawlet_TRANSPARENT); // not a marker: its low 24 bits, red
    const std::vector<std::string> lines = lines_of(text_of(diagram));
    ASSERT_EQ(lines.size(), 11u);
    EXPECT_EQ(lines[5], "CMAP 12 ff0000 0000ff 00ff00 000000");
    EXPECT_EQ(lines[6], "ATTR 14 filltype=1 join=1 dash=1 arrow=0 fill=0 edge=1 layer=0 thick=1");
    EXPECT_EQ(lines[7], "ATTR 14 filltype=1 join=1 dash=1 arrow=0 fill=1 edge=0 layer=0 thick=1");
    EXPECT_EQ(lines[8], "ATTR 14 filltype=0 join=1 dash=1 arrow=0 fill=0 edge=2 layer=0 thick=1");
    EXPECT_EQ(lines[9], "ATTR 14 filltype=1 join=1 dash=1 arrow=0 fill=2 edge=3 layer=0 thick=1");
    EXPECT_EQ(lines[10], "ATTR 14 filltype=1 join=1 dash=0 arrow=0 fill=0 edge=0 layer=0 thick=1");
}

/*
 * Text: FONS (length 9, padded) before the first STXT only; STXT carries the
 * position bit for bit, the font and sizes, and the text bytes (an odd total
 * is padded); an empty text gives NumChars 0.
 */
TEST(Dr2dWriter, TextShapesWriteFonsOnceAndStxtEach)
{
    test_diagram diagram;
    diagram.add_text("Hello", 10, 20);
    diagram.add_path({ M, 0, 0 }, 0x000000);
    diagram.add_text("", -1.5f, 0.25f, 0x112233, 0x445566);
    const std::string text = text_of(diagram);
    EXPECT_EQ(text,
        "FORM 270 DR2D\n"
        "NAME 5 \"t.svg\"\n"
            + header_lines
            + "CMAP 9 000000 112233 445566\n"
              "ATTR 14 filltype=1 join=1 dash=0 arrow=0 fill=0 edge=0 layer=0 thick=1\n"
              "FONS 9 id=1 pad=0 prop=1 serif=0 \"Topaz\"\n"
              "STXT 29 pad=0 font=1 w=8 h=16 x=10 y=20 rot=0 chars=5 \"Hello\"\n"
              "ATTR 14 filltype=1 join=1 dash=0 arrow=0 fill=0 edge=0 layer=0 thick=1\n"
              "OPLY 10 points=1\n"
              "  0 0\n"
              "ATTR 14 filltype=1 join=1 dash=1 arrow=0 fill=1 edge=2 layer=0 thick=1\n"
              "STXT 24 pad=0 font=1 w=8 h=16 x=-1.5 y=0.25 rot=0 chars=0 \"\"\n");
}

/*
 * A text longer than 65,535 bytes is cut at the last UTF-8 character
 * boundary within the limit, so NumChars always tells the bytes that follow
 * and no character is split.
 */
TEST(Dr2dWriter, LongTextIsCutAtACharacterBoundary)
{
    struct cut_case {
        std::string text;
        std::size_t expected;
    } cases[] = {
        { std::string(65535, 'a'), 65535 }, // fits exactly
        { std::string(65534, 'a') + "\xC3\xA9", 65534 }, // a two-byte character across the limit
        { std::string(65533, 'a') + "\xE2\x82\xAC", 65533 }, // a three-byte one
        { std::string(65535, 'a') + "\xF0\x9F\x98\x80", 65535 }, // a four-byte one just after it
        { std::string(70000, '\x80'), 65535 }, // not UTF-8: cut at the limit
    };
    for (const cut_case& c : cases) {
        test_diagram diagram;
        diagram.add_text(c.text, 0, 0);
        const dr2d_decoding decoding = dr2d_decode(write_to_memory(diagram));
        ASSERT_TRUE(decoding.ok) << decoding.error;
        const std::vector<std::string> lines = lines_of(decoding.text);
        ASSERT_EQ(lines.size(), 9u);
        EXPECT_EQ(lines[8].substr(0, lines[8].find(" pad=")), "STXT " + std::to_string(24 + c.expected));
        EXPECT_NE(lines[8].find(" chars=" + std::to_string(c.expected) + " "), std::string::npos);
    }
}

/*
 * More than 1,001 distinct colours (the old fixed table) all get entries of
 * their own.
 */
TEST(Dr2dWriter, ThousandsOfColoursGetTheirOwnEntries)
{
    test_diagram diagram;
    for (std::uint32_t i = 0; i < 3000; ++i)
        diagram.add_empty(i * 97, i == 0 ? drawlet_TRANSPARENT : (i - 1) * 97);
    const std::vector<std::string> lines = lines_of(text_of(diagram));
    ASSERT_EQ(lines.size(), 6u + 3000u);
    EXPECT_EQ(lines[5].size(), std::string("CMAP 9000").size() + 3000 * 7);
    for (std::uint32_t i = 1; i < 3000; ++i) {
        ASSERT_EQ(lines[6 + i],
            "ATTR 14 filltype=1 join=1 dash=1 arrow=0 fill=" + std::to_string(i)
                + " edge=" + std::to_string(i - 1) + " layer=0 thick=1");
    }
}

/*
 * Beyond 65,536 distinct colours the map is full (every index a UWORD can
 * address); a further colour takes the entry of a colour close to it: one in
 * its own 5-bit-per-channel cell, or in the nearest cell that has one.
 */
TEST(Dr2dWriter, ColoursBeyondTheFullMapFallBackToCloseEntries)
{
    test_diagram diagram;
    // Entries 0..65535 are the colours 0x00GGBB, index = GG * 256 + BB.
    for (std::uint32_t i = 0; i < 65536; ++i)
        diagram.add_empty(i, drawlet_TRANSPARENT);
    diagram.add_empty(0x012345, drawlet_TRANSPARENT); // own cell (0, 4, 8): entry 0x002040
    diagram.add_empty(drawlet_TRANSPARENT, 0xFFFFFF); // empty cell: the nearest is (0, 31, 31): 0x00F8F8
    diagram.add_empty(0x00ABCD, drawlet_TRANSPARENT); // has an entry of its own
    const dr2d_decoding decoding = dr2d_decode(write_to_memory(diagram));
    ASSERT_TRUE(decoding.ok) << decoding.error;
    const std::vector<std::string> lines = lines_of(decoding.text);
    ASSERT_EQ(lines.size(), 6u + 65539u);
    EXPECT_EQ(lines[5].substr(0, 12), "CMAP 196608 ");
    EXPECT_EQ(lines[6 + 65536], "ATTR 14 filltype=1 join=1 dash=0 arrow=0 fill=8256 edge=0 layer=0 thick=1");
    EXPECT_EQ(lines[6 + 65537], "ATTR 14 filltype=0 join=1 dash=1 arrow=0 fill=0 edge=63736 layer=0 thick=1");
    EXPECT_EQ(lines[6 + 65538], "ATTR 14 filltype=1 join=1 dash=0 arrow=0 fill=43981 edge=0 layer=0 thick=1");
}

/*
 * The colour map on its own: the index of every colour, -1 for one not
 * there while the map has room, and a full map that takes no more.
 */
TEST(ColourMap, AddAndFind)
{
    plotcast_colour_map map;
    EXPECT_EQ(plotcast_find_colour(map, 0x000000), -1);
    EXPECT_TRUE(plotcast_add_colour(map, 0x10203));
    EXPECT_TRUE(plotcast_add_colour(map, 0xFF010203)); // same three bytes
    EXPECT_EQ(map.count(), 1u);
    EXPECT_EQ(plotcast_find_colour(map, 0x010203), 0);
    EXPECT_EQ(plotcast_find_colour(map, 0x010204), -1);
    for (std::uint32_t i = 0; map.count() < plotcast_colour_map::capacity; ++i)
        ASSERT_TRUE(plotcast_add_colour(map, 0x800000 + i));
    EXPECT_FALSE(plotcast_add_colour(map, 0x7FFFFF));
    EXPECT_EQ(map.count(), plotcast_colour_map::capacity);
    EXPECT_EQ(plotcast_find_colour(map, 0x800000 + 65534), 65535);
    EXPECT_EQ(plotcast_find_colour(map, 0x010203), 0);
}

/*
 * A shape of more than 65,535 points is written as several polygon chunks,
 * each after a copy of its ATTR: subpaths are packed whole (a subpath that
 * starts a chunk loses its move indicator); one subpath too long for a chunk
 * is cut between segments, never inside a Bezier group, and the next piece
 * starts again at the last point written.
 */
TEST(Dr2dWriter, ShapesOverTheUwordPointCountAreSplit)
{
    // Three closed subpaths of 30,000 points each.
    {
        std::vector<float> path;
        for (int s = 0; s < 3; ++s) {
            for (int i = 0; i < 30000; ++i) {
                path.insert(path.end(), { i == 0 ? M : L, float(s), float(i) });
            }
            path.push_back(Z);
        }
        test_diagram diagram;
        diagram.add_path(path, 0xFF0000, 0x00FF00, 2);
        const std::string text = text_of(diagram, "t.svg", false);
        const std::string attr = "ATTR 14 filltype=1 join=1 dash=1 arrow=0 fill=0 edge=1 layer=0 thick=2\n";
        EXPECT_EQ(text.substr(text.find("CMAP")),
            "CMAP 6 ff0000 00ff00\n" + attr + "CPLY 480010 points=60001\n" + attr
                + "CPLY 240002 points=30000\n");
        const std::vector<std::string> lines = lines_of(text_of(diagram));
        // The second subpath follows its indicator; the third starts its chunk.
        EXPECT_EQ(lines[8 + 30000], "  move");
        EXPECT_EQ(lines[8 + 30001], "  1 0");
        EXPECT_EQ(lines[8 + 60001 + 2], "  2 0");
    }
    // One open subpath of 70,000 points.
    {
        std::vector<float> path;
        for (int i = 0; i < 70000; ++i)
            path.insert(path.end(), { i == 0 ? M : L, float(i), 1 });
        test_diagram diagram;
        diagram.add_path(path, drawlet_TRANSPARENT, 0x000000);
        const std::string text = text_of(diagram, "t.svg", false);
        EXPECT_NE(text.find("OPLY 524282 points=65535\nATTR"), std::string::npos);
        EXPECT_NE(text.find("OPLY 35730 points=4466\n"), std::string::npos);
        const std::vector<std::string> lines = lines_of(text_of(diagram));
        EXPECT_EQ(lines[7 + 65535], "  65534 1"); // the last point of the first chunk...
        EXPECT_EQ(lines[7 + 65535 + 3], "  65534 1"); // ...starts the second
        EXPECT_EQ(lines[7 + 65535 + 4], "  65535 1");
        EXPECT_EQ(lines.back(), "  69999 1");
    }
    // One subpath of 20,000 Beziers: 1 + 100,000 points.
    {
        std::vector<float> path { M, 0, 0 };
        for (int i = 0; i < 20000; ++i)
            path.insert(path.end(), { C, 0, 0, 0, 0, float(i + 1), 0 });
        path.push_back(Z);
        test_diagram diagram;
        diagram.add_path(path, 0x000000);
        const std::string text = text_of(diagram, "t.svg", false);
        // The cut at 65,535 would fall inside the group starting at 65,531.
        EXPECT_NE(text.find("CPLY 524250 points=65531\n"), std::string::npos) << text;
        EXPECT_NE(text.find("CPLY 275770 points=34471\n"), std::string::npos) << text;
        const std::vector<std::string> lines = lines_of(text_of(diagram));
        EXPECT_EQ(lines[7 + 65531], "  13106 0"); // end point of the last whole group
        EXPECT_EQ(lines[7 + 65531 + 3], "  13106 0"); // the next chunk starts there
        EXPECT_EQ(lines[7 + 65531 + 4], "  bezier");
        EXPECT_EQ(lines[7 + 65531 + 5], "  13106 0");
    }
}

/*
 * A failed PushChunk leaves that chunk out and the writing goes on; when it
 * is CMAP, the map stays empty and every index written is 65535. When the
 * FORM cannot be opened nothing is written.
 */
TEST(Dr2dWriter, FailedChunksAreLeftOut)
{
    test_diagram diagram;
    diagram.add_path({ M, 1, 2 }, 0xFF0000, 0x00FF00);
    {
        memory_sink sink;
        refusing_iff_writer iff(sink, iff_id("CMAP"));
        plotcast_write_diagram(iff, diagram.get(), "t.svg");
        ASSERT_TRUE(iff.close());
        EXPECT_EQ(dr2d_text(sink.bytes()),
            "FORM 120 DR2D\n"
            "NAME 5 \"t.svg\"\n"
                + header_lines
                + "ATTR 14 filltype=1 join=1 dash=1 arrow=0 fill=65535 edge=65535 layer=0 thick=1\n"
                  "OPLY 10 points=1\n"
                  "  1 2\n");
    }
    {
        memory_sink sink;
        refusing_iff_writer iff(sink, iff_id("ATTR"));
        plotcast_write_diagram(iff, diagram.get(), "t.svg");
        ASSERT_TRUE(iff.close());
        const std::string text = dr2d_text(sink.bytes());
        EXPECT_EQ(text.substr(text.find("CMAP")), "CMAP 6 ff0000 00ff00\nOPLY 10 points=1\n  1 2\n");
    }
    {
        memory_sink sink;
        refusing_iff_writer iff(sink, iff_id("FORM"));
        plotcast_write_diagram(iff, diagram.get(), "t.svg");
        ASSERT_TRUE(iff.close());
        EXPECT_TRUE(sink.bytes().empty());
    }
}

/*
 * The text of each parse result on the error stream.
 */
TEST(Dr2dWriter, ParseFailureMessages)
{
    drawlet_diagram diagram {};
    diagram.error_line = 65535;
    diagram.error_message = "circle: r missing or negative";
    struct message_case {
        drawlet_code code;
        const char* text;
    } cases[] = {
        { drawlet_OUT_OF_MEMORY, "drawlet_parse failed: drawlet_OUT_OF_MEMORY\n" },
        { drawlet_ARBOLT_ERROR, "drawlet_parse failed: drawlet_ARBOLT_ERROR\n" },
        { drawlet_NOT_SVG, "drawlet_parse failed: drawlet_NOT_SVG\n" },
        { drawlet_SVG_ERROR,
            "drawlet_parse failed: drawlet_SVG_ERROR: line 65535: circle: r missing or negative\n" },
        { drawlet_code(7), "drawlet_parse failed: unknown drawlet_code 7\n" },
    };
    for (const message_case& c : cases) {
        char* buffer = nullptr;
        std::size_t size = 0;
        std::FILE* out = open_memstream(&buffer, &size);
        ASSERT_NE(out, nullptr);
        plotcast_print_parse_failure(out, c.code, diagram);
        std::fclose(out);
        EXPECT_EQ(std::string(buffer, size), c.text);
        std::free(buffer);
    }
}

/*
 * The whole converter: a document that gives no shapes still produces the
 * drawing, with the parse failure on standard error; when no diagram can be
 * created it says so, writes nothing and returns 1.
 */
TEST(Dr2dWriter, ConvertWritesTheDrawingWhateverTheParseSays)
{
    const std::string svg = "<html/>";
    {
        memory_sink sink;
        iff_writer iff(sink);
        testing::internal::CaptureStderr();
        EXPECT_EQ(plotcast_convert(iff, svg.data(), svg.size(), "page.html"), 0);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(err.rfind("drawlet_parse failed: drawlet_", 0), 0u) << err;
        ASSERT_TRUE(iff.close());
        EXPECT_EQ(dr2d_text(sink.bytes()),
            "FORM 92 DR2D\n"
            "NAME 9 \"page.html\"\n"
                + header_lines + "CMAP 0\n");
    }
    {
        memory_sink sink;
        iff_writer iff(sink);
        testing::internal::CaptureStderr();
        memory_fail_at(0);
        const int result = plotcast_convert(iff, svg.data(), svg.size(), "page.html");
        memory_fail_never();
        EXPECT_EQ(result, 1);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "drawlet_create failed\n");
        EXPECT_TRUE(sink.bytes().empty());
    }
}

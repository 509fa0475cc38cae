#include "command/dr2d_writer.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <new>
#include <span>
#include <vector>

#include "command/colour_map.h"
#include "drawlet/float_int.h"

namespace {

constexpr std::uint32_t id_DR2D = iff_id("DR2D");
constexpr std::uint32_t id_FORM = iff_id("FORM");
constexpr std::uint32_t id_NAME = iff_id("NAME");
constexpr std::uint32_t id_ANNO = iff_id("ANNO");
constexpr std::uint32_t id_DRHD = iff_id("DRHD");
constexpr std::uint32_t id_DASH = iff_id("DASH");
constexpr std::uint32_t id_CMAP = iff_id("CMAP");
constexpr std::uint32_t id_ATTR = iff_id("ATTR");
constexpr std::uint32_t id_OPLY = iff_id("OPLY");
constexpr std::uint32_t id_CPLY = iff_id("CPLY");
constexpr std::uint32_t id_FONS = iff_id("FONS");
constexpr std::uint32_t id_STXT = iff_id("STXT");

constexpr char annotation[] = "Created by Quorval";
constexpr char font_name[] = "Topaz";

// Record values the drawing model has nothing for. DR2D readers take them as:
// - JoinType 1 (JT_MITER): SVG's default stroke-linejoin is miter.
// - ArrowHead 0: no arrow heads (SVG markers are not interpreted).
// - WhichLayer 0: the drawing has no LAYR chunk; readers put such objects on
//   their default layer 0.
// - FillValue / EdgeValue 0 when the fill / stroke is not drawn: any valid
//   index; 0 keeps the field inside the colour map.
constexpr std::uint8_t attr_join_miter = 1;
constexpr std::uint8_t attr_no_arrows = 0;
constexpr std::uint16_t attr_default_layer = 0;

// The one font record: Topaz, the platform's fixed-width system font.
// - FontID 1, and WhichFont 1 in every STXT refers to it (like DashID 1).
// - Proportional 1 ("no"): Topaz is fixed width. Serif 0 ("not known"):
//   readers then substitute by proportionality alone.
constexpr std::uint8_t font_id = 1;
constexpr std::uint8_t font_not_proportional = 1;
constexpr std::uint8_t font_serif_unknown = 0;

// STXT values the model has nothing for: font-size is not interpreted, so the
// text is set at SVG's default size of 16 user units, with a character width
// of half of that (a typical advance for a fixed-width face), upright.
constexpr float text_char_width = 8.0f;
constexpr float text_char_height = 16.0f;
constexpr float text_rotation = 0.0f;

constexpr std::uint32_t indicator_x = 0xFFFFFFFF;
constexpr std::uint32_t indicator_bezier = 1;
constexpr std::uint32_t indicator_move = 2;

// Kind of each entry of a shape's point list.
enum point_kind : std::uint8_t { point_ordinary, point_bezier_indicator, point_move_indicator };

// Big-endian serialisation into a growing byte buffer.
class record {
public:
    explicit record(std::vector<unsigned char>& bytes)
        : bytes_(bytes)
    {
        bytes_.clear();
    }
    void u8(std::uint8_t v) { bytes_.push_back(v); }
    void u16(std::uint16_t v)
    {
        bytes_.push_back(std::uint8_t(v >> 8));
        bytes_.push_back(std::uint8_t(v));
    }
    void u32(std::uint32_t v)
    {
        u16(std::uint16_t(v >> 16));
        u16(std::uint16_t(v));
    }
    void ieee(float v) { u32(std::bit_cast<std::uint32_t>(v)); }
    void text(const char* data, std::size_t count) { bytes_.insert(bytes_.end(), data, data + count); }

private:
    std::vector<unsigned char>& bytes_;
};

// What one conversion keeps while it writes.
struct writer {
    iff_writer& iff;
    plotcast_colour_map colours;
    bool text_written = false;
    std::vector<std::uint32_t> words; // the shape's points, X and Y words in turn
    std::vector<point_kind> kinds; // one per point
    std::vector<std::uint32_t> piece; // points of the polygon chunk being assembled
    std::vector<unsigned char> bytes; // the record being written
};

// Writes `count` bytes in slices that the IFF layer's signed count can take.
void write_bytes(iff_writer& iff, const void* data, std::size_t count)
{
    const auto* p = static_cast<const unsigned char*>(data);
    constexpr std::size_t slice = std::size_t(1) << 30;
    while (count > 0) {
        const std::size_t n = count < slice ? count : slice;
        if (iff.write_chunk_bytes(p, std::int32_t(n)) < 0)
            return;
        p += n;
        count -= n;
    }
}

// One chunk of ready bytes: a chunk that cannot be opened is left out.
void write_chunk(iff_writer& iff, std::uint32_t id, std::int32_t size, const void* data, std::size_t count)
{
    if (iff.push_chunk(0, id, size) != iff_OK)
        return;
    write_bytes(iff, data, count);
    (void)iff.pop_chunk();
}

void write_name(writer& w, const char* input_name)
{
    write_chunk(w.iff, id_NAME, iff_UNKNOWN_SIZE, input_name, std::strlen(input_name));
}

void write_anno(writer& w)
{
    write_chunk(w.iff, id_ANNO, 18, annotation, 18);
}

void write_drhd(writer& w, const drawlet_diagram& diagram)
{
    record r(w.bytes);
    r.ieee(0.0f); // XLeft
    r.ieee(0.0f); // YTop
    r.ieee(static_cast<float>(diagram.width)); // XRight
    r.ieee(static_cast<float>(diagram.height)); // YBot
    write_chunk(w.iff, id_DRHD, 16, w.bytes.data(), w.bytes.size());
}

void write_dash(writer& w)
{
    record r(w.bytes);
    r.u16(1); // DashID
    r.u16(0); // NumDashes
    write_chunk(w.iff, id_DASH, iff_UNKNOWN_SIZE, w.bytes.data(), w.bytes.size());
}

// The colour map is filled only while its chunk is open: when the chunk
// cannot be opened the map stays empty.
void write_cmap(writer& w, const drawlet_diagram& diagram)
{
    if (w.iff.push_chunk(0, id_CMAP, iff_UNKNOWN_SIZE) != iff_OK)
        return;
    for (std::uint32_t i = 0; i < diagram.shape_count; ++i) {
        const drawlet_shape& shape = diagram.shape[i];
        if (shape.fill != drawlet_TRANSPARENT)
            (void)plotcast_add_colour(w.colours, shape.fill);
        if (shape.stroke != drawlet_TRANSPARENT)
            (void)plotcast_add_colour(w.colours, shape.stroke);
    }
    record r(w.bytes);
    for (std::uint32_t rgb : w.colours.colours()) {
        r.u8(std::uint8_t(rgb >> 16));
        r.u8(std::uint8_t(rgb >> 8));
        r.u8(std::uint8_t(rgb));
    }
    write_bytes(w.iff, w.bytes.data(), w.bytes.size());
    (void)w.iff.pop_chunk();
}

void write_attr(writer& w, const drawlet_shape& shape)
{
    const bool filled = shape.fill != drawlet_TRANSPARENT;
    const bool stroked = shape.stroke != drawlet_TRANSPARENT;
    // An index of -1 (no entry) is written as 65535.
    const std::uint16_t fill_value = filled ? std::uint16_t(plotcast_find_colour(w.colours, shape.fill)) : 0;
    const std::uint16_t edge_value
        = stroked ? std::uint16_t(plotcast_find_colour(w.colours, shape.stroke)) : 0;
    record r(w.bytes);
    r.u8(filled ? 1 : 0); // FillType
    r.u8(attr_join_miter); // JoinType
    r.u8(stroked ? 1 : 0); // DashPattern
    r.u8(attr_no_arrows); // ArrowHead
    r.u16(fill_value); // FillValue
    r.u16(edge_value); // EdgeValue
    r.u16(attr_default_layer); // WhichLayer
    r.ieee(static_cast<float>(shape.stroke_width)); // EdgeThick
    write_chunk(w.iff, id_ATTR, iff_UNKNOWN_SIZE, w.bytes.data(), w.bytes.size());
}

// Turns the shape's path into DR2D points (w.words, w.kinds); returns true
// when the path holds a CLOSE, which makes the whole shape a closed polygon.
bool path_to_points(writer& w, const drawlet_shape& shape)
{
    w.words.clear();
    w.kinds.clear();
    auto point = [&w](std::uint32_t x, std::uint32_t y, point_kind kind) {
        w.words.push_back(x);
        w.words.push_back(y);
        w.kinds.push_back(kind);
    };
    const float* path = shape.path;
    const std::uint32_t length = shape.path_length;
    bool closed = false;
    std::uint32_t last_x = 0;
    std::uint32_t last_y = 0;
    std::uint32_t i = 0;
    while (i < length) {
        const std::int32_t code = drawlet_truncate_float_to_int(path[i]);
        const std::uint32_t operands
            = (code >= drawlet_PATH_MOVE && code <= drawlet_PATH_BEZIER) ? 2 * drawlet_path_points[code] : 0;
        // An element cut short by the end of the path ends the walk: its
        // operands would lie outside the array.
        if (length - i - 1 < operands)
            break;
        auto bits = [path, i](std::uint32_t k) { return std::bit_cast<std::uint32_t>(path[i + 1 + k]); };
        switch (code) {
        case drawlet_PATH_MOVE:
            if (i != 0)
                point(indicator_x, indicator_move, point_move_indicator);
            [[fallthrough]];
        case drawlet_PATH_LINE:
            last_x = bits(0);
            last_y = bits(1);
            point(last_x, last_y, point_ordinary);
            i += 3;
            break;
        case drawlet_PATH_BEZIER:
            point(indicator_x, indicator_bezier, point_bezier_indicator);
            point(last_x, last_y, point_ordinary);
            point(bits(0), bits(1), point_ordinary);
            point(bits(2), bits(3), point_ordinary);
            last_x = bits(4);
            last_y = bits(5);
            point(last_x, last_y, point_ordinary);
            i += 7;
            break;
        case drawlet_PATH_CLOSE:
            closed = true;
            i += 1;
            break;
        default:
            std::puts("error");
            i += 1;
            break;
        }
    }
    return closed;
}

void write_polygon(writer& w, std::uint32_t id, std::span<const std::uint32_t> words)
{
    const std::size_t count = words.size() / 2;
    record r(w.bytes);
    r.u16(std::uint16_t(count)); // NumPoints
    for (std::uint32_t word : words)
        r.u32(word);
    write_chunk(w.iff, id, iff_UNKNOWN_SIZE, w.bytes.data(), w.bytes.size());
}

// May the polygon be cut before point `c`? Not inside a Bezier group (its
// indicator and the four points after it belong together).
bool cut_allowed(const writer& w, std::size_t c, std::size_t first)
{
    if (w.kinds[c] == point_bezier_indicator)
        return true;
    for (std::size_t back = 1; back <= 4 && c >= first + back; ++back) {
        if (w.kinds[c - back] == point_bezier_indicator)
            return false;
    }
    return true;
}

// A shape with more points than one chunk can count is written as several
// polygon chunks of the same kind, each after its own copy of the shape's
// ATTR. Subpaths are packed whole into chunks; each new chunk starts a new
// polygon, so a subpath that begins a chunk loses its move indicator. A
// single subpath longer than a chunk is cut between segments (never inside a
// Bezier group), and each piece after the first starts again at the point
// where the one before it ended, so the outline stays continuous.
void write_split_polygon(writer& w, const drawlet_shape& shape, std::uint32_t id)
{
    const std::size_t points = w.kinds.size();
    std::vector<std::uint32_t>& piece = w.piece;
    piece.clear();
    auto piece_points = [&piece] { return piece.size() / 2; };
    auto append = [&w, &piece](std::size_t from, std::size_t to) {
        piece.insert(piece.end(), w.words.begin() + std::ptrdiff_t(2 * from),
            w.words.begin() + std::ptrdiff_t(2 * to));
    };
    auto flush = [&] {
        if (piece.empty())
            return;
        write_attr(w, shape);
        write_polygon(w, id, piece);
        piece.clear();
    };

    std::size_t start = 0;
    while (start <= points) {
        std::size_t end = start;
        while (end < points && w.kinds[end] != point_move_indicator)
            ++end;
        const std::size_t length = end - start;
        if (length > 0) {
            if (!piece.empty() && piece_points() + 1 + length <= plotcast_MAX_POLYGON_POINTS) {
                piece.push_back(indicator_x);
                piece.push_back(indicator_move);
                append(start, end);
            } else {
                flush();
                std::size_t from = start;
                while (piece_points() + (end - from) > plotcast_MAX_POLYGON_POINTS) {
                    std::size_t cut = from + (plotcast_MAX_POLYGON_POINTS - piece_points());
                    while (!cut_allowed(w, cut, start))
                        --cut;
                    append(from, cut);
                    flush();
                    // The next piece continues from the last point written.
                    piece.push_back(w.words[2 * (cut - 1)]);
                    piece.push_back(w.words[2 * (cut - 1) + 1]);
                    from = cut;
                }
                append(from, end);
            }
        }
        start = end + 1;
    }
    flush();
}

void write_path_shape(writer& w, const drawlet_shape& shape)
{
    const bool closed = path_to_points(w, shape);
    const std::uint32_t id = closed ? id_CPLY : id_OPLY;
    if (w.kinds.size() <= plotcast_MAX_POLYGON_POINTS) {
        write_attr(w, shape);
        write_polygon(w, id, w.words);
        return;
    }
    write_split_polygon(w, shape, id);
}

void write_fons(writer& w)
{
    record r(w.bytes);
    r.u8(font_id); // FontID
    r.u8(0); // Pad1
    r.u8(font_not_proportional); // Proportional
    r.u8(font_serif_unknown); // Serif
    r.text(font_name, 5);
    write_chunk(w.iff, id_FONS, iff_UNKNOWN_SIZE, w.bytes.data(), w.bytes.size());
}

// Number of bytes of `text` that fit one STXT chunk: a longer text is cut at
// the last UTF-8 character boundary within the limit (bytes that are not
// UTF-8 are cut at the limit itself).
std::size_t stxt_length(const char* text)
{
    std::size_t length = std::strlen(text);
    if (length <= plotcast_MAX_TEXT_BYTES)
        return length;
    std::size_t cut = plotcast_MAX_TEXT_BYTES;
    for (int back = 0; back < 3 && cut > 0 && (std::uint8_t(text[cut]) & 0xC0) == 0x80; ++back)
        --cut;
    if ((std::uint8_t(text[cut]) & 0xC0) == 0x80)
        cut = plotcast_MAX_TEXT_BYTES;
    return cut;
}

void write_stxt(writer& w, const drawlet_shape& shape)
{
    const std::size_t length = stxt_length(shape.text);
    record r(w.bytes);
    r.u8(0); // Pad0
    r.u8(font_id); // WhichFont
    r.ieee(text_char_width); // CharW
    r.ieee(text_char_height); // CharH
    r.ieee(shape.text_x); // BaseX
    r.ieee(shape.text_y); // BaseY
    r.ieee(text_rotation); // Rotation
    r.u16(std::uint16_t(length)); // NumChars
    r.text(shape.text, length);
    write_chunk(w.iff, id_STXT, iff_UNKNOWN_SIZE, w.bytes.data(), w.bytes.size());
}

void write_shape(writer& w, const drawlet_shape& shape)
{
    if (shape.path != nullptr) {
        write_path_shape(w, shape);
        return;
    }
    write_attr(w, shape);
    if (shape.text != nullptr) {
        if (!w.text_written)
            write_fons(w);
        w.text_written = true;
        write_stxt(w, shape);
    }
}

} // namespace

void plotcast_print_parse_failure(std::FILE* out, drawlet_code code, const drawlet_diagram& diagram)
{
    std::fputs("drawlet_parse failed: ", out);
    switch (code) {
    case drawlet_OUT_OF_MEMORY:
        std::fputs("drawlet_OUT_OF_MEMORY", out);
        break;
    case drawlet_ARBOLT_ERROR:
        std::fputs("drawlet_ARBOLT_ERROR", out);
        break;
    case drawlet_NOT_SVG:
        std::fputs("drawlet_NOT_SVG", out);
        break;
    case drawlet_SVG_ERROR:
        std::fprintf(out, "drawlet_SVG_ERROR: line %i: %s", int(diagram.error_line),
            diagram.error_message != nullptr ? diagram.error_message : "");
        break;
    default:
        std::fprintf(out, "unknown drawlet_code %i", int(code));
        break;
    }
    std::fputc('\n', out);
}

void plotcast_write_diagram(iff_writer& iff, const drawlet_diagram& diagram, const char* input_name)
{
    const std::size_t outer = iff.depth();
    if (iff.push_chunk(id_DR2D, id_FORM, iff_UNKNOWN_SIZE) != iff_OK)
        return;
    writer w { iff, {}, false, {}, {}, {}, {} };
    bool reported = false;
    try {
        write_name(w, input_name);
        write_anno(w);
        write_drhd(w, diagram);
        write_dash(w);
        write_cmap(w, diagram);
    } catch (const std::bad_alloc&) {
        // Out of memory for a header record (a few bytes): the drawing ends here.
        std::fputs("plotcast: out of memory while writing the drawing\n", stderr);
        while (iff.depth() > outer)
            (void)iff.pop_chunk();
        return;
    }
    for (std::uint32_t i = 0; i < diagram.shape_count; ++i) {
        try {
            write_shape(w, diagram.shape[i]);
        } catch (const std::bad_alloc&) {
            // The shape's chunks are left out (a chunk it opened is closed
            // with what it holds); the other shapes are still written.
            while (iff.depth() > outer + 1)
                (void)iff.pop_chunk();
            if (!reported)
                std::fputs("plotcast: out of memory while writing the drawing\n", stderr);
            reported = true;
        }
    }
    (void)iff.pop_chunk();
}

int plotcast_convert(iff_writer& iff, const char* buffer, std::size_t size, const char* input_name)
{
    drawlet_diagram* diagram = drawlet_create();
    if (diagram == nullptr) {
        std::fwrite("drawlet_create failed\n", 1, 22, stderr);
        return 1;
    }
    const drawlet_code code = drawlet_parse(diagram, buffer, size, input_name, 1000, 1000);
    if (code != drawlet_OK)
        plotcast_print_parse_failure(stderr, code, *diagram);
    plotcast_write_diagram(iff, *diagram, input_name);
    drawlet_free(diagram);
    return 0;
}

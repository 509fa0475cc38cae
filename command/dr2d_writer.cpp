#include "command/dr2d_writer.h"

#include <array>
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
constexpr char out_of_memory_message[] = "plotcast: out of memory while writing the drawing\n";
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

// Size of the ATTR record.
constexpr std::size_t attr_length = 14;
// Size of the STXT record before the characters.
constexpr std::size_t stxt_header_length = 24;
// Size of the FONS record.
constexpr std::size_t fons_length = 9;

// Bytes one chunk of `length` data bytes puts out: header, data, pad.
constexpr std::uint64_t chunk_bytes(std::uint64_t length)
{
    return 8 + length + (length & 1);
}

// Big-endian serialisation into a fixed record.
template <std::size_t N> class record {
public:
    void u8(std::uint8_t v) { bytes_[used_++] = v; }
    void u16(std::uint16_t v)
    {
        u8(std::uint8_t(v >> 8));
        u8(std::uint8_t(v));
    }
    void u32(std::uint32_t v)
    {
        u16(std::uint16_t(v >> 16));
        u16(std::uint16_t(v));
    }
    void ieee(float v) { u32(std::bit_cast<std::uint32_t>(v)); }
    void text(const char* data, std::size_t count)
    {
        std::memcpy(bytes_.data() + used_, data, count);
        used_ += count;
    }
    const unsigned char* data() const { return bytes_.data(); }
    std::size_t size() const { return used_; }

private:
    std::array<unsigned char, N> bytes_ {};
    std::size_t used_ = 0;
};

// What one conversion keeps while it writes.
//
// Memory: the records are built on the stack, a polygon's points are
// streamed from its path, and the bytes every shape puts out are reserved
// with the IFF writer before its first chunk opens. A shape therefore either
// goes out whole or, when the room cannot be had, is left out whole; the
// framing is never cut. Only a polygon too large for one chunk keeps its
// points in the vectors below, which are sized before anything is written.
struct writer {
    iff_writer& iff;
    plotcast_colour_map colours;
    bool cmap_written = false;
    bool text_written = false;
    bool lost = false; // something was left out for lack of memory
    std::vector<std::uint32_t> words; // the shape's points, X and Y words in turn
    std::vector<point_kind> kinds; // one per point
    std::vector<std::uint32_t> piece; // points of the polygon chunk being assembled
};

// Reserves the bytes of the chunks about to be written; when the room cannot
// be had they are left out and the loss is recorded. When the output has
// already failed, the command reports that instead.
bool reserve(writer& w, std::uint64_t count)
{
    if (w.iff.reserve(count))
        return true;
    if (!w.iff.failed())
        w.lost = true;
    return false;
}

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

// Opens a chunk; one that cannot be opened is left out (recorded as a loss
// when memory was the reason).
bool push(writer& w, std::uint32_t id, std::int32_t size)
{
    const int code = w.iff.push_chunk(0, id, size);
    if (code == iff_ERR_NOMEM)
        w.lost = true;
    return code == iff_OK;
}

// One chunk of ready bytes: a chunk that cannot be opened is left out.
void write_chunk(writer& w, std::uint32_t id, std::int32_t size, const void* data, std::size_t count)
{
    if (!push(w, id, size))
        return;
    write_bytes(w.iff, data, count);
    (void)w.iff.pop_chunk();
}

void write_name(writer& w, const char* input_name)
{
    const std::size_t length = std::strlen(input_name);
    if (reserve(w, chunk_bytes(length)))
        write_chunk(w, id_NAME, iff_UNKNOWN_SIZE, input_name, length);
}

void write_anno(writer& w)
{
    if (reserve(w, chunk_bytes(18)))
        write_chunk(w, id_ANNO, 18, annotation, 18);
}

void write_drhd(writer& w, const drawlet_diagram& diagram)
{
    record<16> r;
    r.ieee(0.0f); // XLeft
    r.ieee(0.0f); // YTop
    r.ieee(static_cast<float>(diagram.width)); // XRight
    r.ieee(static_cast<float>(diagram.height)); // YBot
    if (reserve(w, chunk_bytes(r.size())))
        write_chunk(w, id_DRHD, 16, r.data(), r.size());
}

void write_dash(writer& w)
{
    record<4> r;
    r.u16(1); // DashID
    r.u16(0); // NumDashes
    if (reserve(w, chunk_bytes(r.size())))
        write_chunk(w, id_DASH, iff_UNKNOWN_SIZE, r.data(), r.size());
}

// The colour map. Its entries are gathered before the chunk opens, so that
// its bytes can be reserved; when the chunk is left out the map is emptied,
// as if it had never been filled.
void write_cmap(writer& w, const drawlet_diagram& diagram)
{
    // Without memory for an entry the map ends there: what it holds stays
    // numbered in order of first appearance, and the shapes whose colours
    // found no entry are left out (see attr_record).
    auto add = [&w](drawlet_colour colour) {
        return colour == drawlet_TRANSPARENT || plotcast_add_colour(w.colours, colour)
            || w.colours.count() >= plotcast_colour_map::capacity;
    };
    for (std::uint32_t i = 0; i < diagram.shape_count; ++i) {
        const drawlet_shape& shape = diagram.shape[i];
        if (!add(shape.fill) || !add(shape.stroke)) {
            w.lost = true;
            break;
        }
    }
    const std::uint64_t length = 3 * std::uint64_t(w.colours.count());
    if (!reserve(w, chunk_bytes(length)) || !push(w, id_CMAP, iff_UNKNOWN_SIZE)) {
        w.colours = plotcast_colour_map();
        return;
    }
    w.cmap_written = true;
    unsigned char bytes[3 * 256];
    std::size_t used = 0;
    for (std::uint32_t rgb : w.colours.colours()) {
        bytes[used++] = std::uint8_t(rgb >> 16);
        bytes[used++] = std::uint8_t(rgb >> 8);
        bytes[used++] = std::uint8_t(rgb);
        if (used == sizeof bytes) {
            write_bytes(w.iff, bytes, used);
            used = 0;
        }
    }
    write_bytes(w.iff, bytes, used);
    (void)w.iff.pop_chunk();
}

// Index of a drawn colour for FillValue / EdgeValue; -1 (written as 65535)
// when the map has no entry for it, as when the CMAP chunk was left out.
// With the colour map written, no entry means memory ran out for the colour:
// `missing` is set then.
std::uint16_t colour_index(writer& w, drawlet_colour colour, bool& missing)
{
    const std::int32_t index = plotcast_find_colour(w.colours, colour);
    if (index < 0 && w.cmap_written)
        missing = true;
    return std::uint16_t(index);
}

// The shape's ATTR record; false (a loss recorded) when a colour it draws
// with has no entry in the written colour map. Such a shape is left out
// rather than written with an index beyond the map.
bool attr_record(writer& w, const drawlet_shape& shape, record<attr_length>& r)
{
    const bool filled = shape.fill != drawlet_TRANSPARENT;
    const bool stroked = shape.stroke != drawlet_TRANSPARENT;
    bool missing = false;
    r.u8(filled ? 1 : 0); // FillType
    r.u8(attr_join_miter); // JoinType
    r.u8(stroked ? 1 : 0); // DashPattern
    r.u8(attr_no_arrows); // ArrowHead
    r.u16(filled ? colour_index(w, shape.fill, missing) : 0); // FillValue
    r.u16(stroked ? colour_index(w, shape.stroke, missing) : 0); // EdgeValue
    r.u16(attr_default_layer); // WhichLayer
    r.ieee(static_cast<float>(shape.stroke_width)); // EdgeThick
    if (missing)
        w.lost = true;
    return !missing;
}

void write_attr(writer& w, const record<attr_length>& attr)
{
    write_chunk(w, id_ATTR, iff_UNKNOWN_SIZE, attr.data(), attr.size());
}

// Walks the shape's path and hands each DR2D point to `point(x, y, kind)`;
// returns true when the path holds a CLOSE, which makes the whole shape a
// closed polygon. `report` prints "error" for each unknown element code.
template <typename Point> bool walk_path(const drawlet_shape& shape, bool report, Point&& point)
{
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
            if (report)
                std::puts("error");
            i += 1;
            break;
        }
    }
    return closed;
}

// Streams words to the open chunk through a small buffer.
class word_stream {
public:
    explicit word_stream(iff_writer& iff)
        : iff_(iff)
    {
    }
    ~word_stream() { flush(); }
    word_stream(const word_stream&) = delete;
    word_stream& operator=(const word_stream&) = delete;
    void u16(std::uint16_t v)
    {
        if (used_ + 2 > sizeof bytes_)
            flush();
        bytes_[used_++] = std::uint8_t(v >> 8);
        bytes_[used_++] = std::uint8_t(v);
    }
    void u32(std::uint32_t v)
    {
        if (used_ + 4 > sizeof bytes_)
            flush();
        u16(std::uint16_t(v >> 16));
        u16(std::uint16_t(v));
    }
    void flush()
    {
        write_bytes(iff_, bytes_, used_);
        used_ = 0;
    }

private:
    iff_writer& iff_;
    unsigned char bytes_[4096];
    std::size_t used_ = 0;
};

void write_polygon(writer& w, std::uint32_t id, std::span<const std::uint32_t> words)
{
    if (!push(w, id, iff_UNKNOWN_SIZE))
        return;
    {
        word_stream out(w.iff);
        out.u16(std::uint16_t(words.size() / 2)); // NumPoints
        for (std::uint32_t word : words)
            out.u32(word);
    }
    (void)w.iff.pop_chunk();
}

// Bytes of an ATTR chunk and a polygon chunk of `points` points.
std::uint64_t polygon_bytes(std::uint64_t points)
{
    return chunk_bytes(attr_length) + chunk_bytes(2 + 8 * points);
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
// `flush_piece(words)` receives the points of each chunk in turn.
template <typename Flush> void split_polygon(writer& w, Flush&& flush_piece)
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
        flush_piece(std::span<const std::uint32_t>(piece));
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

// The oversized polygon: its points are gathered (the vectors sized first,
// so that gathering and splitting cannot fail), the pieces are measured,
// their bytes reserved, and then they are written.
void write_split_polygon(writer& w, const drawlet_shape& shape, std::uint32_t id, std::size_t points,
    const record<attr_length>& attr)
{
    try {
        w.words.clear();
        w.kinds.clear();
        w.words.reserve(2 * points);
        w.kinds.reserve(points);
        w.piece.reserve(2 * plotcast_MAX_POLYGON_POINTS);
    } catch (const std::bad_alloc&) {
        w.lost = true;
        return;
    }
    (void)walk_path(shape, false, [&w](std::uint32_t x, std::uint32_t y, point_kind kind) {
        w.words.push_back(x);
        w.words.push_back(y);
        w.kinds.push_back(kind);
    });
    std::uint64_t total = 0;
    split_polygon(
        w, [&total](std::span<const std::uint32_t> words) { total += polygon_bytes(words.size() / 2); });
    if (!reserve(w, total))
        return;
    split_polygon(w, [&](std::span<const std::uint32_t> words) {
        write_attr(w, attr);
        write_polygon(w, id, words);
    });
}

void write_path_shape(writer& w, const drawlet_shape& shape, const record<attr_length>& attr)
{
    std::size_t points = 0;
    const bool closed
        = walk_path(shape, true, [&points](std::uint32_t, std::uint32_t, point_kind) { ++points; });
    const std::uint32_t id = closed ? id_CPLY : id_OPLY;
    if (points > plotcast_MAX_POLYGON_POINTS) {
        write_split_polygon(w, shape, id, points, attr);
        return;
    }
    if (!reserve(w, polygon_bytes(points)))
        return;
    write_attr(w, attr);
    if (!push(w, id, iff_UNKNOWN_SIZE))
        return;
    {
        word_stream out(w.iff);
        out.u16(std::uint16_t(points)); // NumPoints
        (void)walk_path(shape, false, [&out](std::uint32_t x, std::uint32_t y, point_kind) {
            out.u32(x);
            out.u32(y);
        });
    }
    (void)w.iff.pop_chunk();
}

void write_fons(writer& w)
{
    record<fons_length> r;
    r.u8(font_id); // FontID
    r.u8(0); // Pad1
    r.u8(font_not_proportional); // Proportional
    r.u8(font_serif_unknown); // Serif
    r.text(font_name, 5);
    write_chunk(w, id_FONS, iff_UNKNOWN_SIZE, r.data(), r.size());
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

void write_text_shape(writer& w, const drawlet_shape& shape, const record<attr_length>& attr)
{
    const std::size_t length = stxt_length(shape.text);
    const std::uint64_t fons = w.text_written ? 0 : chunk_bytes(fons_length);
    if (!reserve(w, chunk_bytes(attr_length) + fons + chunk_bytes(stxt_header_length + length)))
        return;
    write_attr(w, attr);
    if (!w.text_written)
        write_fons(w);
    w.text_written = true;
    record<stxt_header_length> r;
    r.u8(0); // Pad0
    r.u8(font_id); // WhichFont
    r.ieee(text_char_width); // CharW
    r.ieee(text_char_height); // CharH
    r.ieee(shape.text_x); // BaseX
    r.ieee(shape.text_y); // BaseY
    r.ieee(text_rotation); // Rotation
    r.u16(std::uint16_t(length)); // NumChars
    if (!push(w, id_STXT, iff_UNKNOWN_SIZE))
        return;
    write_bytes(w.iff, r.data(), r.size());
    write_bytes(w.iff, shape.text, length);
    (void)w.iff.pop_chunk();
}

void write_shape(writer& w, const drawlet_shape& shape)
{
    record<attr_length> attr;
    if (!attr_record(w, shape, attr))
        return;
    if (shape.path != nullptr)
        write_path_shape(w, shape, attr);
    else if (shape.text != nullptr)
        write_text_shape(w, shape, attr);
    else if (reserve(w, chunk_bytes(attr_length)))
        write_attr(w, attr);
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

bool plotcast_write_diagram(iff_writer& iff, const drawlet_diagram& diagram, const char* input_name)
{
    writer w { iff, {}, false, false, false, {}, {}, {} };
    // The FORM's header and its type; its length is filled in on closing and
    // is always even (every chunk in it is padded), so it takes no pad.
    if (!reserve(w, 12)) {
        if (w.lost)
            std::fputs(out_of_memory_message, stderr);
        return false;
    }
    const int code = iff.push_chunk(id_DR2D, id_FORM, iff_UNKNOWN_SIZE);
    if (code != iff_OK) {
        if (code == iff_ERR_NOMEM)
            std::fputs(out_of_memory_message, stderr);
        return false;
    }
    write_name(w, input_name);
    write_anno(w);
    write_drhd(w, diagram);
    write_dash(w);
    write_cmap(w, diagram);
    for (std::uint32_t i = 0; i < diagram.shape_count; ++i)
        write_shape(w, diagram.shape[i]);
    (void)iff.pop_chunk();
    if (w.lost)
        std::fputs(out_of_memory_message, stderr);
    return true;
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
    const bool written = plotcast_write_diagram(iff, *diagram, input_name);
    drawlet_free(diagram);
    return written ? 0 : 1;
}

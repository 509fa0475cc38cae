// End-to-end conversions with the built plotcast: the parse driver, the
// document walk and the XML builder seen through the DR2D file it writes.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <sys/wait.h>

#include <gtest/gtest.h>

#include "support/dr2d_decoder.h"

namespace {

// A scratch directory holding the input, the output and the captured streams.
class scratch_directory {
public:
    scratch_directory()
    {
        char templ[] = "/tmp/plotcast-e2e-XXXXXX";
        const char* made = mkdtemp(templ);
        EXPECT_NE(made, nullptr);
        root_ = made;
        std::filesystem::create_directory(root_ / "work");
    }
    ~scratch_directory()
    {
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    scratch_directory(const scratch_directory&) = delete;
    scratch_directory& operator=(const scratch_directory&) = delete;

    // The directory plotcast runs in.
    std::filesystem::path work() const { return root_ / "work"; }
    // Its parent, outside the working directory.
    std::filesystem::path outside() const { return root_; }

    static void write(const std::filesystem::path& file, const std::string& content)
    {
        std::ofstream(file, std::ios::binary) << content;
    }

private:
    std::filesystem::path root_;
};

std::string read_file(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

struct conversion {
    int exit_code = -1;
    std::string out; // standard output
    std::string err; // standard error
    std::string drawing; // decoding of the DR2D file, points included
};

// Runs plotcast in `dir` on input.svg holding `svg`.
conversion convert_in(const scratch_directory& dir, const std::string& svg)
{
    scratch_directory::write(dir.work() / "input.svg", svg);
    const std::string command = "cd '" + dir.work().string()
        + "' && '" PLOTCAST_EXE "' input.svg output.dr2d >stdout.txt 2>stderr.txt";
    const int status = std::system(command.c_str());
    conversion result;
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.out = read_file(dir.work() / "stdout.txt");
    result.err = read_file(dir.work() / "stderr.txt");
    result.drawing = dr2d_text_of_file((dir.work() / "output.dr2d").string());
    return result;
}

conversion convert(const std::string& svg)
{
    scratch_directory dir;
    return convert_in(dir, svg);
}

// The lines of the decoding from the first ATTR on (the shapes), or "".
std::string shapes_of(const std::string& drawing)
{
    const std::size_t first = drawing.find("ATTR ");
    return first == std::string::npos ? std::string() : drawing.substr(first);
}

// The point lines of every polygon chunk of the decoding, one "x y" per line.
std::string points_of(const std::string& drawing)
{
    std::istringstream lines(drawing);
    std::string line, points;
    while (std::getline(lines, line)) {
        if (line.rfind("  ", 0) == 0)
            points += line.substr(2) + "\n";
        else if (line.rfind("CPLY", 0) == 0 || line.rfind("OPLY", 0) == 0)
            points += "|\n";
    }
    return points;
}

// The DRHD line of the decoding.
std::string header_of(const std::string& drawing)
{
    const std::size_t at = drawing.find("DRHD ");
    if (at == std::string::npos)
        return "no DRHD";
    return drawing.substr(at, drawing.find('\n', at) - at);
}

/*
 * Input that yields no document (empty, truncated, not XML, mismatched tags)
 * prints the ARBOLT failure, still writes a well-formed drawing without
 * shapes whose header is all zeros, and returns 0.
 */
TEST(EndToEndParse, InputWithoutDocumentIsAnArboltError)
{
    for (const char* svg : { "", "<svg", "not xml at all", "<svg><g></svg>", "<svg/><svg/>" }) {
        const conversion result = convert(svg);
        EXPECT_EQ(result.exit_code, 0) << svg;
        EXPECT_EQ(result.err, "drawlet_parse failed: drawlet_ARBOLT_ERROR\n") << svg;
        EXPECT_EQ(result.out, "") << svg;
        EXPECT_EQ(header_of(result.drawing), "DRHD 16 0 0 0 0") << svg << "\n" << result.drawing;
        EXPECT_EQ(shapes_of(result.drawing), "") << svg;
    }
}

/*
 * A root that is not svg is refused with NOT_SVG and an all-zero header,
 * even when it contains svg shapes; SVG in upper case is accepted.
 */
TEST(EndToEndParse, RootMustBeSvgIgnoringCase)
{
    const conversion html = convert("<html><rect width='5' height='5'/></html>");
    EXPECT_EQ(html.exit_code, 0);
    EXPECT_EQ(html.err, "drawlet_parse failed: drawlet_NOT_SVG\n");
    EXPECT_EQ(header_of(html.drawing), "DRHD 16 0 0 0 0");
    EXPECT_EQ(shapes_of(html.drawing), "");

    const conversion upper = convert("<SVG width='30' height='20'/>");
    EXPECT_EQ(upper.exit_code, 0);
    EXPECT_EQ(upper.err, "");
    EXPECT_EQ(header_of(upper.drawing), "DRHD 16 0 0 30 20");
}

/*
 * The drawing's size comes from the root's width and height, truncated
 * toward zero, with the command's 1000 x 1000 viewport for what is missing;
 * percentages resolve against that viewport.
 */
TEST(EndToEndParse, DrawingSizeFromTheRoot)
{
    struct row {
        const char* root;
        const char* header;
    };
    const row rows[] = {
        { "<svg/>", "DRHD 16 0 0 1000 1000" },
        { "<svg xmlns='http://www.w3.org/2000/svg'/>", "DRHD 16 0 0 1000 1000" },
        { "<svg width='100.7' height='50.2'/>", "DRHD 16 0 0 100 50" },
        { "<svg width='300'/>", "DRHD 16 0 0 300 1000" },
        { "<svg width='50%' height='25%'/>", "DRHD 16 0 0 500 250" },
        { "<svg width='1in' height='2in'/>", "DRHD 16 0 0 90 180" },
    };
    for (const row& r : rows) {
        const conversion result = convert(r.root);
        EXPECT_EQ(result.err, "") << r.root;
        EXPECT_EQ(header_of(result.drawing), r.header) << r.root;
    }
}

/*
 * The viewBox maps onto the viewport with independent axis scales, through
 * the points of a rect: both scan forms, an offset, the default viewport, a
 * box with three numbers ignored, and a nested svg that keeps the enclosing
 * viewport (its own x, y, width and height have no effect) while its viewBox
 * replaces the scale and adds to the offset.
 */
TEST(EndToEndParse, ViewBoxMapsOntoTheViewport)
{
    struct row {
        const char* svg;
        const char* header;
        const char* points;
    };
    const row rows[] = {
        { "<svg width='200' height='100' viewBox='0 0 20 10'><rect x='1' y='1' width='2' height='2'/></svg>",
            "DRHD 16 0 0 200 100", "|\n10 10\n30 10\n30 30\n10 30\n" },
        { "<svg width='200' height='100' viewBox='0,0,20,10'><rect x='1' y='1' width='2' height='2'/></svg>",
            "DRHD 16 0 0 200 100", "|\n10 10\n30 10\n30 30\n10 30\n" },
        { "<svg width='200' height='100' viewBox='10 20 100 50'><rect x='10' y='20' width='5' "
          "height='5'/></svg>",
            "DRHD 16 0 0 200 100", "|\n0 0\n10 0\n10 10\n0 10\n" },
        { "<svg viewBox='0 0 100 50'><rect x='1' y='1' width='1' height='1'/></svg>", "DRHD 16 0 0 1000 1000",
            "|\n10 20\n20 20\n20 40\n10 40\n" },
        { "<svg width='200' height='100' viewBox='0 0 20'><rect x='1' y='1' width='2' height='2'/></svg>",
            "DRHD 16 0 0 200 100", "|\n1 1\n3 1\n3 3\n1 3\n" },
        { "<svg width='200' height='100'><svg x='50' y='50' width='10' height='10' viewBox='0 0 20 10'>"
          "<rect x='1' y='1' width='2' height='2'/></svg></svg>",
            "DRHD 16 0 0 200 100", "|\n10 10\n30 10\n30 30\n10 30\n" },
        { "<svg width='200' height='100' viewBox='0 0 100 50'><svg viewBox='5 5 20 10'>"
          "<rect x='5' y='5' width='1' height='1'/></svg></svg>",
            "DRHD 16 0 0 200 100", "|\n0 0\n10 0\n10 10\n0 10\n" },
    };
    for (const row& r : rows) {
        const conversion result = convert(r.svg);
        EXPECT_EQ(result.err, "") << r.svg;
        EXPECT_EQ(header_of(result.drawing), r.header) << r.svg;
        EXPECT_EQ(points_of(result.drawing), r.points) << r.svg << "\n" << result.drawing;
    }
}

/*
 * Paint set on a group reaches every descendant that sets none of its own
 * and never the group's siblings; elements the walk does not know (defs,
 * symbol, switch, clipPath, use) are skipped with everything inside them;
 * a prefixed element in the SVG namespace is matched by its local name.
 */
TEST(EndToEndParse, GroupsInheritAndUnknownElementsAreSkipped)
{
    const conversion result
        = convert("<svg xmlns='http://www.w3.org/2000/svg' xmlns:s='http://www.w3.org/2000/svg'"
                  " width='100' height='100'>"
                  "<g fill='#00ff00'><rect width='1' height='1'/>"
                  "<a><rect width='2' height='2' fill='#0000ff'/></a></g>"
                  "<rect width='3' height='3'/>"
                  "<defs><rect width='4' height='4'/></defs>"
                  "<symbol><rect width='5' height='5'/></symbol>"
                  "<switch><rect width='6' height='6'/></switch>"
                  "<clipPath><rect width='7' height='7'/></clipPath>"
                  "<use href='#x'/>"
                  "<s:rect width='8' height='8'/>"
                  "</svg>");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(points_of(result.drawing),
        "|\n0 0\n1 0\n1 1\n0 1\n"
        "|\n0 0\n2 0\n2 2\n0 2\n"
        "|\n0 0\n3 0\n3 3\n0 3\n"
        "|\n0 0\n8 0\n8 8\n0 8\n")
        << result.drawing;
    // Colour map entries in order of first use: green, blue, black.
    EXPECT_NE(result.drawing.find("CMAP 9 00ff00 0000ff 000000"), std::string::npos) << result.drawing;
}

/*
 * A handler's error stops the whole walk in every enclosing group: the
 * shapes before it are written, nothing after it, and the SVG error is
 * printed with its line 65535 and message.
 */
TEST(EndToEndParse, HandlerErrorStopsTheWalk)
{
    const conversion result = convert("<svg width='100' height='100'><rect width='1' height='1'/>"
                                      "<g><g><rect width='2' height='2'/><circle cx='5' cy='5'/>"
                                      "<rect width='3' height='3'/></g><rect width='4' height='4'/></g>"
                                      "<rect width='5' height='5'/></svg>");
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(
        result.err, "drawlet_parse failed: drawlet_SVG_ERROR: line 65535: circle: r missing or negative\n");
    EXPECT_EQ(points_of(result.drawing), "|\n0 0\n1 0\n1 1\n0 1\n|\n0 0\n2 0\n2 2\n0 2\n") << result.drawing;
}

/*
 * Nested groups deeper than any machine stack would allow are walked: a
 * rect at the bottom of 200,000 nested g elements is drawn, inheriting the
 * fill set at the top.
 */
TEST(EndToEndParse, DeeplyNestedGroupsAreWalked)
{
    constexpr int depth = 200000;
    std::string svg = "<svg width='10' height='10'><g fill='#123456'>";
    for (int i = 0; i < depth; ++i)
        svg += "<g>";
    svg += "<rect width='1' height='1'/>";
    for (int i = 0; i < depth; ++i)
        svg += "</g>";
    svg += "</g></svg>";
    const conversion result = convert(svg);
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(points_of(result.drawing), "|\n0 0\n1 0\n1 1\n0 1\n");
    EXPECT_NE(result.drawing.find("CMAP 3 123456"), std::string::npos) << result.drawing;
}

/*
 * External entities: one naming a file in the current directory is read and
 * built in place; one named by an absolute path, by a ".." path or by a URL
 * is skipped silently, like a file that does not exist.
 */
TEST(EndToEndParse, ExternalEntitiesOnlyFromTheCurrentDirectory)
{
    scratch_directory dir;
    scratch_directory::write(dir.work() / "inside.xml", "<rect width='1' height='1'/>");
    scratch_directory::write(dir.outside() / "outside.xml", "<rect width='9' height='9'/>");
    const std::string absolute = (dir.outside() / "outside.xml").string();
    const conversion result = convert_in(dir,
        "<!DOCTYPE svg [\n"
        "<!ENTITY inside SYSTEM 'inside.xml'>\n"
        "<!ENTITY absolute SYSTEM '"
            + absolute
            + "'>\n"
              "<!ENTITY up SYSTEM '../outside.xml'>\n"
              "<!ENTITY url SYSTEM 'file:../outside.xml'>\n"
              "<!ENTITY missing SYSTEM 'missing.xml'>\n"
              "]>\n"
              "<svg width='10' height='10'>&absolute;&up;&url;&missing;&inside;</svg>");
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(points_of(result.drawing), "|\n0 0\n1 0\n1 1\n0 1\n") << result.drawing;
}

/*
 * An entity-expansion bomb trips Expat's amplification limit: the document
 * is an XML error (no hang, no exhausted memory), reported as ARBOLT.
 */
TEST(EndToEndParse, EntityExpansionBombIsAnXmlError)
{
    std::string svg = "<!DOCTYPE svg [\n<!ENTITY l0 'lol'>\n";
    for (int i = 1; i <= 9; ++i) {
        svg += "<!ENTITY l" + std::to_string(i) + " '";
        for (int j = 0; j < 10; ++j)
            svg += "&l" + std::to_string(i - 1) + ";";
        svg += "'>\n";
    }
    svg += "]>\n<svg><text>&l9;</text></svg>";
    const conversion result = convert(svg);
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.err, "drawlet_parse failed: drawlet_ARBOLT_ERROR\n");
    EXPECT_EQ(header_of(result.drawing), "DRHD 16 0 0 0 0");
}

} // namespace

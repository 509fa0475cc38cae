// Helpers of the command tests: diagrams built by hand, writing them to
// memory, temporary directories, running the built executable and
// converting an SVG file with it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "command/byte_sink.h"
#include "command/dr2d_writer.h"
#include "command/iff_writer.h"
#include "drawlet/drawlet.h"
#include "drawlet/state.h"

// A diagram owned by the test, built through drawlet_add_shape.
class test_diagram {
public:
    test_diagram(std::int32_t width = 0, std::int32_t height = 0);
    ~test_diagram();
    test_diagram(const test_diagram&) = delete;
    test_diagram& operator=(const test_diagram&) = delete;

    // Appends a path shape (the floats are copied into an owned block).
    void add_path(const std::vector<float>& path, drawlet_colour fill,
        drawlet_colour stroke = drawlet_TRANSPARENT, std::int32_t stroke_width = 1);
    // Appends a text shape.
    void add_text(const std::string& text, float x, float y, drawlet_colour fill = 0,
        drawlet_colour stroke = drawlet_TRANSPARENT);
    // Appends a shape with neither path nor text.
    void add_empty(drawlet_colour fill, drawlet_colour stroke);

    drawlet_diagram& get() { return *diagram_; }

private:
    drawlet_shape& add(drawlet_colour fill, drawlet_colour stroke, std::int32_t stroke_width);
    drawlet_diagram* diagram_;
};

// Writes the diagram with plotcast_write_diagram into memory and returns the bytes.
std::vector<std::uint8_t> write_to_memory(test_diagram& diagram, const char* input_name = "t.svg");

// A fresh directory removed with everything in it at the end of the test.
class temp_dir {
public:
    temp_dir();
    ~temp_dir();
    const std::filesystem::path& path() const { return path_; }
    std::string file(const std::string& name) const { return (path_ / name).string(); }
    void write(const std::string& name, const std::string& bytes) const;

private:
    std::filesystem::path path_;
};

// What a run of the executable did.
struct run_result {
    int status = -1; // exit code, or -1 when it did not exit normally
    std::string out; // standard output
    std::string err; // standard error
};

// Runs the built plotcast with `args` in directory `dir`, feeding `input` through a pipe on its standard
// input.
run_result run_plotcast(
    const temp_dir& dir, const std::vector<std::string>& args, const std::string& input = "");

// The whole content of a file ("" when it cannot be read).
std::string read_file(const std::string& path);

// What converting one SVG file with the built plotcast gave.
struct conversion {
    int status;
    std::string err; // standard error
    std::string drawing; // decoding of the output, points included
};

// Converts `svg`, written as "in.svg" in a fresh directory, to "out.dr2d".
conversion convert_svg(const std::string& svg);

// The decoding from the first ATTR chunk on (the shapes), or "" when none.
std::string shapes_of(const std::string& drawing);

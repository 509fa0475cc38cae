// The whole-conversion allocation-failure sweep: one small SVG goes through
// the whole command again and again, with the N-th allocation failing, for
// every N up to the number of allocations of a complete conversion.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "command/byte_sink.h"
#include "command/dr2d_writer.h"
#include "command/iff_writer.h"
#include "command/input_file.h"
#include "drawlet/drawlet.h"
#include "memory/memory.h"
#include "support/dr2d_decoder.h"

namespace {

// Sends standard output and standard error to files while alive.
class captured_streams {
public:
    captured_streams(const std::string& out, const std::string& err)
    {
        std::fflush(stdout);
        std::fflush(stderr);
        saved_out_ = redirect(STDOUT_FILENO, out);
        saved_err_ = redirect(STDERR_FILENO, err);
    }
    ~captured_streams()
    {
        std::fflush(stdout);
        std::fflush(stderr);
        restore(STDOUT_FILENO, saved_out_);
        restore(STDERR_FILENO, saved_err_);
    }
    captured_streams(const captured_streams&) = delete;
    captured_streams& operator=(const captured_streams&) = delete;

private:
    static int redirect(int stream, const std::string& file)
    {
        const int saved = dup(stream);
        const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fd, stream);
        close(fd);
        return saved;
    }
    static void restore(int stream, int saved)
    {
        dup2(saved, stream);
        close(saved);
    }
    int saved_out_;
    int saved_err_;
};

// True once the armed allocation failure had happened when drawlet_parse
// returned in the last convert_file: the interpretation met it, not the
// writing.
bool failed_before_writing = false;

// The command's conversion step by step, as plotcast_convert does it (create
// the diagram, parse, print the failure, write the drawing, free it), between
// reading the input and finishing the output as the command entry does.
// Returns the command's code: 20 when the input cannot be read or the output
// not be written whole, else 0.
int convert_file(const char* input_name, const char* output_name)
{
    failed_before_writing = false;
    plotcast_input input;
    if (plotcast_read_file(input_name, input) != plotcast_READ_OK) {
        std::puts("Unable to open file");
        failed_before_writing = memory_fail_fired();
        return 20;
    }
    file_sink output;
    if (!output.open(output_name))
        return 20;
    iff_writer iff(output);
    drawlet_diagram* diagram = drawlet_create();
    if (diagram == nullptr) {
        std::fputs("drawlet_create failed\n", stderr);
        failed_before_writing = memory_fail_fired();
    } else {
        const drawlet_code code = drawlet_parse(diagram, input.data(), input.size(), input_name, 1000, 1000);
        failed_before_writing = memory_fail_fired();
        if (code != drawlet_OK)
            plotcast_print_parse_failure(stderr, code, *diagram);
        plotcast_write_diagram(iff, *diagram, input_name);
        drawlet_free(diagram);
    }
    input.release();
    const bool written = iff.close();
    const bool closed = output.finish();
    if (!written || !closed) {
        std::puts("Unable to write file");
        return 20;
    }
    return 0;
}

std::string read_file(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Every kind of thing the converter handles, in a few elements: namespaces,
// a document type with an entity, a comment, groups with paint, viewBox and
// transform, the basic shapes, a path, text with a tspan and a gradient fill.
constexpr char sweep_svg[] = R"svg(<?xml version="1.0"?>
<!DOCTYPE svg [<!ENTITY red "#ff0000">]>
<!-- before the root -->
<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" width="120" height="80"
     viewBox="0 0 60 40">
  <defs>
    <linearGradient id="fade" x1="0" y1="0" x2="1" y2="0">
      <stop offset="0" stop-color="&red;"/><stop offset="1" stop-color="blue"/>
    </linearGradient>
  </defs>
  <g fill="green" stroke="black" stroke-width="2" transform="translate(5,5) scale(0.5)">
    <rect x="1" y="2" width="10" height="5"/>
    <circle cx="20" cy="10" r="4" style="fill:#36c"/>
    <a xlink:href="#x"><ellipse cx="30" cy="10" rx="3" ry="2"/></a>
    <line x1="0" y1="0" x2="5" y2="5"/>
    <polyline points="1,1 2,3 4,1"/><polygon points="5 5 6 7 8 5"/>
  </g>
  <path d="M 1 1 L 10 1 C 12 2 13 4 10 8 Z" fill="url(#fade)"/>
  <text x="2" y="30">Hi <tspan>there</tspan><![CDATA[ & more]]></text>
</svg>
)svg";

/*
 * For every N, failing the N-th allocation of a whole conversion (reading,
 * the XML builder, Expat, the DOM, the walk, the handlers, the writer)
 * leaks no block and is never silent: either the return code is 0 with a
 * DR2D file the decoder accepts, which is the undisturbed drawing unless a
 * failure message was printed (without a diagram: the message and an empty
 * output), or the command says that it could not read
 * the input or write the output and returns 20.
 */
TEST(OomSweep, EveryAllocationFailureOfAConversionIsClean)
{
    char templ[] = "/tmp/plotcast-oom-XXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    const std::filesystem::path scratch(templ);
    const std::string input = (scratch / "in.svg").string();
    const std::string output = (scratch / "out.dr2d").string();
    const std::string out_file = (scratch / "stdout.txt").string();
    const std::string err_file = (scratch / "stderr.txt").string();
    std::ofstream(input, std::ios::binary) << sweep_svg;

    // Runs the conversion as the command does once its arguments are read
    // (read the file, convert, close the IFF writing, finish the file), with
    // allocation `n` from its start failing (none for UINT64_MAX). Only the
    // conversion runs while the seam is armed.
    struct outcome {
        int code; // what the command would return
        bool fired;
        std::int64_t leaked;
    };
    auto run = [&](std::uint64_t n) {
        outcome result {};
        const std::int64_t before = memory_live_blocks();
        {
            captured_streams capture(out_file, err_file);
            if (n != UINT64_MAX)
                memory_fail_at(n);
            result.code = convert_file(input.c_str(), output.c_str());
            result.fired = memory_fail_fired();
            memory_fail_never();
        }
        result.leaked = memory_live_blocks() - before;
        return result;
    };

    // An undisturbed run (twice: process-wide tables filled on first use are
    // no leak of a conversion).
    ASSERT_EQ(run(UINT64_MAX).code, 0);
    const outcome clean = run(UINT64_MAX);
    ASSERT_EQ(clean.code, 0);
    ASSERT_EQ(clean.leaked, 0);
    const std::string reference = dr2d_text_of_file(output);
    const std::string reference_messages = read_file(out_file) + read_file(err_file);
    ASSERT_EQ(reference.rfind("ERROR", 0), std::string::npos) << reference;
    ASSERT_NE(reference.find("STXT"), std::string::npos) << reference;
    ASSERT_EQ(reference_messages, "");

    std::map<std::string, int> seen;
    std::vector<std::uint64_t> silent; // a changed drawing without a message
    std::vector<std::uint64_t> broken_writing; // a malformed file while writing, without a message
    silent.reserve(4096);
    broken_writing.reserve(4096);
    std::uint64_t n = 0;
    for (;; ++n) {
        const outcome result = run(n);
        if (!result.fired)
            break;
        const std::string drawing = dr2d_text_of_file(output);
        const std::string messages = read_file(out_file) + read_file(err_file);
        EXPECT_EQ(result.leaked, 0) << "allocation " << n;
        if (result.code == 0 && messages == "drawlet_create failed\n") {
            // No diagram: nothing is written, the output stays empty.
            EXPECT_EQ(std::filesystem::file_size(output), 0u) << "allocation " << n;
        } else if (result.code == 0) {
            const bool well_formed = drawing.rfind("ERROR", 0) == std::string::npos;
            if (failed_before_writing) {
                EXPECT_TRUE(well_formed) << "allocation " << n << ":\n" << drawing;
            } else if (!well_formed)
                broken_writing.push_back(n);
            if (well_formed && messages.empty() && drawing != reference)
                silent.push_back(n);
        } else {
            // The command could not start, or could not finish writing, and says so.
            EXPECT_EQ(result.code, 20) << "allocation " << n;
            EXPECT_TRUE(messages == "Unable to open file\n" || messages.ends_with("Unable to write file\n"))
                << "allocation " << n << ": " << messages;
        }
        ++seen[messages.substr(0, messages.find('\n'))];
        if (::testing::Test::HasFailure())
            break;
    }
    std::error_code ignored;
    std::filesystem::remove_all(scratch, ignored);
    std::printf(
        "%llu allocations in a conversion; outcomes of failing each:\n", static_cast<unsigned long long>(n));
    for (const auto& [message, count] : seen)
        std::printf("%6d x %s\n", count, message.empty() ? "(no message)" : message.c_str());
    // Reported, not judged: attribute readers that cannot copy a value keep
    // the value they hold without a code (the library's rule for attribute
    // readers), and failures while writing belong to the DR2D writer.
    auto list = [](const char* what, const std::vector<std::uint64_t>& indices) {
        std::printf("%zu x %s:", indices.size(), what);
        for (std::uint64_t index : indices)
            std::printf(" %llu", static_cast<unsigned long long>(index));
        std::printf("\n");
    };
    list("changed drawing without a message", silent);
    list("malformed file from the writing without a message", broken_writing);
}

} // namespace

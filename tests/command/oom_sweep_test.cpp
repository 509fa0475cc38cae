// The whole-conversion allocation-failure sweep: one small SVG goes through
// the whole command (plotcast_main, in this process, with its argument
// vector) again and again, with the N-th allocation failing, for every N up
// to the number of allocations of a complete run.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "command/entry.h"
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

// The document with one attribute of an element left out, for each attribute
// that holds a value (not the names, ids and links that tie the document
// together), each with what was left out.
std::vector<std::pair<std::string, std::string>> documents_without_one_value()
{
    const std::string svg = sweep_svg;
    const std::size_t root = svg.find("<svg");
    const std::regex attribute(R"re(\s([A-Za-z:-]+)="[^"]*")re");
    std::vector<std::pair<std::string, std::string>> variants;
    for (auto it = std::sregex_iterator(svg.begin() + std::ptrdiff_t(root), svg.end(), attribute);
         it != std::sregex_iterator(); ++it) {
        const std::string name = (*it)[1];
        if (name.rfind("xmlns", 0) == 0 || name == "id" || name == "xlink:href")
            continue;
        const std::size_t at = root + std::size_t(it->position());
        variants.emplace_back(
            svg.substr(0, at) + svg.substr(at + std::size_t(it->length())), it->str().substr(1));
    }
    return variants;
}

// Where the command writes its drawing in a sweep.
enum class output_kind {
    file, // a regular file: the IFF writer fills in lengths in place
    pipe, // a pipe: the whole drawing is kept in memory until the end
};

// One run of the command, with standard streams and the drawing collected.
struct outcome {
    int code = -1; // the return code; -1 when an exception came out
    bool fired = false; // the armed allocation failure happened
    std::int64_t leaked = 0;
    std::string messages; // standard output, then standard error
    bool output_created = false;
    std::string bytes; // what reached the output
};

class conversion_runner {
public:
    conversion_runner()
    {
        char templ[] = "/tmp/plotcast-oom-XXXXXX";
        if (mkdtemp(templ) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        scratch_ = templ;
        input_ = (scratch_ / "in.svg").string();
        output_ = (scratch_ / "out.dr2d").string();
        received_ = (scratch_ / "received.dr2d").string();
        out_file_ = (scratch_ / "stdout.txt").string();
        err_file_ = (scratch_ / "stderr.txt").string();
    }
    ~conversion_runner()
    {
        std::error_code ignored;
        std::filesystem::remove_all(scratch_, ignored);
    }
    conversion_runner(const conversion_runner&) = delete;
    conversion_runner& operator=(const conversion_runner&) = delete;

    void set_input(const std::string& svg) const { std::ofstream(input_, std::ios::binary) << svg; }

    // Runs plotcast_main(3, {"plotcast", input, output}) with allocation `n`
    // from the command's start failing (none for UINT64_MAX). Everything the
    // test itself needs (argument texts, the pipe and its reader) is made
    // before the seam is armed; the reader copies without allocating.
    outcome run(std::uint64_t n, output_kind kind) const
    {
        outcome result;
        std::filesystem::remove(output_);
        std::filesystem::remove(received_);
        int pipe_ends[2] = { -1, -1 };
        std::thread reader;
        std::string output_argument = output_;
        if (kind == output_kind::pipe) {
            if (::pipe(pipe_ends) != 0)
                throw std::runtime_error("pipe failed");
            output_argument = "/dev/fd/" + std::to_string(pipe_ends[1]);
            const int into = ::open(received_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            reader = std::thread([from = pipe_ends[0], into] {
                char buffer[4096];
                ssize_t got;
                while ((got = ::read(from, buffer, sizeof buffer)) > 0) {
                    if (::write(into, buffer, std::size_t(got)) != got)
                        break;
                }
                ::close(from);
                ::close(into);
            });
        }
        std::string program = "plotcast";
        std::string input_argument = input_;
        char* argv[] = { program.data(), input_argument.data(), output_argument.data(), nullptr };

        const std::int64_t before = memory_live_blocks();
        {
            captured_streams capture(out_file_, err_file_);
            if (n != UINT64_MAX)
                memory_fail_at(n);
            try {
                result.code = plotcast_main(3, argv);
            } catch (...) {
                result.code = -1;
            }
            result.fired = memory_fail_fired();
            memory_fail_never();
        }
        result.leaked = memory_live_blocks() - before;
        if (kind == output_kind::pipe) {
            ::close(pipe_ends[1]);
            reader.join();
            result.output_created = true;
            result.bytes = read_file(received_);
        } else {
            result.output_created = std::filesystem::exists(output_);
            result.bytes = result.output_created ? read_file(output_) : std::string();
        }
        result.messages = read_file(out_file_) + read_file(err_file_);
        return result;
    }

private:
    std::filesystem::path scratch_;
    std::string input_;
    std::string output_;
    std::string received_;
    std::string out_file_;
    std::string err_file_;
};

std::string drawing_of(const std::string& bytes)
{
    return dr2d_text(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

bool is_drawing(const std::string& text)
{
    return text.rfind("ERROR", 0) == std::string::npos;
}

constexpr char writer_message[] = "plotcast: out of memory while writing the drawing\n";

// What a run that failed somewhere may print, and return, and leave behind.
// Returns "" when the outcome is one of them, else what is wrong.
std::string judge_failed_start(const outcome& r, output_kind kind)
{
    const bool no_output = kind == output_kind::file ? !r.output_created : r.bytes.empty();
    if (r.messages == "Required argument missing\n" || r.messages == "Unable to open file\n")
        return no_output ? "" : "an output was made before the command could start";
    // No diagram, or no room even for the FORM: nothing written, and said so.
    if (r.messages == "drawlet_create failed\n" || r.messages.ends_with(writer_message))
        return r.bytes.empty() ? "" : "a drawing was begun but the command failed";
    // "Unable to write file" is no outcome of memory running out: every byte
    // of the drawing has its room before its chunk opens.
    return "return code 20 without a message that explains it";
}

/*
 * For every N, failing the N-th allocation of a whole command run (the
 * arguments, reading, the XML builder, Expat, the DOM, the walk, the
 * handlers, the writer, the output), once with a regular file and once with
 * a pipe as the output:
 * - no exception leaves plotcast_main and no block leaks;
 * - the return code is 0 with a well-formed DR2D file, or 20 with the
 *   message of the failure and no output begun (never a cut drawing);
 * - a drawing that differs from the undisturbed one comes with a message
 *   (a parse failure or the writer's out-of-memory message). The one
 *   exception is the attribute readers' rule: a value whose text cannot be
 *   copied keeps the value it inherits. Such a drawing must be exactly that
 *   of the document without that one attribute; those N are listed.
 */
class OomSweep : public ::testing::TestWithParam<output_kind> { };

TEST_P(OomSweep, EveryAllocationFailureOfACommandRunIsReported)
{
    const output_kind kind = GetParam();
    conversion_runner runner;

    // What each attribute left out gives (undisturbed runs).
    std::map<std::string, std::string> without_value; // drawing -> the attributes that give it
    for (const auto& [svg, attribute] : documents_without_one_value()) {
        runner.set_input(svg);
        const outcome r = runner.run(UINT64_MAX, output_kind::file);
        ASSERT_EQ(r.code, 0) << attribute;
        std::string& left_out = without_value[drawing_of(r.bytes)];
        left_out += (left_out.empty() ? "" : " or ") + attribute;
    }

    // The undisturbed run (twice: process-wide tables filled on first use are
    // no leak of a conversion).
    runner.set_input(sweep_svg);
    ASSERT_EQ(runner.run(UINT64_MAX, kind).code, 0);
    const outcome clean = runner.run(UINT64_MAX, kind);
    ASSERT_EQ(clean.code, 0);
    ASSERT_EQ(clean.leaked, 0);
    ASSERT_EQ(clean.messages, "");
    const std::string reference = drawing_of(clean.bytes);
    ASSERT_TRUE(is_drawing(reference)) << reference;
    ASSERT_NE(reference.find("STXT"), std::string::npos) << reference;
    without_value.erase(reference);

    std::map<std::string, int> seen; // first message line -> count
    std::vector<std::string> kept_inherited; // "N (attribute)"
    std::uint64_t n = 0;
    for (;; ++n) {
        const outcome r = runner.run(n, kind);
        if (!r.fired)
            break;
        const std::string at = "allocation " + std::to_string(n) + ": ";
        EXPECT_EQ(r.leaked, 0) << at << "blocks leaked";
        if (r.code == 0) {
            const std::string drawing = drawing_of(r.bytes);
            EXPECT_TRUE(is_drawing(drawing)) << at << "return code 0 with a malformed file\n"
                                             << r.messages << drawing;
            const bool explained = r.messages.find("drawlet_parse failed: ") != std::string::npos
                || r.messages.ends_with(writer_message);
            if (drawing != reference && !explained) {
                const auto match = without_value.find(drawing);
                if (match != without_value.end())
                    kept_inherited.push_back(std::to_string(n) + " (" + match->second + ")");
                else
                    ADD_FAILURE() << at << "the drawing changed without a message\n" << drawing;
            }
        } else if (r.code == 20) {
            const std::string wrong = judge_failed_start(r, kind);
            EXPECT_EQ(wrong, "") << at << r.messages;
        } else {
            ADD_FAILURE() << at << "return code " << r.code << (r.code == -1 ? " (an exception)" : "");
        }
        ++seen[r.messages.empty() ? "(no message)" : r.messages.substr(0, r.messages.find('\n'))];
        if (::testing::Test::HasFatalFailure())
            break;
    }
    ASSERT_GT(n, 0u);

    std::printf(
        "%llu allocations in a command run; outcomes of failing each:\n", static_cast<unsigned long long>(n));
    for (const auto& [message, count] : seen)
        std::printf("%6d x %s\n", count, message.c_str());
    std::printf(
        "%zu x a value whose text could not be copied kept the inherited one:", kept_inherited.size());
    for (const std::string& entry : kept_inherited)
        std::printf(" %s", entry.c_str());
    std::printf("\n");
}

INSTANTIATE_TEST_SUITE_P(Outputs, OomSweep, ::testing::Values(output_kind::file, output_kind::pipe),
    [](const ::testing::TestParamInfo<output_kind>& info) {
        return std::string(info.param == output_kind::file ? "RegularFile" : "Pipe");
    });

} // namespace

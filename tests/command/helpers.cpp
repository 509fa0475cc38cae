/*
 * Builds drawings in memory and runs the built plotcast on small inputs, so that tests can check
 * either the writer alone or the whole command. On the first path a test_diagram is filled shape
 * by shape and write_to_memory turns it into the bytes of an IFF file. On the second, convert_svg
 * puts the SVG in a fresh temp_dir, has run_plotcast run the command there, and returns its exit
 * status, error text and decoded drawing. Failures of the set-up in the test process are mostly
 * thrown as std::runtime_error, while a failing command shows in the returned status.
 */
#include "helpers.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "memory/memory.h"
#include "support/dr2d_decoder.h"

test_diagram::test_diagram(std::int32_t width, std::int32_t height)
    : diagram_(drawlet_create())
{
    if (diagram_ == nullptr)
        throw std::runtime_error("drawlet_create failed");
    diagram_->width = width;
    diagram_->height = height;
}

test_diagram::~test_diagram()
{
    drawlet_free(diagram_);
}

// Leaves shape_count alone: the caller fills in the returned shape and then raises the count
// itself.
drawlet_shape& test_diagram::add(drawlet_colour fill, drawlet_colour stroke, std::int32_t stroke_width)
{
    drawlet_parse_state state {};
    state.diagram = diagram_;
    state.ctm = { 1, 0, 0, 1, 0, 0 };
    state.fill = fill;
    state.stroke = stroke;
    state.stroke_width = stroke_width;
    drawlet_shape* shape = drawlet_add_shape(&state);
    if (shape == nullptr)
        throw std::runtime_error("drawlet_add_shape failed");
    return *shape;
}

void test_diagram::add_path(
    const std::vector<float>& path, drawlet_colour fill, drawlet_colour stroke, std::int32_t stroke_width)
{
    drawlet_shape& shape = add(fill, stroke, stroke_width);
    shape.path = static_cast<float*>(memory_alloc(path.size() * sizeof(float)));
    // An empty vector may return a null data(), which memcpy must not be given even for zero
    // bytes.
    if (!path.empty())
        std::memcpy(shape.path, path.data(), path.size() * sizeof(float));
    shape.path_length = std::uint32_t(path.size());
    ++diagram_->shape_count;
}

void test_diagram::add_text(
    const std::string& text, float x, float y, drawlet_colour fill, drawlet_colour stroke)
{
    drawlet_shape& shape = add(fill, stroke, 1);
    // One byte more than the text for the closing zero, so "Hello" takes 6.
    shape.text = static_cast<char*>(memory_alloc(text.size() + 1));
    std::memcpy(shape.text, text.c_str(), text.size() + 1);
    shape.text_x = x;
    shape.text_y = y;
    ++diagram_->shape_count;
}

void test_diagram::add_empty(drawlet_colour fill, drawlet_colour stroke)
{
    add(fill, stroke, 1);
    ++diagram_->shape_count;
}

std::vector<std::uint8_t> write_to_memory(test_diagram& diagram, const char* input_name)
{
    memory_sink sink;
    iff_writer iff(sink);
    plotcast_write_diagram(iff, diagram.get(), input_name);
    if (!iff.close())
        throw std::runtime_error("IFF writing failed");
    return sink.bytes();
}

temp_dir::temp_dir()
{
    // mkdtemp replaces the X characters in place, so afterwards the string holds the directory's
    // real name.
    std::string pattern = (std::filesystem::temp_directory_path() / "plotcast-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

temp_dir::~temp_dir()
{
    // The overload taking an error code keeps a failed removal from throwing out of the
    // destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

void temp_dir::write(const std::string& name, const std::string& bytes) const
{
    std::ofstream out(file(name), std::ios::binary);
    out << bytes;
}

std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

run_result run_plotcast(const temp_dir& dir, const std::vector<std::string>& args, const std::string& input)
{
    const std::string out_path = dir.file(".stdout");
    const std::string err_path = dir.file(".stderr");

    std::vector<char*> argv;
    std::string exe = PLOTCAST_EXE;
    argv.push_back(exe.data());
    // argv points into these strings, so the vector must stay unchanged until execv.
    std::vector<std::string> copies(args);
    for (std::string& arg : copies)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    // Standard input is a pipe, as when the command is fed by another one.
    int in[2];
    if (::pipe(in) != 0)
        throw std::runtime_error("pipe failed");
    // With the signal ignored, writing to such a child fails with an error instead of killing the
    // test process. The setting outlasts this call, and the child inherits it through execv.
    std::signal(SIGPIPE, SIG_IGN); // a child that exits without reading its input
    const pid_t child = ::fork();
    if (child < 0)
        throw std::runtime_error("fork failed");
    if (child == 0) {
        // Output goes to files rather than pipes, so the child cannot block on a full pipe while
        // the parent is still feeding it input.
        const int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // Status 127 marks a failed set-up or execv; _exit leaves the parent's copied stdio
        // buffers unflushed.
        if (out < 0 || err < 0 || ::dup2(in[0], 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0
            || ::chdir(dir.path().c_str()) != 0)
            ::_exit(127);
        ::close(in[0]);
        ::close(in[1]);
        ::execv(exe.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(in[0]);
    // A write may take only part of the input, so the loop resumes at the first byte not yet
    // written.
    for (std::size_t done = 0; done < input.size();) {
        const ssize_t n = ::write(in[1], input.data() + done, input.size() - done);
        if (n <= 0)
            break;
        done += std::size_t(n);
    }
    ::close(in[1]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) { }
    run_result result;
    // A child killed by a signal has no exit code and gives -1.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.out = read_file(out_path);
    result.err = read_file(err_path);
    std::filesystem::remove(out_path);
    std::filesystem::remove(err_path);
    return result;
}

conversion convert_svg(const std::string& svg)
{
    temp_dir dir;
    dir.write("in.svg", svg);
    run_result run = run_plotcast(dir, { "in.svg", "out.dr2d" });
    // The drawing is decoded here because dir deletes its files on return.
    return { run.status, run.err, dr2d_text_of_file(dir.file("out.dr2d")) };
}

std::string shapes_of(const std::string& drawing)
{
    std::size_t at = drawing.find("ATTR ");
    return at == std::string::npos ? "" : drawing.substr(at);
}

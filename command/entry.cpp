#include "command/entry.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "command/arguments.h"
#include "command/byte_sink.h"
#include "command/dr2d_writer.h"
#include "command/iff_writer.h"
#include "command/input_file.h"

[[gnu::used]] const char plotcast_version[] = "$VER: plotcast 1.2 (05.01.2015)";

namespace {

constexpr char usage_text[] = "Usage: plotcast SVG=INPUT/A,DR2D=OUTPUT/A\n"
                              "Converts an SVG file into an IFF FORM DR2D structured drawing.\n"
                              "\n"
                              "  plotcast drawing.svg drawing.dr2d\n"
                              "  plotcast INPUT=drawing.svg OUTPUT=drawing.dr2d\n"
                              "  plotcast ?           prompt for the arguments on the template\n"
                              "  plotcast --help      show this text\n"
                              "  plotcast --version   show the version\n"
                              "\n"
                              "Returns 0 when the conversion ran, 20 when it could not be started.\n";

// Reads one line of standard input (without its newline); false at end of input with nothing read.
bool read_line(std::string& line)
{
    line.clear();
    int c;
    bool any = false;
    while ((c = std::getchar()) != EOF) {
        any = true;
        if (c == '\n')
            break;
        line += char(c);
    }
    return any;
}

// The platform's "?": show the template as a prompt and take the arguments
// from the line typed after it.
bool prompt_for_arguments(std::vector<std::optional<std::string>>& values)
{
    std::fputs(plotcast_TEMPLATE, stdout);
    std::fputs(": ", stdout);
    std::fflush(stdout);
    std::string line;
    std::vector<plotcast_word> words;
    if (!read_line(line) || !plotcast_split_line(line, words))
        return false;
    return plotcast_read_args_words(plotcast_TEMPLATE, words, values) == plotcast_ARGS_OK;
}

// Reads the command line into `arguments`; false when it does not fit the
// template. Running out of memory while reading it is a failure like any
// other: the message is the same whatever made the reading fail.
bool read_command_line(int argc, char** argv, std::vector<std::optional<std::string>>& arguments)
{
    try {
        if (argc == 2 && std::strcmp(argv[1], "?") == 0)
            return prompt_for_arguments(arguments);
        std::vector<std::string_view> words;
        for (int i = 1; i < argc; ++i)
            words.emplace_back(argv[i]);
        return plotcast_read_args(plotcast_TEMPLATE, words, arguments) == plotcast_ARGS_OK;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

} // namespace

int plotcast_main(int argc, char** argv)
{
    // The extra forms are recognised only as the whole command line, so no
    // pair of file names is read differently.
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::fputs(usage_text, stdout);
        return plotcast_RETURN_OK;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::puts(plotcast_version + 6);
        return plotcast_RETURN_OK;
    }
    std::vector<std::optional<std::string>> arguments;
    if (!read_command_line(argc, argv, arguments)) {
        std::puts("Required argument missing");
        return plotcast_RETURN_FAIL;
    }
    // From here on nothing throws: every step reports its own failures.
    const std::string& input_name = *arguments[0];
    const std::string& output_name = *arguments[1];

    plotcast_input input;
    if (plotcast_read_file(input_name.c_str(), input) != plotcast_READ_OK) {
        std::puts("Unable to open file");
        return plotcast_RETURN_FAIL;
    }

    file_sink output;
    if (!output.open(output_name.c_str()))
        return plotcast_RETURN_FAIL;
    iff_writer iff(output);

    // Not 0: no drawing could be begun, for the reason on standard error,
    // or the output failed, which is told below. The file then holds no
    // drawing, which must not pass for a conversion.
    const int converted = plotcast_convert(iff, input.data(), input.size(), input_name.c_str());

    // Release in the command's order: the input, the IFF writing, the output file.
    input.release();
    const bool written = iff.close();
    const bool closed = output.finish();
    if (!written || !closed) {
        // The drawing did not reach the file whole: say so rather than succeed.
        std::puts("Unable to write file");
        return plotcast_RETURN_FAIL;
    }
    return converted == 0 ? plotcast_RETURN_OK : plotcast_RETURN_FAIL;
}

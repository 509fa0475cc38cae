// Tests of the plotcast command, running the built executable in a
// temporary directory: argument forms, messages, return codes, which files
// are created, and the extra forms ?, --help and --version.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "helpers.h"
#include "support/dr2d_decoder.h"

#ifdef PLOTCAST_EXE

namespace {

// A document the command always converts without shapes (its root is no
// svg element), whatever the parse in the library can do.
const std::string not_svg = "<html/>";

std::string header_of(const std::string& name)
{
    const std::size_t length = name.size();
    return "NAME " + std::to_string(length) + " \"" + name + "\"\n";
}

} // namespace

/*
 * No argument, one argument, or a command line that does not fit: "Required
 * argument missing", 20, and no output file.
 */
TEST(Command, MissingArguments)
{
    temp_dir dir;
    dir.write("in.svg", not_svg);
    const std::vector<std::vector<std::string>> cases = {
        {},
        { "in.svg" },
        { "INPUT=in.svg" },
        { "in.svg", "out.dr2d", "extra" },
        { "in.svg", "OUTPUT" },
    };
    for (const auto& args : cases) {
        const run_result r = run_plotcast(dir, args);
        EXPECT_EQ(r.status, 20);
        EXPECT_EQ(r.out, "Required argument missing\n");
        EXPECT_EQ(r.err, "");
        EXPECT_FALSE(std::filesystem::exists(dir.file("out.dr2d")));
    }
}

/*
 * An input that does not exist, or cannot be read (a directory): "Unable to
 * open file", 20, and no output file.
 */
TEST(Command, UnreadableInput)
{
    temp_dir dir;
    std::filesystem::create_directory(dir.file("folder.svg"));
    for (const char* input : { "missing.svg", "folder.svg" }) {
        const run_result r = run_plotcast(dir, { input, "out.dr2d" });
        EXPECT_EQ(r.status, 20) << input;
        EXPECT_EQ(r.out, "Unable to open file\n") << input;
        EXPECT_FALSE(std::filesystem::exists(dir.file("out.dr2d"))) << input;
    }
}

/*
 * An output in a directory that does not exist: 20 without a message. An
 * output that cannot take the bytes (/dev/full) is reported, not passed off
 * as a success.
 */
TEST(Command, UnwritableOutput)
{
    temp_dir dir;
    dir.write("in.svg", not_svg);
    const run_result missing_dir = run_plotcast(dir, { "in.svg", "no/such/out.dr2d" });
    EXPECT_EQ(missing_dir.status, 20);
    EXPECT_EQ(missing_dir.out, "");
    EXPECT_EQ(missing_dir.err, "");

    const run_result full = run_plotcast(dir, { "in.svg", "/dev/full" });
    EXPECT_EQ(full.status, 20);
    EXPECT_EQ(full.out, "Unable to write file\n");
}

/*
 * The keyword forms: by position, SVG/INPUT and DR2D/OUTPUT in any case, as
 * KEY=value or KEY value, in any order. The conversion runs (0), reports the
 * parse failure on standard error, and the drawing's NAME is the input
 * argument as typed, directory part included.
 */
TEST(Command, ArgumentForms)
{
    temp_dir dir;
    std::filesystem::create_directory(dir.file("sub"));
    dir.write("sub/in.svg", not_svg);
    const std::vector<std::vector<std::string>> cases = {
        { "sub/in.svg", "out.dr2d" },
        { "INPUT=sub/in.svg", "OUTPUT=out.dr2d" },
        { "output=out.dr2d", "svg=sub/in.svg" },
        { "dr2d", "out.dr2d", "Input", "sub/in.svg" },
        { "sub/in.svg", "DR2D", "out.dr2d" },
        { "DR2D=out.dr2d", "sub/in.svg" },
    };
    for (const auto& args : cases) {
        std::filesystem::remove(dir.file("out.dr2d"));
        const run_result r = run_plotcast(dir, args);
        EXPECT_EQ(r.status, 0) << args[0];
        EXPECT_EQ(r.out, "") << args[0];
        EXPECT_EQ(r.err.rfind("drawlet_parse failed: drawlet_", 0), 0u) << r.err;
        const std::string text = dr2d_text_of_file(dir.file("out.dr2d"));
        EXPECT_EQ(text,
            "FORM 92 DR2D\n" + header_of("sub/in.svg")
                + "ANNO 18 \"Created by Quorval\"\nDRHD 16 0 0 0 0\nDASH 4 id=1 dashes=0\nCMAP 0\n")
            << args[0];
    }
}

/*
 * An empty input is no failure of the command: the parse reports that no
 * document could be built, and the drawing is written (0). An existing
 * output file is emptied first.
 */
TEST(Command, EmptyInputStillConverts)
{
    temp_dir dir;
    dir.write("empty.svg", "");
    dir.write("out.dr2d", std::string(1000, 'x'));
    const run_result r = run_plotcast(dir, { "empty.svg", "out.dr2d" });
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "drawlet_parse failed: drawlet_ARBOLT_ERROR\n");
    const dr2d_decoding decoding = dr2d_decode_file(dir.file("out.dr2d"));
    EXPECT_TRUE(decoding.ok) << decoding.error;
}

/*
 * The input may be a pipe: /dev/stdin is read to its end.
 */
TEST(Command, InputFromStandardInput)
{
    temp_dir dir;
    const run_result r = run_plotcast(dir, { "/dev/stdin", "out.dr2d" }, not_svg + std::string(100000, ' '));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    const std::string text = dr2d_text_of_file(dir.file("out.dr2d"));
    EXPECT_NE(text.find(header_of("/dev/stdin")), std::string::npos) << text;
}

/*
 * "?" alone shows the template as a prompt and reads the arguments from the
 * line typed after it; an empty answer does not fit. --help and --version
 * print and return 0; the version text is in the executable for the shell's
 * version command.
 */
TEST(Command, PromptHelpAndVersion)
{
    temp_dir dir;
    dir.write("in.svg", not_svg);
    const run_result prompted = run_plotcast(dir, { "?" }, "in.svg \"out file.dr2d\"\n");
    EXPECT_EQ(prompted.status, 0);
    EXPECT_EQ(prompted.out, "SVG=INPUT/A,DR2D=OUTPUT/A: ");
    EXPECT_TRUE(std::filesystem::exists(dir.file("out file.dr2d")));

    const run_result unanswered = run_plotcast(dir, { "?" }, "");
    EXPECT_EQ(unanswered.status, 20);
    EXPECT_EQ(unanswered.out, "SVG=INPUT/A,DR2D=OUTPUT/A: Required argument missing\n");

    const run_result help = run_plotcast(dir, { "--help" });
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("SVG=INPUT/A,DR2D=OUTPUT/A"), std::string::npos);

    const run_result version = run_plotcast(dir, { "--version" });
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "plotcast 1.2 (05.01.2015)\n");

    EXPECT_NE(read_file(PLOTCAST_EXE).find("$VER: plotcast 1.2 (05.01.2015)"), std::string::npos);
}

#endif // PLOTCAST_EXE

// The corpus sweep: every SVG of the shared corpus of real files goes
// through the whole command, in this process (so the sanitizer build sees
// every handler on every file), and must give return code 0 and a DR2D file
// that the decoder accepts.
#include <algorithm>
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

#include "command/entry.h"
#include "support/dr2d_decoder.h"

namespace {

// Sends standard error to a file while alive, so the failure messages of
// hundreds of conversions can be counted instead of flooding the log.
class captured_stderr {
public:
    explicit captured_stderr(const std::string& file)
    {
        std::fflush(stderr);
        saved_ = dup(STDERR_FILENO);
        const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fd, STDERR_FILENO);
        close(fd);
    }
    ~captured_stderr()
    {
        std::fflush(stderr);
        dup2(saved_, STDERR_FILENO);
        close(saved_);
    }
    captured_stderr(const captured_stderr&) = delete;
    captured_stderr& operator=(const captured_stderr&) = delete;

private:
    int saved_;
};

std::string read_file(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

/*
 * Every corpus file converts with return code 0 and a well-formed DR2D file.
 * The messages printed are counted and shown (not judged: an SVG error on a
 * file the library does not fully understand is a valid outcome). Skipped
 * when the corpus folder is absent.
 */
TEST(CorpusSweep, EveryFileConvertsToAWellFormedDrawing)
{
    const std::filesystem::path corpus(PLOTCAST_CORPUS_DIR);
    if (!std::filesystem::is_directory(corpus))
        GTEST_SKIP() << "no corpus at " << corpus;

    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(corpus)) {
        if (entry.is_regular_file() && entry.path().extension() == ".svg")
            files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    ASSERT_FALSE(files.empty());

    char templ[] = "/tmp/plotcast-corpus-XXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    const std::filesystem::path scratch(templ);
    const std::string output = (scratch / "out.dr2d").string();
    const std::string messages = (scratch / "stderr.txt").string();

    std::map<std::string, int> message_counts;
    for (const std::filesystem::path& file : files) {
        std::string input = file.string();
        std::string out_arg = output;
        char name[] = "plotcast";
        char* argv[] = { name, input.data(), out_arg.data(), nullptr };
        int code = -1;
        {
            captured_stderr capture(messages);
            code = plotcast_main(3, argv);
        }
        EXPECT_EQ(code, 0) << file;
        const dr2d_decoding decoding = dr2d_decode_file(output);
        EXPECT_TRUE(decoding.ok) << file << ": " << decoding.error;
        std::istringstream printed(read_file(messages));
        std::string line;
        while (std::getline(printed, line))
            ++message_counts[line];
    }

    std::error_code ignored;
    std::filesystem::remove_all(scratch, ignored);
    std::printf("converted %zu corpus files\n", files.size());
    for (const auto& [message, count] : message_counts)
        std::printf("%5d x %s\n", count, message.c_str());
}

} // namespace

// Replays the seed corpus and every crash reproducer of each fuzz target:
// the files of fuzz/corpus/<target>/ are fed, one by one, to the target's
// entry function, compiled in without libFuzzer. A target checks its own
// invariants and aborts on a violation, so a reproducer that breaks again
// fails the test (the file being replayed is named on standard error first).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#define PLOTCAST_FUZZ_TARGET(name)                                                                           \
    extern "C" int plotcast_fuzz_##name(const std::uint8_t* data, std::size_t size);
PLOTCAST_FUZZ_TARGETS
#undef PLOTCAST_FUZZ_TARGET

namespace {

struct fuzz_target {
    const char* name;
    int (*entry)(const std::uint8_t* data, std::size_t size);
};

#define PLOTCAST_FUZZ_TARGET(name) fuzz_target { #name, plotcast_fuzz_##name },
const fuzz_target targets[] = { PLOTCAST_FUZZ_TARGETS };
#undef PLOTCAST_FUZZ_TARGET

std::vector<std::uint8_t> read_file(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

class fuzz_replay : public testing::TestWithParam<fuzz_target> { };

/* Every file of the target's corpus runs through the target without a
   failed check, a sanitizer report or a leaked block; the corpus must not be
   empty, so a target without seeds is noticed. */
TEST_P(fuzz_replay, corpus_replays_cleanly)
{
    const fuzz_target& target = GetParam();
    const std::filesystem::path directory
        = std::filesystem::path(PLOTCAST_SOURCE_DIR) / "fuzz" / "corpus" / target.name;
    ASSERT_TRUE(std::filesystem::is_directory(directory)) << directory;

    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(directory))
        if (entry.is_regular_file())
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    ASSERT_FALSE(files.empty()) << directory;

    for (const auto& file : files) {
        const std::vector<std::uint8_t> bytes = read_file(file);
        std::fprintf(stderr, "replaying %s\n", file.c_str());
        // Through a heap copy of exactly the file's size, as libFuzzer does,
        // so that a read past the end is caught by AddressSanitizer.
        std::vector<std::uint8_t> input(bytes);
        EXPECT_EQ(target.entry(input.data(), input.size()), 0) << file;
    }
}

INSTANTIATE_TEST_SUITE_P(targets, fuzz_replay, testing::ValuesIn(targets),
    [](const testing::TestParamInfo<fuzz_target>& info) { return std::string(info.param.name); });

} // namespace

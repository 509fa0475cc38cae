// A scratch directory that becomes the current directory for one test, with
// helpers to place files and links in it (and one level above it), for the
// external entity tests.
#pragma once

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include <gtest/gtest.h>

class entity_directory {
public:
    entity_directory()
    {
        char templ[] = "/tmp/plotcast-entities-XXXXXX";
        char* made = mkdtemp(templ);
        EXPECT_NE(made, nullptr);
        root_ = made;
        inner_ = root_ / "cwd";
        std::filesystem::create_directory(inner_);
        char previous[PATH_MAX];
        EXPECT_NE(getcwd(previous, sizeof previous), nullptr);
        previous_ = previous;
        EXPECT_EQ(chdir(inner_.c_str()), 0);
    }
    ~entity_directory()
    {
        [[maybe_unused]] const int rc = chdir(previous_.c_str());
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    entity_directory(const entity_directory&) = delete;
    entity_directory& operator=(const entity_directory&) = delete;

    // The current directory's absolute path.
    std::string path() const { return inner_.string(); }

    // Writes `content` to `name` (relative to the current directory).
    void write(const std::string& name, const std::string& content) const
    {
        const std::filesystem::path file = inner_ / name;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << content;
    }
    // Writes `content` to `name` in the parent of the current directory.
    void write_outside(const std::string& name, const std::string& content) const
    {
        std::ofstream(root_ / name, std::ios::binary) << content;
    }
    // Creates the symbolic link `name` pointing at `target`.
    void symlink(const std::string& name, const std::string& target) const
    {
        std::filesystem::create_symlink(target, inner_ / name);
    }

private:
    std::filesystem::path root_;
    std::filesystem::path inner_;
    std::string previous_;
};

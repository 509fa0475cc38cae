// Tests of the argument template parser: positions, keywords and aliases in
// any case and order, KEY=value and KEY value, and the command lines that do
// not fit; the splitting of a typed line with quotes.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "command/arguments.h"

namespace {

constexpr char svg_template[] = "SVG=INPUT/A,DR2D=OUTPUT/A";

} // namespace

/*
 * Command lines that fit the template, and the two values they give.
 */
TEST(Arguments, FormsThatFit)
{
    struct fit_case {
        std::vector<std::string_view> words;
        const char* input;
        const char* output;
    } cases[] = {
        { { "a.svg", "b.dr2d" }, "a.svg", "b.dr2d" },
        { { "SVG=a.svg", "DR2D=b.dr2d" }, "a.svg", "b.dr2d" },
        { { "input=a.svg", "output=b.dr2d" }, "a.svg", "b.dr2d" },
        { { "OUTPUT=b.dr2d", "INPUT=a.svg" }, "a.svg", "b.dr2d" },
        { { "dr2d", "b.dr2d", "svg", "a.svg" }, "a.svg", "b.dr2d" },
        { { "Svg", "a.svg", "b.dr2d" }, "a.svg", "b.dr2d" },
        { { "DR2D=b.dr2d", "a.svg" }, "a.svg", "b.dr2d" },
        { { "a.svg", "Output", "b.dr2d" }, "a.svg", "b.dr2d" },
        { { "x=y.svg", "b.dr2d" }, "x=y.svg", "b.dr2d" }, // "x" is no keyword: a value
        { { "SVG=", "b.dr2d" }, "", "b.dr2d" }, // an empty value is a value
        { { "dir/a b.svg", "SVG2=b" }, "dir/a b.svg", "SVG2=b" },
    };
    for (const fit_case& c : cases) {
        std::vector<std::optional<std::string>> values;
        ASSERT_EQ(plotcast_read_args(svg_template, c.words, values), plotcast_ARGS_OK) << c.words[0];
        ASSERT_EQ(values.size(), 2u);
        EXPECT_EQ(values[0], c.input);
        EXPECT_EQ(values[1], c.output);
    }
}

/*
 * Command lines that do not fit: a required argument missing, a keyword
 * without its value, an item given twice, more words than items.
 */
TEST(Arguments, FormsThatDoNotFit)
{
    const std::vector<std::vector<std::string_view>> cases = {
        {},
        { "a.svg" },
        { "SVG=a.svg" },
        { "a.svg", "DR2D" },
        { "SVG" },
        { "a.svg", "b.dr2d", "c" },
        { "SVG=a", "INPUT=b", "c" },
        { "a", "b", "svg", "c" },
    };
    for (const auto& words : cases) {
        std::vector<std::optional<std::string>> values;
        EXPECT_EQ(plotcast_read_args(svg_template, words, values), plotcast_ARGS_NO_FIT)
            << (words.empty() ? "(none)" : words[0]);
    }
}

/*
 * The template modifiers beyond /A: /K takes a value only with its keyword,
 * /S is a switch; a template that cannot be read is reported.
 */
TEST(Arguments, KeywordOnlyAndSwitchItems)
{
    std::vector<std::optional<std::string>> values;
    const std::vector<std::string_view> words = { "quiet", "file", "TO", "dest" };
    ASSERT_EQ(plotcast_read_args("FROM/A,TO/K,QUIET/S", words, values), plotcast_ARGS_OK);
    EXPECT_EQ(values[0], "file");
    EXPECT_EQ(values[1], "dest");
    EXPECT_EQ(values[2], "");
    const std::vector<std::string_view> two = { "file", "dest" };
    EXPECT_EQ(plotcast_read_args("FROM/A,TO/K,QUIET/S", two, values), plotcast_ARGS_NO_FIT);
    const std::vector<std::string_view> none;
    EXPECT_EQ(plotcast_read_args("FROM/Q", none, values), plotcast_ARGS_BAD_TEMPLATE);
    EXPECT_EQ(plotcast_read_args("A,,B", none, values), plotcast_ARGS_BAD_TEMPLATE);
}

/*
 * A line typed at the "?" prompt: blanks separate words, quotes hold blanks
 * and escapes, a quoted word is never a keyword, an open quote is an error.
 */
TEST(Arguments, TypedLines)
{
    std::vector<plotcast_word> words;
    ASSERT_TRUE(plotcast_split_line("  \"my file.svg\"\tout.dr2d  ", words));
    ASSERT_EQ(words.size(), 2u);
    EXPECT_EQ(words[0].text, "my file.svg");
    EXPECT_TRUE(words[0].quoted);
    EXPECT_EQ(words[1].text, "out.dr2d");
    EXPECT_FALSE(words[1].quoted);

    ASSERT_TRUE(plotcast_split_line("\"a*\"b**c*N\"", words));
    ASSERT_EQ(words.size(), 1u);
    EXPECT_EQ(words[0].text, "a\"b*c\n");

    EXPECT_FALSE(plotcast_split_line("\"open", words));

    std::vector<std::optional<std::string>> values;
    ASSERT_TRUE(plotcast_split_line("\"svg\" output x.dr2d", words));
    ASSERT_EQ(plotcast_read_args_words(svg_template, words, values), plotcast_ARGS_OK);
    EXPECT_EQ(values[0], "svg");
    EXPECT_EQ(values[1], "x.dr2d");
}

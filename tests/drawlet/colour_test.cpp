// Colour values: the branches in their order, the hexadecimal and rgb()
// forms with their carries, "none", and the keyword table and its lookup.
// Gradient references (url(#id)) need a document and are checked end to end.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "drawlet/colour_keywords.h"
#include "drawlet/handlers.h"

namespace {

constexpr drawlet_colour unchanged = 0x123456;

drawlet_colour parse(const char* text)
{
    drawlet_parse_state state {};
    drawlet_colour colour = unchanged;
    drawlet_parse_colour(text, &colour, &state);
    return colour;
}

struct colour_case {
    const char* text;
    drawlet_colour expected;
};

const colour_case cases[] = {
    // Three hexadecimal digits, each doubled; either case.
    { "#f00", 0xff0000 },
    { "#F00", 0xff0000 },
    { "#f80", 0xff8800 },
    { "#fff", 0xffffff },
    { "#-f0", unchanged }, // the sign takes the whole one-digit field
    { "#f 8", unchanged },
    // Six digits in fields of two.
    { "#ff0000", 0xff0000 },
    { "#00Ff00", 0x00ff00 },
    { "#12345g", 0x123405 }, // the last field reads the single digit 5
    { "#gg0000", unchanged }, // a 7-character text with # is never a keyword
    { "#ff000", unchanged }, // 6 characters: looked up as a keyword
    { "#0x1234", 0x001234 }, // the first field eats "0x"
    // rgb() with integers: white space after a comma, not before it.
    { "rgb(255,0,0)", 0xff0000 },
    { "rgb(255, 0, 0)", 0xff0000 },
    { "rgb( 1,2,3)", 0x010203 },
    { "rgb(255 ,0,0)", unchanged },
    { "rgb(1,2,3)junk)", 0x010203 }, // only the start and the last character are checked
    { "rgb(1,2,3", unchanged },
    // Components carry as written.
    { "rgb(256,0,0)", drawlet_TRANSPARENT },
    { "rgb(512,0,0)", drawlet_LINEAR_GRADIENT },
    { "rgb(0,0,300)", 0x00012c },
    { "rgb(-1,0,0)", 0xffff0000 },
    // rgb() with percentages: v x 255 / 100 truncated.
    { "rgb(100%,0%,0%)", 0xff0000 },
    { "rgb(50%,50%,50%)", 0x7f7f7f },
    { "rgb(50 %,0%,0%)", 0x7f0000 }, // %% skips white space before the sign
    { "rgb(50% ,0%,0%)", unchanged },
    { "rgb(1e2%,0%,0%)", 0xff0000 },
    // Not a number or infinite percentages convert by the defined rule (INT32_MIN).
    { "rgb(nan%,0%,0%)", 0x000000 },
    { "rgb(0%,0%,inf%)", 0x80000000 },
    // none and the keywords, case-sensitive and whole.
    { "none", drawlet_TRANSPARENT },
    { "None", unchanged },
    { "transparent", unchanged },
    { "inherit", unchanged },
    { "currentColor", unchanged },
    { "red", 0xff0000 },
    { "Red", unchanged },
    { "red ", unchanged },
    { "tan", 0xd2b48c },
    { "lightgoldenrodyellow", 0xfafad2 },
    { "grey", 0x808080 },
    { "gray", 0x808080 },
    { "darkslategrey", 0x2f4f4f },
    { "", unchanged },
    { "re", unchanged },
    { "url(g)", unchanged }, // no "#": the gradient record is not touched
    { "url( #g)", unchanged },
};

} // namespace

/* Every text of the table gives the expected colour, or leaves the colour
   the caller held when it is not recognised. */
TEST(DrawletColour, TableOfValues)
{
    for (const colour_case& c : cases)
        EXPECT_EQ(parse(c.text), c.expected) << "\"" << c.text << "\"";
}

/* The table holds exactly the keywords and values of the shared keyword list,
   and each keyword is found; texts that differ in length, case or a single
   character are not. */
TEST(DrawletColour, KeywordTableMatchesList)
{
    std::ifstream list(PLOTCAST_SOURCE_DIR "/../shared/svg-colour-keywords.txt");
    if (!list)
        GTEST_SKIP() << "keyword list not present";
    std::string line;
    unsigned index = 0;
    while (std::getline(list, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        std::string name;
        unsigned r, g, b;
        fields >> name >> r >> g >> b;
        ASSERT_LT(index, drawlet_NAMED_COLOUR_COUNT);
        EXPECT_EQ(name, drawlet_named_colours[index].name);
        EXPECT_EQ(drawlet_named_colours[index].colour, r << 16 | g << 8 | b) << name;
        ++index;
    }
    EXPECT_EQ(index, drawlet_NAMED_COLOUR_COUNT);
}

/* The lookup finds every keyword by its exact text and nothing else. */
TEST(DrawletColour, LookupIsExact)
{
    for (const drawlet_named_colour& entry : drawlet_named_colours) {
        std::string name = entry.name;
        EXPECT_EQ(drawlet_lookup_named_colour(name.data(), name.size()), &entry);
        std::string upper = name;
        upper[0] = static_cast<char>(upper[0] - 'a' + 'A');
        EXPECT_EQ(drawlet_lookup_named_colour(upper.data(), upper.size()), nullptr);
        EXPECT_EQ(drawlet_lookup_named_colour(name.data(), name.size() - 1), nullptr);
        std::string changed = name;
        changed[1] = '_';
        EXPECT_EQ(drawlet_lookup_named_colour(changed.data(), changed.size()), nullptr);
    }
    EXPECT_EQ(drawlet_lookup_named_colour("lightgoldenrodyellowx", 21), nullptr);
    EXPECT_EQ(drawlet_lookup_named_colour("", 0), nullptr);
}

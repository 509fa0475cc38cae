// A command-line parser for argument templates in the style of the
// platform's ReadArgs, such as "SVG=INPUT/A,DR2D=OUTPUT/A".
//
// A template is a comma-separated list of items; an item is one or more names
// separated by "=" (the first is the keyword, the rest aliases) and optional
// modifiers: /A (the item is required), /K (it may only be given with its
// keyword), /S (a switch: the keyword alone sets it). The arguments are
// matched as ReadArgs matches them:
// - a word equal to a name of an unfilled item (any case) is its keyword; the
//   value is the next word, or the text after "=" when written as KEY=value;
// - every other word fills the first item that is still empty and is not
//   keyword-only, in template order;
// - an item given twice, a keyword without a value, more words than items, or
//   a required item left empty make the command line not fit the template.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Result of matching a command line against a template.
enum plotcast_args_code : int {
    plotcast_ARGS_OK = 0, // every word matched and every required item is present
    plotcast_ARGS_BAD_TEMPLATE = 1, // the template itself cannot be read
    plotcast_ARGS_NO_FIT = 2, // the words do not fit the template
};

// Matches `words` against `argument_template`; on success `values` holds one
// entry per template item, in template order: the value given, "" for a set
// switch, or nothing when the item was not given.
[[nodiscard]] plotcast_args_code plotcast_read_args(std::string_view argument_template,
    std::span<const std::string_view> words, std::vector<std::optional<std::string>>& values);

// Splits a line typed at the template prompt into words: words are separated
// by blanks; a word in double quotes may hold blanks, with *" for a quote,
// *N for a newline, *E for an escape and ** for an asterisk inside it. A
// quoted word is never taken as a keyword, so it is returned with `quoted`.
struct plotcast_word {
    std::string text;
    bool quoted = false;
};
[[nodiscard]] bool plotcast_split_line(std::string_view line, std::vector<plotcast_word>& words);

// As plotcast_read_args, for words of a typed line (quoted words are values only).
[[nodiscard]] plotcast_args_code plotcast_read_args_words(std::string_view argument_template,
    std::span<const plotcast_word> words, std::vector<std::optional<std::string>>& values);

/*
 * Matches the words of a command line against a textual argument template and returns one optional
 * string per template item. Both public readers go through one matching template, which first
 * parses the argument template into items, then assigns the words from left to right, and last
 * checks the required items. The readers differ only in whether a word can be marked as quoted and
 * so barred from being a keyword. A typed line has to go through the splitter first, since that is
 * where the quoted marks are set. No state is kept between calls.
 */
#include "command/arguments.h"

#include <cstddef>

namespace {

// One parsed template item. The names are views into the template text, so an item must not
// outlive that text; here items live only for the duration of one match.
struct template_item {
    std::vector<std::string_view> names;
    bool required = false;
    bool keyword_only = false;
    bool is_switch = false;
};

// Folds only the letters a to z, so the result does not depend on the locale and other bytes must
// be identical.
bool equal_ignoring_case(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z')
            x = char(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z')
            y = char(y - 'a' + 'A');
        if (x != y)
            return false;
    }
    return true;
}

bool read_template(std::string_view text, std::vector<template_item>& items)
{
    // Each round consumes one item. For "SVG=INPUT/A,DR2D=OUTPUT/A" the first round yields the
    // names SVG and INPUT with the modifiers "/A", then drops everything through the comma.
    while (true) {
        const std::size_t comma = text.find(',');
        std::string_view item_text = text.substr(0, comma);
        template_item item;
        const std::size_t slash = item_text.find('/');
        std::string_view names = item_text.substr(0, slash);
        std::string_view modifiers
            = slash == std::string_view::npos ? std::string_view() : item_text.substr(slash);
        while (true) {
            const std::size_t equals = names.find('=');
            const std::string_view name = names.substr(0, equals);
            // Rejects an empty template, a doubled or trailing comma and a stray "=", since each
            // leaves an empty name here.
            if (name.empty())
                return false;
            item.names.push_back(name);
            if (equals == std::string_view::npos)
                break;
            names.remove_prefix(equals + 1);
        }
        // Modifiers are read as pairs of a slash and one letter, so "/A/K" takes two rounds while
        // "/AK" fails on the second.
        while (!modifiers.empty()) {
            if (modifiers.size() < 2 || modifiers[0] != '/')
                return false;
            switch (modifiers[1]) {
            case 'A':
            case 'a':
                item.required = true;
                break;
            case 'K':
            case 'k':
                item.keyword_only = true;
                break;
            case 'S':
            case 's':
                item.is_switch = true;
                break;
            default:
                return false;
            }
            modifiers.remove_prefix(2);
        }
        items.push_back(std::move(item));
        if (comma == std::string_view::npos)
            return true;
        text.remove_prefix(comma + 1);
    }
}

// Index of the item that has `name`, or -1.
int find_keyword(const std::vector<template_item>& items, std::string_view name)
{
    for (std::size_t i = 0; i < items.size(); ++i) {
        for (std::string_view candidate : items[i].names) {
            if (equal_ignoring_case(candidate, name))
                return int(i);
        }
    }
    return -1;
}

// Works on a local result and stores it in the caller's values only on success, so every failure
// leaves them untouched.
template <typename Text, typename Quoted>
plotcast_args_code match(std::string_view argument_template, std::size_t count, Text text_of,
    Quoted quoted_of, std::vector<std::optional<std::string>>& values)
{
    std::vector<template_item> items;
    if (!read_template(argument_template, items))
        return plotcast_ARGS_BAD_TEMPLATE;
    std::vector<std::optional<std::string>> result(items.size());

    for (std::size_t w = 0; w < count; ++w) {
        const std::string_view word = text_of(w);
        if (!quoted_of(w)) {
            // KEY or KEY=value
            const std::size_t equals = word.find('=');
            // Without "=" the position is npos and the whole word is looked up. A word such as
            // "a=b" whose left part is no known name falls through and is placed by position,
            // unsplit.
            const int item = find_keyword(items, word.substr(0, equals));
            if (item >= 0) {
                if (result[item].has_value())
                    return plotcast_ARGS_NO_FIT;
                if (items[item].is_switch) {
                    if (equals != std::string_view::npos)
                        return plotcast_ARGS_NO_FIT;
                    // An empty string marks the switch as set, while an item that was not given
                    // stays without a value.
                    result[item] = std::string();
                } else if (equals != std::string_view::npos) {
                    result[item] = std::string(word.substr(equals + 1));
                } else {
                    if (w + 1 >= count)
                        return plotcast_ARGS_NO_FIT;
                    // The next word is taken as the value without a lookup, even if it spells a
                    // keyword itself.
                    ++w;
                    result[item] = std::string(text_of(w));
                }
                continue;
            }
        }
        // A value by position: the first empty item that takes one.
        bool placed = false;
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (!result[i].has_value() && !items[i].keyword_only && !items[i].is_switch) {
                result[i] = std::string(word);
                placed = true;
                break;
            }
        }
        if (!placed)
            return plotcast_ARGS_NO_FIT;
    }
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (items[i].required && !result[i].has_value())
            return plotcast_ARGS_NO_FIT;
    }
    values = std::move(result);
    return plotcast_ARGS_OK;
}

} // namespace

plotcast_args_code plotcast_read_args(std::string_view argument_template,
    std::span<const std::string_view> words, std::vector<std::optional<std::string>>& values)
{
    return match(
        argument_template, words.size(), [&](std::size_t i) { return words[i]; },
        [](std::size_t) { return false; }, values);
}

plotcast_args_code plotcast_read_args_words(std::string_view argument_template,
    std::span<const plotcast_word> words, std::vector<std::optional<std::string>>& values)
{
    return match(
        argument_template, words.size(), [&](std::size_t i) { return std::string_view(words[i].text); },
        [&](std::size_t i) { return words[i].quoted; }, values);
}

// Returns false only for an unterminated quote; the words completed before it then remain in the
// list.
bool plotcast_split_line(std::string_view line, std::vector<plotcast_word>& words)
{
    words.clear();
    std::size_t i = 0;
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (true) {
        while (i < line.size() && blank(line[i]))
            ++i;
        if (i >= line.size())
            return true;
        plotcast_word word;
        // A quote opens a quoted word only at the word's start; inside an unquoted word it is an
        // ordinary character. The closing quote ends the word even when no blank follows, and ""
        // yields an empty word.
        if (line[i] == '"') {
            word.quoted = true;
            ++i;
            while (true) {
                if (i >= line.size())
                    return false; // unterminated quote
                const char c = line[i++];
                if (c == '"')
                    break;
                if (c == '*' && i < line.size()) {
                    const char e = line[i++];
                    if (e == 'N' || e == 'n')
                        word.text += '\n';
                    else if (e == 'E' || e == 'e')
                        word.text += '\x1b';
                    else
                        word.text += e; // *" and ** and any other escaped character
                    continue;
                }
                word.text += c;
            }
        } else {
            while (i < line.size() && !blank(line[i]))
                word.text += line[i++];
        }
        words.push_back(std::move(word));
    }
}

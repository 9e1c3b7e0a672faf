// The manual page and --help describe the same options: the same spellings and arguments,
// and the same defaults.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "cli/command/options.h"

namespace {

using OptionTable = std::map<std::string, std::string>;  // "--taps N" -> its description

// Options of --help: lines indented by two spaces whose first column starts with '-',
// the description after two or more spaces, continued on more deeply indented lines.
OptionTable help_options() {
    OptionTable table;
    std::istringstream in(cli::usage_text());
    std::string line, current;
    while (std::getline(in, line)) {
        const size_t gap = line.find("  ", 2);
        if (line.compare(0, 3, "  -") == 0 && gap != std::string::npos) {
            current = line.substr(2, gap - 2);
            table[current] = line.substr(line.find_first_not_of(' ', gap));
        } else if (!current.empty() && line.compare(0, 6, "      ") == 0) {
            table[current] += " " + line.substr(line.find_first_not_of(' '));
        } else {
            current.clear();
        }
    }
    return table;
}

// The words of a roff request line, with quoted words kept whole.
std::vector<std::string> roff_words(const std::string &line) {
    std::vector<std::string> words;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && line[i] == ' ')
            ++i;
        if (i == line.size())
            break;
        std::string word;
        if (line[i] == '"') {
            size_t end = line.find('"', i + 1);
            word = line.substr(i + 1, end == std::string::npos ? std::string::npos : end - i - 1);
            i = end == std::string::npos ? line.size() : end + 1;
        } else {
            size_t end = line.find(' ', i);
            word = line.substr(i, end == std::string::npos ? std::string::npos : end - i);
            i = end == std::string::npos ? line.size() : end;
        }
        words.push_back(word);
    }
    return words;
}

std::string unescape(std::string text) {
    for (size_t at; (at = text.find("\\-")) != std::string::npos;)
        text.replace(at, 2, "-");
    return text;
}

// The tagged paragraphs (.TP) of the OPTIONS section: the tag as the reader sees it, and the
// paragraph's text.
OptionTable man_options(const std::string &path) {
    OptionTable table;
    std::ifstream in(path);
    EXPECT_TRUE(in) << path;
    std::string line, current;
    bool in_options = false, tag_next = false;
    while (std::getline(in, line)) {
        if (line.rfind(".SH", 0) == 0) {
            in_options = line == ".SH OPTIONS";
            current.clear();
            continue;
        }
        if (!in_options)
            continue;
        if (line == ".TP") {
            tag_next = true;
            continue;
        }
        if (line.rfind(".SS", 0) == 0) {
            current.clear();
            continue;
        }
        if (tag_next) {
            tag_next = false;
            std::vector<std::string> words = roff_words(line);
            if (words.empty()) {
                ADD_FAILURE() << "an empty tag after .TP";
                continue;
            }
            const std::string macro = words[0];
            words.erase(words.begin());
            // .B joins its words with spaces; .BI, .BR and .IR alternate fonts without one.
            std::string tag;
            for (const std::string &w : words)
                tag += (macro == ".B" && !tag.empty() ? " " : "") + w;
            current = unescape(tag);
            table[current];
            continue;
        }
        if (!current.empty()) {
            std::vector<std::string> words = roff_words(line);
            if (!words.empty() && words[0][0] == '.')
                words.erase(words.begin());
            for (const std::string &w : words)
                table[current] += " " + unescape(w);
        }
    }
    return table;
}

// "3" from "... (default 3)".
std::string default_of(const std::string &text) {
    const size_t at = text.find("(default ");
    if (at == std::string::npos)
        return "";
    const size_t begin = at + 9;
    return text.substr(begin, text.find(')', begin) - begin);
}

TEST(ManPage, DescribesTheOptionsOfHelp) {
    const OptionTable help = help_options(), man = man_options(VANTREL_MAN_PAGE);
    ASSERT_GE(help.size(), 15u);  // the parser found the table
    for (const auto &[option, text] : help) {
        auto found = man.find(option);
        ASSERT_NE(found, man.end()) << option << " is in --help but not in the manual page";
        EXPECT_EQ(default_of(found->second), default_of(text)) << option;
    }
    for (const auto &entry : man)
        EXPECT_EQ(help.count(entry.first), 1u)
            << entry.first << " is in the manual page but not in --help";
}

}  // namespace

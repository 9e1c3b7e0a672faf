// The manual page describes the options there are: each filter setting of the settings table
// with its range and default, and the tool's own options as --help gives them. The release
// zip's readme files keep to their wrap width.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "cli/command/options.h"
#include "core/settings_table.h"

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
// paragraph's text; `sections` gets each tag's subsection (.SS).
OptionTable man_options(const std::string &path, OptionTable *sections = nullptr) {
    OptionTable table;
    std::string section;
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
            section = line.size() > 4 ? line.substr(4) : "";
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
            if (sections)
                (*sections)[current] = section;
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

// A row's tag as the manual page shows it: the flag, and N for a value.
std::string tag_of(const SettingRow &row) {
    return std::string(row.flag) + (row.kind == SettingKind::SLIDER ? " N" : "");
}

// A slider's range in the manual page's words: "0 to 64", or for a stepped one every value,
// "3, 5, 7, 9, 11, 13 or 15".
std::string range_words(const SettingRow &row) {
    if (row.scale == 1)
        return std::to_string(setting_typed(row, row.minimum)) + " to " +
               std::to_string(setting_typed(row, row.maximum));
    std::string words;
    for (int v = row.minimum; v <= row.maximum; ++v)
        words += (v == row.minimum ? "" : v == row.maximum ? " or " : ", ") +
                 std::to_string(setting_typed(row, v));
    return words;
}

const char FILTER_SECTION[] = "Filter settings";

TEST(ManPage, DescribesEveryFilterSettingOfTheTableWithItsRangeAndDefault) {
    OptionTable sections;
    const OptionTable man = man_options(VANTREL_MAN_PAGE, &sections);
    int rows = 0;
    for (const SettingRow &row : SETTING_TABLE) {
        if (!row.flag)
            continue;
        ++rows;
        const std::string tag = tag_of(row);
        auto found = man.find(tag);
        if (found == man.end()) {
            ADD_FAILURE() << tag << " is a filter setting but not in the manual page";
            continue;
        }
        EXPECT_EQ(sections[tag], FILTER_SECTION) << tag;
        if (row.kind != SettingKind::SLIDER)
            continue;
        EXPECT_NE(found->second.find(range_words(row)), std::string::npos)
            << tag << ": the range " << range_words(row) << " is not in \"" << found->second << "\"";
        EXPECT_EQ(default_of(found->second), std::to_string(setting_typed(row, row.default_value)))
            << tag;
    }
    EXPECT_GT(rows, 0) << "the settings table gives the tool flags";
}

TEST(ManPage, ItsFilterSettingsAreThoseOfTheTable) {
    OptionTable sections;
    const OptionTable man = man_options(VANTREL_MAN_PAGE, &sections);
    // The tool's thread count sits among the filter settings, as in --help, though the filter
    // itself has no such setting.
    const std::string tool_own = "--threads N";
    int described = 0;
    for (const auto &entry : sections) {
        if (entry.second != FILTER_SECTION || entry.first == tool_own)
            continue;
        ++described;
        bool in_table = false;
        for (const SettingRow &row : SETTING_TABLE)
            in_table |= row.flag && tag_of(row) == entry.first;
        EXPECT_TRUE(in_table) << entry.first << " is a filter setting of the manual page but not of the table";
    }
    EXPECT_GE(described, 1) << "the parser found the section";
}

// The tool's own options (those that are not filter settings) as --help gives them.
TEST(ManPage, DescribesTheToolsOwnOptionsOfHelp) {
    OptionTable help = help_options();
    for (const SettingRow &row : SETTING_TABLE)
        if (row.flag)
            help.erase(tag_of(row));
    OptionTable man = man_options(VANTREL_MAN_PAGE);
    for (const SettingRow &row : SETTING_TABLE)
        if (row.flag)
            man.erase(tag_of(row));
    ASSERT_GE(help.size(), 10u);  // the parser found the table
    for (const auto &[option, text] : help) {
        auto found = man.find(option);
        ASSERT_NE(found, man.end()) << option << " is in --help but not in the manual page";
        EXPECT_EQ(default_of(found->second), default_of(text)) << option;
    }
    for (const auto &entry : man)
        EXPECT_EQ(help.count(entry.first), 1u)
            << entry.first << " is in the manual page but not in --help";
}

// The readme files beside the manual page's source tree: packaging/ of the same checkout.
std::string readme_path(const char *name) {
    const std::string man = VANTREL_MAN_PAGE;
    const std::string tail = "cli/command/vantrel.1";
    EXPECT_EQ(man.compare(man.size() - tail.size(), tail.size(), tail), 0) << man;
    return man.substr(0, man.size() - tail.size()) + "packaging/" + name;
}

// Columns a line takes in Notepad with a Japanese font: CJK and full-width forms take two, and
// so do the Latin-1 signs such fonts draw full width (x as a multiplication sign, degrees,
// plus-minus); half-width katakana and everything below U+1100 take one.
size_t columns(const std::string &line) {
    size_t width = 0;
    for (size_t i = 0; i < line.size();) {
        const unsigned char lead = line[i];
        const int length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
        unsigned cp = length == 1 ? lead : lead & (0x7F >> length);
        for (int k = 1; k < length && i + k < line.size(); ++k)
            cp = cp << 6 | (static_cast<unsigned char>(line[i + k]) & 0x3F);
        i += length;
        const bool half_width = (cp >= 0xFF61 && cp <= 0xFFDC) || (cp >= 0xFFE8 && cp <= 0xFFEE);
        const bool wide_sign = cp == 0xD7 || cp == 0xF7 || cp == 0xB0 || cp == 0xB1 || cp == 0xA7 ||
                               cp == 0xB6;
        width += (cp >= 0x1100 && !half_width) || wide_sign ? 2 : 1;
    }
    return width;
}

TEST(Readmes, ColumnsCountFullWidthCharactersTwice) {
    EXPECT_EQ(columns("vantrel"), 7u);
    EXPECT_EQ(columns("\xE5\x8B\x95\xE3\x81\x8D 24"), 7u);         // 動き 24
    EXPECT_EQ(columns("\xEF\xBC\x88\xEF\xBD\x9E\xEF\xBC\x89"), 6u);  // （～）
    EXPECT_EQ(columns("\xC3\x97 0.43"), 7u);                    // × 0.43
    EXPECT_EQ(columns("\xEF\xBD\xB1"), 1u);                     // half-width katakana a
}

// A readme file's bytes, whole.
std::string readme_bytes(const char *name) {
    std::ifstream in(readme_path(name), std::ios::binary);
    EXPECT_TRUE(in) << readme_path(name);
    std::stringstream whole;
    whole << in.rdbuf();
    return whole.str();
}

// The zip carries the readme files as they are: UTF-8 with a byte-order mark and CRLF line
// ends, which every Notepad opens correctly (scripts/package refuses them otherwise).
TEST(Readmes, AreUtf8WithAByteOrderMarkAndCrlfLineEnds) {
    for (const char *name : {"readme_en.txt", "readme_ja.txt"}) {
        SCOPED_TRACE(name);
        const std::string text = readme_bytes(name);
        EXPECT_EQ(text.compare(0, 3, "\xEF\xBB\xBF"), 0) << "no byte-order mark";
        int lines = 0, bare = 0, first_bare = 0;
        for (size_t at = 0; (at = text.find('\n', at)) != std::string::npos; ++at) {
            ++lines;
            if ((at == 0 || text[at - 1] != '\r') && bare++ == 0)
                first_bare = lines;
        }
        EXPECT_EQ(bare, 0) << bare << " lines end in LF alone, the first of them line " << first_bare;
        EXPECT_GT(lines, 100);
    }
}

// Both readme files wrap their text at 77 columns, as Notepad shows them; only a command,
// which cmd needs on one line, may run past it.
TEST(Readmes, NoLinePassesTheWrapWidth) {
    const size_t wrap = 77;
    for (const char *name : {"readme_en.txt", "readme_ja.txt"}) {
        SCOPED_TRACE(name);
        std::istringstream lines(readme_bytes(name));
        std::string line;
        int number = 0, commands = 0;
        while (std::getline(lines, line)) {
            ++number;
            if (number == 1 && line.compare(0, 3, "\xEF\xBB\xBF") == 0)
                line.erase(0, 3);
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            const size_t first = line.find_first_not_of(' ');
            if (first != std::string::npos && first > 0 && line.compare(first, 7, "ffmpeg ") == 0) {
                ++commands;
                continue;
            }
            EXPECT_LE(columns(line), wrap) << "line " << number << ": " << line;
        }
        EXPECT_GT(number, 100);
        EXPECT_GE(commands, 2) << "the commands to type are found";
    }
}

}  // namespace

// The command line: settings by their names and ranges, refusals that name the range.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "cli/command/options.h"
#include "core/settings_table.h"

namespace {

using cli::Options;

// Splits a command line at single spaces into the argument list the parser takes. Because only
// non-empty pieces are kept, this helper can never produce an empty argument, so the empty-name
// cases further down build their lists by hand.
std::vector<std::string> words(const std::string &line) {
    std::vector<std::string> out;
    size_t i = 0;
    while (i < line.size()) {
        size_t j = line.find(' ', i);
        if (j == std::string::npos)
            j = line.size();
        // The check drops the empty pieces that leading, trailing or doubled spaces leave. For "a
        // b": "a" is taken from 0 to 1, then i = 2 finds a space at 2 and adds nothing, then "b"
        // is taken from 3 to 4.
        if (j > i)
            out.push_back(line.substr(i, j - i));
        // Steps past the space just found. At the last word, j is line.size(), so i becomes size +
        // 1 and the loop ends.
        i = j + 1;
    }
    return out;
}

// Each test writes its command line as one string. The parser's result and its error text pass
// through unchanged, and the text is only read when the result is false.
bool parse(const std::string &line, Options &options, std::string &error) {
    return cli::parse_options(words(line), options, error);
}

TEST(Options, DefaultsAreTheFiltersDefaults) {
    Options o;
    std::string error;
    ASSERT_TRUE(parse("in.y4m out.y4m", o, error)) << error;
    EXPECT_EQ(o.settings.taps, 3);
    EXPECT_EQ(o.settings.top, 0);
    EXPECT_EQ(o.settings.bottom, 0);
    EXPECT_EQ(o.settings.motion, 24);
    EXPECT_TRUE(o.settings.simd);
    EXPECT_FALSE(o.settings.show_motion || o.settings.next_frame || o.settings.use_max);
    // Without a --frames or --preview flag, both values are -1; the other tests read -1 as "none
    // given", as FramesAndChunks does for range_first.
    EXPECT_EQ(o.settings.threads, 0);  // one per core
    EXPECT_EQ(o.frames, -1);
    EXPECT_EQ(o.preview_frame, -1);
    EXPECT_EQ(o.input, "in.y4m");
    EXPECT_EQ(o.output, "out.y4m");
}

TEST(Options, EverySettingAndSwitch) {
    Options o;
    std::string error;
    // This mixes both value forms (--bottom=7 beside --taps 15) and puts "-" in both file places.
    // --preview 120 is the last frame that --frames 121 keeps (frames 0 to 120), so it is accepted
    // here and refused one frame later.
    ASSERT_TRUE(parse("--taps 15 --top 64 --bottom=7 --motion 1 --no-simd --show-motion "
                      "--next-frame --max --threads 2 --frames 121 --preview 120:f.png --quiet - -",
                      o, error))
        << error;
    EXPECT_EQ(o.settings.taps, 15);
    EXPECT_EQ(o.settings.top, 64);
    EXPECT_EQ(o.settings.bottom, 7);
    EXPECT_EQ(o.settings.motion, 1);
    EXPECT_FALSE(o.settings.simd);
    EXPECT_TRUE(o.settings.show_motion && o.settings.next_frame && o.settings.use_max);
    EXPECT_EQ(o.settings.threads, 2);
    EXPECT_EQ(o.frames, 121);
    EXPECT_EQ(o.preview_frame, 120);
    EXPECT_EQ(o.preview_file, "f.png");
    EXPECT_TRUE(o.quiet);
    EXPECT_EQ(o.input, "-");
    EXPECT_EQ(o.output, "-");
}

TEST(Options, TheEndsOfEveryRangeAreAccepted) {
    // Each setting is tried at both ends of its range. The two --preview lines show that a preview
    // frame is checked against --frames only when --frames is given: frame 7 is the last of 8
    // frames.
    const char *lines[] = {"--taps 3", "--taps 15", "--top 0", "--top 64", "--bottom 0",
                           "--bottom 64", "--motion 0", "--motion 256", "--threads 1",
                           "--threads 2", "--frames 1", "--preview 0:x.png",
                           "--frames 8 --preview 7:x.png"};
    for (const char *line : lines) {
        Options o;
        std::string error;
        // Every line needs exactly one input and one output name after it, so the two names " a b"
        // are added to each.
        EXPECT_TRUE(parse(std::string(line) + " a b", o, error)) << line << ": " << error;
    }
}

// Each case checks only that the error contains a piece of text, so a message may say more than
// the piece it is tested for.
TEST(Options, RefusalsNameTheRangeOrTheFault) {
    struct Case {
        const char *line, *message;
    } cases[] = {
        {"--taps 4 a b", "odd number from 3 to 15"},
        {"--taps 17 a b", "odd number from 3 to 15"},
        {"--taps 1 a b", "odd number from 3 to 15"},
        {"--taps seven a b", "odd number from 3 to 15"},
        {"--top 65 a b", "--top takes a whole number from 0 to 64"},
        {"--top -1 a b", "--top takes a whole number from 0 to 64"},
        {"--bottom 100 a b", "--bottom takes a whole number from 0 to 64"},
        {"--motion 257 a b", "--motion takes a whole number from 0 to 256"},
        {"--motion 2x a b", "from 0 to 256"},
        {"--motion 99999999999999999999999 a b", "from 0 to 256"},
        {"--threads 257 a b", "--threads takes a whole number from 0 to 256"},
        {"--frames 0 a b", "--frames takes a whole number from 1"},
        {"--preview 5 a b", "FRAME:FILE.png"},
        {"--preview 5: a b", "FRAME:FILE.png"},
        {"--preview x:f.png a b", "from 0 to"},
        {"--taps", "--taps needs a value"},
        {"--max=1 a b", "--max takes no value"},
        {"--sharpen a b", "unknown option --sharpen (see vantrel --help)"},
        // A near miss names the option meant.
        {"--tap 5 a b", "unknown option --tap; did you mean --taps?"},
        {"--thread 2 a b", "unknown option --thread; did you mean --threads?"},
        {"--nextframe a b", "unknown option --nextframe; did you mean --next-frame?"},
        {"--show a b", "unknown option --show; did you mean --show-motion?"},
        {"a", "give an input and an output"},
        {"a b c", "too many files"},
        {"--demo d a b", "give no files"},
        // What the user typed comes back with control bytes escaped.
        {"--motion \x1b[2J a b", "not \"\\x1b[2J\""},
        {"--\x07" "bell a b", "unknown option --\\x07bell"},
        // Options that would change nothing.
        {"--max a b", "--max chooses between the two comparisons of --next-frame; give --next-frame too"},
        {"--motion 0 --next-frame a b", "--next-frame does nothing with --motion 0"},
        {"--show-motion --motion=0 a b", "--show-motion does nothing with --motion 0"},
        {"--demo d --frames 3", "--frames cannot be used with --demo"},
        {"--demo d --preview 1:x.png", "--preview cannot be used with --demo"},
        // A repeat would silently drop the first; short and long spellings are one option.
        {"--preview 5:p.png --preview 6:q.png a b", "--preview is given twice; give it once"},
        {"--taps 5 --taps=5 a b", "--taps is given twice"},
        {"-q --quiet a b", "--quiet is given twice"},
        {"--no-simd a --no-simd b", "--no-simd is given twice"},
        // A preview --frames cuts off is refused before the run, not after it.
        {"--frames 5 --preview 7:p.png a b", "--preview 7: frame 7 is past the end: --frames 5 keeps frames 0 to 4"},
        {"--preview 1:p.png --frames 1 a b", "--frames 1 keeps only frame 0"},
        // Frames and chunks.
        {"--range 5:3 a b", "--range 5:3: the last frame comes before the first"},
        {"--range 5 a b", "--range takes FIRST:LAST"},
        {"--range -1:3 a b", "--range takes FIRST:LAST"},
        {"--context 1 a b", "--context takes BEFORE:AFTER"},
        {"--context 1:65 a b", "at most 64 frames after"},
        {"--range 1:2 --context 1:1 a b", "give one of them"},
        {"--range 10:20 --preview 9:p.png a b", "--preview 9: frame 9 is not written: --range keeps frames 10 to 20"},
        {"--interlaced maybe a b", "--interlaced takes auto, yes or no"},
        {"--demo d --range 0:3", "--range cannot be used with --demo"},
    };
    for (const auto &c : cases) {
        Options o;
        std::string error;
        // A refused line must return false. No field of the Options is checked after a refusal.
        EXPECT_FALSE(parse(c.line, o, error)) << c.line;
        EXPECT_NE(error.find(c.message), std::string::npos)
            << c.line << ": got \"" << error << "\", wanted \"" << c.message << "\"";
    }
}

// Every filter setting of the settings table with a tool flag: the ends of its range reach its
// own member, one past either end (or between steps) is refused naming the range, and a box's
// flag turns it from its default to the other state.
TEST(Options, EveryFlagOfTheSettingsTableReachesItsMember) {
    // Rows without a flag are filter settings that have no command-line option, so they are
    // skipped.
    for (const SettingRow &row : SETTING_TABLE) {
        if (!row.flag)
            continue;
        // Every failure inside this iteration is reported with the flag it concerns.
        SCOPED_TRACE(row.flag);
        const std::string flag = row.flag;
        // --max needs --next-frame beside it.
        const std::string companion = flag == "--max" ? " --next-frame" : "";
        // A box is an on/off setting. Its flag sets the opposite of its default: a negated row's
        // flag turns it to 0 and a plain row's flag turns it to 1. The test at 167 checks that the
        // table's default is the other state.
        if (row.kind == SettingKind::BOX) {
            Options o;
            std::string error;
            ASSERT_TRUE(parse(flag + companion + " a b", o, error)) << error;
            EXPECT_EQ(row.get(cli::filter_settings(o.settings)), row.negated ? 0 : 1);
            EXPECT_EQ(row.negated ? 1 : 0, row.default_value);
            continue;
        }
        // setting_typed converts the table's minimum and maximum into the units that the flag
        // takes and that row.get returns. Both ends must then parse and come back unchanged.
        const int low = setting_typed(row, row.minimum), high = setting_typed(row, row.maximum);
        for (int value : {low, high}) {
            Options o;
            std::string error;
            ASSERT_TRUE(parse(flag + " " + std::to_string(value) + " a b", o, error)) << error;
            const FilterSettings f = cli::filter_settings(o.settings);
            EXPECT_EQ(row.get(f), value);
            // No other setting moved from its default.
            for (const SettingRow &other : SETTING_TABLE) {
                if (other.get && &other != &row) {
                    EXPECT_EQ(other.get(f), setting_typed(other, other.default_value)) << other.name;
                }
            }
        }
        // One step below low and one above high must be refused.
        std::vector<int> refused = {low - 1, high + 1};
        // When scale is above 1, low + 1 lies between two allowed values and must also be refused.
        // For example, with low 3, a value of 4 is tried, as in the "--taps 4" refusal above.
        if (row.scale > 1)
            refused.push_back(low + 1);
        for (int value : refused) {
            Options o;
            std::string error;
            EXPECT_FALSE(parse(flag + " " + std::to_string(value) + " a b", o, error)) << value;
            const std::string range = "from " + std::to_string(low) + " to " + std::to_string(high);
            // The error must name the flag and both ends of the range, as in "--top takes a whole
            // number from 0 to 64".
            EXPECT_NE(error.find(flag + " takes"), std::string::npos) << error;
            EXPECT_NE(error.find(range), std::string::npos) << error;
        }
    }
}

// --help lists every filter setting with its range and default from the settings table.
TEST(Options, HelpGivesEveryFilterSettingItsRangeAndDefault) {
    const std::string help = cli::usage_text();
    for (const SettingRow &row : SETTING_TABLE) {
        if (!row.flag)
            continue;
        SCOPED_TRACE(row.flag);
        const bool slider = row.kind == SettingKind::SLIDER;
        // Each option's entry begins on a new line indented by two spaces. A slider's flag is
        // followed by " N ", the placeholder for its value.
        const size_t at = help.find(std::string("\n  ") + row.flag + (slider ? " N " : " "));
        ASSERT_NE(at, std::string::npos);
        // Boxes take no value, so only slider entries are checked for a range and a default.
        if (!slider)
            continue;
        // An entry runs to the next indented line starting with '-', the next option. If none
        // follows, end is npos and substr takes the rest of the text.
        const size_t end = help.find("\n  -", at + 1);
        const std::string entry = help.substr(at, end - at);
        EXPECT_NE(entry.find(std::to_string(setting_typed(row, row.minimum))), std::string::npos) << entry;
        EXPECT_NE(entry.find(std::to_string(setting_typed(row, row.maximum))), std::string::npos) << entry;
        EXPECT_NE(entry.find("(default " + std::to_string(setting_typed(row, row.default_value)) + ")"),
                  std::string::npos) << entry;
        // A leftover '{' means a placeholder in the help template was left unfilled.
        EXPECT_EQ(entry.find('{'), std::string::npos) << "a field left unfilled: " << entry;
    }
}

// --help fits a terminal of 80 columns, in plain ASCII (a console in any code page shows it
// alike); the settings table's rows are flowed to fit whatever their length.
TEST(Options, HelpFitsEightyColumns) {
    std::istringstream in(cli::usage_text());
    std::string line;
    int lines = 0;
    for (int number = 1; std::getline(in, line); ++number, ++lines) {
        // The width is counted in bytes. This is sound because the next check allows only
        // printable ASCII, one byte per column.
        EXPECT_LE(line.size(), 80u) << "line " << number << ": " << line;
        for (unsigned char c : line)
            EXPECT_TRUE(c >= 0x20 && c < 0x7F) << "line " << number << " holds byte " << int(c);
    }
    // This keeps the checks above from passing on an empty or cut-short text.
    EXPECT_GT(lines, 40);
}

// What --help says of the command line's form holds: a value after '=' or as the next
// argument, and -- ending the options.
TEST(Options, HelpTellsTheFormOfTheCommandLine) {
    const std::string help = cli::usage_text();
    // These phrases must appear word for word, including the line break and the column alignment
    // of "--".
    EXPECT_NE(help.find("--taps 5 and --taps=5\nare the same"), std::string::npos) << help;
    EXPECT_NE(help.find("\n  --                ends the options"), std::string::npos) << help;
    for (const char *line : {"--taps 5 a b", "--taps=5 a b"}) {
        Options o;
        std::string error;
        ASSERT_TRUE(parse(line, o, error)) << line << ": " << error;
        EXPECT_EQ(o.settings.taps, 5) << line;
    }
    Options o;
    std::string error;
    // After "--", "--taps=7" is taken as the input name, so taps keeps the 5 given before it.
    ASSERT_TRUE(parse("--taps 5 -- --taps=7 -", o, error)) << error;
    EXPECT_EQ(o.settings.taps, 5);
    EXPECT_EQ(o.input, "--taps=7");
    EXPECT_EQ(o.output, "-");
}

// Each pair --help lists as refused is refused, and each refusal of a pair is listed.
TEST(Options, HelpListsTheRefusedPairs) {
    std::string help = cli::usage_text();
    // The section runs from its heading to the first blank line.
    const size_t begin = help.find("Refused together");
    ASSERT_NE(begin, std::string::npos) << help;
    std::string refusals = help.substr(begin, help.find("\n\n", begin) - begin);
    // Newlines become spaces so that a phrase wrapped to fit 80 columns still matches its one-line
    // form.
    std::replace(refusals.begin(), refusals.end(), '\n', ' ');
    const struct {
        const char *line;
        const char *listed;
    } cases[] = {
        {"--max a b", "--max without --next-frame"},
        {"--motion 0 --next-frame a b", "--next-frame or --show-motion with --motion 0"},
        {"--motion 0 --show-motion a b", "--next-frame or --show-motion with --motion 0"},
        {"--range 1:2 --context 1:1 a b", "--range with --context"},
        {"--frames 5 --preview 5:p.png a b", "--preview of a frame that --frames or --range leaves out"},
        {"--range 1:2 --preview 3:p.png a b", "--preview of a frame that --frames or --range leaves out"},
        {"--demo d a b", "--demo with files"},
        {"--demo d --range 1:2", "--demo with files, --range, --context, --frames or --preview"},
        {"--demo d --context 1:1", "--demo with files, --range, --context, --frames or --preview"},
        {"--demo d --frames 3", "--demo with files, --range, --context, --frames or --preview"},
        {"--demo d --preview 1:p.png", "--demo with files, --range, --context, --frames or --preview"},
    };
    // Each line must be refused, and its listed phrase must appear in the section. The parser's
    // own message is not compared here.
    for (const auto &c : cases) {
        Options o;
        std::string error;
        EXPECT_FALSE(parse(c.line, o, error)) << c.line;
        EXPECT_NE(refusals.find(c.listed), std::string::npos) << c.listed << " is not in: " << refusals;
    }
    // The same options apart, or in an order the parser takes, are no refusal.
    for (const char *line : {"--max --next-frame a b", "--motion 0 a b", "--range 1:2 --preview 2:p.png a b",
                             "--frames 5 --preview 4:p.png a b", "--demo d --taps 5"}) {
        Options o;
        std::string error;
        EXPECT_TRUE(parse(line, o, error)) << line << ": " << error;
    }
}

TEST(Options, FramesAndChunks) {
    Options o;
    std::string error;
    ASSERT_TRUE(parse("--range 30:59 --interlaced yes --only-interlaced a b", o, error)) << error;
    EXPECT_EQ(o.range_first, 30);
    EXPECT_EQ(o.range_last, 59);
    EXPECT_EQ(o.interlacing, cli::Interlacing::YES);
    EXPECT_TRUE(o.only_interlaced);
    Options c;
    // With --context and no --range, range_first keeps its unset value -1. This line also uses the
    // '=' form of --interlaced.
    ASSERT_TRUE(parse("--context 0:64 --interlaced=no a b", c, error)) << error;
    EXPECT_EQ(c.range_first, -1);
    EXPECT_EQ(c.context_before, 0);
    EXPECT_EQ(c.context_after, 64);
    EXPECT_EQ(c.interlacing, cli::Interlacing::NO);
    EXPECT_FALSE(c.only_interlaced);
}

// An empty name (an unset shell variable) is a bad command line, not a file to open.
TEST(Options, EmptyFileNamesAreRefused) {
    // These lists are built directly because words() cannot produce an empty argument.
    const struct {
        std::vector<std::string> args;
        const char *message;
    } cases[] = {
        {{"in.y4m", ""}, "the output is an empty name: give a file, or - for a pipe"},
        {{"", "out.y4m"}, "the input is an empty name: give a file, or - for a pipe"},
        {{"--", "", "-"}, "the input is an empty name"},
    };
    for (const auto &c : cases) {
        Options o;
        std::string error;
        // This call is unqualified. It is found by argument-dependent lookup through the
        // cli::Options argument.
        EXPECT_FALSE(parse_options(c.args, o, error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
}

TEST(Options, HelpVersionAndDemoNeedNoFiles) {
    // --help, -h and --version stand alone. --demo replaces both file names, and filter settings
    // may still be given with it.
    for (const char *line : {"--help", "-h", "--version", "--demo somewhere --taps 5"}) {
        Options o;
        std::string error;
        EXPECT_TRUE(parse(line, o, error)) << line << ": " << error;
    }
    Options o;
    std::string error;
    // After "--", a name that begins with '-' is taken as a file rather than an option.
    ASSERT_TRUE(parse("-- -odd-name -", o, error)) << error;
    EXPECT_EQ(o.input, "-odd-name");
}

}  // namespace

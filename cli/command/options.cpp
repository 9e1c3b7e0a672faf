/*
 * Turns the argument list into Options. Each argument is a file name, the "--" marker, or an
 * option; an option is looked up first among the settings table's rows that have a flag, then in
 * OPTION_TABLE. Switches are stored at once, numbers are range-checked before they are stored, and
 * text options go to their own parse functions. Unknown names (with a suggestion from
 * likely_option), repeats and combinations that would change nothing are refused with one line.
 * The same settings table feeds --help through filter_settings_help, which fills in each row's
 * {range} and {default} and wraps its text to 80 columns.
 */
#include "cli/command/options.h"

#include <algorithm>
#include <climits>
#include <string>
#include <utility>
#include <vector>

#include "cli/command/message_text.h"
#include "core/settings_table.h"

namespace cli {

namespace {

// Accepts an optional sign followed by decimal digits only: no spaces, no empty text, and no sign
// on its own.
bool parse_integer(const std::string &text, long long &value) {
    // The 18-character cap keeps v within long long, since 18 digits reach at most
    // 999,999,999,999,999,999, below 2^63.
    if (text.empty() || text.size() > 18)
        return false;
    size_t i = text[0] == '-' || text[0] == '+' ? 1 : 0;
    if (i == text.size())
        return false;
    long long v = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        v = v * 10 + (text[i] - '0');
    }
    // The sign is applied after the digits are summed, so "-0" and "+0" both give 0.
    value = text[0] == '-' ? -v : v;
    return true;
}

// Takes the value of `name` in [low, high]; refusals name the range.
bool ranged(const std::string &name, const std::string &text, long long low, long long high,
            long long &value, std::string &error) {
    // A value that does not parse and one out of range get the same message, with the typed text
    // escaped and cut to escaped's limit.
    if (!parse_integer(text, value) || value < low || value > high) {
        error = name + " takes a whole number from " + std::to_string(low) + " to " +
                std::to_string(high) + ", not \"" + escaped(text) + "\"";
        return false;
    }
    return true;
}

// The values a stepped slider's typed value takes, lowest first: "3, 5, 7, 9, 11, 13, 15".
std::string stepped_values(const SettingRow &row, const char *last_separator) {
    std::string text;
    // Walks the row's raw positions from minimum to maximum and shows each as setting_typed gives
    // it; the first value gets no separator and the last gets last_separator, and a
    // single-position row prints one value.
    for (int v = row.minimum; v <= row.maximum; ++v)
        text += (v == row.minimum ? "" : v == row.maximum ? last_separator : ", ") +
                std::to_string(setting_typed(row, v));
    return text;
}

// Takes a slider's typed value; refusals name the range, and for a stepped one its values.
bool setting_value(const SettingRow &row, const std::string &text, int &typed, std::string &error) {
    const long long low = setting_typed(row, row.minimum), high = setting_typed(row, row.maximum);
    // A scale of 1 means every whole number between the typed values of minimum and maximum is
    // accepted.
    if (row.scale == 1) {
        long long v = 0;
        if (!ranged(row.flag, text, low, high, v, error))
            return false;
        typed = (int)v;
        return true;
    }
    long long v = 0;
    // A stepped value must also lie on offset plus a multiple of scale; with offset 1 and scale 2,
    // 4 gives (4 - 1) % 2 = 1 and is refused, while 5 gives 0 and is kept.
    if (!parse_integer(text, v) || v < low || v > high || (v - row.offset) % row.scale != 0) {
        // The word "odd" or "even" is chosen from the parity of row.offset alone.
        error = std::string(row.flag) + " takes an " + (row.offset % 2 ? "odd" : "even") +
                " number from " + std::to_string(low) + " to " + std::to_string(high) + " (" +
                stepped_values(row, ", ") + "), not \"" + escaped(text) + "\"";
        return false;
    }
    typed = (int)v;
    return true;
}


// The settings row whose tool flag is `name`, or null.
const SettingRow *find_setting(const std::string &name) {
    // Rows without a flag are skipped, and the first row whose flag matches is returned.
    for (const SettingRow &row : SETTING_TABLE)
        if (row.flag && name == row.flag)
            return &row;
    return nullptr;
}

bool parse_preview(Options &options, const std::string &value, std::string &error) {
    // The split is at the first colon, so the file name keeps any later colons; the frame may be 0
    // to INT_MAX - 1.
    size_t colon = value.find(':');
    if (colon == std::string::npos || colon + 1 == value.size() ||
        !ranged("the frame of --preview", value.substr(0, colon), 0, INT_MAX - 1,
                options.preview_frame, error)) {
        // Only when ranged has not already written its own message (a missing colon or an empty
        // file name) does the general form message apply.
        if (error.empty())
            error = "--preview takes FRAME:FILE.png, not \"" + escaped(value) + "\"";
        return false;
    }
    options.preview_file = value.substr(colon + 1);
    return true;
}

// "A:B" of two whole numbers, each in [0, high].
bool parse_pair(const std::string &name, const std::string &value, long long high,
                long long &a, long long &b, const char *form, std::string &error) {
    // The second number is everything after the first colon, so a further colon reaches
    // parse_integer and is refused there; an empty half is refused the same way.
    const size_t colon = value.find(':');
    if (colon == std::string::npos ||
        !ranged(name, value.substr(0, colon), 0, high, a, error) ||
        !ranged(name, value.substr(colon + 1), 0, high, b, error)) {
        // This message replaces any that ranged wrote, so a refusal always shows the whole form
        // and both bounds.
        error = name + " takes " + form + ", whole numbers from 0 to " + std::to_string(high) +
                ", not \"" + escaped(value) + "\"";
        return false;
    }
    return true;
}

bool parse_range(Options &options, const std::string &value, std::string &error) {
    // FIRST equal to LAST is accepted and writes that one frame.
    if (!parse_pair("--range", value, INT_MAX - 2, options.range_first, options.range_last,
                    "FIRST:LAST", error))
        return false;
    if (options.range_last < options.range_first) {
        error = "--range " + escaped(value) + ": the last frame comes before the first";
        return false;
    }
    return true;
}

// The frames after a chunk are held back until the stream shows whether they are the
// context, so their count is bounded; the filter itself needs one.
constexpr long long MAX_CONTEXT_AFTER = 64;

// Both counts are stored only after every check passes, so a refusal leaves options as they were;
// only the count after is capped, while the count before may reach INT_MAX - 2.
bool parse_context(Options &options, const std::string &value, std::string &error) {
    long long before = 0, after = 0;
    if (!parse_pair("--context", value, INT_MAX - 2, before, after, "BEFORE:AFTER", error))
        return false;
    if (after > MAX_CONTEXT_AFTER) {
        error = "--context " + escaped(value) + ": at most " + std::to_string(MAX_CONTEXT_AFTER) +
                " frames after (the filter needs one)";
        return false;
    }
    options.context_before = before;
    options.context_after = after;
    return true;
}

bool parse_interlaced(Options &options, const std::string &value, std::string &error) {
    // Only these three exact lowercase words are accepted.
    if (value == "auto")
        options.interlacing = Interlacing::AUTO;
    else if (value == "yes")
        options.interlacing = Interlacing::YES;
    else if (value == "no")
        options.interlacing = Interlacing::NO;
    else {
        error = "--interlaced takes auto, yes or no, not \"" + escaped(value) + "\"";
        return false;
    }
    return true;
}

bool parse_demo(Options &options, const std::string &value, std::string &error) {
    // "--demo=" reaches here with an empty value and is refused.
    if (value.empty()) {
        error = "--demo needs a directory";
        return false;
    }
    options.demo_dir = value;
    return true;
}

// The tool's own options (the filter's settings are the settings table's rows with a flag):
// a switch takes no value; a number is checked against its range before it
// is stored; the others parse their own values.
struct OptionRule {
    const char *name;
    const char *alias;  // the short form, or null
    // SWITCH rows are told 1 through store, NUMBER rows are range-checked with low and high before
    // store, and TEXT rows use parse instead.
    enum Kind { SWITCH, NUMBER, TEXT } kind;
    long long low, high;                                         // NUMBER
    void (*store)(Options &, long long);                         // SWITCH (value 1), NUMBER
    bool (*parse)(Options &, const std::string &, std::string &);  // TEXT
};

// In each row only the member for its kind is set: TEXT rows carry parse and no store, and the
// others carry store and no parse. --threads allows 0, which means one thread per usable core, and
// --frames starts at 1. Only the last three options have a short form.
const OptionRule OPTION_TABLE[] = {
    {"--threads", nullptr, OptionRule::NUMBER, 0, MAX_THREADS,
     [](Options &o, long long v) { o.settings.threads = (int)v; }, nullptr},
    {"--frames", nullptr, OptionRule::NUMBER, 1, INT_MAX - 1,
     [](Options &o, long long v) { o.frames = v; }, nullptr},
    {"--preview", nullptr, OptionRule::TEXT, 0, 0, nullptr, parse_preview},
    {"--range", nullptr, OptionRule::TEXT, 0, 0, nullptr, parse_range},
    {"--context", nullptr, OptionRule::TEXT, 0, 0, nullptr, parse_context},
    {"--interlaced", nullptr, OptionRule::TEXT, 0, 0, nullptr, parse_interlaced},
    {"--only-interlaced", nullptr, OptionRule::SWITCH, 0, 0,
     [](Options &o, long long) { o.only_interlaced = true; }, nullptr},
    {"--demo", nullptr, OptionRule::TEXT, 0, 0, nullptr, parse_demo},
    {"--quiet", "-q", OptionRule::SWITCH, 0, 0, [](Options &o, long long) { o.quiet = true; },
     nullptr},
    {"--help", "-h", OptionRule::SWITCH, 0, 0, [](Options &o, long long) { o.help = true; },
     nullptr},
    {"--version", "-V", OptionRule::SWITCH, 0, 0,
     [](Options &o, long long) { o.version = true; }, nullptr},
};

// Matches either the long name or the alias; rows without an alias are matched by name alone.
const OptionRule *find_option(const std::string &name) {
    for (const OptionRule &rule : OPTION_TABLE)
        if (name == rule.name || (rule.alias && name == rule.alias))
            return &rule;
    return nullptr;
}

// The option a mistyped name most likely meant: one it starts, or one at most two edits
// away (--tap, --thread, --nextframe); "" when none is close.
std::string likely_option(const std::string &typed) {
    // The settings flags come first and the tool's options after, each in table order; that order
    // settles the prefix match and ties in distance.
    std::vector<std::string> names;
    for (const SettingRow &row : SETTING_TABLE)
        if (row.flag)
            names.push_back(row.flag);
    for (const OptionRule &rule : OPTION_TABLE)
        names.push_back(rule.name);
    std::string best;
    // Starting at 3 accepts only names at most two edits away, and the strict < below keeps the
    // earlier name on a tie.
    size_t best_distance = 3;
    for (const std::string &name : names) {
        // A typed name longer than three characters that begins a candidate is returned at once,
        // before any distance is counted: "--thr" gives the first flag or option that starts with
        // it.
        if (typed.size() > 3 && name.compare(0, typed.size(), typed) == 0)
            return name;
        // Levenshtein distance, one row at a time.
        std::vector<size_t> row(name.size() + 1);
        for (size_t j = 0; j <= name.size(); ++j)
            row[j] = j;
        for (size_t i = 1; i <= typed.size(); ++i) {
            // diagonal holds the previous row's value at j - 1 before this row overwrites it,
            // which the substitution cost needs.
            size_t diagonal = row[0];
            row[0] = i;
            for (size_t j = 1; j <= name.size(); ++j) {
                const size_t above = row[j];
                // These are deletion, insertion and substitution; "--nextframe" against
                // "--next-frame" ends at 1, one inserted '-'.
                row[j] = std::min({row[j] + 1, row[j - 1] + 1,
                                   diagonal + (typed[i - 1] == name[j - 1] ? 0 : 1)});
                diagonal = above;
            }
        }
        if (row[name.size()] < best_distance) {
            best_distance = row[name.size()];
            best = name;
        }
    }
    return best;
}

// --help fits a terminal of 80 columns.
const size_t HELP_WIDTH = 80;

// A row's help as lines of at most `width` columns: the table's own line breaks where every
// line fits, otherwise its words flowed anew, so that a longer label in the table cannot
// widen --help.
std::vector<std::string> help_lines(const std::string &help, size_t width) {
    std::vector<std::string> lines;
    bool fits = true;
    // The test begin <= size gives one line for empty help, and a trailing '\n' adds an empty last
    // line.
    for (size_t begin = 0; begin <= help.size();) {
        size_t end = help.find('\n', begin);
        if (end == std::string::npos)
            end = help.size();
        lines.push_back(help.substr(begin, end - begin));
        fits &= lines.back().size() <= width;
        begin = end + 1;
    }
    if (fits)
        return lines;
    // The reflow starts from a single empty line; spaces and newlines both end a word, and runs of
    // them collapse.
    lines.assign(1, "");
    std::string word;
    // The pass at i == help.size() acts as a final separator, so that the last word is also
    // placed.
    for (size_t i = 0; i <= help.size(); ++i) {
        if (i < help.size() && help[i] != ' ' && help[i] != '\n') {
            word += help[i];
            continue;
        }
        if (word.empty())
            continue;
        // A new line starts only when the current one is not empty, so a word wider than width
        // stands alone on its line, unbroken.
        if (!lines.back().empty() && lines.back().size() + 1 + word.size() > width)
            lines.emplace_back();
        lines.back() += (lines.back().empty() ? "" : " ") + word;
        word.clear();
    }
    return lines;
}

// --help's lines for the filter settings: the flag (with N for a slider) in a column of its
// own, then the row's help with its range and default filled in.
std::string filter_settings_help() {
    // Help text starts at column 20 unless the flag itself is wider.
    const size_t column = 20;
    std::string text;
    for (const SettingRow &row : SETTING_TABLE) {
        if (!row.flag)
            continue;
        std::string item = std::string("  ") + row.flag + (row.kind == SettingKind::SLIDER ? " N" : "");
        // Pads the item to 20 columns, or to its own length plus two, so at least two spaces
        // always come before the help: "  --next-frame" (14 characters) becomes 20.
        item.resize(std::max(column, item.size() + 2), ' ');
        std::string help = row.help;
        // A scale-1 row shows "low..high"; a stepped row shows its first two typed values, then
        // "...", then the last.
        const std::string range =
            row.scale == 1 ? std::to_string(setting_typed(row, row.minimum)) + ".." +
                                 std::to_string(setting_typed(row, row.maximum))
                           : std::to_string(setting_typed(row, row.minimum)) + ", " +
                                 std::to_string(setting_typed(row, row.minimum + 1)) + ", ..., " +
                                 std::to_string(setting_typed(row, row.maximum));
        const std::pair<const char *, std::string> fields[] = {
            {"{range}", range}, {"{default}", std::to_string(setting_typed(row, row.default_value))}};
        // Every occurrence of each placeholder is replaced, the range first and the default after.
        for (const auto &field : fields)
            for (size_t at; (at = help.find(field.first)) != std::string::npos;)
                help.replace(at, std::string(field.first).size(), field.second);
        // The first line follows the item, so its width is 80 minus the item's width; later lines
        // are indented to column 20 but wrapped to that same width.
        const std::vector<std::string> lines = help_lines(help, HELP_WIDTH - item.size());
        for (size_t i = 0; i < lines.size(); ++i)
            text += (i == 0 ? item : std::string(column, ' ')) + lines[i] + "\n";
    }
    return text;
}

}  // namespace

// seen keeps canonical names, so a long form and its alias count as the same option; positional
// collects the file names in order.
bool parse_options(const std::vector<std::string> &args, Options &options, std::string &error) {
    std::vector<std::string> positional, seen;
    bool only_positional = false;
    // The table's rows speak the core's record; the tool keeps its own copy of it.
    FilterSettings &filter = options.settings;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string &arg = args[i];
#if defined(_WIN32)
        if (!only_positional && arg == "/?") {  // what every Windows program takes for help
            options.help = true;
            continue;
        }
#endif
        // After "--" every argument is a file, and otherwise so are "-", an empty argument and
        // anything not starting with '-'.
        if (only_positional || arg == "-" || arg.empty() || arg[0] != '-') {
            positional.push_back(arg);
            continue;
        }
        // "--" is recognised only before options end; a second "--" becomes a file name.
        if (arg == "--") {
            only_positional = true;
            continue;
        }
        // Options with a value take it from the next argument or after '='.
        std::string name = arg, value;
        bool inline_value = false;
        size_t eq = arg.find('=');
        // Only long forms split at '=', and at its first one, so a value may itself hold '=';
        // "-q=1" stays whole and is reported as unknown.
        if (arg.compare(0, 2, "--") == 0 && eq != std::string::npos) {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
            inline_value = true;
        }
        // Settings flags are searched first, so a table flag would hide a tool option of the same
        // name.
        const SettingRow *setting = find_setting(name);
        const OptionRule *rule = setting ? nullptr : find_option(name);
        if (!setting && !rule) {
            const std::string meant = likely_option(name);
            error = "unknown option " + escaped(name) +
                    (meant.empty() ? " (see vantrel --help)" : "; did you mean " + meant + "?");
            return false;
        }
        // A repeat is refused, as the stream header refuses one: the first would be lost.
        const char *canonical = setting ? setting->flag : rule->name;
        // Because the canonical name is kept, "-q --quiet" is refused as a repeat.
        if (std::find(seen.begin(), seen.end(), canonical) != seen.end()) {
            error = std::string(canonical) + " is given twice; give it once";
            return false;
        }
        seen.push_back(canonical);
        const bool is_switch =
            setting ? setting->kind == SettingKind::BOX : rule->kind == OptionRule::SWITCH;
        if (is_switch) {
            if (inline_value) {
                error = escaped(name) + " takes no value";
                return false;
            }
            if (setting)
                setting->set(filter, setting->negated ? 0 : 1);
            else
                rule->store(options, 1);
            continue;
        }
        if (!inline_value) {
            if (i + 1 >= args.size()) {
                error = escaped(name) + " needs a value";
                return false;
            }
            // The next argument is taken even when it starts with '-', so "--threads -3" reaches
            // the range check as "-3"; i moves past it.
            value = args[++i];
        }
        if (setting) {
            int typed = 0;
            if (!setting_value(*setting, value, typed, error))
                return false;
            setting->set(filter, typed);
            continue;
        }
        if (rule->kind == OptionRule::TEXT) {
            if (!rule->parse(options, value, error))
                return false;
            continue;
        }
        long long v = 0;
        // Only NUMBER rules reach here, checked against their row's low and high.
        if (!ranged(name, value, rule->low, rule->high, v, error))
            return false;
        rule->store(options, v);
    }
    // --help and --version skip the consistency checks and the file count, so either works without
    // files.
    if (options.help || options.version)
        return true;
    // An option that would change nothing is refused, so that nobody believes it did.
    const Settings &s = options.settings;
    if (s.use_max && !s.next_frame) {
        error = "--max chooses between the two comparisons of --next-frame; give --next-frame too";
        return false;
    }
    if (s.motion == 0 && (s.next_frame || s.show_motion)) {
        error = std::string(s.next_frame ? "--next-frame" : "--show-motion") +
                " does nothing with --motion 0, which filters every pixel without looking for "
                "motion";
        return false;
    }
    // frames is -1 unless --frames was given, and preview_frame is -1 unless --preview was given,
    // so the check applies only when both were. With --frames 10, --preview 10 is refused, and the
    // message says frames 0 to 9 are kept.
    if (options.frames >= 0 && options.preview_frame >= options.frames) {
        const std::string frame = std::to_string(options.preview_frame);
        error = "--preview " + frame + ": frame " + frame + " is past the end: --frames " +
                std::to_string(options.frames) + " keeps " +
                (options.frames == 1 ? std::string("only frame 0")
                                     : "frames 0 to " + std::to_string(options.frames - 1));
        return false;
    }
    // range_first stays -1 unless --range was given, since parse_range stores values of 0 or more.
    const bool ranged_run = options.range_first >= 0;
    // --context is detected through seen, since "--context 0:0" leaves its fields at their
    // defaults.
    if (ranged_run && std::find(seen.begin(), seen.end(), "--context") != seen.end()) {
        error = "--range and --context each choose the frames written; give one of them";
        return false;
    }
    // The preview frame must lie between FIRST and LAST, both included.
    if (ranged_run && options.preview_frame >= 0 &&
        (options.preview_frame < options.range_first || options.preview_frame > options.range_last)) {
        error = "--preview " + std::to_string(options.preview_frame) + ": frame " +
                std::to_string(options.preview_frame) + " is not written: --range keeps frames " +
                std::to_string(options.range_first) + " to " + std::to_string(options.range_last);
        return false;
    }
    if (!options.demo_dir.empty()) {
        // In demo mode these checks end the parse before the file count, since the demo supplies
        // its own input and output.
        if (ranged_run || std::find(seen.begin(), seen.end(), "--context") != seen.end()) {
            error = std::string(ranged_run ? "--range" : "--context") +
                    " cannot be used with --demo, which filters its whole clip";
            return false;
        }
        if (!positional.empty()) {
            error = "--demo writes its own input and output; give no files with it";
            return false;
        }
        if (options.frames >= 0 || options.preview_frame >= 0) {
            error = std::string(options.frames >= 0 ? "--frames" : "--preview") +
                    " cannot be used with --demo, which filters its whole clip and writes its "
                    "own preview";
            return false;
        }
        return true;
    }
    // Exactly two files are required: the input first, then the output.
    if (positional.size() != 2) {
        error = positional.size() < 2 ? "give an input and an output (a file, or - for a pipe)"
                                      : "too many files: give one input and one output";
        return false;
    }
    for (size_t i = 0; i < 2; ++i)
        if (positional[i].empty()) {
            error = std::string("the ") + (i == 0 ? "input" : "output") +
                    " is an empty name: give a file, or - for a pipe";
            return false;
        }
    options.input = positional[0];
    options.output = positional[1];
    return true;
}

std::string margins_note(const Settings &s, int rows) {
    // The note appears once the margins together reach the picture height: with 480 rows, --top
    // 240 and --bottom 240 leave none.
    if (s.top + s.bottom < rows)
        return "";
    return "--top " + std::to_string(s.top) + " and --bottom " + std::to_string(s.bottom) +
           " cover all " + std::to_string(rows) + " rows of the picture: no row is filtered";
}

std::string usage_text() {
    // The settings section comes from filter_settings_help, so it follows the table's flags,
    // ranges and defaults; the last line depends on the platform.
    return std::string("Usage: vantrel [options] INPUT OUTPUT\n"
           "       vantrel --demo DIR [options]\n"
           "\n"
           "Removes interlace combing from YUV4MPEG2 video (4:2:0, 4:2:2, 4:4:4; 8-16 bits).\n"
           "INPUT and OUTPUT are files, or - for standard input and output.\n"
           "\n"
           "Where the picture changes from the previous frame, pixels take a vertically\n"
           "filtered value: combing goes, and fast motion looks blended rather than sharp.\n"
           "Still pixels are left as they are (bit for bit up to 10 bits). Combing in a\n"
           "frame equal to its neighbour is not seen; --motion 0 filters everything. Field\n"
           "order does not matter; the output is progressive.\n"
           "\n"
           "An option's value is the next argument or follows '=': --taps 5 and --taps=5\n"
           "are the same. Each option may be given once.\n"
           "\n"
           "Filter settings:\n") +
           filter_settings_help() +
           "  --threads N       threads for the whole run, 1..256; 0 (the default): one per\n"
           "                    core the process may use. Any count gives the same output\n"
           "\n"
           "Frames and chunks:\n"
           "  --interlaced auto|yes|no  what the frames are (default auto): auto believes\n"
           "                    the stream (Ip, It or Ib in its header; after Im, each\n"
           "                    frame's own I parameter); decides how 4:2:0 colour is read\n"
           "  --only-interlaced  filter only interlaced frames: progressive ones come out\n"
           "                    byte for byte as they went in (unknown ones are filtered)\n"
           "  --range F:L       write only frames F to L (from 0), each as in a whole run;\n"
           "                    the frame before and after are read as context\n"
           "  --context B:A     the input brings B frames before and A after the frames to\n"
           "                    write, read as context only (a frame needs the one before\n"
           "                    it, and with --next-frame the one after it)\n"
           "\n"
           "Tool:\n"
           "  --frames N        filter at most N frames, as if the stream ended there\n"
           "  --preview F:FILE  write frame F's input and output side by side to FILE (PNG)\n"
           "  --demo DIR        filter a built-in interlaced clip; writes input.y4m,\n"
           "                    output.y4m and before_after.png into DIR\n"
           "  --quiet, -q       no progress line and no summary\n"
           "  --help, -h        this text\n"
           "  --version, -V     the version\n"
           "  --                ends the options: the arguments after it are files, even a\n"
           "                    name that starts with -\n"
           "\n"
           "Refused together, as one would change nothing or they contradict each other:\n"
           "--max without --next-frame; --next-frame or --show-motion with --motion 0;\n"
           "--range with --context; --preview of a frame that --frames or --range leaves\n"
           "out; --demo with files, --range, --context, --frames or --preview.\n"
           "\n"
           "Exit status: 0 done; 1 bad or unreadable input; 2 bad command line;\n"
           "3 the output or preview could not be written; 4 the filter failed.\n"
           "Every complete frame before a failure is filtered and written.\n"
           "An output file then holds only whole frames; a pipe cannot be cut back.\n"
#if defined(_WIN32)
           "More in vantrel_readme_en.txt and vantrel_readme_ja.txt beside vantrel.exe.\n";
#else
           "More in man vantrel.\n";
#endif
}


}  // namespace cli

#include "cli/command/options.h"

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "cli/command/message_text.h"

namespace cli {

namespace {

bool parse_integer(const std::string &text, long long &value) {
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
    value = text[0] == '-' ? -v : v;
    return true;
}

// Takes the value of `name` in [low, high]; refusals name the range.
bool ranged(const std::string &name, const std::string &text, long long low, long long high,
            long long &value, std::string &error) {
    if (!parse_integer(text, value) || value < low || value > high) {
        error = name + " takes a whole number from " + std::to_string(low) + " to " +
                std::to_string(high) + ", not \"" + escaped(text) + "\"";
        return false;
    }
    return true;
}

bool parse_taps(Options &options, const std::string &value, std::string &error) {
    long long v = 0;
    if (!parse_integer(value, v) || v < 3 || v > 15 || v % 2 == 0) {
        error = "--taps takes an odd number from 3 to 15 (3, 5, 7, 9, 11, 13, 15), not \"" +
                escaped(value) + "\"";
        return false;
    }
    options.settings.taps = (int)v;
    return true;
}

bool parse_preview(Options &options, const std::string &value, std::string &error) {
    size_t colon = value.find(':');
    if (colon == std::string::npos || colon + 1 == value.size() ||
        !ranged("the frame of --preview", value.substr(0, colon), 0, INT_MAX - 1,
                options.preview_frame, error)) {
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
    const size_t colon = value.find(':');
    if (colon == std::string::npos ||
        !ranged(name, value.substr(0, colon), 0, high, a, error) ||
        !ranged(name, value.substr(colon + 1), 0, high, b, error)) {
        error = name + " takes " + form + ", whole numbers from 0 to " + std::to_string(high) +
                ", not \"" + escaped(value) + "\"";
        return false;
    }
    return true;
}

bool parse_range(Options &options, const std::string &value, std::string &error) {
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
    if (value.empty()) {
        error = "--demo needs a directory";
        return false;
    }
    options.demo_dir = value;
    return true;
}

// Every option: a switch takes no value; a number is checked against its range before it
// is stored; the others parse their own values.
struct OptionRule {
    const char *name;
    const char *alias;  // the short form, or null
    enum Kind { SWITCH, NUMBER, TEXT } kind;
    long long low, high;                                         // NUMBER
    void (*store)(Options &, long long);                         // SWITCH (value 1), NUMBER
    bool (*parse)(Options &, const std::string &, std::string &);  // TEXT
};

const OptionRule OPTION_TABLE[] = {
    {"--taps", nullptr, OptionRule::TEXT, 0, 0, nullptr, parse_taps},
    {"--top", nullptr, OptionRule::NUMBER, 0, 64,
     [](Options &o, long long v) { o.settings.top = (int)v; }, nullptr},
    {"--bottom", nullptr, OptionRule::NUMBER, 0, 64,
     [](Options &o, long long v) { o.settings.bottom = (int)v; }, nullptr},
    {"--motion", nullptr, OptionRule::NUMBER, 0, 256,
     [](Options &o, long long v) { o.settings.motion = (int)v; }, nullptr},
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
    {"--no-simd", nullptr, OptionRule::SWITCH, 0, 0,
     [](Options &o, long long) { o.settings.simd = false; }, nullptr},
    {"--show-motion", nullptr, OptionRule::SWITCH, 0, 0,
     [](Options &o, long long) { o.settings.show_motion = true; }, nullptr},
    {"--next-frame", nullptr, OptionRule::SWITCH, 0, 0,
     [](Options &o, long long) { o.settings.next_frame = true; }, nullptr},
    {"--max", nullptr, OptionRule::SWITCH, 0, 0,
     [](Options &o, long long) { o.settings.max = true; }, nullptr},
    {"--quiet", "-q", OptionRule::SWITCH, 0, 0, [](Options &o, long long) { o.quiet = true; },
     nullptr},
    {"--help", "-h", OptionRule::SWITCH, 0, 0, [](Options &o, long long) { o.help = true; },
     nullptr},
    {"--version", "-V", OptionRule::SWITCH, 0, 0,
     [](Options &o, long long) { o.version = true; }, nullptr},
};

const OptionRule *find_option(const std::string &name) {
    for (const OptionRule &rule : OPTION_TABLE)
        if (name == rule.name || (rule.alias && name == rule.alias))
            return &rule;
    return nullptr;
}

// The option a mistyped name most likely meant: one it starts, or one at most two edits
// away (--tap, --thread, --nextframe); "" when none is close.
std::string likely_option(const std::string &typed) {
    std::string best;
    size_t best_distance = 3;
    for (const OptionRule &rule : OPTION_TABLE) {
        const std::string name = rule.name;
        if (typed.size() > 3 && name.compare(0, typed.size(), typed) == 0)
            return name;
        // Levenshtein distance, one row at a time.
        std::vector<size_t> row(name.size() + 1);
        for (size_t j = 0; j <= name.size(); ++j)
            row[j] = j;
        for (size_t i = 1; i <= typed.size(); ++i) {
            size_t diagonal = row[0];
            row[0] = i;
            for (size_t j = 1; j <= name.size(); ++j) {
                const size_t above = row[j];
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

}  // namespace

bool parse_options(const std::vector<std::string> &args, Options &options, std::string &error) {
    std::vector<std::string> positional, seen;
    bool only_positional = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string &arg = args[i];
#if defined(_WIN32)
        if (!only_positional && arg == "/?") {  // what every Windows program takes for help
            options.help = true;
            continue;
        }
#endif
        if (only_positional || arg == "-" || arg.empty() || arg[0] != '-') {
            positional.push_back(arg);
            continue;
        }
        if (arg == "--") {
            only_positional = true;
            continue;
        }
        // Options with a value take it from the next argument or after '='.
        std::string name = arg, value;
        bool inline_value = false;
        size_t eq = arg.find('=');
        if (arg.compare(0, 2, "--") == 0 && eq != std::string::npos) {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
            inline_value = true;
        }
        const OptionRule *rule = find_option(name);
        if (!rule) {
            const std::string meant = likely_option(name);
            error = "unknown option " + escaped(name) +
                    (meant.empty() ? " (see vantrel --help)" : "; did you mean " + meant + "?");
            return false;
        }
        // A repeat is refused, as the stream header refuses one: the first would be lost.
        if (std::find(seen.begin(), seen.end(), rule->name) != seen.end()) {
            error = std::string(rule->name) + " is given twice; give it once";
            return false;
        }
        seen.push_back(rule->name);
        if (rule->kind == OptionRule::SWITCH) {
            if (inline_value) {
                error = escaped(name) + " takes no value";
                return false;
            }
            rule->store(options, 1);
            continue;
        }
        if (!inline_value) {
            if (i + 1 >= args.size()) {
                error = escaped(name) + " needs a value";
                return false;
            }
            value = args[++i];
        }
        if (rule->kind == OptionRule::TEXT) {
            if (!rule->parse(options, value, error))
                return false;
            continue;
        }
        long long v = 0;
        if (!ranged(name, value, rule->low, rule->high, v, error))
            return false;
        rule->store(options, v);
    }
    if (options.help || options.version)
        return true;
    // An option that would change nothing is refused, so that nobody believes it did.
    const Settings &s = options.settings;
    if (s.max && !s.next_frame) {
        error = "--max chooses between the two comparisons of --next-frame; give --next-frame too";
        return false;
    }
    if (s.motion == 0 && (s.next_frame || s.show_motion)) {
        error = std::string(s.next_frame ? "--next-frame" : "--show-motion") +
                " does nothing with --motion 0, which filters every pixel without looking for "
                "motion";
        return false;
    }
    if (options.frames >= 0 && options.preview_frame >= options.frames) {
        const std::string frame = std::to_string(options.preview_frame);
        error = "--preview " + frame + ": frame " + frame + " is past the end: --frames " +
                std::to_string(options.frames) + " keeps " +
                (options.frames == 1 ? std::string("only frame 0")
                                     : "frames 0 to " + std::to_string(options.frames - 1));
        return false;
    }
    const bool ranged_run = options.range_first >= 0;
    if (ranged_run && std::find(seen.begin(), seen.end(), "--context") != seen.end()) {
        error = "--range and --context each choose the frames written; give one of them";
        return false;
    }
    if (ranged_run && options.preview_frame >= 0 &&
        (options.preview_frame < options.range_first || options.preview_frame > options.range_last)) {
        error = "--preview " + std::to_string(options.preview_frame) + ": frame " +
                std::to_string(options.preview_frame) + " is not written: --range keeps frames " +
                std::to_string(options.range_first) + " to " + std::to_string(options.range_last);
        return false;
    }
    if (!options.demo_dir.empty()) {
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
    if (s.top + s.bottom < rows)
        return "";
    return "--top " + std::to_string(s.top) + " and --bottom " + std::to_string(s.bottom) +
           " cover all " + std::to_string(rows) + " rows of the picture: no row is filtered";
}

std::string usage_text() {
    return "Usage: vantrel [options] INPUT OUTPUT\n"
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
           "Filter settings:\n"
           "  --taps N          vertical low-pass filter length: 3, 5, ..., 15 (default 3);\n"
           "                    3 removes combing best, longer ones keep more detail and\n"
           "                    leave more stripes\n"
           "  --top N           rows at the top left unfiltered, 0..64 (default 0)\n"
           "  --bottom N        rows at the bottom left unfiltered, 0..64 (default 0)\n"
           "  --motion N        motion threshold, 0..256 (default 24): a change of N*0.43\n"
           "                    8-bit steps (N*1.7 10-bit steps) or more is fully filtered,\n"
           "                    smaller changes partly; 0 filters everything\n"
           "  --no-simd         plain kernels instead of the SIMD ones: slower; motion weights\n"
           "                    may differ from the SIMD ones by up to 2 in 4096\n"
           "  --show-motion     paint the motion weights into the chroma\n"
           "  --next-frame      compare with the next frame as well as the previous one\n"
           "  --max             with --next-frame, take the larger weight of the two\n"
           "  --threads N       threads for the whole run, 1..256; 0 (the default): one per\n"
           "                    core the process may use. The output is the same at any count\n"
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
           "\n"
           "Exit status: 0 done; 1 bad or unreadable input; 2 bad command line;\n"
           "3 the output or preview could not be written; 4 the filter failed.\n"
           "Every complete frame before a failure is filtered and written.\n"
           "An output file then holds only whole frames; a pipe cannot be cut back.\n"
#if defined(_WIN32)
           "More in vantrel_readme_en.txt, which comes with vantrel.exe.\n";
#else
           "More in man vantrel.\n";
#endif
}

FilterSettings filter_settings(const Settings &s) {
    FilterSettings f;
    f.taps = s.taps;
    f.top = s.top;
    f.bottom = s.bottom;
    f.motion = s.motion;
    f.simd = s.simd;
    f.show_motion = s.show_motion;
    f.next_frame = s.next_frame;
    f.use_max = s.max;
    return f;
}

}  // namespace cli

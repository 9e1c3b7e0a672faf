// The command line: the filter's settings under their own names and ranges, and the tool's
// own switches.
#pragma once

#include <string>
#include <vector>

#include "core/filter_settings.h"

namespace cli {

constexpr int MAX_THREADS = 256;

// The filter's settings, starting from the core's defaults, and the tool's thread count.
struct Settings : FilterSettings {
    int threads = 0;    // 1..MAX_THREADS; 0 (the default): one per core the process may use
};

// The filter's share of the settings, as the core takes them.
inline const FilterSettings &filter_settings(const Settings &settings) { return settings; }

// What the frames are, for the 4:2:0 colour and for --only-interlaced: as the stream says
// (its header, or in an Im stream each frame's own I parameter), or all alike.
enum class Interlacing { AUTO, YES, NO };

struct Options {
    Settings settings;
    long long frames = -1;      // at most this many frames; -1 for all
    Interlacing interlacing = Interlacing::AUTO;
    bool only_interlaced = false;  // frames known to be progressive pass through unchanged
    long long range_first = -1;    // --range FIRST:LAST, both written; -1: every frame
    long long range_last = -1;
    long long context_before = 0;  // --context BEFORE:AFTER: read, never written
    long long context_after = 0;
    long long preview_frame = -1;
    std::string preview_file;
    bool quiet = false;
    bool help = false;
    bool version = false;
    std::string demo_dir;       // --demo DIR
    std::string input;          // path or "-"
    std::string output;
    // A picture is shared by at most one thread per this many pixels: waking a thread for
    // less work costs more than it saves. Tests lower it to reach the threads with small
    // pictures.
    long long pixels_per_thread = 16384;
};

// Parses argv[1..]. On failure returns false with a one-line message in `error`.
bool parse_options(const std::vector<std::string> &args, Options &options, std::string &error);

std::string usage_text();

// One line when --top and --bottom leave no row of a picture `rows` high to filter, "" else.
std::string margins_note(const Settings &settings, int rows);

}  // namespace cli

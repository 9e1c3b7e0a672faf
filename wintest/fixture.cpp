/*
 * Saves and loads the expected results as a line-based text file. The file starts with a version
 * line, then one descriptor line, one rcp line and one combo line per combination with its hashes
 * in sweep order. It closes with an end line giving the combo count. read_fixture accepts a file
 * only if the version line matches and an end line's count equals the number of combos read. This
 * rejects a file cut short during writing.
 */
#include "fixture.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace wintest {

namespace {
const char MAGIC[] = "vantrel-wintest-fixture 1";
}

bool write_fixture(const std::string &path, const Fixture &fixture, std::string &error) {
    std::ofstream out(path, std::ios::binary);
    if (!out) {
        error = "cannot write " + path;
        return false;
    }
    out << MAGIC << "\n";
    out << "descriptor " << fixture.descriptor << "\n";
    out << "rcp " << fixture.rcp << "\n";
    for (const ComboResult &r : fixture.combos) {
        const Combo &c = r.combo;
        out << "combo " << c.tap << " " << c.top << " " << c.bottom << " " << c.motion << " " << c.checks;
        for (uint64_t h : r.hashes) {
            // Holds a space, 16 hex digits and the terminating NUL: 18 bytes, exactly enough for
            // any 64-bit hash.
            char text[18];
            snprintf(text, sizeof text, " %016llx", (unsigned long long)h);
            out << text;
        }
        out << "\n";
    }
    out << "end " << fixture.combos.size() << "\n";
    // Closing flushes the stream, so a write error that surfaces only at the flush is still caught
    // by the check below.
    out.close();
    if (!out) {
        error = "cannot finish writing " + path;
        return false;
    }
    return true;
}

bool read_fixture(const std::string &path, Fixture &fixture, std::string &error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read " + path;
        return false;
    }
    std::string line;
    if (!std::getline(in, line) || line != MAGIC) {
        error = path + " is not a fixture of this version";
        return false;
    }
    // Clears whatever the caller passed in, so a failed or partial read never mixes with old
    // content.
    fixture = Fixture();
    bool ended = false;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string key;
        words >> key;
        if (key == "descriptor") {
            // Skips the 11 characters of "descriptor " and keeps the rest verbatim, spaces
            // included; a bare "descriptor" line yields an empty text.
            fixture.descriptor = line.size() > 11 ? line.substr(11) : "";
        } else if (key == "rcp") {
            words >> fixture.rcp;
        } else if (key == "combo") {
            ComboResult r{};
            words >> r.combo.tap >> r.combo.top >> r.combo.bottom >> r.combo.motion >> r.combo.checks;
            std::string h;
            while (words >> h) {
                char *end = nullptr;
                r.hashes.push_back(std::strtoull(h.c_str(), &end, 16));
                // Each hash must be exactly 16 hex digits, all consumed by strtoull; anything else
                // marks the line bad.
                if (h.size() != 16 || *end != '\0')
                    words.setstate(std::ios::badbit);
            }
            // A line fails if a hash was malformed or a combo field did not parse (extraction
            // stopped before the end) or it carries no hashes at all.
            if (words.bad() || !words.eof() || r.hashes.empty()) {
                error = "malformed line in " + path + ": " + line;
                return false;
            }
            fixture.combos.push_back(r);
        } else if (key == "end") {
            size_t count = 0;
            words >> count;
            // Lines with unknown keys are ignored; only an end line whose count matches the combos
            // read so far marks the file complete.
            ended = count == fixture.combos.size();
        }
    }
    if (!ended) {
        error = path + " is truncated";
        return false;
    }
    return true;
}

}  // namespace wintest

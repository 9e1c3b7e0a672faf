/*
 * Helpers for message text: plural counts, the note on frames already written, and two escapers
 * that make any bytes printable. escaped turns backslashes, control bytes and bytes above 126 into
 * escapes such as \x0a and cuts the text at `limit` bytes with "...". escaped_name hexes only
 * control bytes, keeping bytes above 127 as they are so UTF-8 names stay readable.
 */
#include "cli/command/message_text.h"

namespace cli {

namespace {

void append_hex(std::string &out, unsigned char byte) {
    const char digits[] = "0123456789abcdef";
    out += "\\x";
    out += digits[byte >> 4];
    out += digits[byte & 15];
}

}  // namespace

std::string count_text(long long n, const std::string &noun) {
    return std::to_string(n) + " " + noun + (n == 1 ? "" : "s");
}

std::string frames_before(long long n) {
    return "the " + count_text(n, "frame") + " before it " + (n == 1 ? "was" : "were") +
           " filtered and written";
}

std::string frames_before_note(long long n) {
    return n > 0 ? " (" + frames_before(n) + ")" : "";
}

std::string escaped(const std::string &text, size_t limit) {
    std::string out;
    for (size_t i = 0; i < text.size() && i < limit; ++i) {
        unsigned char byte = (unsigned char)text[i];
        if (byte == '\\')
            out += "\\\\";
        else if (byte >= 32 && byte < 127)
            out += (char)byte;
        else
            append_hex(out, byte);
    }
    // The limit counts input bytes: "ab" with limit 1 gives "a...".
    if (text.size() > limit)
        out += "...";
    return out;
}

std::string escaped_name(const std::string &name) {
    std::string out;
    for (char c : name) {
        unsigned char byte = (unsigned char)c;
        if (byte < 32 || byte == 127)
            append_hex(out, byte);
        else
            out += c;
    }
    return out;
}

}  // namespace cli

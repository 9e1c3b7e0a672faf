/*
 * Parses and rewrites YUV4MPEG2 header lines and sizes the pictures they describe.
 * parse_stream_header() splits the line after the magic into space-separated tags, accepts each
 * standard tag once and fills a StreamHeader with the format and the original line. frame_kind()
 * later reads that header's interlace character with each frame's parameters, and
 * output_header_line() rebuilds the stored line with progressive interlacing.
 */
#include "cli/y4m/y4m_format.h"

#include <cstring>
#include <vector>

#include "cli/command/message_text.h"

namespace cli {

// Each factor is widened to size_t before multiplying, so the product is not computed in int.
size_t PictureFormat::luma_bytes() const {
    return (size_t)width * (size_t)height * (size_t)bytes_per_sample();
}

size_t PictureFormat::chroma_bytes() const {
    return (size_t)chroma_width() * (size_t)chroma_height() * (size_t)bytes_per_sample();
}

// The two chroma planes are the same size, so a frame is the luma plane plus twice one of them,
// with no frame header bytes counted.
size_t PictureFormat::frame_bytes() const { return luma_bytes() + 2 * chroma_bytes(); }

namespace {

const char MAGIC[] = "YUV4MPEG2";

// Runs of spaces are skipped and no empty token is ever pushed, so callers may read token[0] of
// every token; a line of spaces alone gives none.
std::vector<std::string> split_tokens(const std::string &line, size_t from) {
    std::vector<std::string> tokens;
    size_t i = from;
    while (i < line.size()) {
        while (i < line.size() && line[i] == ' ')
            ++i;
        size_t start = i;
        while (i < line.size() && line[i] != ' ')
            ++i;
        if (i > start)
            tokens.push_back(line.substr(start, i - start));
    }
    return tokens;
}

// A decimal number of digits only, at most `limit`; false for anything else.
bool parse_count(const std::string &text, int64_t limit, int64_t &value) {
    // Eighteen digits at most keep value * 10 + 9 within int64_t, whose maximum is about 9.2 *
    // 10^18; the limit is checked only after every digit is read.
    if (text.empty() || text.size() > 18)
        return false;
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
    }
    return value <= limit;
}

// "N:D" with both parts plain numbers that fit an int; 0:0 means unknown, any other
// ratio needs a denominator.
bool parse_ratio(const std::string &text, std::string &fault) {
    // Only validates, storing neither number: "25:1" and "0:0" pass, "25" fails for want of a
    // colon, and "1:0" fails with the zero-denominator fault.
    size_t colon = text.find(':');
    int64_t n, d;
    if (colon == std::string::npos || !parse_count(text.substr(0, colon), INT32_MAX, n) ||
        !parse_count(text.substr(colon + 1), INT32_MAX, d))
        return false;
    if (d == 0 && n != 0) {
        fault = ": the denominator is zero";
        return false;
    }
    return true;
}

std::string field_name(char tag) {
    switch (tag) {
    case 'W':
        return "width (W)";
    case 'H':
        return "height (H)";
    case 'F':
        return "frame rate (F)";
    case 'A':
        return "aspect (A)";
    case 'I':
        return "interlacing (I)";
    default:
        return "colour space (C)";
    }
}

bool parse_colour_space(const std::string &value, PictureFormat &format, std::string &error) {
    // Any value starting with mono is refused with its own message, before the family table is
    // tried.
    if (value.compare(0, 4, "mono") == 0) {
        error = "monochrome video (C" + escaped(value) +
                ") is not supported: the filter needs colour (4:2:0, 4:2:2 or 4:4:4)";
        return false;
    }
    // Matching is by prefix, so the longer 420 variants must come before plain "420": otherwise
    // "420jpeg" would match "420" and fail on the leftover "jpeg".
    static const struct {
        const char *name;
        Chroma chroma;
    } families[] = {{"420jpeg", Chroma::C420}, {"420mpeg2", Chroma::C420},
                    {"420paldv", Chroma::C420}, {"420", Chroma::C420},
                    {"422", Chroma::C422},      {"444", Chroma::C444}};
    for (const auto &family : families) {
        size_t n = std::strlen(family.name);
        if (value.compare(0, n, family.name) != 0)
            continue;
        std::string depth = value.substr(n);
        int bits = 8;
        if (!depth.empty()) {
            // Deeper samples only in the plain families: C420p10, C422p12, C444p16, ...
            int64_t b = 0;
            // Only a three-letter family name may carry a depth, written p followed by 9 to 16:
            // "420p10" gives 10 bits, while "420p8" and "420jpegp10" are refused.
            if (n != 3 || depth[0] != 'p' || !parse_count(depth.substr(1), 16, b) || b < 9) {
                error = "unsupported colour space C" + escaped(value) +
                        " (supported: 4:2:0, 4:2:2, 4:4:4 at 8 to 16 bits)";
                return false;
            }
            bits = (int)b;
        }
        format.chroma = family.chroma;
        format.bits = bits;
        return true;
    }
    error = "unsupported colour space C" + escaped(value) +
            " (supported: 4:2:0, 4:2:2, 4:4:4 at 8 to 16 bits)";
    return false;
}

}  // namespace

bool parse_stream_header(const std::string &line, StreamHeader &header, std::string &error) {
    size_t magic = sizeof(MAGIC) - 1;
    // The magic must end the line or be followed by a space, so "YUV4MPEG2X" is refused.
    if (line.compare(0, magic, MAGIC) != 0 || (line.size() > magic && line[magic] != ' ')) {
        error = line.empty() ? "not a YUV4MPEG2 stream (it starts with an empty line)"
                             : "not a YUV4MPEG2 stream (it starts with \"" + escaped(line) + "\")";
        return false;
    }
    PictureFormat format;
    header.interlace = 0;
    bool have_width = false, have_height = false;
    std::string seen;  // the fields given so far, each only once
    for (const std::string &token : split_tokens(line, magic)) {
        std::string value = token.substr(1);
        int64_t number = 0;
        // A NUL tag is kept out of strchr, which would otherwise match the string's terminator and
        // count it as a field.
        if (token[0] != '\0' && std::strchr("WHFAIC", token[0]) != nullptr) {
            if (seen.find(token[0]) != std::string::npos) {
                error = "the header gives the " + field_name(token[0]) + " twice (\"" +
                        escaped(token) + "\")";
                return false;
            }
            seen += token[0];
        }
        switch (token[0]) {
        case 'W':
        case 'H': {
            const char *what = token[0] == 'W' ? "width" : "height";
            if (!parse_count(value, INT64_MAX / 100, number)) {
                error = std::string("malformed ") + what + " \"" + escaped(token) + "\"";
                return false;
            }
            if (number == 0) {
                error = std::string("the ") + what + " is zero";
                return false;
            }
            if (number > MAX_DIMENSION) {
                error = std::string("the ") + what + " " + std::to_string(number) +
                        " is larger than " + std::to_string(MAX_DIMENSION);
                return false;
            }
            (token[0] == 'W' ? format.width : format.height) = (int)number;
            (token[0] == 'W' ? have_width : have_height) = true;
            break;
        }
        case 'F':
        case 'A':
        {
            std::string fault;
            // The ratio is checked and then dropped; the stored header line keeps its original
            // text.
            if (!parse_ratio(value, fault)) {
                error = "malformed " + field_name(token[0]) + " \"" + escaped(token) + "\"" + fault;
                return false;
            }
        }
            break;
        case 'I':
            if (value.size() != 1 || std::strchr("ptbm?", value[0]) == nullptr) {
                error = "malformed interlacing \"" + escaped(token) + "\"";
                return false;
            }
            // Only t and b count as interlaced; p, m and ? leave the format progressive, while
            // header.interlace keeps the character for frame_kind().
            format.interlaced = value[0] == 't' || value[0] == 'b';
            header.interlace = value[0];
            break;
        case 'C':
            if (!parse_colour_space(value, format, error))
                return false;
            break;
        case 'X':
            break;  // extensions travel through unchanged
        default:
            error = "unknown header field \"" + escaped(token) + "\"";
            return false;
        }
    }
    if (!have_width || !have_height) {
        error = have_width ? "the header gives no height (H)" : "the header gives no width (W)";
        return false;
    }
    // Widened to int64_t before multiplying so the pixel count cannot overflow int.
    if ((int64_t)format.width * format.height > MAX_PIXELS) {
        error = "the picture " + std::to_string(format.width) + "x" +
                std::to_string(format.height) + " has more than " + std::to_string(MAX_PIXELS) +
                " pixels";
        return false;
    }
    // format and line are written only on success, though interlace was already reset to 0 above.
    header.format = format;
    header.line = line;
    return true;
}

FrameKind frame_kind(char interlace, const std::string &parameters) {
    switch (interlace) {
    case 'p':
        return FrameKind::PROGRESSIVE;
    case 't':
    case 'b':
        return FrameKind::INTERLACED;
    case 'm':
        break;
    default:
        return FrameKind::UNKNOWN;
    }
    for (const std::string &token : split_tokens(parameters, 0)) {
        if (token[0] != 'I')
            continue;
        const std::string value = token.substr(1);
        const char sampling = value.size() == 1 ? value[0] : value.size() == 3 ? value[1] : 0;
        if (sampling == 'p')
            return FrameKind::PROGRESSIVE;
        if (sampling == 't' || sampling == 'b' || sampling == 'i')
            return FrameKind::INTERLACED;
        return FrameKind::UNKNOWN;
    }
    return FrameKind::UNKNOWN;
}

// For example "YUV4MPEG2 W4 H2 C420 Xa" becomes "YUV4MPEG2 W4 H2 C420 Ip Xa", and an It tag
// becomes Ip in place.
std::string output_header_line(const StreamHeader &header) {
    const std::string &line = header.line;
    size_t magic = sizeof(MAGIC) - 1;
    std::string out = line.substr(0, magic);
    const std::vector<std::string> tokens = split_tokens(line, magic);
    // The input's I tag is replaced where it stands; without one, Ip goes before the first
    // X tag (after the standard fields), once whatever the order of the tags.
    bool marked = false;
    for (const std::string &token : tokens)
        marked = marked || token[0] == 'I';
    for (const std::string &token : tokens) {
        if (token[0] == 'I') {
            out += " Ip";
        } else {
            if (token[0] == 'X' && !marked) {
                out += " Ip";
                marked = true;
            }
            out += " " + token;
        }
    }
    if (!marked)
        out += " Ip";
    return out;
}

std::string colour_space_token(const PictureFormat &format) {
    std::string token = format.chroma == Chroma::C420   ? "C420jpeg"
                        : format.chroma == Chroma::C422 ? "C422"
                                                        : "C444";
    // A depth above 8 keeps only the first four characters, dropping "jpeg": 10-bit 4:2:0 gives
    // "C420p10".
    if (format.bits > 8)
        token = token.substr(0, 4) + "p" + std::to_string(format.bits);
    return token;
}

}  // namespace cli

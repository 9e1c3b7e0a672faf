// The YUV4MPEG2 stream header: what it says about the pictures, checked against the
// limits this tool accepts, and the plane geometry that follows from it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace cli {

enum class Chroma { C420, C422, C444 };

// Sizes a header may declare. 16384 columns or rows and 64 Mi pixels cover 8K video with
// room to spare, and keep every buffer of the pipeline (a few dozen bytes per pixel) and
// the plug-in's 32-bit map sizes far from overflowing.
constexpr int MAX_DIMENSION = 16384;
constexpr int64_t MAX_PIXELS = int64_t(1) << 26;
// The longest stream or frame header line accepted, the newline included.
constexpr size_t MAX_HEADER_LINE = 65536;

struct PictureFormat {
    int width = 0;
    int height = 0;
    Chroma chroma = Chroma::C420;
    int bits = 8;              // 8 to 16
    bool interlaced = false;   // It or Ib: 4:2:0 chroma rows alternate between the fields

    int bytes_per_sample() const { return bits > 8 ? 2 : 1; }
    int chroma_width() const { return chroma == Chroma::C444 ? width : (width + 1) / 2; }
    int chroma_height() const { return chroma == Chroma::C420 ? (height + 1) / 2 : height; }
    size_t luma_bytes() const;
    size_t chroma_bytes() const;  // one chroma plane
    size_t frame_bytes() const;   // Y, Cb and Cr planes
};

struct StreamHeader {
    PictureFormat format;
    char interlace = 0;  // the I field: 'p', 't', 'b', 'm' (per frame), '?', or 0 if absent
    std::string line;  // the header as read, without the newline
};

// Parses a stream header line (without its newline). On failure returns false and says
// why in `error`.
bool parse_stream_header(const std::string &line, StreamHeader &header, std::string &error);

// What one frame's picture is, as the stream tells it.
enum class FrameKind { PROGRESSIVE, INTERLACED, UNKNOWN };

// The kind of a frame with `parameters` (the text after "FRAME") in a stream whose header's
// I field is `interlace`. In an Im stream the frame's own I parameter tells: Ip, It, Ib, or
// the three-letter form whose middle letter is p (progressive) or i (interlaced).
FrameKind frame_kind(char interlace, const std::string &parameters);

// The header line this tool writes for `header`: the same fields, marked progressive (Ip),
// since the filtered pictures are no longer interlaced.
std::string output_header_line(const StreamHeader &header);

// The colour-space token for a format, e.g. "C422p10" (for headers this tool writes).
std::string colour_space_token(const PictureFormat &format);

}  // namespace cli

#include "cli/y4m/stream_hints.h"

namespace cli {

namespace {

// What a container's first bytes say it is, or null.
const char *container_name(const std::string &s) {
    auto at = [&](size_t offset, const std::string &text) {
        return s.size() >= offset + text.size() && s.compare(offset, text.size(), text) == 0;
    };
    if (at(0, "\x1a\x45\xdf\xa3"))
        return "a Matroska or WebM file";
    // An MP4 or QuickTime file opens with a box whose type follows its 4-byte size.
    if (at(4, "ftyp") || at(4, "moov") || at(4, "mdat") || at(4, "wide") || at(4, "free"))
        return "an MP4 or QuickTime file";
    if (at(0, "RIFF") && at(8, "AVI "))
        return "an AVI file";
    // Transport stream packets are 188 bytes, each opening with the sync byte 0x47; two in a
    // row tell it from text that happens to start with a "G".
    if (s.size() > 188 && s[0] == 0x47 && s[188] == 0x47)
        return "an MPEG transport stream";
    if (at(0, std::string("\x00\x00\x01\xba", 4)))
        return "an MPEG program stream";
    return nullptr;
}

// The program that decompresses what starts this way, or null.
const char *compressor(const std::string &s) {
    if (s.compare(0, 2, "\x1f\x8b") == 0)
        return "gzip";
    if (s.compare(0, 6, std::string("\xfd" "7zXZ\0", 6)) == 0)
        return "xz";
    if (s.compare(0, 4, "\x28\xb5\x2f\xfd") == 0)
        return "zstd";
    if (s.compare(0, 3, "BZh") == 0)
        return "bzip2";
    return nullptr;
}

}  // namespace

std::string stream_hint(const std::string &start, bool piped) {
    if (start.empty())
        return std::string(piped ? "hint: nothing came through the pipe: the program before "
                                   "vantrel may have refused"
                                 : "hint: the program that wrote the file may have refused") +
               "; FFmpeg writes YUV4MPEG2 with -f yuv4mpegpipe, and 9 to 16 bits only with "
               "-strict -1";
    // Windows PowerShell 5 passes what flows between programs, and what it redirects into a
    // file, through text: the bytes come out re-encoded, as UTF-16 with a byte-order mark.
    if (start.compare(0, 2, "\xff\xfe") == 0 || start.compare(0, 2, "\xfe\xff") == 0 ||
        start.compare(0, 3, "\xef\xbb\xbf") == 0)
        return "hint: the stream starts with a text byte-order mark: PowerShell re-encodes the "
               "bytes of a pipe or a redirection; run the command in cmd, or in PowerShell as "
               "cmd /c \"...\"";
    // A YUV4MPEG2 stream (or a near miss of its magic) is told exactly what is wrong; one
    // whose lines end in CR LF has been through a text conversion on its way. The header's
    // CR may have passed inside an X tag (FFmpeg's last field); the first frame header's
    // cannot.
    if (start.compare(0, 8, "YUV4MPEG") == 0) {
        const size_t end = start.find('\n');
        if (end == std::string::npos)
            return "";
        const bool header_cr = end > 0 && start[end - 1] == '\r';
        if (header_cr || start.compare(end + 1, 6, "FRAME\r") == 0)
            return std::string("hint: the ") + (header_cr ? "header line" : "frame header") +
                   " ends in CR LF, as Windows text does: the stream was converted as text on "
                   "its way (a PowerShell 5 pipe, a text-mode transfer or an editor); YUV4MPEG2 "
                   "lines end in LF alone, and the frames are damaged as well; in PowerShell, "
                   "run the command as cmd /c \"...\"";
        return "";
    }
    if (start.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0)
        return "hint: this is a PNG picture, not YUV4MPEG2; FFmpeg makes a stream of "
               "pictures: ffmpeg -i FILE -f yuv4mpegpipe -pix_fmt yuv420p - | vantrel - OUTPUT";
    if (const char *tool = compressor(start))
        return std::string("hint: this is compressed; decompress it first: ") + tool +
               " -dc FILE | vantrel - OUTPUT";
    if (const char *name = container_name(start))
        return std::string("hint: this is ") + name +
               ", not YUV4MPEG2; decode it with FFmpeg: ffmpeg -i FILE -f yuv4mpegpipe "
               "-pix_fmt yuv420p - | vantrel - OUTPUT";
    return "hint: vantrel reads YUV4MPEG2, a header line then frames; raw video has no "
           "header: have FFmpeg write the stream with -f yuv4mpegpipe";
}

}  // namespace cli

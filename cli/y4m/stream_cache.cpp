/*
 * Reads frames strictly in order into a three-slot ring, frame n in slot n mod 3 as YC48; load()
 * takes one more frame per call and frame() returns only the newest three.
 */
#include "cli/y4m/stream_cache.h"

namespace cli {

StreamCache::StreamCache(Y4mReader &reader, const PictureFormat &format, long long limit)
    : reader_(reader), converter_(format), limit_(limit) {}

bool StreamCache::load(int n) {
    // A frame already read is available only while its slot still holds it: with loaded_ 5, frames
    // 2 to 4.
    if (n < loaded_)
        return n >= 0 && n + SLOTS >= loaded_;
    if (n > loaded_ || ended_ || failed())
        return false;
    if (limit_ >= 0 && n >= limit_) {
        ended_ = true;
        return false;
    }
    switch (reader_.read_frame(raw_)) {
    case Y4mReader::FRAME:
        break;
    case Y4mReader::END:
        ended_ = true;
        return false;
    case Y4mReader::ERROR:
        error_ = reader_.error();
        return false;
    }
    converter_.to_yc48(raw_.data.data(), images_[slot(n)]);
    parameters_[slot(n)] = raw_.parameters;
    ++loaded_;
    return true;
}

const hostsim::Image *StreamCache::frame(int n) {
    // Only the last three frames read are still held.
    if (n < 0 || n >= loaded_ || n + SLOTS < loaded_)
        return nullptr;
    return &images_[slot(n)];
}

}  // namespace cli

// A host of the 64-bit editor's filter interface for tests and benchmarks, on Linux and
// Windows alike. It takes the plug-in table from a function linked into the caller or from a
// DLL it loads, keeps each effect's setting values as the editor does and writes them into
// the plug-in's records before each call, and draws one frame of one object per call: the
// object's picture lies in a buffer that ends at an inaccessible page, the two image calls
// copy it out and take the result back, and every breach of the interface the host can see
// (a wrong size handed back, an image call outside the call it belongs to) is recorded.
// Calls for different effects may be made from different threads at once.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "host2/filter2_abi.h"

namespace hostsim2 {

// An RGBA picture, rows packed.
struct Picture {
    int w = 0;
    int h = 0;
    std::vector<PIXEL_RGBA> pixels;

    Picture() = default;
    Picture(int width, int height) : w(width), h(height), pixels((size_t)width * height) {}
    PIXEL_RGBA &at(int x, int y) { return pixels[(size_t)y * w + x]; }
    const PIXEL_RGBA &at(int x, int y) const { return pixels[(size_t)y * w + x]; }
    bool operator==(const Picture &o) const;
    bool operator!=(const Picture &o) const { return !(*this == o); }
};

// A setting's value for one effect, by the record's label.
struct Values {
    std::map<std::wstring, double> tracks;
    std::map<std::wstring, bool> checks;
};

class Editor2Simulator {
  public:
    explicit Editor2Simulator(GetFilterPluginTableFunc entry);
    // Loads the plug-in from a DLL (LoadLibrary) or shared library (dlopen); ok() tells
    // whether it worked and error() why not.
    explicit Editor2Simulator(const std::string &library_path);
    ~Editor2Simulator();
    Editor2Simulator(const Editor2Simulator &) = delete;
    Editor2Simulator &operator=(const Editor2Simulator &) = delete;

    bool ok() const { return table_ != nullptr; }
    const std::string &error() const { return error_; }
    const FILTER_PLUGIN_TABLE *table() const { return table_; }

    // The setting values of an effect: the records' defaults until set.
    void set_track(int64_t effect_id, const std::wstring &label, double value);
    void set_check(int64_t effect_id, const std::wstring &label, bool value);

    // Draws frame `frame` of an object whose effect is `effect_id`, with `input` as the
    // object's picture at that moment. On return `output` (when given) holds the object's
    // picture after the call. Returns what the plug-in returned.
    bool draw(int64_t effect_id, int frame, const Picture &input, Picture *output = nullptr) {
        return draw(effect_id, object_of(effect_id), frame, input, output);
    }
    // The same for an object of our choosing: the editor may draw one effect for several.
    bool draw(int64_t effect_id, int64_t object_id, int frame, const Picture &input, Picture *output = nullptr);
    // The object the short form draws for an effect.
    static int64_t object_of(int64_t effect_id) { return effect_id + 1000000; }

    // Every breach seen so far.
    std::vector<std::string> faults() const;

    // The call in progress on a thread (the image calls have no argument that would say).
    struct Call;

  private:
    static void get_image(PIXEL_RGBA *buffer);
    static void set_image(const PIXEL_RGBA *buffer, int width, int height);
    void fault(const std::string &what);
    void adopt(FILTER_PLUGIN_TABLE *table);
    void write_values(int64_t effect_id);

    FILTER_PLUGIN_TABLE *table_ = nullptr;
    void *library_ = nullptr;
    std::string error_;
    Values defaults_;
    std::map<int64_t, Values> values_;
    mutable std::mutex lock_;  // values_, faults_, and the writes into the records
    std::vector<std::string> faults_;
};

}  // namespace hostsim2

#include "simulator2/editor2_simulator.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include "simulator/guarded_buffer.h"

namespace hostsim2 {

namespace {

// Members of the editor's video record that this host offers: scene, object and the two
// image calls; the rest of a real host's record is there, but null.
constexpr int VIDEO_RECORD_MEMBERS = 38;

std::string narrow(const std::wstring &text) {
    std::string out;
    for (wchar_t c : text)
        out += c < 128 ? (char)c : '?';
    return out;
}

}  // namespace

bool Picture::operator==(const Picture &o) const {
    return w == o.w && h == o.h &&
           std::memcmp(pixels.data(), o.pixels.data(), pixels.size() * sizeof(PIXEL_RGBA)) == 0;
}

// The call in progress on this thread: the image calls have no argument that would say.
struct Editor2Simulator::Call {
    Editor2Simulator *host;
    hostsim::GuardedBuffer *image;
    int w, h;
    Picture *result;
};
namespace {
thread_local Editor2Simulator::Call *current_call = nullptr;
}

Editor2Simulator::Editor2Simulator(GetFilterPluginTableFunc entry) { adopt(entry ? entry() : nullptr); }

Editor2Simulator::Editor2Simulator(const std::string &path) {
    GetFilterPluginTableFunc entry = nullptr;
#if defined(_WIN32)
    HMODULE module = LoadLibraryA(path.c_str());
    if (!module) {
        error_ = "cannot load " + path + " (error " + std::to_string(GetLastError()) + ")";
        return;
    }
    library_ = module;
    entry = (GetFilterPluginTableFunc)(void *)GetProcAddress(module, "GetFilterPluginTable");
#else
    library_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library_) {
        error_ = "cannot load " + path + ": " + dlerror();
        return;
    }
    entry = (GetFilterPluginTableFunc)dlsym(library_, "GetFilterPluginTable");
#endif
    if (!entry) {
        error_ = path + " does not export GetFilterPluginTable";
        return;
    }
    adopt(entry());
}

Editor2Simulator::~Editor2Simulator() {
    // The records go back to the values this host found, as a plug-in loaded afresh has them.
    if (table_) {
        values_.clear();
        write_values(0);
    }
    if (!library_)
        return;
#if defined(_WIN32)
    FreeLibrary((HMODULE)library_);
#else
    dlclose(library_);
#endif
}

void Editor2Simulator::adopt(FILTER_PLUGIN_TABLE *table) {
    if (!table) {
        error_ = "GetFilterPluginTable returned null";
        return;
    }
    if (!table->items || !table->func_proc_video) {
        error_ = "the table has no setting records or no video call";
        return;
    }
    for (void **item = table->items; *item; ++item) {
        const wchar_t *type = *(const wchar_t *const *)*item;
        if (std::wcscmp(type, L"track") == 0) {
            const FILTER_ITEM_TRACK *t = (const FILTER_ITEM_TRACK *)*item;
            defaults_.tracks[t->name] = t->value;
        } else if (std::wcscmp(type, L"check") == 0) {
            const FILTER_ITEM_CHECK *c = (const FILTER_ITEM_CHECK *)*item;
            defaults_.checks[c->name] = c->value;
        } else {
            error_ = "a setting record of a kind this host does not offer: " + narrow(type);
            return;
        }
    }
    table_ = table;
}

void Editor2Simulator::set_track(int64_t effect_id, const std::wstring &label, double value) {
    std::lock_guard<std::mutex> guard(lock_);
    if (!defaults_.tracks.count(label))
        faults_.push_back("no track bar named " + narrow(label));
    values_.emplace(effect_id, defaults_).first->second.tracks[label] = value;
}

void Editor2Simulator::set_check(int64_t effect_id, const std::wstring &label, bool value) {
    std::lock_guard<std::mutex> guard(lock_);
    if (!defaults_.checks.count(label))
        faults_.push_back("no check box named " + narrow(label));
    values_.emplace(effect_id, defaults_).first->second.checks[label] = value;
}

// As the editor does, the effect's values go into the plug-in's own records before the call;
// a record already holding its value is not written, so that calls of effects with the same
// values can overlap without a write into what the other call reads.
void Editor2Simulator::write_values(int64_t effect_id) {
    std::lock_guard<std::mutex> guard(lock_);
    const Values &values = values_.emplace(effect_id, defaults_).first->second;
    for (void **item = table_->items; *item; ++item) {
        const wchar_t *type = *(const wchar_t *const *)*item;
        if (std::wcscmp(type, L"track") == 0) {
            FILTER_ITEM_TRACK *t = (FILTER_ITEM_TRACK *)*item;
            const double v = values.tracks.at(t->name);
            if (std::memcmp(&t->value, &v, sizeof v) != 0)
                t->value = v;
        } else {
            FILTER_ITEM_CHECK *c = (FILTER_ITEM_CHECK *)*item;
            const bool v = values.checks.at(c->name);
            if (c->value != v)
                c->value = v;
        }
    }
}

void Editor2Simulator::fault(const std::string &what) {
    std::lock_guard<std::mutex> guard(lock_);
    faults_.push_back(what);
}

std::vector<std::string> Editor2Simulator::faults() const {
    std::lock_guard<std::mutex> guard(lock_);
    return faults_;
}

// An image call outside a video call has no object to work on; a real host would misbehave
// in ways no test could name, so this one stops at once.
static Editor2Simulator::Call &call_in_progress(const char *what) {
    if (!current_call) {
        std::fprintf(stderr, "editor2 simulator: %s outside a video call\n", what);
        std::abort();
    }
    return *current_call;
}

void Editor2Simulator::get_image(PIXEL_RGBA *buffer) {
    Call &call = call_in_progress("get_image_data");
    std::memcpy(buffer, call.image->data(), (size_t)call.w * call.h * sizeof(PIXEL_RGBA));
}

void Editor2Simulator::set_image(const PIXEL_RGBA *buffer, int width, int height) {
    Call &call = call_in_progress("set_image_data");
    if (!buffer || width != call.w || height != call.h) {
        call.host->fault("set_image_data with " + std::string(buffer ? "" : "no picture, ") +
                         std::to_string(width) + "x" + std::to_string(height) + " for a " +
                         std::to_string(call.w) + "x" + std::to_string(call.h) + " object");
        return;
    }
    *call.result = Picture(width, height);
    std::memcpy(call.result->pixels.data(), buffer, (size_t)width * height * sizeof(PIXEL_RGBA));
}

bool Editor2Simulator::draw(int64_t effect_id, int64_t object_id, int frame, const Picture &input, Picture *output) {
    if (!table_)
        return false;
    write_values(effect_id);
    const size_t bytes = input.pixels.size() * sizeof(PIXEL_RGBA);
    // The object's picture ends at the guard page; an empty one still gets a buffer.
    hostsim::GuardedBuffer image(bytes ? bytes : 1, hostsim::GuardAt::END);
    if (bytes)
        std::memcpy(image.data(), input.pixels.data(), bytes);

    SCENE_INFO scene{1920, 1080, 30000, 1001, 48000};
    OBJECT_INFO object{};
    object.id = object_id;
    object.frame = frame;
    object.frame_total = frame + 1000;
    object.time = frame * 1001.0 / 30000.0;
    object.time_total = object.frame_total * 1001.0 / 30000.0;
    object.width = input.w;
    object.height = input.h;
    object.effect_id = effect_id;

    void *record[VIDEO_RECORD_MEMBERS] = {};
    FILTER_PROC_VIDEO *video = (FILTER_PROC_VIDEO *)record;
    video->scene = &scene;
    video->object = &object;
    video->get_image_data = get_image;
    video->set_image_data = set_image;

    Picture result = input;  // the object's picture when the plug-in does not replace it
    Call call{this, &image, input.w, input.h, &result};
    current_call = &call;
    const bool ok = table_->func_proc_video(video);
    current_call = nullptr;
    if (output)
        *output = std::move(result);
    return ok;
}

}  // namespace hostsim2

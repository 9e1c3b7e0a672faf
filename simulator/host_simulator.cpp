#include "host_simulator.h"

#include <algorithm>
#include <cstring>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace hostsim {

Image::Image(int width, int height, int stride)
    : w(width), h(height), max_w(stride), pixels((size_t)height * (size_t)stride) {}

bool Image::same_picture(const Image &other) const {
    if (w != other.w || h != other.h)
        return false;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const PIXEL_YC &p = at(x, y), &q = other.at(x, y);
            if (p.y != q.y || p.cb != q.cb || p.cr != q.cr)
                return false;
        }
    return true;
}

const Image *ClipSource::frame(int n) {
    if (n < 0 || n >= (int)frames_.size())
        return nullptr;
    return &frames_[n];
}

HostSimulator::HostSimulator(GetFilterTableFunc entry) {
    if (!entry) {
        error_ = "no GetFilterTable function";
        return;
    }
    adopt(entry());
}

HostSimulator::HostSimulator(const std::string &library_path) {
#if defined(_WIN32)
    HMODULE module = LoadLibraryA(library_path.c_str());
    if (!module) {
        error_ = "cannot load " + library_path;
        return;
    }
    library_ = (void *)module;
    auto entry = (GetFilterTableFunc)(void *)GetProcAddress(module, "GetFilterTable");
#else
    library_ = dlopen(library_path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library_) {
        const char *why = dlerror();
        error_ = "cannot load " + library_path + (why ? std::string(": ") + why : std::string());
        return;
    }
    auto entry = (GetFilterTableFunc)dlsym(library_, "GetFilterTable");
#endif
    if (!entry) {
        error_ = library_path + " exports no GetFilterTable";
        return;
    }
    adopt(entry());
}

HostSimulator::~HostSimulator() {
    if (initialised_)
        exit();
#if defined(_WIN32)
    if (library_)
        FreeLibrary((HMODULE)library_);
#else
    if (library_)
        dlclose(library_);
#endif
}

void HostSimulator::adopt(FILTER_DLL *descriptor) {
    if (!descriptor) {
        error_ = "GetFilterTable returned no descriptor";
        return;
    }
    if (descriptor->track_n < 0 || descriptor->track_n > 32 || descriptor->check_n < 0 ||
        descriptor->check_n > 32) {
        error_ = "descriptor has more than 32 sliders or check boxes";
        return;
    }
    descriptor_ = descriptor;
    // The editor copies the plug-in's record into its own and fills in the host slots.
    record_.filter = *descriptor;
    record_.self = this;
    for (int i = 0; i < descriptor->track_n; ++i)
        record_.track[i] = descriptor->track_default ? descriptor->track_default[i] : 0;
    for (int i = 0; i < descriptor->check_n; ++i)
        record_.check[i] = descriptor->check_default ? descriptor->check_default[i] : 0;
    record_.filter.track = record_.track;
    record_.filter.check = record_.check;
    exfunc_.set_ycp_filtering_cache_size = service_set_cache_size;
    exfunc_.get_ycp_filtering_cache_ex = service_get_frame;
    record_.filter.exfunc = &exfunc_;
    loaded_ = true;
}

BOOL HostSimulator::init() {
    if (!loaded_)
        return FALSE;
    initialised_ = true;
    return record_.filter.func_init ? record_.filter.func_init(&record_.filter) : TRUE;
}

BOOL HostSimulator::exit() {
    if (!loaded_)
        return FALSE;
    initialised_ = false;
    return record_.filter.func_exit ? record_.filter.func_exit(&record_.filter) : TRUE;
}

BOOL HostSimulator::update(int status) {
    if (!loaded_)
        return FALSE;
    return record_.filter.func_update ? record_.filter.func_update(&record_.filter, status) : TRUE;
}

void HostSimulator::set_track(int i, int value, bool notify) {
    record_.track[i] = value;
    if (notify)
        update(FILTER_UPDATE_STATUS_TRACK + i);
}

void HostSimulator::set_check(int i, int value, bool notify) {
    record_.check[i] = value;
    if (notify)
        update(FILTER_UPDATE_STATUS_CHECK + i);
}

BOOL HostSimulator::process(int n, Image *output) {
    if (!loaded_ || !source_ || !record_.filter.func_proc)
        return FALSE;
    const Image *input = source_->frame(n);
    if (!input)
        return FALSE;
    size_t pixels = (size_t)input->h * (size_t)input->max_w;
    if (!share_input_)
        edit_.assign(input->pixels.begin(), input->pixels.begin() + pixels);
    if (!keep_scratch_ || temp_.size() != pixels)
        temp_.assign(pixels, PIXEL_YC{0, 0, 0});

    info_ = FILTER_PROC_INFO{};
    info_.ycp_edit = share_input_ ? const_cast<PIXEL_YC *>(input->pixels.data()) : edit_.data();
    info_.ycp_temp = temp_.data();
    info_.w = input->w;
    info_.h = input->h;
    info_.max_w = input->max_w;
    info_.max_h = input->h;
    info_.frame = n;
    info_.frame_n = source_->frame_count();
    info_.org_w = input->w;
    info_.org_h = input->h;
    info_.editp = this;
    info_.yc_size = (int)sizeof(PIXEL_YC);
    info_.line_size = input->max_w * (int)sizeof(PIXEL_YC);

    BOOL result = record_.filter.func_proc(&record_.filter, &info_);
    if (result && output) {
        // An output of the right geometry is reused: a fresh picture per frame costs a
        // round of page faults at every frame of a long clip.
        if (output->w != input->w || output->h != input->h || output->max_w != input->max_w ||
            output->pixels.size() != pixels)
            *output = Image(input->w, input->h, input->max_w);
        memcpy(output->pixels.data(), info_.ycp_edit, pixels * sizeof(PIXEL_YC));
    }
    return result;
}

std::vector<int> HostSimulator::fetched_frames() const {
    std::vector<int> frames;
    for (const ServiceCall &call : log_)
        if (call.kind == ServiceCall::GET_FRAME)
            frames.push_back(call.a);
    return frames;
}

BOOL VANTREL_CDECL HostSimulator::service_set_cache_size(void *fp, int w, int h, int d, int flag) {
    HostSimulator *self = ((Record *)fp)->self;
    if (self->keep_log_)
        self->log_.push_back(ServiceCall{ServiceCall::SET_CACHE_SIZE, w, h, d, flag});
    if (self->fail_cache_size_ || flag != 0 || w <= 0 || h <= 0 || d <= 0)
        return FALSE;
    self->cache_w_ = w;
    self->cache_h_ = h;
    return TRUE;
}

PIXEL_YC *VANTREL_CDECL HostSimulator::service_get_frame(void *fp, void *editp, int n, int *w,
                                                         int *h) {
    HostSimulator *self = ((Record *)fp)->self;
    const Image *image = nullptr;
    bool failing = std::find(self->failing_frames_.begin(), self->failing_frames_.end(), n) !=
                   self->failing_frames_.end();
    // The editor's cache exists only once its size was set, and hands back its own edit handle.
    if (!failing && self->source_ && editp == self && self->cache_w_ > 0) {
        int wanted = n;
        if (self->clamp_out_of_range_ && self->source_->frame_count() > 0)
            wanted = std::min(std::max(n, 0), self->source_->frame_count() - 1);
        image = self->source_->frame(wanted);
        if (image && (image->max_w != self->cache_w_ || image->h != self->cache_h_))
            image = nullptr;  // the cache holds frames of the requested size only
    }
    if (self->keep_log_)
        self->log_.push_back(ServiceCall{ServiceCall::GET_FRAME, n, image ? 1 : 0, 0, 0});
    if (!image)
        return nullptr;
    if (w)
        *w = image->w;
    if (h)
        *h = image->h;
    return const_cast<PIXEL_YC *>(image->pixels.data());
}

}  // namespace hostsim

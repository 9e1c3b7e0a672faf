/*
 * Drives a plug-in through its FILTER callbacks and serves its two host services. It uses a record
 * filled with canary bytes, and a registry that maps the fp a service receives back to its host.
 * Loading copies the descriptor into that record and snapshots it. In lenient mode, process() runs
 * func_proc over plain vectors. In strict mode, process_strictly uses guarded buffers per clip and
 * checks the info record, the images and the record after each call. It then hashes the result,
 * the service calls and the output picture. Faults are only recorded when the host is strict.
 */
#include "simulator/host_simulator.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <mutex>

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

namespace {

// Fill values written over the whole record at enrol(): any later difference in an unused byte or
// unused setting slot shows a write by the plug-in.
const unsigned char CANARY = 0xC5;
const int CANARY_VALUE = 0x5EC0DE;
const int FILTER_FLAG_ACTIVE_BIT = 0x1;

// Gap between the FILTER part and the settings arrays: on i686 it puts the arrays at +920
// and +1048 in a 1220-byte record, where the editor keeps them.
const size_t HOST_GAP = 920 - 140;
// On i686 the trace is FILTER 0..140, gap to 920, track 920..1048, check 1048..1176, self
// 1176..1180, then this 40-byte tail to 1220.
const size_t HOST_TAIL = 1220 - 1176 - 4;

// Field by field: on 64-bit builds the record has padding that a copy need not keep.
bool same_info(const FILTER_PROC_INFO &a, const FILTER_PROC_INFO &b) {
    bool same = a.flag == b.flag && a.ycp_edit == b.ycp_edit && a.ycp_temp == b.ycp_temp && a.w == b.w &&
                a.h == b.h && a.max_w == b.max_w && a.max_h == b.max_h && a.frame == b.frame &&
                a.frame_n == b.frame_n && a.org_w == b.org_w && a.org_h == b.org_h && a.audiop == b.audiop &&
                a.audio_n == b.audio_n && a.audio_ch == b.audio_ch && a.pixelp == b.pixelp &&
                a.editp == b.editp && a.yc_size == b.yc_size && a.line_size == b.line_size;
    // reserve is compared element by element too; all eight must match.
    for (int i = 0; i < 8; ++i)
        same = same && a.reserve[i] == b.reserve[i];
    return same;
}

// The hosts alive, so that a service can tell a host's record from any other pointer
// without reading through it. Hosts may live on several threads at once.
struct Hosts {
    // Guards every read and write of all: hosts register and deregister from their constructors
    // and destructors.
    std::mutex lock;
    std::vector<HostSimulator *> all;
};
// A function-local static, so the registry exists before the first host enrols, whatever the order
// of static initialisation.
Hosts &hosts() {
    static Hosts registry;
    return registry;
}

}  // namespace

// FILTER must stay the first member: owner_of matches the fp a service receives against
// &record_->filter.
struct HostSimulator::Record {
    FILTER filter;
    unsigned char host_private[HOST_GAP];
    int track[32];
    int check[32];
    HostSimulator *self;
    unsigned char tail[HOST_TAIL];
};

#if defined(__i386__)
static_assert(offsetof(HostSimulator::Record, track) == 920, "settings arrays where the editor keeps them");
static_assert(offsetof(HostSimulator::Record, check) == 1048, "settings arrays where the editor keeps them");
static_assert(sizeof(HostSimulator::Record) == 1220, "the editor's record size");
#endif

HostSimulator::HostSimulator(GetFilterTableFunc entry) {
    enrol();
    load(entry);
}

// host_thread_ is the constructing thread; strict services fault when called from any other.
HostSimulator::HostSimulator(GetFilterTableFunc entry, Strict strict)
    : strict_(true), strictness_(strict), host_thread_(std::this_thread::get_id()) {
    enrol();
    load(entry);
}

// Must run before load or adopt. It canary-fills the entire record, including FILTER, then sets
// self and the unused setting slots, and registers this host so that services can find it.
void HostSimulator::enrol() {
    record_.reset(new Record);
    memset(record_.get(), CANARY, sizeof(Record));
    record_->self = this;
    for (int i = 0; i < 32; ++i)
        record_->track[i] = record_->check[i] = CANARY_VALUE;
    Hosts &registry = hosts();
    std::lock_guard<std::mutex> hold(registry.lock);
    registry.all.push_back(this);
}

void HostSimulator::load(GetFilterTableFunc entry) {
    if (!entry) {
        error_ = "no GetFilterTable function";
        fault(error_);
        return;
    }
    // Through call(), so the entry call counts in calls_ and may be skewed like the callbacks.
    FILTER_DLL *first = (FILTER_DLL *)call(SkewedCall::ENTRY, (void *)entry, nullptr, 0);
    if (strict_ && first) {
        // Strict hosts call GetFilterTable a second time and require the same descriptor pointer
        // back.
        FILTER_DLL *second = (FILTER_DLL *)call(SkewedCall::ENTRY, (void *)entry, nullptr, 0);
        if (first != second)
            fault("GetFilterTable returned a different record on the second call");
    }
    adopt(first);
}

// Never strict: entry() is called directly, and a failed load leaves loaded_ false with error_
// set.
HostSimulator::HostSimulator(const std::string &library_path) {
    enrol();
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

// func_exit runs before the library is unloaded, because the callback's code lives in it.
// Deregistration comes last.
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
    Hosts &registry = hosts();
    std::lock_guard<std::mutex> hold(registry.lock);
    registry.all.erase(std::remove(registry.all.begin(), registry.all.end(), this), registry.all.end());
}

void HostSimulator::adopt(FILTER_DLL *descriptor) {
    if (!descriptor) {
        error_ = "GetFilterTable returned no descriptor";
        fault(error_);
        return;
    }
    // The host arrays hold 32 entries each; larger or negative counts are refused, leaving loaded_
    // false.
    if (descriptor->track_n < 0 || descriptor->track_n > 32 || descriptor->check_n < 0 ||
        descriptor->check_n > 32) {
        error_ = "descriptor has more than 32 sliders or check boxes";
        fault(error_);
        return;
    }
    descriptor_ = descriptor;
    // A byte copy of the plug-in's descriptor, which check_record compares against after every
    // callback.
    descriptor_snapshot_.assign((const unsigned char *)descriptor,
                                (const unsigned char *)descriptor + sizeof(FILTER_DLL));
    // The editor copies the plug-in's record into its own and fills in the host slots.
    Record &r = *record_;
    r.filter = *descriptor;
    r.filter.flag |= FILTER_FLAG_ACTIVE_BIT;
    // A slot takes the plug-in's default, or 0 when it gives no default array. Slots from track_n
    // upward keep their canary.
    for (int i = 0; i < descriptor->track_n; ++i)
        r.track[i] = descriptor->track_default ? descriptor->track_default[i] : 0;
    for (int i = 0; i < descriptor->check_n; ++i)
        r.check[i] = descriptor->check_default ? descriptor->check_default[i] : 0;
    // The host's record points at the host's own arrays, not at the descriptor's, so setting
    // changes never touch the plug-in's memory.
    r.filter.track = r.track;
    r.filter.check = r.check;
    exfunc_.set_ycp_filtering_cache_size = service_set_cache_size;
    exfunc_.get_ycp_filtering_cache_ex = service_get_frame;
    r.filter.exfunc = &exfunc_;
    r.filter.hwnd = (void *)record_.get();  // some window handle; never used by the plug-in
    // Taken after every host slot is filled, so check_record compares the whole FILTER against its
    // final state.
    filter_snapshot_ = r.filter;
    loaded_ = true;
}

FILTER *HostSimulator::filter() { return &record_->filter; }
int HostSimulator::track(int i) const { return record_->track[i]; }
int HostSimulator::check(int i) const { return record_->check[i]; }

// Lenient hosts record nothing; strict ones keep at most 50 entries.
void HostSimulator::fault(const std::string &what) {
    if (strict_ && faults_.size() < 50)
        faults_.push_back(what);
}

intptr_t HostSimulator::call(SkewedCall kind, void *fn, const intptr_t *args, int argc) {
    ++calls_;
    // The offset cycles 4, 8, 12, 0 as calls_ goes 1, 2, 3, 4. Without skew_stack it passes -1.
    return skewed_call(kind, fn, args, argc, strictness_.skew_stack ? (int)(calls_ % 4) * 4 : -1);
}

void HostSimulator::check_record(const char *when) {
    if (!strict_)
        return;
    if (memcmp(&record_->filter, &filter_snapshot_, sizeof(FILTER)) != 0)
        fault(std::string("the plug-in wrote into the host's FILTER record during ") + when);
    const Record &r = *record_;
    bool intact = std::all_of(r.host_private, r.host_private + HOST_GAP, [](unsigned char c) { return c == CANARY; }) &&
                  std::all_of(r.tail, r.tail + HOST_TAIL, [](unsigned char c) { return c == CANARY; });
    // Only slots past the plug-in's counts must still hold CANARY_VALUE; the used ones hold live
    // settings.
    for (int i = descriptor_->track_n; i < 32; ++i)
        intact = intact && r.track[i] == CANARY_VALUE;
    for (int i = descriptor_->check_n; i < 32; ++i)
        intact = intact && r.check[i] == CANARY_VALUE;
    if (!intact || r.self != this)
        fault(std::string("the plug-in wrote into host-private storage during ") + when);
    if (memcmp(descriptor_, descriptor_snapshot_.data(), descriptor_snapshot_.size()) != 0)
        fault(std::string("the descriptor changed during ") + when);
}

BOOL HostSimulator::init() {
    if (!loaded_)
        return FALSE;
    // Set before func_init runs, and even when there is none, so the destructor will still call
    // exit().
    initialised_ = true;
    if (!record_->filter.func_init)
        return TRUE;
    intptr_t args[1] = {(intptr_t)&record_->filter};
    BOOL result = (BOOL)call(SkewedCall::INIT, (void *)record_->filter.func_init, args, 1);
    if (result != TRUE)
        fault("func_init did not return TRUE (1)");
    check_record("func_init");
    return result;
}

BOOL HostSimulator::exit() {
    if (!loaded_)
        return FALSE;
    // Cleared first, so a destructor after an explicit exit() does not call func_exit again.
    initialised_ = false;
    if (!record_->filter.func_exit)
        return TRUE;
    intptr_t args[1] = {(intptr_t)&record_->filter};
    BOOL result = (BOOL)call(SkewedCall::EXIT, (void *)record_->filter.func_exit, args, 1);
    if (result != TRUE)
        fault("func_exit did not return TRUE (1)");
    check_record("func_exit");
    return result;
}

BOOL HostSimulator::update(int status) {
    if (!loaded_)
        return FALSE;
    if (!record_->filter.func_update)
        return TRUE;
    intptr_t args[2] = {(intptr_t)&record_->filter, (intptr_t)status};
    BOOL result = (BOOL)call(SkewedCall::UPDATE, (void *)record_->filter.func_update, args, 2);
    if (result != TRUE)
        fault("func_update did not return TRUE (1)");
    check_record("func_update");
    return result;
}

// The status passed is the base plus the slot index, e.g. FILTER_UPDATE_STATUS_TRACK + 3 for
// slider 3.
void HostSimulator::set_track(int i, int value, bool notify) {
    record_->track[i] = value;
    if (notify)
        update(FILTER_UPDATE_STATUS_TRACK + i);
}

void HostSimulator::set_check(int i, int value, bool notify) {
    record_->check[i] = value;
    if (notify)
        update(FILTER_UPDATE_STATUS_CHECK + i);
}

// If track[0] is 5, change_track(0, 5) neither stores nor calls func_update.
void HostSimulator::change_track(int i, int value) {
    if (record_->track[i] != value)
        set_track(i, value);
}

void HostSimulator::change_check(int i, int value) {
    if (record_->check[i] != value)
        set_check(i, value);
}

BOOL HostSimulator::process(int n, Image *output) {
    if (!loaded_ || !source_ || !record_->filter.func_proc) {
        fault("process() without a plug-in or a clip");
        return FALSE;
    }
    const Image *input = source_->frame(n);
    if (!input) {
        fault("process() of frame " + std::to_string(n) + ", which the clip lacks");
        return FALSE;
    }
    if (strict_)
        return process_strictly(n, *input, output);
    // Edit and scratch images hold exactly h * max_w pixels. With share_input_, the edit image is
    // the source frame itself.
    size_t pixels = (size_t)input->h * (size_t)input->max_w;
    if (!share_input_)
        edit_.assign(input->pixels.begin(), input->pixels.begin() + pixels);
    // Reallocated and zeroed unless keep_scratch is set and the size is unchanged.
    if (!keep_scratch_ || temp_.size() != pixels)
        temp_.assign(pixels, PIXEL_YC{0, 0, 0});

    // Reset every frame, so no field from the previous frame reaches func_proc.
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

    BOOL result = record_->filter.func_proc(&record_->filter, &info_);
    if (result && output) {
        // An output of the right geometry is reused: a fresh picture per frame costs a
        // round of page faults at every frame of a long clip.
        if (output->w != input->w || output->h != input->h || output->max_w != input->max_w ||
            output->pixels.size() != pixels)
            *output = Image(input->w, input->h, input->max_w);
        // Copies from whatever ycp_edit now points at: after the plug-in exchanges the images,
        // that is the scratch image.
        memcpy(output->pixels.data(), info_.ycp_edit, pixels * sizeof(PIXEL_YC));
    }
    return result;
}

// Reuses a buffer only at the same pixel count; otherwise it allocates a new END-guarded one and
// frees the old one.
void HostSimulator::ensure(Buffer &buffer, size_t pixels) {
    if (buffer.memory && buffer.pixels == pixels)
        return;
    buffer.memory.reset(new GuardedBuffer(pixels * sizeof(PIXEL_YC), GuardAt::END));
    buffer.pixels = pixels;
}

BOOL HostSimulator::process_strictly(int n, const Image &input, Image *output) {
    const size_t pixels = input.pixels.size();
    // Keyed by source, so alternating between clips keeps each clip's guarded allocations.
    ClipBuffers &buffers = buffers_[source_];
    ensure(buffers.edit, pixels);
    ensure(buffers.temp, pixels);
    PIXEL_YC *edit = buffers.edit.data(), *temp = buffers.temp.data();
    memcpy(edit, input.pixels.data(), pixels * sizeof(PIXEL_YC));
    // The scratch image holds whatever the editor last left there: never zeros to rely on.
    for (size_t i = 0; i < pixels; ++i)
        temp[i] = PIXEL_YC{0x2A2A, -0x2A2B, 0x2A2C};

    FILTER_PROC_INFO &info = info_;
    memset(&info, 0, sizeof info);
    info.ycp_edit = edit;
    info.ycp_temp = temp;
    info.w = input.w;
    info.h = input.h;
    info.max_w = input.max_w;
    info.max_h = input.h;
    info.frame = n;
    info.frame_n = source_->frame_count();
    info.org_w = input.w;
    info.org_h = input.h;
    info.editp = (void *)this;
    info.yc_size = (int)sizeof(PIXEL_YC);
    info.line_size = input.max_w * (int)sizeof(PIXEL_YC);
    // The info as handed over, kept to check what func_proc changed.
    const FILTER_PROC_INFO before = info;

    // Per-call state that the services read and fill: frames served, whether the cache size was
    // set, and the running hash of service calls.
    served_.clear();
    cache_set_this_call_ = false;
    call_log_ = Hash();
    proc_max_w_ = input.max_w;
    proc_h_ = input.h;
    // Brackets the call, so services can fault when called outside func_proc.
    in_proc_ = true;
    intptr_t args[2] = {(intptr_t)&record_->filter, (intptr_t)&info};
    BOOL result = (BOOL)call(SkewedCall::PROC, (void *)record_->filter.func_proc, args, 2);
    in_proc_ = false;

    const std::string where = " (frame " + std::to_string(n) + ")";
    // BOOL must be exactly 0 or 1; any other non-zero value still counts as success below.
    if (result != TRUE && result != FALSE)
        fault("func_proc returned " + std::to_string(result) + ", not 0 or 1" + where);
    // On success the only permitted change is the exchange of ycp_edit and ycp_temp; on failure
    // the info must be untouched.
    FILTER_PROC_INFO expected = before;
    if (result) {
        expected.ycp_edit = before.ycp_temp;
        expected.ycp_temp = before.ycp_edit;
    }
    if (!same_info(info, expected))
        fault(std::string(result ? "after success the images are not exchanged, or " : "after failure ") +
              "FILTER_PROC_INFO was changed" + where);
    // The edit copy must still equal the input in every pixel, padding included: the output
    // belongs in the scratch image.
    if (memcmp(edit, input.pixels.data(), pixels * sizeof(PIXEL_YC)) != 0)
        fault("the input image was written" + where);
    // Every guarded cache copy handed out during this call must still match its source frame.
    for (int m : served_) {
        const Image &frame = *source_->frame(m);
        if (memcmp(buffers.cache[m].data(), frame.pixels.data(), frame.pixels.size() * sizeof(PIXEL_YC)) != 0)
            fault("the cached image of frame " + std::to_string(m) + " was written" + where);
    }
    check_record("func_proc");

    // Order: result, service-call hash, then the picture (only for a successful exchange). Equal
    // hashes thus mean the same calls and the same picture.
    Hash hash;
    hash.number(result);
    hash.number((int64_t)call_log_.value);
    if (result == TRUE && info.ycp_edit == temp) {
        hash.number((int64_t)picture_hash(temp, input.w, input.h, input.max_w));
        if (output) {
            *output = Image(input.w, input.h, input.max_w);
            memcpy(output->pixels.data(), temp, pixels * sizeof(PIXEL_YC));
        }
    }
    last_hash_ = hash.value;
    return result;
}

// Includes fetches that returned no image; their b is 0.
std::vector<int> HostSimulator::fetched_frames() const {
    std::vector<int> frames;
    for (const ServiceCall &call : log_)
        if (call.kind == ServiceCall::GET_FRAME)
            frames.push_back(call.a);
    return frames;
}

// Matches fp against each live host's record under the registry lock. A miss faults every
// registered host and returns null, so the service fails.
HostSimulator *HostSimulator::owner_of(void *fp) {
    Hosts &registry = hosts();
    std::lock_guard<std::mutex> hold(registry.lock);
    for (HostSimulator *host : registry.all)
        if ((void *)&host->record_->filter == fp)
            return host;
    // Something else than a host's record (the plug-in's own descriptor, say) cannot be
    // answered; every strict host learns of it.
    for (HostSimulator *host : registry.all)
        host->fault("a service was called with an fp that is not the host's record");
    return nullptr;
}

// Logged before any checks. Strict hosts hash a 1 followed by the five arguments, then require
// (max_w, h, 3, 0) for the current frame.
BOOL VANTREL_CDECL HostSimulator::service_set_cache_size(void *fp, int w, int h, int d, int flag) {
    HostSimulator *self = owner_of(fp);
    if (!self)
        return FALSE;
    if (self->keep_log_)
        self->log_.push_back(ServiceCall{ServiceCall::SET_CACHE_SIZE, w, h, d, flag});
    if (self->strict_) {
        if (std::this_thread::get_id() != self->host_thread_)
            self->fault("set_ycp_filtering_cache_size called from another thread");
        if (!self->in_proc_)
            self->fault("set_ycp_filtering_cache_size called outside func_proc");
        for (int v : {1, w, h, d, flag})
            self->call_log_.number(v);
        if (w != self->proc_max_w_ || h != self->proc_h_ || d != 3 || flag != 0)
            self->fault("set_ycp_filtering_cache_size(" + std::to_string(w) + ", " + std::to_string(h) + ", " +
                        std::to_string(d) + ", " + std::to_string(flag) + ") where (max_w, h, 3, 0) was due");
    }
    // On failure cache_w_ is left as it was. On success the size gates get_frame's answers, and
    // cache_set_this_call_ satisfies the strict order check.
    if (self->fail_cache_size_ || flag != 0 || w <= 0 || h <= 0 || d <= 0)
        return FALSE;
    self->cache_w_ = w;
    self->cache_h_ = h;
    self->cache_set_this_call_ = true;
    return TRUE;
}

PIXEL_YC *VANTREL_CDECL HostSimulator::service_get_frame(void *fp, void *editp, int n, int *w,
                                                         int *h) {
    HostSimulator *self = owner_of(fp);
    if (!self)
        return nullptr;
    if (self->strict_) {
        if (std::this_thread::get_id() != self->host_thread_)
            self->fault("get_ycp_filtering_cache_ex called from another thread");
        if (!self->in_proc_)
            self->fault("get_ycp_filtering_cache_ex called outside func_proc");
        if (editp != (void *)self)
            self->fault("get_ycp_filtering_cache_ex called with another edit handle");
        if (!self->cache_set_this_call_)
            self->fault("get_ycp_filtering_cache_ex called before the cache size was set");
        // A 2, the frame number and then 1 or 0 for success, so a missing frame changes the hash.
        self->call_log_.number(2);
        self->call_log_.number(n);
    }
    const Image *image = nullptr;
    int wanted = n;
    // Injected failures are checked by the requested n, before any clamping.
    bool failing = std::find(self->failing_frames_.begin(), self->failing_frames_.end(), n) !=
                   self->failing_frames_.end();
    // The editor's cache exists only once its size was set, and hands back its own edit handle.
    if (!failing && self->source_ && editp == self && self->cache_w_ > 0) {
        // With 10 frames, n = -3 becomes 0 and n = 12 becomes 9.
        if (self->clamp_out_of_range_ && self->source_->frame_count() > 0)
            wanted = std::min(std::max(n, 0), self->source_->frame_count() - 1);
        image = self->source_->frame(wanted);
        if (image && (image->max_w != self->cache_w_ || image->h != self->cache_h_))
            image = nullptr;  // the cache holds frames of the requested size only
    }
    if (self->keep_log_)
        self->log_.push_back(ServiceCall{ServiceCall::GET_FRAME, n, image ? 1 : 0, 0, 0});
    if (self->strict_)
        self->call_log_.number(image ? 1 : 0);
    if (!image)
        return nullptr;
    if (w)
        *w = image->w;
    if (h)
        *h = image->h;
    // Lenient hosts hand out the source's own pixels.
    if (!self->strict_)
        return const_cast<PIXEL_YC *>(image->pixels.data());
    // A copy of its own at the end of a guarded page, as the editor's cache is its own memory.
    ClipBuffers &buffers = self->buffers_[self->source_];
    // Sized to the clip's frame count; image is non-null here, so wanted lies in 0..frame_count-1.
    if ((int)buffers.cache.size() < self->source_->frame_count())
        buffers.cache.resize((size_t)self->source_->frame_count());
    // The slot is keyed by the frame actually served, the clamped number, and not by n.
    const int index = wanted;
    Buffer &buffer = buffers.cache[(size_t)index];
    ensure(buffer, image->pixels.size());
    memcpy(buffer.data(), image->pixels.data(), image->pixels.size() * sizeof(PIXEL_YC));
    // Recorded so process_strictly can check this copy after func_proc returns.
    self->served_.push_back(index);
    return buffer.data();
}

}  // namespace hostsim

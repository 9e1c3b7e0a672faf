/*
 * Plays the editor's part for a filter plug-in. EditorHost fetches the descriptor through
 * GetFilterTable and copies it into a record laid out like the editor's own. It then calls
 * func_init, func_update, func_proc and func_exit through skewed_call. After each call it checks
 * that the plug-in left the host's storage, its own descriptor and the images alone, and records
 * each breach as a fault. During func_proc it answers the two exfunc services from the clip given
 * to set_clip. process condenses the result, the service calls and the output picture into one
 * hash.
 */
#include "editor_host.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "skewed_call.h"

namespace wintest {

// Each byte is xored into the value, and the value is then multiplied by 0x100000001b3 with 64-bit
// wraparound, so both the bytes and their order change the result.
void Hash::bytes(const void *data, size_t count) {
    const unsigned char *p = (const unsigned char *)data;
    for (size_t i = 0; i < count; ++i) {
        value ^= p[i];
        value *= 0x100000001b3ull;
    }
}

// Only the visible w by h area counts: rows lie max_w pixels apart, so padding past w never enters
// the hash. Each pixel adds y, cb and cr as three 16-bit values.
uint64_t picture_hash(const PIXEL_YC *pixels, int w, int h, int max_w) {
    Hash hash;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const PIXEL_YC &p = pixels[(size_t)y * max_w + x];
            const int16_t v[3] = {p.y, p.cb, p.cr};
            hash.bytes(v, sizeof v);  // component by component: padding-free on every ABI
        }
    return hash.value;
}

namespace {

// Fill for host-owned bytes; any other value found there later means the plug-in wrote into them.
const unsigned char CANARY = 0xC5;
// Value kept in slider and check slots beyond the descriptor's counts.
const int CANARY_VALUE = 0x5EC0DE;
const int FILTER_FLAG_ACTIVE_BIT = 0x1;

// Gap between the FILTER part and the settings arrays: on i686 it puts the arrays at +920
// and +1048 in a 1220-byte record, where the editor keeps them.
const size_t HOST_GAP = 920 - 140;
// The space after the owner pointer up to 1220 bytes: the check array ends at 1048 + 128 = 1176,
// and the pointer takes 4 bytes on i686.
const size_t HOST_TAIL = 1220 - 1176 - 4;

// Field by field: on 64-bit builds the record has padding that a copy need not keep.
bool same_info(const FILTER_PROC_INFO &a, const FILTER_PROC_INFO &b) {
    bool same = a.flag == b.flag && a.ycp_edit == b.ycp_edit && a.ycp_temp == b.ycp_temp && a.w == b.w &&
                a.h == b.h && a.max_w == b.max_w && a.max_h == b.max_h && a.frame == b.frame &&
                a.frame_n == b.frame_n && a.org_w == b.org_w && a.org_h == b.org_h && a.audiop == b.audiop &&
                a.audio_n == b.audio_n && a.audio_ch == b.audio_ch && a.pixelp == b.pixelp &&
                a.editp == b.editp && a.yc_size == b.yc_size && a.line_size == b.line_size;
    for (int i = 0; i < 8; ++i)
        same = same && a.reserve[i] == b.reserve[i];
    return same;
}

// Every EditorHost alive: the constructor adds itself and the destructor removes itself. The
// static services get only fp, and look up their host here.
std::vector<EditorHost *> &live_hosts() {
    static std::vector<EditorHost *> hosts;
    return hosts;
}

}  // namespace

// The host's copy of the filter record, followed by canary bytes, the 32 slider and check-box
// values the plug-in reads through filter.track and filter.check, a pointer back to the owner, and
// canary tail bytes.
struct EditorHost::Record {
    FILTER filter;
    unsigned char host_private[HOST_GAP];
    int track[32];
    int check[32];
    EditorHost *owner;
    unsigned char tail[HOST_TAIL];
};

#if defined(__i386__)
static_assert(offsetof(EditorHost::Record, track) == 920, "settings arrays where the editor keeps them");
static_assert(offsetof(EditorHost::Record, check) == 1048, "settings arrays where the editor keeps them");
static_assert(sizeof(EditorHost::Record) == 1220, "the editor's record size");
#endif

// Canary-fills the whole record before anything else, so later writes can be told apart. On a
// missing entry, a missing record, or more than 32 of either kind of setting, it faults and
// returns without setting descriptor_.
EditorHost::EditorHost(GetFilterTableFunc entry, bool skew_stack)
    : record_(new Record), skew_stack_(skew_stack), host_thread_(std::this_thread::get_id()) {
    memset(record_.get(), CANARY, sizeof(Record));
    record_->owner = this;
    for (int i = 0; i < 32; ++i)
        record_->track[i] = record_->check[i] = CANARY_VALUE;
    live_hosts().push_back(this);
    if (!entry) {
        fault("no GetFilterTable");
        return;
    }
    FILTER_DLL *first = (FILTER_DLL *)call(SkewedCall::ENTRY, (void *)entry, nullptr, 0);
    // A second call must return the same record; a different one is a fault, but setup goes on
    // with the first.
    FILTER_DLL *second = (FILTER_DLL *)call(SkewedCall::ENTRY, (void *)entry, nullptr, 0);
    if (!first) {
        fault("GetFilterTable returned no descriptor");
        return;
    }
    if (first != second)
        fault("GetFilterTable returned a different record on the second call");
    // More than 32 of either would run past the 32-slot arrays below.
    if (first->track_n < 0 || first->track_n > 32 || first->check_n < 0 || first->check_n > 32) {
        fault("more than 32 sliders or check boxes");
        return;
    }
    descriptor_ = first;
    // Byte copy of the plug-in's own descriptor; check_record compares against it after every
    // call.
    descriptor_snapshot_.assign((const unsigned char *)first, (const unsigned char *)first + sizeof(FILTER_DLL));

    // The editor copies the plug-in's record into its own and fills in its slots.
    record_->filter = *first;
    record_->filter.flag |= FILTER_FLAG_ACTIVE_BIT;
    for (int i = 0; i < first->track_n; ++i)
        record_->track[i] = first->track_default ? first->track_default[i] : 0;
    for (int i = 0; i < first->check_n; ++i)
        record_->check[i] = first->check_default ? first->check_default[i] : 0;
    record_->filter.track = record_->track;
    record_->filter.check = record_->check;
    exfunc_.set_ycp_filtering_cache_size = service_set_cache_size;
    exfunc_.get_ycp_filtering_cache_ex = service_get_frame;
    record_->filter.exfunc = &exfunc_;
    record_->filter.hwnd = (void *)record_.get();  // some window handle; never used by the plug-in
    // Taken after every slot is filled; check_record compares the whole FILTER byte for byte with
    // it.
    record_filter_snapshot_ = record_->filter;
}

// A host still initialised calls func_exit before it leaves live_hosts.
EditorHost::~EditorHost() {
    if (initialised_)
        exit();
    auto &hosts = live_hosts();
    hosts.erase(std::remove(hosts.begin(), hosts.end(), this), hosts.end());
}

// Keeps at most 50 messages, so a fault repeated on every frame stays bounded.
void EditorHost::fault(const std::string &what) {
    if (faults_.size() < 50)
        faults_.push_back(what);
}

// With skew_stack the offset passed cycles 4, 8, 12, 0 as calls_ becomes 1, 2, 3, 4; without it,
// -1 is passed.
intptr_t EditorHost::call(SkewedCall kind, void *fn, const intptr_t *args, int argc) {
    ++calls_;
    return skewed_call(kind, fn, args, argc, skew_stack_ ? (int)(calls_ % 4) * 4 : -1);
}

void EditorHost::check_record(const char *when) {
    if (memcmp(&record_->filter, &record_filter_snapshot_, sizeof(FILTER)) != 0)
        fault(std::string("the plug-in wrote into the host's FILTER record during ") + when);
    bool intact = std::all_of(record_->host_private, record_->host_private + HOST_GAP,
                              [](unsigned char c) { return c == CANARY; }) &&
                  std::all_of(record_->tail, record_->tail + HOST_TAIL, [](unsigned char c) { return c == CANARY; });
    // Slots in use may change through set_track and set_check; only slots past the counts must
    // still hold CANARY_VALUE.
    for (int i = descriptor_->track_n; i < 32; ++i)
        intact = intact && record_->track[i] == CANARY_VALUE;
    for (int i = descriptor_->check_n; i < 32; ++i)
        intact = intact && record_->check[i] == CANARY_VALUE;
    if (!intact || record_->owner != this)
        fault(std::string("the plug-in wrote into host-private storage during ") + when);
    if (memcmp(descriptor_, descriptor_snapshot_.data(), descriptor_snapshot_.size()) != 0)
        fault(std::string("the descriptor changed during ") + when);
}

BOOL EditorHost::init() {
    if (!loaded() || !record_->filter.func_init)
        return FALSE;
    // Set before the call, so the destructor still calls func_exit when func_init fails.
    initialised_ = true;
    intptr_t args[1] = {(intptr_t)&record_->filter};
    BOOL result = (BOOL)call(SkewedCall::INIT, (void *)record_->filter.func_init, args, 1);
    if (result != TRUE)
        fault("func_init did not return TRUE (1)");
    check_record("func_init");
    return result;
}

BOOL EditorHost::exit() {
    if (!loaded() || !record_->filter.func_exit)
        return FALSE;
    initialised_ = false;
    intptr_t args[1] = {(intptr_t)&record_->filter};
    BOOL result = (BOOL)call(SkewedCall::EXIT, (void *)record_->filter.func_exit, args, 1);
    if (result != TRUE)
        fault("func_exit did not return TRUE (1)");
    check_record("func_exit");
    return result;
}

BOOL EditorHost::update(int status) {
    if (!loaded() || !record_->filter.func_update)
        return FALSE;
    intptr_t args[2] = {(intptr_t)&record_->filter, (intptr_t)status};
    BOOL result = (BOOL)call(SkewedCall::UPDATE, (void *)record_->filter.func_update, args, 2);
    if (result != TRUE)
        fault("func_update did not return TRUE (1)");
    check_record("func_update");
    return result;
}

int EditorHost::track(int i) const { return record_->track[i]; }
int EditorHost::check(int i) const { return record_->check[i]; }

void EditorHost::set_track(int i, int value) {
    // Setting the same value again makes no update call. Otherwise the status is the base plus the
    // slot index: slot 2 gives FILTER_UPDATE_STATUS_TRACK + 2.
    if (record_->track[i] == value)
        return;
    record_->track[i] = value;
    update(FILTER_UPDATE_STATUS_TRACK + i);
}

void EditorHost::set_check(int i, int value) {
    if (record_->check[i] == value)
        return;
    record_->check[i] = value;
    update(FILTER_UPDATE_STATUS_CHECK + i);
}

// Each clip keeps its own buffers, with one cache slot per frame, across later set_clip calls.
// After set_clip(nullptr), process faults and returns.
void EditorHost::set_clip(const Clip *clip) {
    clip_ = clip;
    if (clip)
        buffers_[clip].cache.resize(clip->size());
}

// Reuses the buffer while the pixel count matches. Otherwise a new GuardedBuffer with its guard at
// the end replaces the old one.
void EditorHost::ensure(Buffer &buffer, size_t pixels) {
    if (buffer.memory && buffer.pixels == pixels)
        return;
    buffer.memory.reset(new testsupport::GuardedBuffer(pixels * sizeof(PIXEL_YC), testsupport::GuardAt::END));
    buffer.pixels = pixels;
}

EditorHost *EditorHost::owner_of(void *fp) {
    for (EditorHost *host : live_hosts())
        if ((void *)&host->record_->filter == fp)
            return host;
    // A service called with something else than the host's record (the plug-in's own
    // descriptor, say) cannot be answered; every live host learns of it.
    for (EditorHost *host : live_hosts())
        host->fault("a service was called with an fp that is not the host's record");
    return nullptr;
}

// Logs tag 1 and the four arguments, and faults unless they are (max_w, h, 3, 0) for the frame in
// process. It still accepts any positive size with flag 0, and frames are later served only when
// they match the size actually asked for.
BOOL VANTREL_CDECL EditorHost::service_set_cache_size(void *fp, int w, int h, int d, int flag) {
    EditorHost *self = owner_of(fp);
    if (!self)
        return FALSE;
    if (std::this_thread::get_id() != self->host_thread_)
        self->fault("set_ycp_filtering_cache_size called from another thread");
    if (!self->in_proc_)
        self->fault("set_ycp_filtering_cache_size called outside func_proc");
    self->call_log_.number(1);
    self->call_log_.number(w);
    self->call_log_.number(h);
    self->call_log_.number(d);
    self->call_log_.number(flag);
    if (w != self->proc_max_w_ || h != self->proc_h_ || d != 3 || flag != 0)
        self->fault("set_ycp_filtering_cache_size(" + std::to_string(w) + ", " + std::to_string(h) + ", " +
                    std::to_string(d) + ", " + std::to_string(flag) + ") where (max_w, h, 3, 0) was due");
    if (flag != 0 || w <= 0 || h <= 0 || d <= 0)
        return FALSE;
    self->cache_w_ = w;
    self->cache_h_ = h;
    self->cache_set_this_call_ = true;
    return TRUE;
}

// Each request logs tag 2 and n, then 1 if served or 0 if refused. A served frame is copied afresh
// into its own guarded cache buffer, and n is noted in served_ so process can check the copy
// afterwards.
PIXEL_YC *VANTREL_CDECL EditorHost::service_get_frame(void *fp, void *editp, int n, int *w, int *h) {
    EditorHost *self = owner_of(fp);
    if (!self)
        return nullptr;
    if (std::this_thread::get_id() != self->host_thread_)
        self->fault("get_ycp_filtering_cache_ex called from another thread");
    if (!self->in_proc_)
        self->fault("get_ycp_filtering_cache_ex called outside func_proc");
    if (editp != (void *)self)
        self->fault("get_ycp_filtering_cache_ex called with another edit handle");
    if (!self->cache_set_this_call_)
        self->fault("get_ycp_filtering_cache_ex called before the cache size was set");
    self->call_log_.number(2);
    self->call_log_.number(n);
    const Clip *clip = self->clip_;
    // Frames outside the clip do not exist: the editor's cache has nothing to hand back.
    if (!clip || n < 0 || n >= (int)clip->size()) {
        self->call_log_.number(0);
        return nullptr;
    }
    const Frame &frame = (*clip)[n];
    // A frame whose max_w or h differs from the size set in this call is refused.
    if (frame.max_w != self->cache_w_ || frame.h != self->cache_h_) {
        self->call_log_.number(0);
        return nullptr;
    }
    Buffer &buffer = self->buffers_[clip].cache[n];
    self->ensure(buffer, frame.pixels.size());
    memcpy(buffer.data(), frame.pixels.data(), frame.pixels.size() * sizeof(PIXEL_YC));
    self->served_.push_back(n);
    if (w)
        *w = frame.w;
    if (h)
        *h = frame.h;
    self->call_log_.number(1);
    return buffer.data();
}

EditorHost::Outcome EditorHost::process(int n) {
    Outcome outcome;
    // Faults and returns a default Outcome without calling the plug-in.
    if (!loaded() || !clip_ || n < 0 || n >= (int)clip_->size() || !record_->filter.func_proc) {
        fault("process() without a plug-in, a clip or frame " + std::to_string(n));
        return outcome;
    }
    const Frame &input = (*clip_)[n];
    const size_t pixels = input.pixels.size();
    ClipBuffers &buffers = buffers_[clip_];
    Buffer &edit_ = buffers.edit;
    Buffer &temp_ = buffers.temp;
    ensure(edit_, pixels);
    ensure(temp_, pixels);
    memcpy(edit_.data(), input.pixels.data(), pixels * sizeof(PIXEL_YC));
    // temp_ is refilled with a fixed pattern on every call, so what the call returns never depends
    // on what an earlier call left there.
    for (size_t i = 0; i < pixels; ++i)
        temp_.data()[i] = PIXEL_YC{0x2A2A, -0x2A2B, 0x2A2C};

    FILTER_PROC_INFO info;
    memset(&info, 0, sizeof info);
    info.ycp_edit = edit_.data();
    info.ycp_temp = temp_.data();
    info.w = input.w;
    info.h = input.h;
    info.max_w = input.max_w;
    info.max_h = input.h;
    info.frame = n;
    info.frame_n = (int)clip_->size();
    info.org_w = input.w;
    info.org_h = input.h;
    info.editp = (void *)this;
    info.yc_size = (int)sizeof(PIXEL_YC);
    info.line_size = input.max_w * (int)sizeof(PIXEL_YC);
    // After the call, the only change allowed is the exchange of ycp_edit and ycp_temp, and only
    // on success.
    const FILTER_PROC_INFO before = info;

    // Per-call state is reset before the call: services fault unless in_proc_ is set, and the
    // frame service faults unless the size was set in this same call.
    served_.clear();
    cache_set_this_call_ = false;
    call_log_ = Hash();
    proc_max_w_ = input.max_w;
    proc_h_ = input.h;
    in_proc_ = true;
    intptr_t args[2] = {(intptr_t)&record_->filter, (intptr_t)&info};
    BOOL result = (BOOL)call(SkewedCall::PROC, (void *)record_->filter.func_proc, args, 2);
    in_proc_ = false;

    const std::string where = " (frame " + std::to_string(n) + ")";
    // Any value other than TRUE or FALSE is a fault, yet a non-zero value still counts as success
    // below.
    if (result != TRUE && result != FALSE)
        fault("func_proc returned " + std::to_string(result) + ", not 0 or 1" + where);
    FILTER_PROC_INFO expected = before;
    if (result) {
        expected.ycp_edit = before.ycp_temp;
        expected.ycp_temp = before.ycp_edit;
    }
    if (!same_info(info, expected))
        fault(std::string(result ? "after success the images are not exchanged, or " : "after failure ") +
              "FILTER_PROC_INFO was changed" + where);
    // edit_ received the input whether or not the images were exchanged, so it must still hold the
    // input after the call.
    if (memcmp(edit_.data(), input.pixels.data(), pixels * sizeof(PIXEL_YC)) != 0)
        fault("the input image was written" + where);
    for (int m : served_) {
        const Frame &frame = (*clip_)[m];
        if (memcmp(buffers.cache[m].data(), frame.pixels.data(), frame.pixels.size() * sizeof(PIXEL_YC)) != 0)
            fault("the cached image of frame " + std::to_string(m) + " was written" + where);
    }
    check_record("func_proc");

    // The hash takes the result and the service-call log. Only when the call succeeded and left
    // the picture in temp_ does it also take that picture and replace output_.
    Hash hash;
    hash.number(result);
    hash.number((int64_t)call_log_.value);
    if (result == TRUE && info.ycp_edit == temp_.data()) {
        hash.number((int64_t)picture_hash(temp_.data(), input.w, input.h, input.max_w));
        output_ = Frame(input.w, input.h, input.max_w);
        memcpy(output_.pixels.data(), temp_.data(), pixels * sizeof(PIXEL_YC));
    }
    outcome.result = result;
    outcome.hash = hash.value;
    return outcome;
}

}  // namespace wintest

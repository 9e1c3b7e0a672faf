// A host that plays the editor as strictly as we can: it copies the plug-in's descriptor into
// a record laid out like the editor's own (settings arrays far behind the FILTER part), offers
// the two frame-cache services, and calls the callbacks with the stack only 4-byte aligned on
// i686, as an MSVC-built host may. Images and cached frames end at an inaccessible page, so a
// kernel that reads or writes past a picture faults at once. Every breach of the interface
// contract the host can see is recorded in faults().
//
// The same code runs natively (to write the expected results) and on Windows (to check the
// .auf), so both sides feed the plug-in identical calls.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/aviutl_filter.h"
#include "skewed_call.h"
#include "tests/support/guarded.h"

namespace wintest {

// A picture of h rows of w pixels, rows max_w pixels apart; the padding columns hold data
// too, as the editor's buffers do.
struct Frame {
    int w = 0;
    int h = 0;
    int max_w = 0;
    std::vector<PIXEL_YC> pixels;  // h * max_w

    Frame() = default;
    Frame(int width, int height, int stride)
        : w(width), h(height), max_w(stride), pixels((size_t)height * (size_t)stride) {}
    PIXEL_YC &at(int x, int y) { return pixels[(size_t)y * max_w + x]; }
    const PIXEL_YC &at(int x, int y) const { return pixels[(size_t)y * max_w + x]; }
};

typedef std::vector<Frame> Clip;

// FNV-1a, the hash of every comparison.
struct Hash {
    uint64_t value = 0xcbf29ce484222325ull;
    void bytes(const void *data, size_t count);
    void number(int64_t n) { bytes(&n, sizeof n); }
};

// Picture columns only: what lies beyond w is not part of the output.
uint64_t picture_hash(const PIXEL_YC *pixels, int w, int h, int max_w);

class EditorHost {
  public:
    // `entry` is the plug-in's GetFilterTable (from a loaded library or linked in). With
    // `skew_stack` (i686 only) every call into the plug-in is made with the stack pointer
    // at 4, 8, 12 or 0 modulo 16, in turn.
    EditorHost(GetFilterTableFunc entry, bool skew_stack);
    ~EditorHost();
    EditorHost(const EditorHost &) = delete;
    EditorHost &operator=(const EditorHost &) = delete;

    bool loaded() const { return descriptor_ != nullptr; }
    const FILTER_DLL *descriptor() const { return descriptor_; }

    BOOL init();
    BOOL exit();
    // Forgets the plug-in without calling func_exit (the destructor would call it).
    void abandon() { initialised_ = false; }
    BOOL update(int status);
    // As the editor does when the user moves a slider or ticks a box: store, then report
    // the change through func_update, only when the value changed.
    void set_track(int i, int value);
    void set_check(int i, int value);
    int track(int i) const;
    int check(int i) const;

    // The clip the frames come from (not owned). A new clip may have another geometry.
    void set_clip(const Clip *clip);

    // Runs func_proc on frame n of the clip. Returns func_proc's result; the hash covers the
    // result, the output picture and the service calls the plug-in made.
    struct Outcome {
        BOOL result = FALSE;
        uint64_t hash = 0;
    };
    Outcome process(int n);
    // The output picture of the last successful process() (the picture in ycp_edit).
    const Frame &output() const { return output_; }

    const std::vector<std::string> &faults() const { return faults_; }

    // The host's record: FILTER, host-private storage, the settings arrays (defined in
    // the source file).
    struct Record;

  private:
    struct Buffer {
        std::unique_ptr<testsupport::GuardedBuffer> memory;
        size_t pixels = 0;
        PIXEL_YC *data() const { return memory ? memory->as<PIXEL_YC>() : nullptr; }
    };

    static BOOL VANTREL_CDECL service_set_cache_size(void *fp, int w, int h, int d, int flag);
    static PIXEL_YC *VANTREL_CDECL service_get_frame(void *fp, void *editp, int n, int *w, int *h);
    static EditorHost *owner_of(void *fp);

    void fault(const std::string &what);
    void ensure(Buffer &buffer, size_t pixels);
    intptr_t call(SkewedCall kind, void *fn, const intptr_t *args, int argc);
    void check_record(const char *when);

    std::unique_ptr<Record> record_;
    FILTER record_filter_snapshot_{};
    FILTER_DLL *descriptor_ = nullptr;
    std::vector<unsigned char> descriptor_snapshot_;
    EXFUNC exfunc_{};
    bool skew_stack_ = false;
    unsigned calls_ = 0;
    std::thread::id host_thread_;
    bool initialised_ = false;

    // Images per clip, kept for the next visit: guarded allocations are slow to make.
    struct ClipBuffers {
        Buffer edit, temp;
        std::vector<Buffer> cache;  // one per frame of the clip, filled on request
    };
    const Clip *clip_ = nullptr;
    std::map<const Clip *, ClipBuffers> buffers_;
    std::vector<int> served_;    // frames served during the current call
    bool in_proc_ = false;
    int cache_w_ = 0, cache_h_ = 0;
    int proc_max_w_ = 0, proc_h_ = 0;
    bool cache_set_this_call_ = false;
    Hash call_log_;
    Frame output_;
    std::vector<std::string> faults_;
};

}  // namespace wintest

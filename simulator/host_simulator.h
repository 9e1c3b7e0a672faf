// The host simulator: plays the editor's part for tests, benchmarks, the command-line tool
// and the Windows test host, on Linux and Windows alike. It loads the plug-in through
// GetFilterTable (linked in, or from a shared library), copies the descriptor into a record
// laid out like the editor's own (settings arrays far behind the FILTER part), offers the two
// host services over a clip of input frames, and calls the callbacks in the editor's order:
// init once, proc per frame, update on a setting change, exit once.
//
// In strict mode it plays the editor as strictly as it can, for the tests that judge the
// plug-in against the interface contract: images and cached frames end at an inaccessible
// page, so a kernel that reads or writes past a picture faults at once; on i686 every call
// into the plug-in may be made with the stack only 4-byte aligned, as an MSVC-built host may;
// and every breach of the contract that the host can see is recorded in faults().
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "host/aviutl_filter.h"
#include "simulator/guarded_buffer.h"
#include "simulator/picture_hash.h"
#include "simulator/skewed_call.h"

namespace hostsim {

// A picture of h rows of w pixels, rows max_w pixels apart; the padding columns hold data
// too, as the editor's buffers do.
struct Image {
    int w = 0;
    int h = 0;
    int max_w = 0;
    std::vector<PIXEL_YC> pixels;  // exactly h * max_w pixels

    Image() = default;
    Image(int width, int height, int stride);
    PIXEL_YC &at(int x, int y) { return pixels[(size_t)y * max_w + x]; }
    const PIXEL_YC &at(int x, int y) const { return pixels[(size_t)y * max_w + x]; }
    // Equal within the picture (columns 0..w-1); padding columns are not compared.
    bool same_picture(const Image &other) const;
};

// Where the input frames come from. frame(n) returns frame n with the clip's geometry, or
// null when there is no such frame (n < 0, n past the end, or a failed read).
class FrameSource {
  public:
    virtual ~FrameSource() = default;
    virtual const Image *frame(int n) = 0;
    virtual int frame_count() const = 0;
};

// A clip held in memory.
class ClipSource : public FrameSource {
  public:
    explicit ClipSource(std::vector<Image> frames) : frames_(std::move(frames)) {}
    const Image *frame(int n) override;
    int frame_count() const override { return (int)frames_.size(); }
    std::vector<Image> &frames() { return frames_; }
    const std::vector<Image> &frames() const { return frames_; }

  private:
    std::vector<Image> frames_;
};

// One host service call, as the plug-in made it.
struct ServiceCall {
    enum Kind { SET_CACHE_SIZE, GET_FRAME } kind;
    int a;  // SET_CACHE_SIZE: w;  GET_FRAME: frame number
    int b;  // SET_CACHE_SIZE: h;  GET_FRAME: 1 when an image was returned, else 0
    int c;  // SET_CACHE_SIZE: d (frames to keep)
    int d;  // SET_CACHE_SIZE: flag
};

// What strict mode adds; see the top of this file.
struct Strict {
    // i686 Windows only: every call into the plug-in with the stack pointer at 4, 8, 12 or 0
    // modulo 16, in turn.
    bool skew_stack = false;
};

class HostSimulator {
  public:
    // Loads the plug-in from a function linked into the caller.
    explicit HostSimulator(GetFilterTableFunc entry);
    // The same, in strict mode.
    HostSimulator(GetFilterTableFunc entry, Strict strict);
    // Loads the plug-in from a shared library (dlopen / LoadLibrary). ok() tells whether it
    // worked; error() says why not.
    explicit HostSimulator(const std::string &library_path);
    ~HostSimulator();  // calls exit if init was called and exit was not
    HostSimulator(const HostSimulator &) = delete;
    HostSimulator &operator=(const HostSimulator &) = delete;

    bool ok() const { return loaded_; }
    const std::string &error() const { return error_; }

    // The plug-in's descriptor as GetFilterTable returned it, and the host's own copy.
    const FILTER_DLL *descriptor() const { return descriptor_; }
    FILTER *filter();

    // Callbacks in the editor's order.
    BOOL init();
    BOOL exit();
    // Forgets the plug-in without calling func_exit (the destructor would call it).
    void abandon() { initialised_ = false; }
    BOOL update(int status);

    // Settings; the setters store the value and report the change through func_update,
    // as the editor does when the user moves a slider or ticks a box.
    int track(int i) const;
    int check(int i) const;
    void set_track(int i, int value, bool notify = true);
    void set_check(int i, int value, bool notify = true);
    // As the editor does when the user moves a slider or ticks a box to another value: store,
    // then report the change, only when the value changed.
    void change_track(int i, int value);
    void change_check(int i, int value);

    // The clip the filter's input frames come from (not owned). A new clip may have another
    // geometry.
    void set_source(FrameSource *source) { source_ = source; }

    // Processes frame n: copies it into the edit image, calls func_proc, and on success
    // copies the picture the plug-in left in ycp_edit into `output` (when given). The
    // edit and scratch images have exactly h * max_w pixels each, no slack.
    BOOL process(int n, Image *output = nullptr);
    // Strict mode: the hash of the last process() call, over its result, the service calls
    // the plug-in made and the output picture; the calls and pictures of two hosts agree
    // exactly when their hashes do.
    uint64_t last_hash() const { return last_hash_; }
    // Strict mode: every breach of the interface contract seen so far.
    const std::vector<std::string> &faults() const { return faults_; }

    // Fault injection for tests.
    void fail_cache_size(bool fail) { fail_cache_size_ = fail; }
    // Frames for which the frame service returns no image, besides those the source lacks.
    void fail_frame(int n) { failing_frames_.push_back(n); }
    // Out-of-range frames: null (the default) or the nearest frame of the clip.
    void clamp_out_of_range(bool clamp) { clamp_out_of_range_ = clamp; }
    // The scratch image is cleared before every frame (the default), or keeps what the last
    // frame left in it (the editor promises nothing about it); keeping it saves a pass over a
    // picture per frame.
    void keep_scratch(bool keep) { keep_scratch_ = keep; }
    // The edit image is a private copy of the input frame (the default, as in the editor),
    // or the source's own frame, which the plug-in never writes: that saves a copy of a
    // picture per frame for callers that trust it to keep that promise.
    void share_input(bool share) { share_input_ = share; }

    // Service calls are logged only when a test asks: a log kept for every frame of a long
    // stream would grow without end.
    void keep_log(bool keep) { keep_log_ = keep; }
    // Every service call since the last clear_log() while the log was kept.
    const std::vector<ServiceCall> &log() const { return log_; }
    void clear_log() { log_.clear(); }
    // Frames fetched through get_ycp_filtering_cache_ex since the last clear_log().
    std::vector<int> fetched_frames() const;

    // The FILTER_PROC_INFO of the last process() call, after func_proc returned.
    const FILTER_PROC_INFO &last_info() const { return info_; }
    // The edit and scratch images as they were passed to the last func_proc call.
    const PIXEL_YC *edit_buffer() const { return edit_.data(); }
    const PIXEL_YC *temp_buffer() const { return temp_.data(); }

    // The host's run-time filter record (defined in the source file): FILTER first, so that
    // the fp the plug-in hands back to a service leads to the simulator.
    struct Record;

  private:
    struct Buffer {
        std::unique_ptr<GuardedBuffer> memory;
        size_t pixels = 0;
        PIXEL_YC *data() const { return memory ? memory->as<PIXEL_YC>() : nullptr; }
    };
    // Strict mode's images per clip, kept for the next visit: guarded allocations are slow
    // to make.
    struct ClipBuffers {
        Buffer edit, temp;
        std::vector<Buffer> cache;  // one per frame of the clip, filled on request
    };

    void enrol();
    void load(GetFilterTableFunc entry);
    void adopt(FILTER_DLL *descriptor);
    static HostSimulator *owner_of(void *fp);
    static BOOL VANTREL_CDECL service_set_cache_size(void *fp, int w, int h, int d, int flag);
    static PIXEL_YC *VANTREL_CDECL service_get_frame(void *fp, void *editp, int n, int *w, int *h);
    intptr_t call(SkewedCall kind, void *fn, const intptr_t *args, int argc);
    void fault(const std::string &what);
    void check_record(const char *when);
    static void ensure(Buffer &buffer, size_t pixels);
    BOOL process_strictly(int n, const Image &input, Image *output);

    std::unique_ptr<Record> record_;
    EXFUNC exfunc_{};
    FILTER_DLL *descriptor_ = nullptr;
    void *library_ = nullptr;
    bool loaded_ = false;
    bool initialised_ = false;
    std::string error_;

    FrameSource *source_ = nullptr;
    std::vector<PIXEL_YC> edit_;
    std::vector<PIXEL_YC> temp_;
    FILTER_PROC_INFO info_{};
    int cache_w_ = 0, cache_h_ = 0;
    bool fail_cache_size_ = false;
    bool clamp_out_of_range_ = false;
    bool keep_scratch_ = false;
    bool share_input_ = false;
    std::vector<int> failing_frames_;
    bool keep_log_ = false;
    std::vector<ServiceCall> log_;

    bool strict_ = false;
    Strict strictness_;
    FILTER filter_snapshot_{};
    std::vector<unsigned char> descriptor_snapshot_;
    unsigned calls_ = 0;
    std::thread::id host_thread_;
    std::map<const FrameSource *, ClipBuffers> buffers_;
    std::vector<int> served_;  // frames served during the current call
    bool in_proc_ = false;
    bool cache_set_this_call_ = false;
    int proc_max_w_ = 0, proc_h_ = 0;
    Hash call_log_;
    uint64_t last_hash_ = 0;
    std::vector<std::string> faults_;
};

}  // namespace hostsim

// The two ends of a run: reading frames ahead of the filter and writing them behind it, each
// on a thread of its own when the run has threads to spare, or on the caller's thread.
// Frames change hands by swapping buffers, never by copying. The reader reads one frame
// ahead into the buffer the caller gave back with the frame before; the writer holds one
// frame besides the one the caller fills. Memory that runs out on a thread of theirs is
// reported on the caller's thread as std::bad_alloc, where it would have been thrown had the
// work been done there, so that a run ends alike at every thread count.
#pragma once

#include <atomic>
#include <string>
#include <thread>

#include "base/sync.h"
#include "cli/run/progress.h"
#include "cli/y4m/y4m_reader.h"
#include "cli/y4m/y4m_writer.h"

namespace cli {

class FrameReader {
  public:
    // At most `limit` frames (-1: all), of which the first `skip` are passed over unread
    // where the input seeks (Y4mReader::skip_frame).
    FrameReader(Y4mReader &reader, long long limit, long long skip = 0);
    ~FrameReader();

    // From now on frames are read on a thread while the caller works. False when no thread
    // could be had: reading goes on in the caller's thread.
    bool start_thread();
    // The next frame, into `frame`. With a thread, the frame read ahead is swapped in and
    // `frame`'s old buffer, which the caller is done with, goes to the thread to read the
    // following frame into. END at the stream's (or the limit's) end; ERROR with error() on
    // a read error, after which every call gives ERROR. Throws std::bad_alloc when the
    // frame's buffer could not be had (on the thread too).
    Y4mReader::Result next(RawFrame &frame);
    const std::string &error() const { return error_; }
    // Whether next() would return at once: a frame (or the end) is read ahead. Always
    // false without a thread, where next() itself reads.
    bool ready();
    // Stops the thread, also in the middle of a read from a stalled stream.
    void stop();

  private:
    Y4mReader::Result read(RawFrame &frame);
    void run();

    Y4mReader &reader_;
    long long limit_;
    long long skip_;
    int read_ = 0;
    std::string error_;

    std::thread thread_;
    Mutex lock_;
    CondVar changed_;
    RawFrame ahead_;
    bool lent_ = false;      // ahead_ is the thread's to read into
    bool full_ = false;      // ahead_ holds the next frame, or the end
    bool quit_ = false;
    bool out_of_memory_ = false;  // the thread's read threw std::bad_alloc
    Y4mReader::Result result_ = Y4mReader::FRAME;
};

class FrameWriter {
  public:
    FrameWriter(Y4mWriter &writer, Progress &progress);
    ~FrameWriter();

    bool start_thread();
    // Hands frame n over for writing, taking back an empty buffer in `frame`. False once
    // a write has failed (then error()); frames after a failure are dropped. Throws
    // std::bad_alloc once a write ran out of memory.
    bool put(RawFrame &frame, int n);
    // Waits until every frame handed over is written; false if one failed (error() says
    // "out of memory" when that is why, and out_of_memory() is true).
    bool drain();
    bool out_of_memory() const { return out_of_memory_; }
    int written() const { return written_.load(); }
    const std::string &error() const { return error_; }

  private:
    bool write(RawFrame &frame, int n);
    void run();

    Y4mWriter &writer_;
    Progress &progress_;
    std::atomic<int> written_{0};
    std::string error_;

    std::thread thread_;
    Mutex lock_;
    CondVar changed_;
    RawFrame pending_;
    int pending_n_ = -1;     // -1: the slot is free
    bool failed_ = false;
    bool out_of_memory_ = false;
    bool quit_ = false;
};

}  // namespace cli

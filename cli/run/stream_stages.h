// The two ends of a run: reading frames ahead of the filter and writing them behind it, each
// on a thread of its own when the run has threads to spare, or on the caller's thread. Each
// end holds at most one frame besides the one the caller works on, so memory stays that of
// three frames in and out, whatever the thread count. Frames change hands by swapping
// buffers, never by copying.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "cli/run/progress.h"
#include "cli/y4m/y4m_reader.h"
#include "cli/y4m/y4m_writer.h"

namespace cli {

class FrameReader {
  public:
    // At most `limit` frames (-1: all).
    FrameReader(Y4mReader &reader, long long limit);
    ~FrameReader();

    // From now on the next frame is read on a thread while the caller works; `spare`
    // (a frame buffer) becomes the thread's. False when no thread could be had: reading
    // goes on in the caller's thread.
    bool start_thread(RawFrame &spare);
    // The next frame, swapped into `frame` (whose buffer the reader takes in exchange).
    // END at the stream's (or the limit's) end; ERROR with error() on a read error,
    // after which every call gives ERROR.
    Y4mReader::Result next(RawFrame &frame);
    const std::string &error() const { return error_; }
    // Stops the thread, also in the middle of a read from a stalled stream.
    void stop();

  private:
    Y4mReader::Result read(RawFrame &frame);
    void run();

    Y4mReader &reader_;
    long long limit_;
    int read_ = 0;
    std::string error_;

    std::thread thread_;
    std::mutex lock_;
    std::condition_variable changed_;
    RawFrame ahead_;
    bool full_ = false;      // ahead_ holds the next frame, or the end
    bool quit_ = false;
    Y4mReader::Result result_ = Y4mReader::FRAME;
};

class FrameWriter {
  public:
    FrameWriter(Y4mWriter &writer, Progress &progress);
    ~FrameWriter();

    bool start_thread();
    // Hands frame n over for writing, taking back an empty buffer in `frame`. False once
    // a write has failed (then error()); frames after a failure are dropped.
    bool put(RawFrame &frame, int n);
    // Waits until every frame handed over is written; false if one failed.
    bool drain();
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
    std::mutex lock_;
    std::condition_variable changed_;
    RawFrame pending_;
    int pending_n_ = -1;     // -1: the slot is free
    bool failed_ = false;
    bool quit_ = false;
};

}  // namespace cli

/*
 * FrameReader and FrameWriter each work either inline on the caller's thread or on one thread of
 * their own, passing a single buffer back and forth under a mutex and condition variable. The
 * reader's thread waits until a buffer is lent, reads one frame into ahead_ and marks it full.
 * After an end or an error it quits for good. next() swaps that frame for the caller's spent
 * buffer and lends the spent one again. The writer's thread waits for a pending frame number,
 * writes the swapped-in buffer and frees the slot. Without start_thread() every call stays inline.
 */
#include "cli/run/stream_stages.h"

#include <new>
#include <system_error>

#include "cli/io/interrupt.h"

namespace cli {

FrameReader::FrameReader(Y4mReader &reader, long long limit, long long skip)
    : reader_(reader), limit_(limit), skip_(skip) {}

FrameReader::~FrameReader() { stop(); }

Y4mReader::Result FrameReader::read(RawFrame &frame) {
    // Skipped frames count toward the limit: with limit 3 and skip 5, read_ reaches 3 while
    // skipping and END comes before any frame is read.
    for (; read_ < skip_; ++read_) {
        if (limit_ >= 0 && read_ >= limit_)
            return Y4mReader::END;
        Y4mReader::Result skipped = reader_.skip_frame();
        if (skipped != Y4mReader::FRAME)
            return skipped;
    }
    if (limit_ >= 0 && read_ >= limit_)
        return Y4mReader::END;
    Y4mReader::Result result = reader_.read_frame(frame);
    if (result == Y4mReader::FRAME)
        ++read_;
    return result;
}

bool FrameReader::start_thread() {
    lent_ = true;  // the first frame goes into a buffer of the thread's own
    try {
        thread_ = std::thread([this] { run(); });
    } catch (const std::system_error &) {
        return false;
    }
    return true;
}

void FrameReader::run() {
    keep_signals_off_this_thread();
    for (;;) {
        {
            std::unique_lock<Mutex> hold(lock_);
            changed_.wait(hold, [&] { return quit_ || lent_; });
            if (quit_)
                return;
        }
        // The buffer is this thread's while it is lent.
        Y4mReader::Result result = Y4mReader::ERROR;
        bool out_of_memory = false;
        try {
            result = read(ahead_);
        } catch (const std::bad_alloc &) {
            out_of_memory = true;  // told on the caller's thread, as a read there would
        }
        std::lock_guard<Mutex> hold(lock_);
        result_ = result;
        out_of_memory_ = out_of_memory;
        lent_ = false;
        full_ = true;
        if (result != Y4mReader::FRAME)
            quit_ = true;  // nothing follows an end or an error
        changed_.notify_all();
        if (quit_)
            return;
    }
}

Y4mReader::Result FrameReader::next(RawFrame &frame) {
    // Without a thread, once an error has been recorded, ERROR is repeated without touching the
    // stream again.
    if (!thread_.joinable()) {
        if (!error_.empty())
            return Y4mReader::ERROR;
        Y4mReader::Result result = read(frame);
        if (result == Y4mReader::ERROR)
            error_ = reader_.error();
        return result;
    }
    std::unique_lock<Mutex> hold(lock_);
    changed_.wait(hold, [&] { return full_; });
    if (out_of_memory_)
        throw std::bad_alloc();
    // The reader's message is copied once, on the caller's thread, after the lock has made the
    // thread's last read visible.
    if (result_ == Y4mReader::ERROR && error_.empty())
        error_ = reader_.error();
    if (result_ != Y4mReader::FRAME)
        return result_;  // and stays so: the slot is never emptied again
    std::swap(frame, ahead_);
    full_ = false;
    lent_ = true;  // the caller's old buffer takes the frame after
    changed_.notify_all();
    return Y4mReader::FRAME;
}

bool FrameReader::ready() {
    if (!thread_.joinable())
        return false;
    std::lock_guard<Mutex> hold(lock_);
    return full_;
}

void FrameReader::stop() {
    if (!thread_.joinable())
        return;
    bool reading;
    {
        std::lock_guard<Mutex> hold(lock_);
        // Only a thread that holds the buffer and has not quit can be blocked inside a read. A
        // thread waiting on changed_ wakes from the notification alone, so waits are cancelled
        // only in the first case.
        reading = lent_ && !quit_;
        quit_ = true;
    }
    changed_.notify_all();
    if (reading)
        cancel_waits();  // it may wait on a stalled stream
    thread_.join();
    // Pairs with cancel_waits(), and only when it was called, after the join has ended the read.
    if (reading)
        end_cancel();
}

FrameWriter::FrameWriter(Y4mWriter &writer, Progress &progress)
    : writer_(writer), progress_(progress) {}

FrameWriter::~FrameWriter() {
    {
        std::lock_guard<Mutex> hold(lock_);
        quit_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

bool FrameWriter::start_thread() {
    try {
        thread_ = std::thread([this] { run(); });
    } catch (const std::system_error &) {
        return false;
    }
    return true;
}

bool FrameWriter::write(RawFrame &frame, int n) {
    if (!writer_.write_frame(frame, n)) {
        error_ = writer_.error();
        return false;
    }
    progress_.update(++written_);
    return true;
}

void FrameWriter::run() {
    keep_signals_off_this_thread();
    std::unique_lock<Mutex> hold(lock_);
    for (;;) {
        changed_.wait(hold, [&] { return quit_ || pending_n_ >= 0; });
        // A pending frame is written even after quit_ is set, so the destructor never drops a
        // frame already handed over; only quit with an empty slot ends the thread.
        if (pending_n_ < 0)
            return;  // quit with nothing left to write
        const int n = pending_n_;
        hold.unlock();
        // The slot's buffer is this thread's until it is freed.
        bool ok = false, out_of_memory = false;
        try {
            ok = write(pending_, n);
        } catch (const std::bad_alloc &) {
            out_of_memory = true;
        }
        hold.lock();
        pending_n_ = -1;
        failed_ = !ok;
        if (out_of_memory) {
            out_of_memory_ = true;
            error_ = "out of memory";
        }
        changed_.notify_all();
        // After a failed write the thread ends; put() and drain() then see failed_ and return
        // false, and the destructor's join finds the thread already done.
        if (!ok)
            return;
    }
}

bool FrameWriter::put(RawFrame &frame, int n) {
    if (!thread_.joinable()) {
        if (failed_)
            return false;
        failed_ = !write(frame, n);
        return !failed_;
    }
    std::unique_lock<Mutex> hold(lock_);
    // Waits until the previous frame is written or its write failed, so at most one frame is
    // pending beside the one the caller fills.
    changed_.wait(hold, [&] { return failed_ || pending_n_ < 0; });
    if (out_of_memory_)
        throw std::bad_alloc();  // as the write would have on this thread
    if (failed_)
        return false;
    std::swap(frame, pending_);
    pending_n_ = n;
    changed_.notify_all();
    return true;
}

bool FrameWriter::drain() {
    if (!thread_.joinable())
        return !failed_;
    std::unique_lock<Mutex> hold(lock_);
    changed_.wait(hold, [&] { return failed_ || pending_n_ < 0; });
    return !failed_;
}

}  // namespace cli

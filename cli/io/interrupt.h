// Stopping cleanly on SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM and the
// profiling timers: the handler only records the signal (the first one); the
// streams see it (a read or write the signal broke off, or the start of the next frame),
// the run stops on a frame boundary and cleans up, and the tool then dies of the same
// signal so that its caller sees the conventional status (128 + signal).
#pragma once

#include <cstddef>
#include <string>

namespace cli {

// Installs the handlers; a signal that was ignored when the tool started stays ignored
// (nohup, background jobs of a script).
void catch_interrupts();

// The signal that asked the run to stop, or 0.
int interrupt_signal();

// "interrupted by SIGINT"; for messages.
std::string interrupt_text();

// Waits until `fd` is ready for `events` (POLLIN or POLLOUT), or until a stop signal has
// arrived while it was not; false in the second case. The handler also writes to a pipe that
// every wait watches, so a signal that lands just before the wait, or on another thread of
// the process, still ends it instead of leaving it blocked on a stalled stream.
bool wait_ready(int fd, short events);

// open(), except that the wait of a FIFO's open for its other end also ends when a stop
// signal arrives, before the call or during it: then -1 with errno EINTR. A blocking open
// the signal landed just before would wait until a second one. The descriptor returned is
// blocking, as open() gives it.
int open_waking(const char *path, int flags);

// Whether a signal can end a wait_ready (the wake descriptor exists). Without it only the
// thread the signal lands on learns of it, so the run does its reading and writing there.
bool waits_can_be_woken();

// Blocks the stop signals in the calling thread, so that they land on the thread that
// started the run: a helper thread's blocking call learns of them through the wake
// descriptor, and the starting thread's through EINTR.
void keep_signals_off_this_thread();

// How much of `wanted` bytes to hand a write on `fd` after wait_ready: for a pipe or a
// socket no more than it has room for, so that the write returns at once and the next
// wait sees a signal; all of it for files and devices, whose writes do not stall.
size_t room_to_write(int fd, size_t wanted);

// Ends every wait_ready of the process as a signal would, without one: for a run that
// stops on its own failure while a thread of it waits on a stalled stream. end_cancel()
// makes waits wait again (a signal that came meanwhile still counts).
void cancel_waits();
void end_cancel();

// The read end of that pipe, to be polled beside other descriptors, or -1.
int interrupt_wake_fd();

// Ends the process by the recorded signal with its default action.
[[noreturn]] void die_of_interrupt();

}  // namespace cli

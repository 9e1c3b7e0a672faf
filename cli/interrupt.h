// Stopping cleanly on SIGINT, SIGTERM and SIGHUP: the handler only records the signal; the
// streams see it (a read or write the signal broke off, or the start of the next frame),
// the run stops on a frame boundary and cleans up, and the tool then dies of the same
// signal so that its caller sees the conventional status (128 + signal).
#pragma once

#include <string>

namespace cli {

// Installs the handlers; a signal that was ignored when the tool started stays ignored
// (nohup, background jobs of a script).
void catch_interrupts();

// The signal that asked the run to stop, or 0.
int interrupt_signal();

// "interrupted by SIGINT"; for messages.
std::string interrupt_text();

// Ends the process by the recorded signal with its default action.
[[noreturn]] void die_of_interrupt();

}  // namespace cli

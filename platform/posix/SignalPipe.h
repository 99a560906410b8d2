#pragma once

#include <initializer_list>

// Turns termination signals into bytes on a pipe, so that the program's main
// loop can handle them outside the signal handler: the handler only writes
// the signal's number, which is async-signal-safe. Any signal after the first
// ends the process at once, as it would have by default, so a program stuck
// in its clean-up can still be ended from the terminal.
namespace signalpipe {

// Installs the handler for each of `signos`; false (errno set) when the pipe or a
// handler cannot be set up. Call once, from the main thread, before other
// threads start.
bool Install(std::initializer_list<int> signos);

// The pipe's read end, to watch for input; -1 before Install.
int ReadFd();

// The number of the signal that arrived, or 0 when none is waiting. Never
// blocks.
int Take();

// Ends the process as `signo` ends it by default (so the parent sees the
// usual status), or with exit status 128 + signo when the signal does not end
// it.
[[noreturn]] void EndBySignal(int signo);

}  // namespace signalpipe

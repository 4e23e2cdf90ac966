#pragma once

#include <chrono>

namespace Platform {

// Asks the kernel to give the calling thread short turns on a processor, at its usual priority.
// The scheduler runs first the waiting thread whose turn would end soonest, so a thread that
// mostly sleeps and wakes for a little work (a main thread answering input, drawing a frame) runs
// at once when it wakes, instead of waiting for busy threads of other programs to use up their
// longer turns; what it gets over time stays its fair share. Needs no privilege; a kernel that
// does not know of turns of one's own (before Linux 6.12) keeps its own, and nothing changes.
// Answers whether the kernel took the request.
bool askForShortTurns(std::chrono::microseconds turn = std::chrono::microseconds(500));

} // namespace Platform

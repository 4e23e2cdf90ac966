#pragma once

#include <QString>
#include <optional>

namespace Platform {

// Gives back the sound a program muted as soon as the program ends, however it ends: a kill
// leaves no chance to unmute, and the program may not be started again for a long time.
//
// The guard is a second process, this program's own executable started with kArgument, which
// waits on a pipe whose writing end only the guarded process holds. The kernel closes that end
// when the process ends, for whatever reason; the guard then gives back what the mute record
// names for the guarded run (SelectiveAudioMute::restoreAfterCrash) and ends. After an ordinary end the
// program has given the sound back itself and the record is empty.
namespace MuteGuard {

inline constexpr const char* kArgument = "--give-back-muted-sound-after";

// Starts the guard over the record at `recordPath` for this process's run (MuteRecord::run()),
// once per process. Answers why it could not
// be started; the next start of the program gives the sound back then.
std::optional<QString> start(const QString& recordPath, const QString& run);

// To be called first in main: when this process was started as a guard, does the guard's work
// and answers the exit status; otherwise nothing.
std::optional<int> runIfAsked(int argc, char** argv);

} // namespace MuteGuard

} // namespace Platform

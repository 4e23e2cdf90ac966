#pragma once

namespace Platform {

// Turns SIGTERM, SIGINT and SIGHUP into an orderly QCoreApplication::quit(), so that a program
// asked to end (by the session, `kill`, Ctrl+C) runs its shut-down: a recording in progress is
// kept and other programs' sound is unmuted. Call once, on the main thread, after the
// application object exists.
void quitOnTerminationSignals();

} // namespace Platform

#pragma once

#include <xcb/xcb.h>

// Qt's own X connection, for what must happen on it: our windows' properties, and the clipboard
// Qt owns for us. Main thread.
namespace Platform::QtX11 {

// Null when the application does not run on X11.
xcb_connection_t* connection();

// The atom of `name`, asked of the server once per connection: an atom keeps its number for the
// server's lifetime. XCB_ATOM_NONE when the server did not answer.
xcb_atom_t internAtom(xcb_connection_t* connection, const char* name);

// Brings the time Qt stamps its requests with up to the server's present time. Qt learns the
// time from the events it has handled; while events wait unread (a busy main thread, input read
// on another connection), another program can change a selection later than that time, and the
// server then ignores Qt's taking of it. One round trip. False when the server's time could not
// be learnt.
bool refreshApplicationTime();

// Qt's clipboard stops announcing changes. Its text fields answer each announcement by asking the
// owner of the new copy for its types on the main thread, and Qt waits up to five seconds for an
// owner that does not answer: a copy from a hung program would freeze ours. Our programs watch the
// clipboard on connections of their own; no text field of theirs needs to know ahead of a paste
// whether one would work.
void quietenClipboard();

// Whether a window of Qt's connection owns the selection `atom` now, asked of the server.
bool ownsSelection(xcb_atom_t atom);

} // namespace Platform::QtX11

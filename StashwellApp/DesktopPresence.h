#pragma once

// What the session monitor has said of the desktop: whether it sleeps, whether this session is
// the one on screen and whether its screen is locked. Capture, the hold, the chooser and the
// reactions all run only while it is usable.
struct DesktopPresence {
    bool sleeping = false;
    bool sessionActive = true;
    bool screenLocked = false;

    bool usable() const { return !sleeping && sessionActive && !screenLocked; }
};

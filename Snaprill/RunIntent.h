#pragma once

#include <set>

namespace Snaprill {

// Whether capture should run: the user's wish, and what holds it back for now (the machine
// sleeping, another session on the seat, one of the program's own dialogs being open).
struct RunIntent {
    enum class Suspension { sleep, inactiveSession, settingsDialog };

    bool requested = false;
    std::set<Suspension> suspensions;

    bool shouldRun() const { return requested && suspensions.empty(); }
    void request(bool wanted) { requested = wanted; }
    void suspend(Suspension suspension) { suspensions.insert(suspension); }
    void resume(Suspension suspension) { suspensions.erase(suspension); }
};

} // namespace Snaprill

#pragma once

#include <QObject>

namespace Platform {

// Tells of every mouse button press on the desktop, whichever program it goes to and whoever
// holds the pointer meanwhile, and holds nothing back: for a window that closes when the user
// clicks elsewhere. Presses arrive on the main thread, in order; where the pointer is, the
// listener asks InputState.
class PressWatch : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~PressWatch() override = default;

    // Starts watching (harmless when already watching); false when the desktop offers no way to.
    virtual bool start() = 0;
    // No press is told after this, also none the desktop sent before it.
    virtual void stop() = 0;
    virtual bool isWatching() const = 0;

signals:
    // A button went down: 0 left, 1 right, 2 and up the others. Scrolling is not a press.
    void pressed(int buttonNumber);
};

} // namespace Platform

#pragma once

#include "Platform/HotKeyCenter.h"

#include <memory>

namespace Platform {

// Hot keys as passive key grabs on the root window, on an X connection of our own. Each
// combination is grabbed once for every state of Caps Lock, Num Lock and Scroll Lock, so the
// locks never stop a shortcut. A combination another client already grabbed is refused by the
// server (BadAccess) and reported. Auto-repeat is made detectable, so a held key gives one
// press and one release. The lone-modifier watch reads XInput2 raw events, which every client
// may see without taking them from anyone.
class X11HotKeyCenter final : public HotKeyCenter {
    Q_OBJECT
public:
    // Connects to $DISPLAY.
    explicit X11HotKeyCenter(QObject* parent = nullptr);
    ~X11HotKeyCenter() override;

    // False when no X server answered; every registration then fails with the reason.
    bool isConnected() const;

    std::optional<QString> registerHotKey(
        HotKeyId id, std::uint32_t keyCode, std::uint32_t modifiers) override;
    void unregisterHotKey(HotKeyId id) override;
    bool startInputWatch() override;
    void stopInputWatch() override;

private:
    void readEvents();

    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace Platform

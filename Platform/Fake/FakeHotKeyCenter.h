#pragma once

#include "Platform/HotKeyCenter.h"

#include <map>
#include <set>
#include <utility>

namespace Platform {

// Hot keys a test can press and release, and combinations it can mark as taken by another
// program.
class FakeHotKeyCenter final : public HotKeyCenter {
    Q_OBJECT
public:
    using HotKeyCenter::HotKeyCenter;

    std::optional<QString> registerHotKey(
        HotKeyId id, std::uint32_t keyCode, std::uint32_t modifiers) override
    {
        registered.erase(id);
        ++registerCalls;
        if (taken.count({ keyCode, modifiers }))
            return QStringLiteral("The key combination is taken by another program.");
        registered[id] = { keyCode, modifiers };
        return std::nullopt;
    }
    void unregisterHotKey(HotKeyId id) override { registered.erase(id); }
    bool startInputWatch() override
    {
        if (refuseWatch)
            return false;
        watching = true;
        return true;
    }
    void stopInputWatch() override { watching = false; }

    // Scripted input. Presses and releases reach only registered hot keys.
    void press(HotKeyId id)
    {
        if (registered.count(id))
            emit hotKeyPressed(id);
    }
    void release(HotKeyId id)
    {
        if (registered.count(id))
            emit hotKeyReleased(id);
    }
    void observe(const InputEvent& event)
    {
        if (watching)
            emit inputObserved(event);
    }

    std::map<HotKeyId, std::pair<std::uint32_t, std::uint32_t>> registered;
    std::set<std::pair<std::uint32_t, std::uint32_t>> taken;
    bool watching = false;
    bool refuseWatch = false;
    int registerCalls = 0;
};

} // namespace Platform

#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>
#include <xcb/xcb.h>

namespace Platform {

// One private connection to the X server with a hidden window to receive selection data on, and
// XFixes selection-owner events for CLIPBOARD. Used by one thread at a time.
class X11Connection {
public:
    X11Connection();
    ~X11Connection();
    X11Connection(const X11Connection&) = delete;
    X11Connection& operator=(const X11Connection&) = delete;

    bool isOpen() const { return m_connection != nullptr; }
    xcb_connection_t* connection() const { return m_connection; }
    uint32_t window() const { return m_window; }
    uint32_t root() const { return m_root; }
    int fileDescriptor() const;

    uint32_t atom(const QString& name);
    // The names of many atoms in one go: every request is sent before the first answer is read,
    // so the whole list costs one round trip. An atom without a name gives an empty one.
    QStringList atomNames(const std::vector<uint32_t>& atoms);
    // The response type of XFixes' selection-owner event on this connection.
    uint8_t selectionNotifyEvent() const { return m_xfixesSelectionNotify; }
    bool isSelectionOwnerEvent(const xcb_generic_event_t* event) const;
    // Whether `event` says that `owner` no longer owns `selection`: another window took it, or
    // the owner's window or client went. The owner taking it again (a new copy in the same
    // window) is not such news; neither is the late announcement of its own taking, nor that of
    // an earlier owner's (the server is asked who owns it now).
    bool isOwnerLost(const xcb_generic_event_t* event, uint32_t selection, uint32_t owner);

    // Waits until `handle` answers true for an event, the deadline passes or the connection
    // breaks; answers whether `handle` accepted one.
    bool waitForEvent(std::chrono::steady_clock::time_point deadline,
        const std::function<bool(xcb_generic_event_t*)>& handle);

private:
    xcb_connection_t* m_connection = nullptr;
    uint32_t m_window = 0;
    uint32_t m_root = 0;
    uint8_t m_xfixesSelectionNotify = 0;
};

} // namespace Platform

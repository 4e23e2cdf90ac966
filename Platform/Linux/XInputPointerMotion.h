#pragma once

#include "Platform/PointerMotion.h"

#include <QObject>
#include <memory>

class QSocketNotifier;
struct xcb_connection_t;

namespace Platform {

// Pointer motion on X11 from XInput 2's raw motion events, selected on the root window of a
// connection of our own only while watched: the server sends them wherever the pointer is,
// over any program's windows, and sends nothing while they are not selected. A raw event tells
// that the pointer moved, not where to; the location comes from a pointer query whose answer is
// read when it arrives, so the main thread never waits on the server. One query is in flight at
// a time; moves meanwhile are answered by one more query.
class XInputPointerMotion final : public QObject, public PointerMotion {
    Q_OBJECT
public:
    explicit XInputPointerMotion(QObject* parent = nullptr);
    ~XInputPointerMotion() override;

    // False without an X server or XInput 2.1: then nothing is ever reported.
    bool isAvailable() const { return m_connection != nullptr; }

    void setHandler(std::function<void(QPointF)> onMove) override;
    void setWatching(bool on) override;
    bool isWatching() const override { return m_watching; }
    std::optional<QPointF> lastLocation() const override { return m_last; }

private:
    void select(bool on);
    void ask();
    void read();

    xcb_connection_t* m_connection = nullptr;
    unsigned m_root = 0;
    quint8 m_inputOpcode = 0;
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::function<void(QPointF)> m_onMove;
    bool m_watching = false;
    // The sequence number of the pointer query in flight.
    std::optional<unsigned> m_asking;
    bool m_movedMeanwhile = false;
    std::optional<QPointF> m_last;
};

} // namespace Platform

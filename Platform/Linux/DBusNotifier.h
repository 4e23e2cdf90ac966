#pragma once

#include "Platform/Notifier.h"

namespace Platform {

// The family change notification as the D-Bus signal "changed" of interface
// "com.larkwen.tovren.family.v1" on path "/com/larkwen/tovren/family", on the session bus.
class DBusNotifier final : public Notifier {
    Q_OBJECT
public:
    static constexpr const char* kPath = "/com/larkwen/tovren/family";
    static constexpr const char* kInterface = "com.larkwen.tovren.family.v1";
    static constexpr const char* kSignal = "changed";

    explicit DBusNotifier(QObject* parent = nullptr);
    // False when no session bus answered; posting then does nothing and nothing is received.
    bool isConnected() const { return m_connected; }
    void postFamilyChanged() override;

private slots:
    void onChanged();

private:
    bool m_connected = false;
};

} // namespace Platform

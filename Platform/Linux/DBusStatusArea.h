#pragma once

#include "Platform/StatusArea.h"

namespace Platform {

// The status area as panel icons find it: a StatusNotifier host registered with the
// session bus's "org.kde.StatusNotifierWatcher", else an XEmbed system tray (the owner of the X
// selection "_NET_SYSTEM_TRAY_S<screen>"). The bus is asked without blocking.
class DBusStatusArea final : public StatusArea {
public:
    void askShown(QObject* context, std::function<void(bool)> answer) override;
    // A StatusNotifier item, or Qt's XEmbed icon where no watcher is on the bus.
    std::unique_ptr<PanelIcon> makeIcon() override;

    // Whether an XEmbed tray owns its selection on the default screen now.
    static bool xembedTrayShown();
};

} // namespace Platform

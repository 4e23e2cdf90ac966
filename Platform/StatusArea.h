#pragma once

#include "Platform/PanelIcon.h"

#include <QObject>
#include <functional>
#include <memory>

namespace Platform {

// Whether the desktop has a status area that shows the programs' panel icons. Asked without
// waiting: the answer comes later, on the main thread, exactly once while `context` lives (none
// after it is gone).
class StatusArea {
public:
    virtual ~StatusArea() = default;
    virtual void askShown(QObject* context, std::function<void(bool shown)> answer) = 0;
    // The program's icon there, hidden until shown.
    virtual std::unique_ptr<PanelIcon> makeIcon() = 0;
};

} // namespace Platform

#pragma once

#include "Quillvox/Overlays/OverlayPanel.h"

#include <memory>

namespace Quillvox {

// The start-up panels of the dictation program's overlays. The overlay coordinator makes them
// (one per turn of the event loop on a real host) and owns them; the parts that place and show
// them read them here. A panel not made yet, or one the host has no view for, is null.
struct OverlayPanels {
    std::unique_ptr<OverlayPanel> receipt;
    std::unique_ptr<OverlayPanel> handoff;
    std::unique_ptr<OverlayPanel> pill;
    std::unique_ptr<OverlayPanel> thoughts;
    std::unique_ptr<OverlayPanel> recall;
};

} // namespace Quillvox

#pragma once

#include <QString>

class ClipAppModel;

namespace Platform {
class Clock;
} // namespace Platform

namespace Stashwell {

// The demo's content: a history of its own with a few texts and a picture, and capture off.
namespace DemoClips {

// A new temporary folder for the demo's history, never the user's.
QString folder();
// Fills the model's history with the demo clips and says on the status line that capture is off.
void load(ClipAppModel& model, Platform::Clock& clock);

} // namespace DemoClips

} // namespace Stashwell

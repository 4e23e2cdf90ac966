#pragma once

// How the chooser is open: beside the wheel while the button is still held (rows are picked by
// the pointer), or as an ordinary panel that takes mouse and keyboard.
enum class ClipChooserMode { held, latched };

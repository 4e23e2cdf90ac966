#pragma once

#include "Quillvox/Services/Speech/LocalSpeechManifest.h"
#include "Quillvox/Services/Speech/LocalSpeechSource.h"

#include <QString>
#include <memory>
#include <optional>

namespace Platform {
class Accessibility;
class ActivationMonitor;
class AudioFiles;
class AudioInput;
class AudioOutputMute;
class Clock;
class CueSounds;
class DisplayPreferences;
class EventMonitor;
class HotKeyCenter;
class KeySender;
class LoginItems;
class Notifier;
class PanelWindows;
class PeerIdentity;
class ProgramPresence;
class Pasteboard;
class Permissions;
class SelectiveAudioMuting;
class SleepMonitor;
class SpeechEngine;
class TypedSettings;
class StatusArea;
class Updater;
class Workspace;
} // namespace Platform

namespace Quillvox {

class OverlayHost;

// Everything of the desktop the dictation program works through. The program hands in the
// Linux implementations, tests hand in fakes; the coordinator owns none of them.
struct AppServices {
    Platform::Clock& clock;
    // The program's own settings and the family's shared ones.
    Platform::TypedSettings& defaults;
    Platform::TypedSettings& familyDefaults;
    Platform::Notifier& notifier;
    std::shared_ptr<Platform::LoginItems> loginItems;
    Platform::Permissions& permissions;
    Platform::Accessibility& accessibility;
    Platform::Workspace& workspace;
    // Says when the user switched to another window.
    Platform::ActivationMonitor& activation;
    Platform::KeySender& keys;
    Platform::Pasteboard& pasteboard;
    Platform::HotKeyCenter& hotKeys;
    Platform::SleepMonitor& sleep;
    Platform::AudioInput& audioInput;
    Platform::AudioFiles& audioFiles;
    // The one recogniser: the live stream of a recording and the transcription of files share
    // its model.
    Platform::SpeechEngine& speech;
    Platform::CueSounds& cueSounds;
    Platform::AudioOutputMute& outputMute;
    Platform::SelectiveAudioMuting& selectiveMute;
    // The program's windows: handing the focus back when they close, and the desktop's display
    // preferences they draw with.
    Platform::PanelWindows& panels;
    Platform::DisplayPreferences& display;
    // The family: who is at the other end of its socket, the session's mouse and keys for the
    // hold, and whether the screenshot program runs.
    const Platform::PeerIdentity& peers;
    Platform::EventMonitor& events;
    Platform::ProgramPresence& screenshotProgram;
    // Updates; nothing leaves the update item out.
    Platform::Updater* updater = nullptr;
    // Where the floating panels (the recorder pill, the receipt) are shown; without one the
    // program has no panels.
    OverlayHost* overlayHost = nullptr;
    // Whether questions that wait for the desktop's bus (Accessibility trust) are asked off the
    // main thread; the program's own ports do, tests' fakes answer at once.
    bool asksOffMainThread = false;
    // Whether the panel icon is seen; without one nothing is said about it.
    Platform::StatusArea* statusArea = nullptr;
};

// Where the program keeps things; every value has the program's default.
struct AppLocations {
    // The thoughts' folder; nothing: the user's data folder + "Quillvox".
    std::optional<QString> dataRoot;
    // The speech models' folder; empty: the store's default.
    QString speechModelRoot;
    std::optional<LocalSpeechSource> speechSource;
    // The model's manifest; nothing: the program's own.
    std::optional<LocalSpeechManifest> speechManifest;
    QString cueFolder = QStringLiteral(":/Sounds");
    // The family's folder for its socket and locks; nothing: the user's runtime folder.
    std::optional<QString> familyFolder;
};

} // namespace Quillvox

#pragma once

#include <QString>
#include <memory>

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
class InputState;
class KeySender;
class LoginItems;
class Notifier;
class PanelWindows;
class ProgramPresence;
class Pasteboard;
class Permissions;
class ScreenCapture;
class SelectiveAudioMuting;
class SleepMonitor;
class SpeechEngine;
class Workspace;

// Hands a program the Linux implementation of each port it asks for, made at the first request
// and kept until the platform object goes. Main thread.
class LinuxPlatform {
public:
    // `programId`, `displayName`: the program's identifier and name, for its autostart entry.
    // `dataFolder`: where the program keeps its own files (the selective mute's record).
    LinuxPlatform(QString programId, QString displayName, QString dataFolder);
    ~LinuxPlatform();
    LinuxPlatform(const LinuxPlatform&) = delete;
    LinuxPlatform& operator=(const LinuxPlatform&) = delete;

    Clock& clock();
    Accessibility& accessibility();
    Workspace& workspace();
    ActivationMonitor& activation();
    KeySender& keys();
    Pasteboard& pasteboard();
    HotKeyCenter& hotKeys();
    SleepMonitor& sleep();
    AudioInput& audioInput();
    AudioFiles& audioFiles();
    SpeechEngine& fileSpeech();
    SpeechEngine& liveSpeech();
    CueSounds& cueSounds();
    AudioOutputMute& outputMute();
    SelectiveAudioMuting& selectiveMute();
    Notifier& notifier();
    std::shared_ptr<LoginItems> loginItems();
    Permissions& permissions();
    PanelWindows& panels();
    EventMonitor& eventMonitor();
    InputState& inputState();
    ScreenCapture& screenCapture();
    DisplayPreferences& displayPreferences();
    ProgramPresence& programPresence();

private:
    struct Parts;
    QString m_programId;
    QString m_displayName;
    QString m_dataFolder;
    std::unique_ptr<Parts> m_parts;
};

} // namespace Platform

#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class PermissionCoordinator;
class SettingsStore;
class SystemHoldExclusions;

namespace Platform {
class Clock;
class PeerIdentity;
class ProgramPresence;
class SleepMonitor;
} // namespace Platform

namespace Family {
class TovrenFamilyRuntime;
} // namespace Family

namespace Quillvox {

class AppModel;

// The dictation program's side of the family link: what it does when the broker grants or
// revokes the mouse hold, when the siblings come and go and when the machine sleeps or the
// session changes; whether it is ready for the hold; and the check for an older screenshot
// program. The hold itself is the wheel's, reached through `Hold`; main thread only.
class FamilyLink : public QObject {
public:
    struct Environment {
        Platform::Clock& clock;
        const Platform::PeerIdentity& peers;
        // Where the family's sockets live; the user's runtime folder when none is given.
        std::optional<QString> folder;
        Platform::SleepMonitor& sleep;
        Platform::ProgramPresence& screenshotProgram;
        AppModel& model;
        SettingsStore& settings;
        PermissionCoordinator& permissions;
        SystemHoldExclusions& exclusions;
    };

    // What the link asks of the mouse hold.
    struct Hold {
        // Starts watching the mouse; false when the system refuses.
        std::function<bool()> startWatching = [] { return false; };
        // Lets the hold go; `done` runs once the input is free.
        std::function<void(std::function<void()> done)> giveBack = [](std::function<void()> done) { done(); };
        // What a press is decided by changed (readiness, the hold, the screenshot program).
        std::function<void()> refreshPressDecision = [] {};
        // The siblings' petals changed: the wheel of a press under way is out of date.
        std::function<void()> siblingPetalsChanged = [] {};
        // Whether hold settings wait for the gesture under way; and applying them when free.
        std::function<bool()> reconfigurePending = [] { return false; };
        std::function<void()> reconfigureWhenFree = [] {};
    };

    // Says where the user turns things on (an older screenshot program appeared).
    std::function<void()> openSettings = [] {};

    FamilyLink(Environment environment, Hold hold, QObject* parent = nullptr);
    ~FamilyLink() override;

    // Connects to the family and tells it whether the program is ready.
    void start();
    // Follows what the program's readiness depends on: the pause, the panels, trust.
    void watchSettings();
    void stop();

    // Whether the program can take the mouse hold now: the session is on screen, the desktop
    // lets it read the focused field, and it is not paused (or is recording).
    bool readiness(std::optional<bool> trusted = std::nullopt) const;
    void sendReadiness(std::optional<bool> trusted = std::nullopt);

    Family::TovrenFamilyRuntime& runtime() const { return *m_runtime; }
    bool ownsInput() const { return m_ownsInput; }
    bool sessionActive() const { return m_sessionActive; }
    bool shotReady() const { return m_shotReady; }
    bool clipReady() const { return m_clipReady; }
    bool reactionsReady() const { return m_reactionsReady; }
    // An older screenshot program that does not speak the family's protocol runs.
    bool legacyScreenshotProgram() const { return m_legacySnaprill; }

private:
    bool grant();
    void revoke(std::function<void()> done);
    void refreshCompatibility();

    Environment m_env;
    Hold m_hold;
    std::unique_ptr<Family::TovrenFamilyRuntime> m_runtime;
    bool m_ownsInput = false;
    bool m_sessionActive = true;
    bool m_shotReady = false;
    bool m_clipReady = false;
    bool m_reactionsReady = false;
    bool m_legacySnaprill = false;
};

} // namespace Quillvox

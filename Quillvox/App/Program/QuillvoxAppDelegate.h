#pragma once

#include "Platform/Linux/DBusStatusArea.h"

#include <QObject>
#include <memory>

namespace Platform {
class FeedUpdater;
class LinuxPeerIdentity;
class LinuxPlatform;
class NetworkHttpTransport;
class ProgramPresence;
class SingleInstance;
class TypedSettings;
class XInputPointerMotion;
} // namespace Platform

namespace Quillvox {

class AppCoordinator;
class QuickOverlayHost;

// The program's life: makes sure only one copy runs for the user, creates the one coordinator
// over the Linux platform in the first turns of the event loop, starts it then and stops it when the program
// ends.
class QuillvoxAppDelegate : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kIdentifier = "com.larkwen.quillvox";

    explicit QuillvoxAppDelegate(QObject* parent = nullptr);
    ~QuillvoxAppDelegate() override;

    // False when another copy runs: it was asked to come forward and this one is to exit.
    bool applicationDidFinishLaunching();
    void applicationWillTerminate();

    AppCoordinator* coordinator() const { return m_coordinator.get(); }

private:
    void makePlatform();
    void makeCoordinator();

    bool m_terminating = false;
    std::unique_ptr<Platform::SingleInstance> m_instance;
    std::unique_ptr<Platform::LinuxPlatform> m_platform;
    std::unique_ptr<Platform::TypedSettings> m_defaults;
    std::unique_ptr<Platform::TypedSettings> m_familyDefaults;
    std::unique_ptr<Platform::XInputPointerMotion> m_pointerMotion;
    std::unique_ptr<QuickOverlayHost> m_overlayHost;
    std::unique_ptr<Platform::LinuxPeerIdentity> m_peers;
    std::unique_ptr<Platform::NetworkHttpTransport> m_http;
    std::unique_ptr<Platform::FeedUpdater> m_updater;
    Platform::DBusStatusArea m_statusArea;
    std::unique_ptr<Platform::ProgramPresence> m_screenshotProgram;
    std::unique_ptr<AppCoordinator> m_coordinator;
};

} // namespace Quillvox

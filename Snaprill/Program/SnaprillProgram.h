#pragma once

#include <QObject>
#include <memory>

namespace Platform {
class DBusStatusArea;
class FeedUpdater;
class HttpTransport;
class LinuxPeerIdentity;
class LinuxPlatform;
class SingleInstance;
class TypedSettings;
} // namespace Platform

namespace Snaprill {

class AppDelegate;
class QtFolderDialogs;
class SettingsWindows;

// The program over the Linux platform: makes sure only one copy runs for the user, then creates
// the delegate with the desktop's ports and its windows in the first turns of the event loop, starts
// it then and stops it when the program ends.
class SnaprillProgram : public QObject {
    Q_OBJECT
public:
    explicit SnaprillProgram(QObject* parent = nullptr);
    ~SnaprillProgram() override;

    // False when another copy runs: this one is to exit before it starts anything.
    bool launch();
    void terminate();

    AppDelegate* delegate() const { return m_delegate.get(); }

private:
    void makeDelegate();
    void startDelegate();

    bool m_terminating = false;
    std::unique_ptr<Platform::SingleInstance> m_instance;
    std::unique_ptr<Platform::LinuxPlatform> m_platform;
    std::unique_ptr<Platform::LinuxPeerIdentity> m_peers;
    std::unique_ptr<Platform::TypedSettings> m_defaults;
    std::unique_ptr<Platform::TypedSettings> m_familyDefaults;
    std::unique_ptr<QtFolderDialogs> m_dialogs;
    std::unique_ptr<Platform::HttpTransport> m_http;
    std::unique_ptr<Platform::FeedUpdater> m_updater;
    std::unique_ptr<Platform::DBusStatusArea> m_statusArea;
    std::unique_ptr<AppDelegate> m_delegate;
    std::unique_ptr<SettingsWindows> m_windows;
};

} // namespace Snaprill

#pragma once

#include "Platform/Linux/DBusStatusArea.h"

#include <QObject>
#include <functional>
#include <memory>

namespace Platform {
class FeedUpdater;
class SingleInstance;
class TypedSettings;
} // namespace Platform

namespace Stashwell {

class AppController;
struct AppServices;

// The program's life: makes sure only one copy runs for the user (before anything opens the
// history), creates the controller over the Linux platform and the Qt Quick chooser in the first
// turns of the event loop, starts it then and stops it when the program ends.
class StashwellAppDelegate : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kIdentifier = "dev.larkwen.stashwell";

    // `compose` may replace some of the ports before the controller is made; the program itself
    // passes none. A test program built from the same parts uses it to reach a stand-in service.
    explicit StashwellAppDelegate(
        bool demo, std::function<void(AppServices&)> compose = {}, QObject* parent = nullptr);
    ~StashwellAppDelegate() override;

    // False when another copy runs: it was asked to come forward and this one is to exit.
    bool applicationDidFinishLaunching();
    void applicationWillTerminate();

    AppController* controller() const { return m_controller.get(); }

private:
    struct Ports;

    void makeController();

    bool m_demo = false;
    bool m_terminating = false;
    std::function<void(AppServices&)> m_compose;
    std::unique_ptr<Platform::SingleInstance> m_instance;
    std::unique_ptr<Ports> m_ports;
    std::unique_ptr<Platform::TypedSettings> m_defaults;
    std::unique_ptr<Platform::TypedSettings> m_familyDefaults;
    std::unique_ptr<Platform::FeedUpdater> m_updater;
    Platform::DBusStatusArea m_statusArea;
    std::unique_ptr<AppController> m_controller;
};

} // namespace Stashwell

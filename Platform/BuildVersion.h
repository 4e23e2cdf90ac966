#pragma once

#include <QString>

namespace Platform {

// The version the programs were built as, set once for the whole family by the build.
struct BuildVersion {
    // "0.3.0": what the programs show and compare with an update feed.
    static QString shortVersion();
    // The build number shown beside it ("4").
    static QString buildNumber();
    // Gives the running program its version: QCoreApplication::applicationVersion() and the
    // application's "buildVersion" property. Call once the application object exists.
    static void applyToApplication();
};

} // namespace Platform
